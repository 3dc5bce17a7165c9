/*
 * Steps two screen-transition states, a palette level and a set of three sliding offsets, and
 * takes a one-shot palette request. For the fade and the motion alike, a begin call loads the
 * start state and a step call moves it by the elapsed ticks, clamping at the end values. The two
 * share no state, and only the fade step reports when it has ended. The motion does not store its
 * mode, so each step must be given the mode and screen size that its begin call got.
 */
#include "display/palette_fade.h"

#include "common/wrap.h"

int taxi_palette_fade_begin(taxi_palette_fade *fade, uint32_t direction)
{
    if (!fade)
        return -1;
    fade->direction = static_cast<uint8_t>(direction);
    fade->active = 1;
    fade->clamp_count = 0;
    fade->level = static_cast<uint16_t>(direction != 0 ? 0u : uint32_t{TAXI_PALETTE_FADE_MAX});
    return 0;
}

int taxi_palette_fade_step(taxi_palette_fade *fade, uint32_t ticks)
{
    if (!fade || !fade->active)
        return 0;
    // With a reload of 3 the counter goes 3, 2, 1, 0 and the level moves on the third step. With a
    // reload of 0 it goes to -1, which also passes the test, so the level moves on each step.
    fade->divider_counter = static_cast<int8_t>(static_cast<uint8_t>(fade->divider_counter) - 1u);
    if (fade->divider_counter <= 0) {
        fade->divider_counter = static_cast<int8_t>(fade->divider_reload);
        // 16-bit level: a fade-out that passes 0 wraps to a large value and
        // is caught by the range test below as negative.
        if (fade->direction == TAXI_PALETTE_FADE_IN)
            fade->level = static_cast<uint16_t>(fade->level + ticks);
        else if (fade->direction == TAXI_PALETTE_FADE_OUT)
            fade->level = static_cast<uint16_t>(fade->level - ticks);
    }
    if (fade->level < 32)
        return 0;
    // A fade-in at 28 plus 5 ticks gives 33 and is set to 31. A fade-out at 2 minus 5 ticks gives
    // 65533, which reads as -3 and is set to 0.
    fade->level = static_cast<uint16_t>(static_cast<int16_t>(fade->level) < 0 ? 0u : uint32_t{TAXI_PALETTE_FADE_MAX});
    fade->clamp_count = static_cast<uint8_t>(fade->clamp_count + 1);
    // After the first clamp the level rests on its end value for at least one step, and the next
    // move past that end brings the count to 2.
    if (fade->clamp_count >= 2) {
        fade->active = 0;
        return 1;
    }
    return 0;
}

int taxi_palette_motion_begin(taxi_palette_motion *motion, uint32_t mode, uint16_t width, uint16_t height)
{
    if (!motion || mode > 1)
        return 0;
    const int32_t w = width, h = height;
    // Offsets have 12 fraction bits and velocities are the distance shifted by 8, so 1 << 4 = 16
    // ticks cover it: for width 240, 16 x (240 << 8) equals 240 << 12.
    if (mode == 0) {
        *motion = {0, 0, 0, -(w << 8), h << 8, w << 8};
    } else {
        *motion = {-(w << 12), h << 12, w << 12, w << 8, -(h << 8), -(w << 8)};
    }
    return 1;
}

void taxi_palette_motion_step(taxi_palette_motion *motion, uint32_t active, uint32_t mode, uint32_t ticks,
                              uint16_t width, uint16_t height)
{
    if (!motion || !active)
        return;
    auto advance = [ticks](int32_t offset, int32_t velocity) {
        return taxi_wrap_add(offset, taxi_wrap_mul(static_cast<int32_t>(ticks), velocity));
    };
    motion->horizontal_a = advance(motion->horizontal_a, motion->velocity_a);
    motion->vertical = advance(motion->vertical, motion->velocity_vertical);
    motion->horizontal_b = advance(motion->horizontal_b, motion->velocity_b);
    const int32_t w = int32_t{width} << 12, h = int32_t{height} << 12;
    // A long tick count can overshoot the goal, so each offset is clamped on the side it moves
    // toward.
    if (mode == 1) {
        if (motion->horizontal_a >= 0)
            motion->horizontal_a = 0;
        if (motion->horizontal_b <= 0)
            motion->horizontal_b = 0;
        if (motion->vertical <= 0)
            motion->vertical = 0;
    } else if (mode == 0) {
        if (motion->horizontal_a <= -w)
            motion->horizontal_a = -w;
        if (motion->horizontal_b >= w)
            motion->horizontal_b = w;
        if (motion->vertical >= h)
            motion->vertical = h;
    }
}

int taxi_palette_fade_preserves_palette(uint16_t a, uint16_t b) { return ((a | b) & 0x3000u) != 0 ? 1 : 0; }

int taxi_palette_gameplay_dispatch(uint8_t *request, uint8_t *state)
{
    if (!request || !state)
        return -2;
    uint8_t value = *request;
    *request = 0;
    if (value == 1) {
        *state = 0;
        return 0;
    }
    if (value == 2) {
        *state = 1;
        return 1;
    }
    return -1;
}
