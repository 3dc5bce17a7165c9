/*
 * Translates pad readings into an active-low key word and into steering and camera commands. A
 * sample is decoded once into a pad record; the driving keys are later derived from that record by
 * laying the triggers over it according to the control layout. Steering works from the raw stick
 * value instead of the key bits. No state is kept between calls, so the previous slot or camera
 * byte is passed in by the caller.
 */
#include "host/xbox.h"

#include "host/input.h"

namespace {

// Button bits of the pad API (also the button word of pad replay files).
enum : uint16_t {
    BUTTON_DPAD_UP = 0x0001,
    BUTTON_DPAD_DOWN = 0x0002,
    BUTTON_DPAD_LEFT = 0x0004,
    BUTTON_DPAD_RIGHT = 0x0008,
    BUTTON_START = 0x0010,
    BUTTON_BACK = 0x0020,
    BUTTON_RIGHT_THUMB = 0x0080,
    BUTTON_LEFT_SHOULDER = 0x0100,
    BUTTON_RIGHT_SHOULDER = 0x0200,
    BUTTON_A = 0x1000,
    BUTTON_B = 0x2000,
};

} // namespace

// The key word is active-low, so after the clearing it must be set to all ones; zero would read as
// every key pressed.
void taxi_xbox_disconnected(taxi_xbox_pad *out)
{
    if (!out)
        return;
    *out = taxi_xbox_pad{};
    out->keys = TAXI_KEY_ALL;
}

taxi_xbox_pad *taxi_xbox_decode(taxi_xbox_pad *out, uint16_t buttons, int16_t stick_x, int16_t stick_y,
                                uint8_t right_trigger, uint8_t left_trigger)
{
    if (!out)
        return nullptr;
    // Keys are gathered active-high here and inverted once at the end. D-pad and stick are merged,
    // so D-pad left with the stick pushed right presses both directions.
    uint16_t down = 0;
    if (buttons & BUTTON_A)
        down |= TAXI_KEY_A;
    if (buttons & BUTTON_B)
        down |= TAXI_KEY_B;
    if (buttons & BUTTON_BACK)
        down |= TAXI_KEY_SELECT;
    if (buttons & BUTTON_START)
        down |= TAXI_KEY_START;
    if ((buttons & BUTTON_DPAD_RIGHT) || stick_x > TAXI_XBOX_STICK_DEAD_ZONE)
        down |= TAXI_KEY_RIGHT;
    if ((buttons & BUTTON_DPAD_LEFT) || stick_x < -TAXI_XBOX_STICK_DEAD_ZONE)
        down |= TAXI_KEY_LEFT;
    if ((buttons & BUTTON_DPAD_UP) || stick_y > TAXI_XBOX_STICK_DEAD_ZONE)
        down |= TAXI_KEY_UP;
    if ((buttons & BUTTON_DPAD_DOWN) || stick_y < -TAXI_XBOX_STICK_DEAD_ZONE)
        down |= TAXI_KEY_DOWN;
    if (buttons & BUTTON_RIGHT_SHOULDER)
        down |= TAXI_KEY_R;
    if (buttons & BUTTON_LEFT_SHOULDER)
        down |= TAXI_KEY_L;
    out->connected = 1;
    out->keys = static_cast<uint16_t>(down ^ TAXI_KEY_ALL);
    out->stick_x = stick_x;
    // Triggers stay raw in the record, because which key they press depends on the layout known
    // only to taxi_xbox_driving_keys.
    out->right_trigger = right_trigger;
    out->left_trigger = left_trigger;
    out->right_click = (buttons & BUTTON_RIGHT_THUMB) ? 1 : 0;
    out->spare = 0;
    return out;
}

uint32_t taxi_xbox_select_slot(uint32_t connected_mask, uint32_t current)
{
    // The current slot is kept while it stays connected, so a pad joining in a lower slot does not
    // take over. The range test comes first to keep the shift within the mask.
    if (current < TAXI_XBOX_SLOTS && (connected_mask & (1u << current)))
        return current;
    // Otherwise the lowest connected slot wins: mask 6 with current 0 gives slot 1.
    for (uint32_t slot = 0; slot < TAXI_XBOX_SLOTS; ++slot)
        if (connected_mask & (1u << slot))
            return slot;
    return TAXI_XBOX_NO_SLOT;
}

uint16_t taxi_xbox_driving_keys(const taxi_xbox_pad *pad, uint8_t layout)
{
    if (!pad || pad->connected == 0)
        return TAXI_KEY_ALL;
    uint16_t keys = pad->keys;
    // Layouts 0 and 1 put the triggers on A and B, layout 2 on R and L; for a higher layout they
    // press nothing.
    if (layout <= 2) {
        // Active-low: a pressed key clears its bit.
        if (pad->right_trigger > TAXI_XBOX_TRIGGER_PRESS)
            keys = static_cast<uint16_t>(keys & ~(layout == 2 ? TAXI_KEY_R : TAXI_KEY_A));
        if (pad->left_trigger > TAXI_XBOX_TRIGGER_PRESS)
            keys = static_cast<uint16_t>(keys & ~(layout == 2 ? TAXI_KEY_L : TAXI_KEY_B));
    }
    return keys;
}

// The sign is opposite to the stick's, and the size jumps from 0 to 8 just outside the dead zone,
// then grows to 192. For example 20,000 gives q = 2,235,600 / 24,917 = 89, so the command is -97.
int32_t taxi_xbox_steering_command(int16_t stick_x)
{
    // |x| as 16-bit unsigned, so that -32,768 gives 32,768.
    const uint32_t m = static_cast<uint16_t>(stick_x < 0 ? 0u - static_cast<uint32_t>(stick_x)
                                                          : static_cast<uint32_t>(stick_x));
    if (m <= TAXI_XBOX_STICK_DEAD_ZONE)
        return 0;
    // 7,850 x 184 = 1,444,400, so q runs from 0 at the dead zone's edge to
    // 184 at either full deflection (32,767 / 24,917 and 32,768 / 24,918).
    const uint32_t d = stick_x > 0 ? 24917u : 24918u;
    // The dead-zone return above keeps this unsigned subtraction from wrapping below zero.
    const int32_t q = static_cast<int32_t>((m * 184u - 1444400u) / d);
    return stick_x > 0 ? -(q + 8) : q + 8;
}

// Analog steering is cancelled only when the flag is exactly 1 and the context word is nonzero;
// other flag values leave it alone.
int32_t taxi_xbox_vehicle_steering_command(int16_t stick_x, uint8_t vehicle_flag, uint32_t context_word)
{
    int32_t command = taxi_xbox_steering_command(stick_x);
    if (command != 0 && vehicle_flag == 1 && context_word != 0)
        return 0;
    return command;
}

// Bit 0 follows the click and the other seven bits carry over: previous 5 without a click gives 4.
uint8_t taxi_xbox_camera_command(uint8_t previous, uint8_t right_click)
{
    return static_cast<uint8_t>((previous & ~1u) | (right_click != 0 ? 1u : 0u));
}
