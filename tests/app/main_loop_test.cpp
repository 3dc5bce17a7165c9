// The main loop's turn arithmetic: the elapsed time a due turn hands to the
// ticks, and the handheld frames of one native-elapsed update.
#include <gtest/gtest.h>

#include "app/run/main_loop.h"

namespace {

TEST(MainLoop, ATurnsElapsedTimeIsClampedToATenthOfASecond)
{
    const struct {
        int64_t elapsed, frequency;
        double seconds;
    } rows[] = {
        {99, 1000, 0.099},  {100, 1000, 0.1},   {101, 1000, 0.1}, {105, 1000, 0.1},
        {500, 1000, 0.1},   {0, 1000, 0},       {-5, 1000, 0},    {16667, 1000000, 0.016667},
        {100, 0, 0},
    };
    for (const auto &r : rows)
        EXPECT_DOUBLE_EQ(app_turn_seconds(r.elapsed, r.frequency), r.seconds) << r.elapsed << "/" << r.frequency;
}

TEST(MainLoop, AnUpdateCoversItsPresentedDeltaOfOneToSixty)
{
    const struct {
        int32_t delta, ticks;
    } rows[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {59, 59}, {60, 60}, {61, 1}};
    for (const auto &r : rows)
        EXPECT_EQ(app_update_ticks(r.delta), r.ticks) << r.delta;
}

} // namespace
