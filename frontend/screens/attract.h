#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/save/save_block.h"

// The attract session: the demo drive the title's idle time-out starts. It
// switches the save block to the attract rule mode on a city drawn at
// random, counts the demo's ticks (after 6,300 of them, two cycles of 80
// steps of 17 ticks) and ends early on A or Start; once the exit fade is
// over the saved city returns.

enum : uint32_t {
    TAXI_ATTRACT_COUNT_FROM = 6301, // the total from which steps are counted
    TAXI_ATTRACT_STEP_TICKS = 17,
    TAXI_ATTRACT_STEPS = 80,
    TAXI_ATTRACT_CYCLES = 2,
    TAXI_ATTRACT_RULE_MODE = 3,
};

enum : uint8_t {
    TAXI_ATTRACT_RUNNING = 0,
    TAXI_ATTRACT_ENDED = 2,
};

struct taxi_attract_session {
    int32_t total;       // unpaused ticks
    int32_t accumulator; // ticks towards the next step
    uint8_t started;     // counting steps
    uint8_t steps;       // 0..79
    uint8_t cycles;
    uint8_t ended;
    uint8_t end_state; // TAXI_ATTRACT_RUNNING or TAXI_ATTRACT_ENDED
    uint8_t active;
    uint8_t saved_city; // the save block's city at the start
    uint8_t driver;
    uint8_t zero;
};
static_assert(offsetof(taxi_attract_session, started) == 8);
static_assert(offsetof(taxi_attract_session, end_state) == 12);
static_assert(sizeof(taxi_attract_session) == 20);

// The live session of the program.
extern taxi_attract_session attract_session;

// Begins the session with the driver; the save block's city is kept aside
// and replaced by the random value's low bit, its rule mode set to 3. 0 or -1.
int taxi_attract_session_begin(taxi_attract_session *session, taxi_save_block *block, uint32_t driver,
                               uint32_t random);
// Zeroes the flow (the total to the end state). 0 or -1.
int taxi_attract_flow_begin(taxi_attract_session *session);
// One step: 1 when the demo is to end now, else 0 (also while the fade runs
// or once ended, or for a null session).
int taxi_attract_flow_step(taxi_attract_session *session, int32_t ticks, uint32_t fade_active, uint32_t a_held,
                           uint32_t start_held);
// Once the exit fade is over: 1 when the session ended now (the saved city
// restored), 0 otherwise, -1 for a null pointer.
int taxi_attract_session_finish(taxi_attract_session *session, taxi_save_block *block, uint32_t fade_active);
