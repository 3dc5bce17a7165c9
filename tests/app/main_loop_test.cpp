// The main loop's turn arithmetic: the elapsed time a due turn hands to the
// ticks, and the handheld frames of one native-elapsed update.
#include <gtest/gtest.h>

#include "app/run/main_loop.h"

#include <cstdio>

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

// The window's monitor and mode as one line; a query that fails prints
// nothing.
TEST(MainLoopDisplay, DiagnosticReportsTheMonitorAndItsModeOrNothing)
{
    taxi_platform_window_fake fake;
    taxi_platform_window_fake_init(&fake);
    fake.mode.refresh_hz = 75;
    taxi_platform_window_ops ops{};
    taxi_platform_window_ops_fake(&ops, &fake);
    ASSERT_EQ(ops.register_class(ops.self, "TaxiNativeScene", 0,
                                 [](void *, taxi_platform_window *, uint32_t, uintptr_t, intptr_t) -> intptr_t {
                                     return 0;
                                 },
                                 nullptr),
              0);
    taxi_platform_window *w = nullptr;
    ASSERT_EQ(ops.create(ops.self, "TaxiNativeScene", "t", TAXI_WS_OVERLAPPEDWINDOW, 320, 200, &w), 0);
    char text[256] = {};
    std::FILE *out = fmemopen(text, sizeof text - 1, "w");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(app_display_diagnostic(&ops, w, out), 1);
    // A window the system does not know: no monitor, no line.
    EXPECT_EQ(app_display_diagnostic(&ops, nullptr, out), 0);
    std::fclose(out);
    EXPECT_STREQ(text, "DISPLAY DIAGNOSTIC: monitorFAKE1 desktop1920x1080 refresh75Hz; reported mode, not measured "
                       "scanout.\n");
}
