/*
 * Turns each active-low key sample into held, previous, pressed and repeat bytes per key, with a
 * countdown that times the repeats. An update compares the sample with the held bytes the last one
 * left in the same record, so after a startup reset a key that is still down counts as a new
 * press.
 */
#include "host/input.h"

#include <cstring>

taxi_input_state driving_buttons = {};

taxi_input_state *taxi_input_update(taxi_input_state *state, const taxi_input_sample *sample)
{
    if (!state || !sample)
        return nullptr;
    state->raw = sample->keys;
    if (!(sample->suppress != 0 && state->state_word != 0))
        state->state_word = -1;
    uint16_t new_press = state->new_press;
    for (int i = 0; i < TAXI_KEY_COUNT; ++i) {
        const uint16_t bit = static_cast<uint16_t>(1u << i);
        const bool was_held = state->held[i] != 0;
        state->previous[i] = state->held[i];
        state->pressed[i] = 0;
        // A clear bit means down, so 0x3FE has only key 0 down. The override below replaces this
        // result, so even a suppressed sample can have keys other than A and Start down.
        bool down = sample->suppress == 0 && (sample->keys & bit) == 0;
        // The override never decides A and Start: they stay with the keys.
        if (sample->override != 0 && i != TAXI_KEY_INDEX_A && i != TAXI_KEY_INDEX_START)
            down = (sample->override_mask & bit) != 0;
        state->held[i] = down ? 1 : 0;
        if (down && !was_held) {
            state->countdown[i] = TAXI_KEY_REPEAT_FIRST;
            state->repeat[i] = 1;
            state->pressed[i] = 1;
            new_press = static_cast<uint16_t>(new_press | bit);
            continue;
        }
        // Cleared on each update that does not begin a press, so a key's bit lasts for one update.
        new_press = static_cast<uint16_t>(new_press & ~bit);
        if (down) {
            // 16-bit signed countdown, as the handheld keeps it: a step that
            // passes below 0 resets the countdown to 30 and is not carried.
            int16_t left = static_cast<int16_t>(static_cast<uint16_t>(state->countdown[i]) - sample->step);
            // With 2 left and a step of 5, left is -3: the key repeats now and restarts at 30, not
            // 27.
            if (left <= 0) {
                state->repeat[i] = 1;
                state->countdown[i] = TAXI_KEY_REPEAT_NEXT;
            } else {
                state->repeat[i] = 0;
                state->countdown[i] = left;
            }
        } else if (was_held) {
            state->countdown[i] = 0;
            state->repeat[i] = 0;
        }
    }
    state->new_press = new_press;
    return state;
}

int taxi_input_startup_reset(taxi_input_state *state)
{
    if (!state)
        return -1;
    std::memset(state->held, 0, sizeof state->held);
    std::memset(state->previous, 0, sizeof state->previous);
    std::memset(state->repeat, 0, sizeof state->repeat);
    std::memset(state->countdown, 0, sizeof state->countdown);
    return 0;
}
