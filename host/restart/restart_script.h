#pragma once

#include <cstddef>
#include <cstdint>

#include "host/restart/restart_flow.h"

// The script forms of the restart's prefix and set-up: each names the
// handheld routines in the handheld's order and hands them to the caller's
// call function. The rows are data, shared with the answering side, which
// accepts exactly these calls.

enum : uint8_t {
    TAXI_RESTART_ROW_PLAIN = 0,
    TAXI_RESTART_ROW_RANDOM = 1, // out is the random draw that picks the song
    TAXI_RESTART_ROW_ORDER = 2,  // word 0 is the song's order byte
    TAXI_RESTART_ROW_CLEARS = 3, // the flow's qualified flag and entry high byte are cleared first
};

struct taxi_restart_prefix_row {
    uint32_t site;
    uint32_t word0, word1;
    uint8_t kind;
};

enum : size_t {
    TAXI_RESTART_PREFIX_ROWS = 8,
    TAXI_RESTART_SONGS = 4,
};

extern const taxi_restart_prefix_row taxi_normal_restart_prefix_rows[TAXI_RESTART_PREFIX_ROWS];
// The song order bytes, picked by the random draw's low two bits.
extern const uint8_t taxi_normal_restart_prefix_orders[TAXI_RESTART_SONGS];
// The set-up sites, step 0 to 7.
extern const uint32_t taxi_normal_restart_setup_sites[TAXI_RESTART_SETUP_STEPS];

// The prefix: music stop and reset, the random draw, the song start, the
// flow's bytes cleared, the registry reset, display mode 4 and the two
// graphics memory bases. Every call must answer 0; a draw above 0xFFFF fails.
// 0 or -1.
int taxi_normal_restart_prefix(taxi_normal_restart_flow *flow, taxi_restart_script_call call, void *user);

// The eight set-up sites in order, every one answering 0; both result words
// take the value first. 0 or -1.
int taxi_normal_restart_game_setup(int32_t *results, uint32_t value, taxi_restart_script_call call, void *user);

// The resumable set-up over an index byte and a state byte: begin needs state
// 0 and starts at step 0 with both result words set to the value; step needs
// state 1 (suspended) and calls the suspended step again. The passenger step
// answering 1 suspends (0); any other nonzero answer fails (state 255, -1);
// after step 7 the state is 3 and the result 1.
int taxi_normal_restart_setup_begin(uint8_t *index, uint8_t *state, int32_t *results, uint32_t value,
                                    taxi_restart_script_call call, void *user);
int taxi_normal_restart_setup_step(uint8_t *index, uint8_t *state, int32_t *results, taxi_restart_script_call call,
                                   void *user);
