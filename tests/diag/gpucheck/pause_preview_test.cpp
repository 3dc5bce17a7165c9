#include "diag/gpucheck/pause_preview.h"

#include <gtest/gtest.h>

namespace {

// Start opens the menu; each dialog step moves down one item; a dialog
// other than 0 ends on its confirmation (No preselected), 0 stays at the
// open menu.
TEST(PausePreview, DialogSteps)
{
    const struct {
        uint32_t dialog;
        uint8_t item, confirming;
        uint32_t requests;
    } rows[] = {{0, 0, 0, 6}, {1, 1, 1, 5}, {2, 2, 2, 5}};
    for (const auto &r : rows) {
        taxi_pause_runtime runtime{};
        runtime.menu.confirming = 1; // a stale state is cleared first
        taxi_pause_frame frame{};
        ASSERT_STREQ(taxi_pause_preview(&runtime, r.dialog, &frame), nullptr) << r.dialog;
        EXPECT_EQ(runtime.menu.open, 1) << r.dialog;
        EXPECT_EQ(runtime.menu.item, r.item) << r.dialog;
        EXPECT_EQ(runtime.menu.confirming, r.confirming) << r.dialog;
        EXPECT_EQ(runtime.menu.result, 0) << r.dialog;
        EXPECT_EQ(frame.request_count, r.requests) << r.dialog;
    }
}

TEST(PausePreview, ReportWantsDrawnRequests)
{
    EXPECT_STREQ(taxi_pause_preview_report(1, 0, 5, 240, 160), "Pause overlay failed.");
    testing::internal::CaptureStdout();
    EXPECT_STREQ(taxi_pause_preview_report(1, 5, 5, 240, 160), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS diagnostic original pause overlay: dialog1, 5 requests drawn at240x160; full freeze/palette/audio "
              "host lifecycle not yet connected.\n");
}

} // namespace
