/*
 * Spreads one key sample over the ten keys and lets taxi_key_repeat_step move each key's bytes on.
 * The update decides only whether a key is down; the step compares that with the key's held byte,
 * and its answer sets or clears the key's new_press bit.
 */
#include "host/input/input.h"

#include <cstring>

taxi_input_state driving_buttons = {};

taxi_input_state *taxi_input_update(taxi_input_state *state, const taxi_input_sample *sample)
{
    if (!state || !sample)
        return nullptr;
    state->raw = sample->keys;
    // A suppressed sample keeps a nonzero word such as 5; if the word is 0, or the sample is not
    // suppressed, it becomes -1.
    if (!(sample->suppress != 0 && state->state_word != 0))
        state->state_word = -1;
    uint16_t new_press = state->new_press;
    for (int i = 0; i < TAXI_KEY_COUNT; ++i) {
        const uint16_t bit = static_cast<uint16_t>(1u << i);
        bool down = sample->suppress == 0 && (sample->keys & bit) == 0;
        // The override never decides A and Start: they stay with the keys.
        if (sample->override != 0 && i != TAXI_KEY_INDEX_A && i != TAXI_KEY_INDEX_START)
            down = (sample->override_mask & bit) != 0;
        if (taxi_key_repeat_step(down, &state->held[i], &state->previous[i], &state->pressed[i], &state->repeat[i],
                                 &state->countdown[i], sample->step))
            new_press = static_cast<uint16_t>(new_press | bit);
        else
            new_press = static_cast<uint16_t>(new_press & ~bit);
    }
    state->new_press = new_press;
    return state;
}

// Dereferences its pointers unchecked, so each must point to the bytes of the same key.
int taxi_key_repeat_step(int down, uint8_t *held, uint8_t *previous, uint8_t *pressed, uint8_t *repeat,
                         int16_t *countdown, uint32_t ticks)
{
    const bool was_held = *held != 0;
    *previous = *held;
    *pressed = 0;
    *held = down ? 1 : 0;
    // The ticks of the pressing call are not taken off, so at 1 tick a call the first repeat comes
    // on the 60th call after it.
    if (down && !was_held) {
        *countdown = TAXI_KEY_REPEAT_FIRST;
        *repeat = 1;
        *pressed = 1;
        return 1;
    }
    if (down) {
        // 16-bit signed countdown, as the handheld keeps it: a step that
        // passes below 0 resets the countdown to 30 and is not carried.
        int16_t left = static_cast<int16_t>(static_cast<uint16_t>(*countdown) - ticks);
        if (left <= 0) {
            *repeat = 1;
            *countdown = TAXI_KEY_REPEAT_NEXT;
        } else {
            *repeat = 0;
            *countdown = left;
        }
    } else if (was_held) {
        *countdown = 0;
        *repeat = 0;
    }
    return 0;
}

int taxi_input_startup_reset(taxi_input_state *state)
{
    if (!state)
        return -1;
    // With held cleared, a key still down at the next update starts a new press with a fresh
    // countdown of 60.
    std::memset(state->held, 0, sizeof state->held);
    std::memset(state->previous, 0, sizeof state->previous);
    std::memset(state->repeat, 0, sizeof state->repeat);
    std::memset(state->countdown, 0, sizeof state->countdown);
    return 0;
}
