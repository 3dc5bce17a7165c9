#pragma once

#include <cstddef>
#include <cstdint>

// The game-over caption: its letters fly in one by one from the centre to
// their places, then the caption holds.

enum : uint32_t {
    TAXI_GAME_OVER_LETTERS = 16,
};

struct taxi_game_over {
    int32_t start_x[TAXI_GAME_OVER_LETTERS]; // 1/256 pixel
    int32_t step[TAXI_GAME_OVER_LETTERS];
    int32_t flying_x;
    int32_t centre_x;
    uint16_t growth; // +32 per step
    uint16_t hold_ticks;
    uint8_t letter_count; // 1..16
    uint8_t current_letter;
    uint8_t sub_step; // 0..7
    uint8_t done;
};
static_assert(sizeof(taxi_game_over) == 144);

// -1 for a letter count outside 1..16, a width above 32,767 or null widths;
// widths[i] is the width of the caption from letter i to its end.
int taxi_game_over_begin(taxi_game_over *state, uint32_t letter_count, int32_t width, const int32_t *widths);
// 1 once done; nothing moves while blocked.
int taxi_game_over_step(taxi_game_over *state, uint32_t ticks, uint32_t blocked);
