#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pad.h"

// The pad adapter: a game pad in the layout of the desktop pad API becomes
// the handheld's active-low key word, the analog steering command and the
// camera command.

// One pad sample (12 bytes); also the per-tick input of the live tick.
struct taxi_xbox_pad {
    uint32_t connected;    // 1 when sampled from a connected pad
    uint16_t keys;         // active-low handheld keys (0x3FF when not connected)
    int16_t stick_x;       // left stick X, right positive
    uint8_t right_trigger; // 0..255
    uint8_t left_trigger;  // 0..255
    uint8_t right_click;   // 1 while the right stick is pressed in
    uint8_t spare;         // always 0
};
static_assert(sizeof(taxi_xbox_pad) == 12);
static_assert(offsetof(taxi_xbox_pad, connected) == 0);
static_assert(offsetof(taxi_xbox_pad, keys) == 4);
static_assert(offsetof(taxi_xbox_pad, stick_x) == 6);
static_assert(offsetof(taxi_xbox_pad, right_trigger) == 8);
static_assert(offsetof(taxi_xbox_pad, left_trigger) == 9);
static_assert(offsetof(taxi_xbox_pad, right_click) == 10);
static_assert(offsetof(taxi_xbox_pad, spare) == 11);

enum {
    TAXI_XBOX_STICK_DEAD_ZONE = 7849, // a stick beyond this either way counts as a direction
    TAXI_XBOX_TRIGGER_PRESS = 30,     // a trigger beyond this presses a key
    TAXI_XBOX_SLOTS = 4,
    TAXI_XBOX_NO_SLOT = 4,
};

// The adapter's state: the platform's pads, whether the pad library has been
// looked for (once per run) and found, and the remembered pad slot.
struct taxi_xbox_adapter {
    const taxi_platform_pad_ops *pads; // null: no pads at all
    uint8_t initialized;               // the library has been looked for
    uint8_t loaded;                    // and found
    uint32_t current;                  // remembered slot 0..3, 4 for none
};

// The live adapter; the start-up points `pads` at the platform's pads.
extern taxi_xbox_adapter live_xbox_adapter;

// The disconnected sample: connected 0, keys 0x3FF, the rest 0.
void taxi_xbox_disconnected(taxi_xbox_pad *out);

// A pad sample from raw values (buttons in the pad API's bit layout, sticks
// with Y up): connected 1; A, B, BACK and START give A, B, Select and Start;
// the D-pad or the left stick beyond 7849 give the directions; the shoulders
// give R and L. Returns `out` (null for a null `out`).
taxi_xbox_pad *taxi_xbox_decode(taxi_xbox_pad *out, uint16_t buttons, int16_t stick_x, int16_t stick_y,
                                uint8_t right_trigger, uint8_t left_trigger);

// Samples one slot into `out` (and returns `out`; null for a null `out`).
// The first poll starts the pad library. A null adapter or missing pads, a
// library that did not start, a slot above 3 or an empty slot give the
// disconnected sample: the adapter never fails.
taxi_xbox_pad *taxi_xbox_poll(taxi_xbox_adapter *adapter, taxi_xbox_pad *out, uint32_t slot);

// Samples the remembered pad when it is still connected; otherwise polls all
// four slots, keeps the remembered one if it is connected now, else takes
// the lowest connected slot and remembers it. With none connected it
// remembers 4 and gives the disconnected sample.
taxi_xbox_pad *taxi_xbox_poll_any(taxi_xbox_adapter *adapter, taxi_xbox_pad *out);

// The slot to read: `current` when it is 0..3 and connected, else the lowest
// connected slot, else 4 (none).
uint32_t taxi_xbox_select_slot(uint32_t connected_mask, uint32_t current);

// Active-low driving keys: 0x3FF for a null or disconnected pad; otherwise
// the pad's keys, and for layouts 0..2 a right trigger beyond 30 presses A
// (R in layout 2) and a left trigger beyond 30 presses B (L in layout 2).
uint16_t taxi_xbox_driving_keys(const taxi_xbox_pad *pad, uint8_t layout);

// Analog steering from the stick: 0 within 7849 of centre, otherwise a
// magnitude of 8..192 growing with the deflection, of the sign opposite to
// the stick's (negative steers right).
int32_t taxi_xbox_steering_command(int16_t stick_x);

// The steering command, forced to 0 while the vehicle flag byte is 1 and the
// drive context word is nonzero.
int32_t taxi_xbox_vehicle_steering_command(int16_t stick_x, uint8_t vehicle_flag, uint32_t context_word);

// The previous camera command with bit 0 (look back) replaced by the
// right-stick click.
uint8_t taxi_xbox_camera_command(uint8_t previous, uint8_t right_click);
