/*
 * Checks that the letters fly one after another from the centre to their own places, 8 ticks each,
 * before a final hold, and that begin refuses bad sizes.
 */
#include <gtest/gtest.h>

#include "frontend/flows/game_over.h"

TEST(GameOver, LettersFlyInOneByOneThenHold)
{
    const int32_t widths[] = {48, 32, 16};
    taxi_game_over state{};
    ASSERT_EQ(taxi_game_over_begin(&state, 3, 240, widths), 0);
    EXPECT_EQ(state.start_x[0], 96 * 256);
    EXPECT_EQ(state.start_x[1], 112 * 256);
    EXPECT_EQ(state.start_x[2], 128 * 256);
    EXPECT_EQ(state.centre_x, 120 * 256);
    // (96 - 120) * 256 / 8 = -768, and for the last letter (128 - 120) * 256 / 8 = 256.
    EXPECT_EQ(state.step[0], -768);
    EXPECT_EQ(state.step[2], 256);
    for (int i = 0; i < 7; ++i)
        taxi_game_over_step(&state, 1, 0);
    EXPECT_EQ(state.flying_x, 120 * 256 - 7 * 768);
    EXPECT_EQ(state.growth, 7 * 32);
    int tick = 7;
    while (taxi_game_over_step(&state, 1, 0) == 0 && tick < 200)
        ++tick;
    // Three flights of 8 ticks, then 61 more; the + 1 counts the call that ended the loop.
    EXPECT_EQ(tick + 1, 24 + 61);
    EXPECT_EQ(taxi_game_over_step(&state, 1, 1), 1);

    EXPECT_EQ(taxi_game_over_begin(&state, 0, 240, widths), -1);
    // widths has three entries, so this count has to be refused before they are read.
    EXPECT_EQ(taxi_game_over_begin(&state, 17, 240, widths), -1);
    EXPECT_EQ(taxi_game_over_begin(&state, 3, 40000, widths), -1);
}
