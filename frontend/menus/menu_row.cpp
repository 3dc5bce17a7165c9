/*
 * Bounded helpers for menu rows: a sound list that drops what exceeds three, and a value step that
 * clamps to its range.
 */
#include "frontend/menus/menu_row.h"

void taxi_menu_sound_add(uint32_t sounds[3], uint32_t *count, uint32_t sound)
{
    if (*count < 3)
        sounds[(*count)++] = sound;
}

int taxi_menu_value_step(uint32_t *value, uint32_t left, uint32_t right, uint32_t step, uint32_t lo, uint32_t hi)
{
    // Signed 64-bit, so that 0 minus a step goes negative and clamps to lo; unsigned it would wrap
    // and land on hi.
    int64_t next = *value;
    if (right)
        next += step;
    else if (left)
        next -= step;
    else
        return 0;
    if (next < lo)
        next = lo;
    if (next > hi)
        next = hi;
    if (static_cast<uint32_t>(next) == *value)
        return 0;
    *value = static_cast<uint32_t>(next);
    return 1;
}
