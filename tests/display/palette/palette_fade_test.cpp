/*
 * Steps palette fades, screen slides and the gameplay palette request by hand and checks the state
 * after each stage. A begin call sets the starting level or offset, and the step calls move it
 * until the end value is reached and then hold it there. A step result of 1 marks the call that
 * ends a fade; calls before and after it return 0.
 */
#include <gtest/gtest.h>

#include "display/palette/palette.h"

TEST(PaletteFade, FadeInEndsOnTheThirtyThirdStepAndOutFallsToZero)
{
    taxi_palette_fade fade{};
    fade.divider = 1;
    fade.reload = 1;
    ASSERT_EQ(taxi_palette_fade_begin(&fade, TAXI_PALETTE_FADE_IN), 0);
    // Level 31 is reached at step 31, step 32 holds it, and only step 33 reports the end.
    for (int step = 1; step <= 32; ++step) {
        ASSERT_EQ(taxi_palette_fade_step(&fade, 1), 0) << step;
        EXPECT_EQ(fade.level, step <= 31 ? step : 31) << step;
    }
    EXPECT_EQ(taxi_palette_fade_step(&fade, 1), 1);
    EXPECT_EQ(fade.level, 31);
    EXPECT_EQ(fade.active, 0);
    EXPECT_EQ(taxi_palette_fade_step(&fade, 1), 0); // an ended fade stays as it is

    taxi_palette_fade_begin(&fade, TAXI_PALETTE_FADE_OUT);
    EXPECT_EQ(fade.level, 31);
    // Starts at 1 because the call that ends the loop is not counted inside it: 32 calls return 0
    // and the 33rd returns 1. The bound of 100 stops the loop if the fade does not end.
    int steps = 1;
    while (taxi_palette_fade_step(&fade, 1) == 0 && steps < 100)
        ++steps;
    EXPECT_EQ(steps, 33);
    EXPECT_EQ(fade.level, 0);

    // A reload of 3 moves the level on every third step.
    taxi_palette_fade slow{};
    slow.divider = 3;
    slow.reload = 3;
    taxi_palette_fade_begin(&slow, TAXI_PALETTE_FADE_IN);
    for (int i = 0; i < 6; ++i)
        taxi_palette_fade_step(&slow, 1);
    EXPECT_EQ(slow.level, 2);
}

TEST(PaletteFade, MotionSlidesAScreenInSixteenTicksAndStops)
{
    taxi_palette_motion motion{};
    ASSERT_EQ(taxi_palette_motion_begin(&motion, 1, 240, 160), 1);
    EXPECT_EQ(motion.offset_a, -240 * 4096);
    // Sixteen steps of 240 * 256 cover the 240 * 4096; after fifteen, one step's worth is left.
    EXPECT_EQ(motion.velocity_a, 240 * 256);
    for (int i = 0; i < 15; ++i)
        taxi_palette_motion_step(&motion, 1, 1, 1, 240, 160);
    EXPECT_EQ(motion.offset_a, -240 * 256);
    taxi_palette_motion_step(&motion, 1, 1, 2, 240, 160);
    EXPECT_EQ(motion.offset_a, 0);
    EXPECT_EQ(motion.offset_b, 0);
    taxi_palette_motion_step(&motion, 0, 0, 5, 240, 160); // inactive: unchanged
    EXPECT_EQ(motion.offset_a, 0);

    ASSERT_EQ(taxi_palette_motion_begin(&motion, 0, 240, 160), 1);
    // Four steps more than the slide needs, so the offsets must stay at their end values.
    for (int i = 0; i < 20; ++i)
        taxi_palette_motion_step(&motion, 1, 0, 1, 240, 160);
    EXPECT_EQ(motion.offset_a, -240 * 4096);
    EXPECT_EQ(motion.offset_b, 240 * 4096);
    EXPECT_EQ(taxi_palette_motion_begin(&motion, 2, 240, 160), 0);
}

TEST(PaletteFade, GameplayDispatchConsumesTheRequestOnce)
{
    struct dispatch_case {
        uint8_t request;
        int answer;
        uint8_t state;
    };
    const dispatch_case cases[] = {{1, 0, 0}, {2, 1, 1}, {3, -1, 7}, {0, -1, 7}};
    for (const dispatch_case &c : cases) {
        // State starts at 7, a value none of these requests writes, so an unchanged state can be
        // told from a written one.
        uint8_t request = c.request, state = 7;
        EXPECT_EQ(taxi_palette_gameplay_dispatch(&request, &state), c.answer) << int(c.request);
        EXPECT_EQ(state, c.state) << int(c.request);
        EXPECT_EQ(request, 0) << int(c.request);
    }
    uint8_t state = 0;
    EXPECT_EQ(taxi_palette_gameplay_dispatch(nullptr, &state), -2);
    EXPECT_EQ(taxi_palette_fade_preserves_palette(4096, 0), 1);
    EXPECT_EQ(taxi_palette_fade_preserves_palette(1, 0x2000), 1);
    EXPECT_EQ(taxi_palette_fade_preserves_palette(1, 0x4000), 0);
}
