#pragma once

#include <cstdint>

// The start sequence of a drive: a zoom, one or two banners that slide in
// and hold, and a final graphic that grows until the sequence ends. Scales
// are 4,096 = 1.0; positions are handheld pixels.

struct taxi_game_start {
    int16_t phase;   // -1 zoom, 0 first banner, 1 second banner, 2 final graphic
    int16_t hold;
    int16_t banner_x;
    int16_t growth;  // 64 at rest, up to 576
    uint32_t spin;   // 12-bit angle
    int32_t scales[3];
    uint8_t active;
    uint8_t zero[3];
};
static_assert(sizeof(taxi_game_start) == 28);

enum : uint32_t {
    TAXI_START_FIRST_BANNER = 0x01,
    TAXI_START_SECOND_BANNER = 0x02,
    TAXI_START_FINAL = 0x04,
    TAXI_START_HOLD_ENDED = 0x08,
    TAXI_START_ENDED = 0x10,
};

// The live drive's start sequence.
extern taxi_game_start live_game_start;

// The follow camera's height and distance scales come from the second and
// third zoom scales (the first one times the zoom's phase).
inline int32_t taxi_game_start_height_scale(const taxi_game_start *s) { return s->scales[1]; }
inline int32_t taxi_game_start_distance_scale(const taxi_game_start *s) { return s->scales[2]; }

int taxi_game_start_begin(taxi_game_start *state, int16_t banner_x, int32_t s0, int32_t s1, int32_t s2);
int taxi_game_start_begin_ordinary(taxi_game_start *state, int16_t banner_x);
int taxi_game_start_begin_challenge(taxi_game_start *state, int16_t banner_x);
// One step; returns the event bits.
uint32_t taxi_game_start_step(taxi_game_start *state, int32_t ticks, int16_t restart_x, int blocked,
                              int session_over, int sound);
uint32_t taxi_game_start_challenge_step(taxi_game_start *state, int32_t ticks, int16_t restart_x, int blocked,
                                        int session_over, int sound);
// The challenge zoom alone; 1 when it ends.
int taxi_game_start_challenge_intro(taxi_game_start *state, int32_t ticks, int blocked1, int blocked2);
