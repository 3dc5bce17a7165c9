/*
 * Lays out a caption and animates it letter by letter. Begin computes each letter's resting x and
 * its step from the centre; the step function then moves one letter per call and finally counts
 * ticks for the hold.
 */
#include "frontend/flows/game_over.h"

#include "common/wrap.h"

int taxi_game_over_begin(taxi_game_over *state, uint32_t letter_count, int32_t width, const int32_t *widths)
{
    if (!state || !widths || letter_count < 1 || letter_count > TAXI_GAME_OVER_LETTERS || width < 0 || width > 32767)
        return -1;
    taxi_game_over next{};
    next.letter_count = static_cast<uint8_t>(letter_count);
    const int32_t half = width - widths[0];
    // Plain division rounds toward zero, so negative halves are handled apart: -5 gives -3, not
    // -2.
    next.start_x[0] = (half >= 0 ? half / 2 : -((-half + 1) / 2)) * 256; // floor of the half
    for (uint32_t i = 1; i < letter_count; ++i)
        next.start_x[i] = taxi_wrap_add(next.start_x[i - 1], taxi_wrap_mul(widths[i - 1] - widths[i], 256));
    next.centre_x = (width / 2) * 256;
    // Distances are whole pixels, so an eighth is exact: from 160 to 110 pixels is -12800, or
    // -1600 per call.
    for (uint32_t i = 0; i < letter_count; ++i)
        next.step[i] = taxi_asr(taxi_wrap_sub(next.start_x[i], next.centre_x), 3);
    next.flying_x = next.centre_x;
    *state = next;
    return 0;
}

int taxi_game_over_step(taxi_game_over *state, uint32_t ticks, uint32_t blocked)
{
    if (!state)
        return -1;
    if (blocked || state->done)
        return state->done;
    if (state->current_letter < state->letter_count) {
        state->flying_x = taxi_wrap_add(state->flying_x, state->step[state->current_letter]);
        state->growth = static_cast<uint16_t>(state->growth + 32);
        if (++state->sub_step >= 8) {
            // The letter rests at its start; the next flies from the centre.
            ++state->current_letter;
            state->sub_step = 0;
            state->flying_x = state->centre_x;
            state->growth = 0;
        }
        return 0;
    }
    // The hold adds ticks, unlike the flight, which counts calls; it ends once the sum reaches 61.
    state->hold_ticks = static_cast<uint16_t>(state->hold_ticks + ticks);
    if (state->hold_ticks < 61)
        return 0;
    state->done = 1;
    return 1;
}
