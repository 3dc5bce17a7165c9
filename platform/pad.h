#pragma once

#include <cstddef>
#include <cstdint>

// Game pads in four slots, sampled in the layout of the desktop pad API that
// the game was written against: button bits (also stored in replay files),
// triggers 0..255 and sticks -32,768..32,767 with Y up. A pad keeps its slot
// while it stays connected; a new pad takes the lowest free slot.

// Button bits.
enum : uint16_t {
    TAXI_PAD_DPAD_UP = 0x0001,
    TAXI_PAD_DPAD_DOWN = 0x0002,
    TAXI_PAD_DPAD_LEFT = 0x0004,
    TAXI_PAD_DPAD_RIGHT = 0x0008,
    TAXI_PAD_START = 0x0010,
    TAXI_PAD_BACK = 0x0020,
    TAXI_PAD_LEFT_THUMB = 0x0040,
    TAXI_PAD_RIGHT_THUMB = 0x0080,
    TAXI_PAD_LEFT_SHOULDER = 0x0100,
    TAXI_PAD_RIGHT_SHOULDER = 0x0200,
    TAXI_PAD_A = 0x1000,
    TAXI_PAD_B = 0x2000,
    TAXI_PAD_X = 0x4000,
    TAXI_PAD_Y = 0x8000,
};

enum { TAXI_PLATFORM_PAD_SLOTS = 4 };

// Answer of get_state for an empty slot.
enum { TAXI_PLATFORM_PAD_NOT_CONNECTED = 1 };

// One pad sample (16 bytes, in the order of the desktop API's state record).
struct taxi_platform_pad_state {
    uint32_t packet;        // grows whenever the sample changes
    uint16_t buttons;       // TAXI_PAD_* bits
    uint8_t left_trigger;   // 0..255
    uint8_t right_trigger;  // 0..255
    int16_t left_x;         // right positive
    int16_t left_y;         // up positive
    int16_t right_x;
    int16_t right_y;
};
static_assert(sizeof(taxi_platform_pad_state) == 16);
static_assert(offsetof(taxi_platform_pad_state, buttons) == 4);
static_assert(offsetof(taxi_platform_pad_state, left_trigger) == 6);
static_assert(offsetof(taxi_platform_pad_state, left_x) == 8);

struct taxi_platform_pad_ops {
    void *self;
    // Starts the pad library: 0, or -1 when there is none (every slot then
    // reads disconnected). Callers do this once, before the first sample.
    int (*load)(void *self);
    // Samples a slot (0..3): 0 with *out filled, TAXI_PLATFORM_PAD_NOT_CONNECTED
    // (*out zeroed) for an empty slot or before a successful load, -1 for a
    // slot above 3. Notices pads plugged in or out since the last call.
    int (*get_state)(void *self, uint32_t slot, taxi_platform_pad_state *out);
};

// System back end on SDL2 game controllers.
void taxi_platform_pad_ops_sdl(taxi_platform_pad_ops *out);

// Conversions of the SDL back end, from SDL's game-controller ranges: the
// trigger axis 0..32,767 to 0..255 (rounded; negative values give 0), and the
// stick Y axis (down positive) to Y up, -32,768 read as -32,767 so that the
// negation stays in range.
uint8_t taxi_platform_pad_trigger_from_axis(int16_t axis);
int16_t taxi_platform_pad_y_from_axis(int16_t axis);

// ---- Test back end ----------------------------------------------------------

// Pads set by the test. Plain record; zero-initialise (no library loaded
// yet, every slot empty).
struct taxi_platform_pad_fake {
    int no_library;                 // 1: load fails
    int loaded;                     // 1 after a successful load
    uint32_t loads;                 // load calls
    uint32_t samples;               // get_state calls
    int connected[TAXI_PLATFORM_PAD_SLOTS];
    taxi_platform_pad_state state[TAXI_PLATFORM_PAD_SLOTS];
};

void taxi_platform_pad_ops_fake(taxi_platform_pad_ops *out, taxi_platform_pad_fake *fake);
