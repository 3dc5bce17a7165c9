#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/driver/frontend_driver.h"
#include "frontend/screens/menu_screens_gl.h"
#include "tests/app/frontend_fixture.h"
#include "tests/frontend/menu_fixture.h"

namespace {

class ControlLive : public FrontendTarget {
protected:
    void SetUp() override
    {
        ScreenTarget::SetUp();
        install(app_options{});
        ASSERT_NE(frontend_live.block, nullptr);
        ASSERT_NE(frontend_live.hooks.submenu_upload, nullptr);
    }
    // The Control screen's upload for a layout, page and presented count,
    // as the menu draw shows it.
    std::vector<uint8_t> uploaded(uint32_t layout, uint8_t page, int32_t presented, const char **failure)
    {
        taxi_save_settings &s = frontend_live.block->settings;
        s.flags = static_cast<uint8_t>((s.flags & ~TAXI_SAVE_FLAG_LAYOUT_MASK) | layout << 1);
        frontend_live.control.page = page;
        frontend_live.control.presented = presented;
        frontend_live.control_fade.level = 31;
        *failure = frontend_live.hooks.submenu_upload(frontend_live.hooks.user, TAXI_STAGE_CONTROL);
        return screen_sample(draw(720, 480, [] { draw_normal_menu_preview(&normal_menu_live.textures, 720, 480); }),
                             720, 480);
    }
};

} // namespace

// The live Control screen takes the save's control layout, the page and the
// frames presented on it: the plain drawing for frames 0..31 of each 64,
// the page's for 32..63; a layout of 3 (save byte 0 allows it) ends the run.
TEST_F(ControlLive, ThePagesDrawingBlinksWithThePresentedFrames)
{
    const struct {
        uint32_t layout;
        uint8_t page;
        int32_t presented;
        const char *golden;
    } rows[] = {
        {0, 1, 31, "submenu-control"},
        {0, 1, 32, "control-diagram-0-1"},
        {1, 2, 63, "control-diagram-1-2"},
        {0, 1, 64, "submenu-control"},
        {0, 1, 160, "control-diagram-0-1"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.golden) + " at " + std::to_string(r.presented));
        const char *failure = "not run";
        const std::vector<uint8_t> shown = uploaded(r.layout, r.page, r.presented, &failure);
        ASSERT_EQ(failure, nullptr);
        menu_golden_check(r.golden, shown);
    }
    const char *failure = nullptr;
    uploaded(3, 0, 0, &failure);
    EXPECT_STREQ(failure, "Original Control layout is outside recovered range.");
}
