#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/screens/title_gl.h"
#include "tests/frontend/menu_fixture.h"
#include "tests/frontend/screens/screen_fixture.h"

namespace {

// The live title over the generated assets, drawn into the screens' target.
class TitleWindow : public ScreenTarget {
protected:
    taxi_title_live *live = new taxi_title_live{};

    void TearDown() override
    {
        taxi_title_live_release(live);
        delete live;
        ScreenTarget::TearDown();
    }
    std::vector<uint8_t> draw_title(int32_t width, int32_t height)
    {
        return draw(width, height, [&] { draw_native_title_check(live, width, height); });
    }
    void frames(int32_t n, uint32_t keys = 0)
    {
        uint32_t random = 1;
        for (int32_t i = 0; i < n; ++i) {
            taxi_title_output out{};
            ASSERT_EQ(title_live_frame(live, &random, keys, 0, &out), nullptr) << i;
        }
    }
};

} // namespace

// The live title: the first frame black under the fade-in, then after the
// scroll the composed title, drawn across the full height of any target
// with the bars beside it in the picture's first colour.
TEST_F(TitleWindow, DrawsTheComposedTitleScaledAndCentred)
{
    live->readback_check = 1;
    ASSERT_EQ(title_live_begin(live, (std::string(KESTRIVE_ASSET_DIR) + "/").c_str()), nullptr);
    EXPECT_EQ(live->uploads, 1u);
    std::vector<uint8_t> first = draw_title(240, 160);
    for (size_t i = 0; i < first.size(); i += 4)
        ASSERT_EQ(first[i] | first[i + 1] | first[i + 2], 0) << "black at the start of the fade-in: " << i / 4;
    frames(40);
    EXPECT_EQ(live->uploads, 41u);
    ASSERT_EQ(live->runtime.scroll_position >> 8, 272);
    const std::vector<uint8_t> cpu(live->pixels, live->pixels + sizeof live->pixels);
    EXPECT_EQ(draw_title(240, 160), cpu);
    const std::vector<uint8_t> wide = draw_title(1280, 720);
    EXPECT_EQ(screen_sample(wide, 1280, 720), cpu);
    menu_golden_check("title", screen_sample(wide, 1280, 720));
    const std::vector<uint8_t> full = draw_title(1920, 1080);
    EXPECT_EQ(screen_sample(full, 1920, 1080), cpu);
    for (const int32_t x : {0, 149, 1770, 1919})
        EXPECT_EQ(std::memcmp(&full[size_t(540 * 1920 + x) * 4], live->pixels, 3), 0) << "bar at x " << x;
    EXPECT_NE(std::memcmp(&full[size_t(540 * 1920 + 150) * 4], live->pixels, 3), 0) << "the picture starts at 150";
    // Beginning again restarts the fade-in and the scroll on the package already loaded.
    ASSERT_EQ(title_live_begin(live, "/nonexistent/"), nullptr);
    EXPECT_EQ(live->runtime.scroll_position, 0);
    EXPECT_EQ(live->runtime.fade.active, 1);
}

// The package is needed once: without it the title does not begin.
TEST_F(TitleWindow, MissingPackageEndsTheRun)
{
    EXPECT_STREQ(title_live_begin(live, "/nonexistent/"), "Native title data package unavailable or invalid.");
    EXPECT_STREQ(title_live_begin(nullptr, "/"), "Native title package path invalid.");
    taxi_title_output out{};
    EXPECT_STREQ(title_live_frame(live, nullptr, 0, 0, &out), "Native title frame failed.");
}
