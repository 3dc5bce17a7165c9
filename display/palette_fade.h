#pragma once

#include <cstddef>
#include <cstdint>

// The two small state machines behind every screen transition: the palette
// fade (a level walking between 0, fully faded, and 31, full colour) and the
// palette motion (three sliding offsets that go with a fade), plus the
// one-shot gameplay palette request.

struct taxi_palette_fade {
    uint16_t level;         // 0..31 between steps
    uint8_t direction;      // 1 fade in (rises from 0), 0 fade out (falls from 31)
    uint8_t active;         // 1 while the fade runs
    uint8_t clamp_count;    // times the level was clamped at an end; the second ends the fade
    int8_t divider_counter; // steps left until the level next moves
    uint8_t divider_reload; // counter value after it runs out (0 or 1: every step)
};
// Seven bytes of fields; the eighth is the padding after them.
static_assert(sizeof(taxi_palette_fade) == 8);
static_assert(offsetof(taxi_palette_fade, direction) == 2);
static_assert(offsetof(taxi_palette_fade, divider_reload) == 6);

// Offsets and velocities in pixels with 12 fraction bits, velocities per tick.
struct taxi_palette_motion {
    int32_t horizontal_a;
    int32_t vertical;
    int32_t horizontal_b;
    int32_t velocity_a;
    int32_t velocity_vertical;
    int32_t velocity_b;
};
static_assert(sizeof(taxi_palette_motion) == 24);

enum : uint32_t {
    TAXI_PALETTE_FADE_MAX = 31,
    TAXI_PALETTE_FADE_OUT = 0,
    TAXI_PALETTE_FADE_IN = 1,
};

// Direction 1 starts at level 0, direction 0 at 31; active 1, clamp count 0.
// The divider bytes are not touched. 0.
int taxi_palette_fade_begin(taxi_palette_fade *fade, uint32_t direction);

// One step of `ticks` handheld ticks: the level moves by the ticks each time
// the divider counter runs out; the first time it leaves 0..31 it is clamped,
// the second clamp ends the fade. 1 on the step that ends the fade, else 0
// (an inactive fade, or a null one, is not changed).
int taxi_palette_fade_step(taxi_palette_fade *fade, uint32_t ticks);

// Mode 1 (slide in) starts the offsets a screen away and moves them to rest
// in 16 ticks; mode 0 (slide out) starts at rest. 1, or 0 without writing for
// a mode above 1 or a null motion.
int taxi_palette_motion_begin(taxi_palette_motion *motion, uint32_t mode, uint16_t width, uint16_t height);

// Adds ticks x velocity to each offset while `active`; the horizontal offsets
// stop at rest (mode 1) or one screen width out (mode 0), the vertical one
// likewise at 0 or one screen height.
void taxi_palette_motion_step(taxi_palette_motion *motion, uint32_t active, uint32_t mode, uint32_t ticks,
                              uint16_t width, uint16_t height);

// 1 when either fade-control word has bit 12 or 13 set (the palette stays at
// full strength while the screen moves), else 0.
int taxi_palette_fade_preserves_palette(uint16_t a, uint16_t b);

// Consumes a gameplay palette request: -2 for a null pointer; otherwise the
// request is cleared, and 1 stores 0 (normal) and answers 0, 2 stores 1
// (greyed) and answers 1, anything else answers -1 with *state unchanged.
int taxi_palette_gameplay_dispatch(uint8_t *request, uint8_t *state);
