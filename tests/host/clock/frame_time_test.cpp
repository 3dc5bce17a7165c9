/*
 * Checks how a frame counter becomes per-update time. The delta is the distance from the last
 * counter, clamped to 1..60; an update adds it to the total unless paused, while the tick and
 * parity move regardless. Two selector functions then choose between two given deltas according to
 * state values.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "host/clock/frame_time.h"

// The difference is taken modulo 2^32 and read as signed before the clamp: 3 - 7 is -4 and gives
// 1, and 1 - 0xFFFFFFFF is 2 across the wrap.
TEST(FrameTime, DeltaIsClampedToOneToSixty)
{
    const struct {
        uint32_t current, previous;
        int32_t expected;
    } cases[] = {
        {5, 5, 1},   {3, 7, 1},   {2, 0, 2},        {60, 0, 60},         {61, 0, 60},
        {100, 0, 60}, {1, 0, 1}, {1, 0xFFFFFFFFu, 2}, // the counter wrapped
        {0x80000000u, 0, 1},                           // read as a negative difference
        {0x7FFFFFFFu, 0, 60},
    };
    for (const auto &c : cases)
        EXPECT_EQ(taxi_frame_delta(c.current, c.previous), c.expected) << c.current << " - " << c.previous;
}

TEST(FrameTime, UpdateAdvancesDeltaTotalTickAndParity)
{
    taxi_frame_time t = {0, 0, 0, 1, 0};
    ASSERT_EQ(taxi_frame_time_update(&t, 3, 0), 0);
    EXPECT_EQ(t.delta, 3);
    EXPECT_EQ(t.last_counter, 3u);
    EXPECT_EQ(t.total, 3);
    // The tick grows by 4 an update whatever the delta is; here the delta is 3.
    EXPECT_EQ(t.tick, 4);
    EXPECT_EQ(t.parity, 1);

    // Paused: the total holds, everything else moves.
    ASSERT_EQ(taxi_frame_time_update(&t, 5, 1), 0);
    EXPECT_EQ(t.delta, 2);
    EXPECT_EQ(t.last_counter, 5u);
    EXPECT_EQ(t.total, 3);
    EXPECT_EQ(t.tick, 8);
    EXPECT_EQ(t.parity, 0);

    // The same counter again still counts as one frame.
    ASSERT_EQ(taxi_frame_time_update(&t, 5, 0), 0);
    EXPECT_EQ(t.delta, 1);
    EXPECT_EQ(t.total, 4);

    // Total and tick wrap like the handheld's 32-bit words.
    t.total = INT32_MAX;
    t.tick = INT32_MAX - 1;
    ASSERT_EQ(taxi_frame_time_update(&t, 6, 0), 0);
    EXPECT_EQ(t.total, INT32_MIN);
    // INT32_MAX - 1 plus 4 wraps to INT32_MIN + 2.
    EXPECT_EQ(t.tick, INT32_MIN + 2);

    EXPECT_EQ(taxi_frame_time_update(nullptr, 1, 0), -1);
}

TEST(FrameTime, IntroAndNormalDeltaChooseBetweenPreviousAndCurrent)
{
    // The second delta is taken only with -1, a nonzero value and two zeros after it; each row
    // that answers 1 breaks one of these conditions.
    EXPECT_EQ(taxi_frame_time_intro_delta(1, 4, -1, 1, 0, 0), 4);
    EXPECT_EQ(taxi_frame_time_intro_delta(1, 4, -1, 7, 0, 0), 4);
    EXPECT_EQ(taxi_frame_time_intro_delta(1, 4, 0, 1, 0, 0), 1);
    EXPECT_EQ(taxi_frame_time_intro_delta(1, 4, -1, 0, 0, 0), 1);
    EXPECT_EQ(taxi_frame_time_intro_delta(1, 4, -1, 1, 1, 0), 1);
    EXPECT_EQ(taxi_frame_time_intro_delta(1, 4, -1, 1, 0, 1), 1);

    // Here all four values must be zero for the second delta; each later row sets just one of
    // them.
    EXPECT_EQ(taxi_frame_time_normal_delta(1, 4, 0, 0, 0, 0), 4);
    EXPECT_EQ(taxi_frame_time_normal_delta(1, 4, 1, 0, 0, 0), 1);
    EXPECT_EQ(taxi_frame_time_normal_delta(1, 4, 0, 1, 0, 0), 1);
    EXPECT_EQ(taxi_frame_time_normal_delta(1, 4, 0, 0, 2, 0), 1);
    EXPECT_EQ(taxi_frame_time_normal_delta(1, 4, 0, 0, 0, 255), 1);
}
