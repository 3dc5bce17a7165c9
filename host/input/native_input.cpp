/*
 * Answers whether driving actions and menu keys are asked for, from a stepped key model, the pad's
 * key word and the keyboard. Pad words arrive active-low and leave as active-high masks, with the
 * keys held now merged in. native_host_action first sees what the last
 * sample_native_driving_buttons left in driving_buttons, while its keyboard fallback and the menu
 * masks read the keys at the moment of the call.
 */
#include "host/input/native_input.h"

#include "host/input/action.h"
#include "host/clock/host_time.h"
#include "host/input/input.h"
#include "host/source/source_frame.h"

const taxi_platform_window_ops *native_keyboard = nullptr;
uint8_t native_elapsed_time = 0;
std::FILE *input_time_trace = nullptr;

const int native_host_action_keys[6] = {TAXI_VK_LEFT, TAXI_VK_RIGHT, TAXI_VK_UP, TAXI_VK_DOWN, 'D', 'S'};

namespace {

bool key_down(int virtual_key)
{
    if (!native_keyboard || !native_keyboard->async_key_state)
        return false;
    // Bit 15 is the down-now flag; the other bits are masked off so they cannot read as a press.
    return (native_keyboard->async_key_state(native_keyboard->self, virtual_key) & 0x8000u) != 0;
}

} // namespace

int native_host_action(uint32_t query, uint32_t action, int keyboard_allowed)
{
    if (taxi_action_query(&driving_buttons, query, action))
        return 1;
    // The range test guards the six-entry key table. The fallback ignores the query word, so a
    // held key answers 1 on each call.
    if (!keyboard_allowed || source_frame_active || action > 5)
        return 0;
    return key_down(native_host_action_keys[action]) ? 1 : 0;
}

void clear_native_driving_buttons() { driving_buttons = taxi_input_state{}; }

void sample_native_driving_buttons(uint16_t keys, int32_t frames)
{
    if (source_frame_active)
        return;
    const int32_t step = native_elapsed_time ? live_input_delta : frames;
    taxi_input_sample sample = {};
    sample.keys = keys;
    // The key model counts its repeat countdowns in 16 bits.
    sample.step = static_cast<uint16_t>(step);
    taxi_input_update(&driving_buttons, &sample);
    if (input_time_trace) {
        // The trace shows the step before its 16-bit cut: 65,537 is printed whole though the model
        // was stepped by 1.
        std::fprintf(input_time_trace, "%d %d %u\n", frames, step, static_cast<unsigned>(driving_buttons.raw));
        std::fflush(input_time_trace);
    }
}

uint16_t name_device_mask(const taxi_xbox_pad *pad)
{
    uint16_t mask = 0;
    // A word of 0x3FE inverts to 0x001: the mask drops the high bits that the inversion sets.
    if (pad && pad->connected)
        mask = static_cast<uint16_t>(~pad->keys & TAXI_KEY_ALL);
    if (key_down('Z'))
        mask |= TAXI_KEY_MASK_A;
    if (key_down('X'))
        mask |= TAXI_KEY_MASK_B;
    if (key_down(TAXI_VK_RETURN))
        mask |= TAXI_KEY_MASK_START;
    if (key_down(TAXI_VK_RIGHT))
        mask |= TAXI_KEY_MASK_RIGHT;
    if (key_down(TAXI_VK_LEFT))
        mask |= TAXI_KEY_MASK_LEFT;
    return mask;
}

uint16_t frontend_key_mask(const taxi_xbox_pad *pad)
{
    uint16_t mask = name_device_mask(pad);
    if (key_down(TAXI_VK_UP))
        mask |= TAXI_KEY_MASK_UP;
    if (key_down(TAXI_VK_DOWN))
        mask |= TAXI_KEY_MASK_DOWN;
    return mask;
}

// Does not build on name_device_mask: Enter has to give A here instead of Start, and X, Left and
// Right add nothing.
uint16_t challenge_end_key_mask(const taxi_xbox_pad *pad, int keyboard)
{
    uint16_t mask = 0;
    if (pad && pad->connected)
        mask = static_cast<uint16_t>(~pad->keys & TAXI_KEY_ALL);
    if (!keyboard)
        return mask;
    if (key_down(TAXI_VK_UP))
        mask |= TAXI_KEY_MASK_UP;
    if (key_down(TAXI_VK_DOWN))
        mask |= TAXI_KEY_MASK_DOWN;
    if (key_down(TAXI_VK_RETURN) || key_down('Z'))
        mask |= TAXI_KEY_MASK_A;
    return mask;
}
