/*
 * Turns pad samples into active-low keys, a steering command and a camera command. Polling goes
 * from the choice of slot through the platform's state read to taxi_xbox_decode, and the fields of
 * the resulting taxi_xbox_pad feed the conversion functions at the end. The adapter carries state
 * between polls: the one-time library start and the remembered slot. A failed read comes out as a
 * disconnected sample with its keys released, so callers test connected instead of an error code.
 */
#include "host/input/xbox.h"

#include "host/input/input.h"

// While pads is null, polling yields disconnected samples and does not use up the one library
// start.
taxi_xbox_adapter live_xbox_adapter = {nullptr, 0, 0, TAXI_XBOX_NO_SLOT};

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
    uint16_t down = 0;
    if (buttons & TAXI_PAD_A)
        down |= TAXI_KEY_MASK_A;
    if (buttons & TAXI_PAD_B)
        down |= TAXI_KEY_MASK_B;
    if (buttons & TAXI_PAD_BACK)
        down |= TAXI_KEY_MASK_SELECT;
    if (buttons & TAXI_PAD_START)
        down |= TAXI_KEY_MASK_START;
    // The dead zone's edge is exclusive: 7849 gives no direction, 7850 gives Right. D-pad and
    // stick are merged, so opposite directions can be down together.
    if ((buttons & TAXI_PAD_DPAD_RIGHT) || stick_x > TAXI_XBOX_STICK_DEAD_ZONE)
        down |= TAXI_KEY_MASK_RIGHT;
    if ((buttons & TAXI_PAD_DPAD_LEFT) || stick_x < -TAXI_XBOX_STICK_DEAD_ZONE)
        down |= TAXI_KEY_MASK_LEFT;
    if ((buttons & TAXI_PAD_DPAD_UP) || stick_y > TAXI_XBOX_STICK_DEAD_ZONE)
        down |= TAXI_KEY_MASK_UP;
    if ((buttons & TAXI_PAD_DPAD_DOWN) || stick_y < -TAXI_XBOX_STICK_DEAD_ZONE)
        down |= TAXI_KEY_MASK_DOWN;
    if (buttons & TAXI_PAD_RIGHT_SHOULDER)
        down |= TAXI_KEY_MASK_R;
    if (buttons & TAXI_PAD_LEFT_SHOULDER)
        down |= TAXI_KEY_MASK_L;
    out->connected = 1;
    // Flips the gathered active-high bits to active-low; nothing pressed gives 0x3FF.
    out->keys = static_cast<uint16_t>(down ^ TAXI_KEY_ALL);
    out->stick_x = stick_x;
    out->right_trigger = right_trigger;
    out->left_trigger = left_trigger;
    out->right_click = (buttons & TAXI_PAD_RIGHT_THUMB) ? 1 : 0;
    out->spare = 0;
    return out;
}

taxi_xbox_pad *taxi_xbox_poll(taxi_xbox_adapter *adapter, taxi_xbox_pad *out, uint32_t slot)
{
    if (!out)
        return nullptr;
    // Filled first so that the early returns below leave a complete sample.
    taxi_xbox_disconnected(out);
    if (!adapter || !adapter->pads)
        return out;
    const taxi_platform_pad_ops *pads = adapter->pads;
    if (!adapter->initialized) {
        // Set before the load attempt, so a failed or absent load is not tried again on later
        // polls.
        adapter->initialized = 1;
        adapter->loaded = (pads->load && pads->load(pads->self) == 0) ? 1 : 0;
    }
    if (slot >= TAXI_XBOX_SLOTS || !adapter->loaded || !pads->get_state)
        return out;
    taxi_platform_pad_state state = {};
    if (pads->get_state(pads->self, slot, &state) != 0)
        return out;
    return taxi_xbox_decode(out, state.buttons, state.left_x, state.left_y, state.right_trigger,
                            state.left_trigger);
}

taxi_xbox_pad *taxi_xbox_poll_any(taxi_xbox_adapter *adapter, taxi_xbox_pad *out)
{
    if (!out)
        return nullptr;
    if (!adapter) {
        taxi_xbox_disconnected(out);
        return out;
    }
    // While the remembered pad answers, one slot is read per call and the others are left alone.
    const uint32_t current = adapter->current;
    if (current < TAXI_XBOX_SLOTS) {
        taxi_xbox_poll(adapter, out, current);
        if (out->connected)
            return out;
    }
    // The remembered slot is read again here, so a pad that comes back between the two reads keeps
    // its place.
    taxi_xbox_pad samples[TAXI_XBOX_SLOTS];
    uint32_t connected = 0;
    for (uint32_t slot = 0; slot < TAXI_XBOX_SLOTS; ++slot) {
        taxi_xbox_poll(adapter, &samples[slot], slot);
        if (samples[slot].connected)
            connected |= 1u << slot;
    }
    const uint32_t slot = taxi_xbox_select_slot(connected, current);
    adapter->current = slot;
    if (slot < TAXI_XBOX_SLOTS)
        *out = samples[slot];
    else
        taxi_xbox_disconnected(out);
    return out;
}

uint32_t taxi_xbox_select_slot(uint32_t connected_mask, uint32_t current)
{
    if (current < TAXI_XBOX_SLOTS && (connected_mask & (1u << current)))
        return current;
    // Upward order makes the lowest slot win: mask 0b1010 with current 4 gives 1.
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
    // Layouts above 2 leave the triggers out of the key word.
    if (layout <= 2) {
        // Active-low: a pressed key clears its bit.
        if (pad->right_trigger > TAXI_XBOX_TRIGGER_PRESS)
            keys = static_cast<uint16_t>(keys & ~(layout == 2 ? TAXI_KEY_MASK_R : TAXI_KEY_MASK_A));
        if (pad->left_trigger > TAXI_XBOX_TRIGGER_PRESS)
            keys = static_cast<uint16_t>(keys & ~(layout == 2 ? TAXI_KEY_MASK_L : TAXI_KEY_MASK_B));
    }
    return keys;
}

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
    // The unsigned subtraction cannot wrap, as m is at least 7,850 here. For stick_x 20,000:
    // (3,680,000 - 1,444,400) / 24,917 = 89, and with the added 8 the command is -97.
    const int32_t q = static_cast<int32_t>((m * 184u - 1444400u) / d);
    return stick_x > 0 ? -(q + 8) : q + 8;
}

int32_t taxi_xbox_vehicle_steering_command(int16_t stick_x, uint8_t vehicle_flag, uint32_t context_word)
{
    int32_t command = taxi_xbox_steering_command(stick_x);
    if (command != 0 && vehicle_flag == 1 && context_word != 0)
        return 0;
    return command;
}

uint8_t taxi_xbox_camera_command(uint8_t previous, uint8_t right_click)
{
    // The other seven bits pass through: previous 0x07 with no click becomes 0x06.
    return static_cast<uint8_t>((previous & ~1u) | (right_click != 0 ? 1u : 0u));
}
