// The program's title and attract hooks on the live front-end driver: the
// title's idle time-out begins the attract session and its loading screen,
// A or Start enters the main menu holding the key, and the attract demo
// ended by A restarts the title once the city fade is over.
#include <gtest/gtest.h>

#include <string>

#include "app/startup/drive_links.h"
#include "app/title_links.h"
#include "frontend/save/save_settings.h"
#include "gpu/gl_entry.h"
#include "gpu/scene_mesh.h"
#include "platform/gl_context.h"

namespace {

class AppTitleWindow : public ::testing::Test {
protected:
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_context *context = nullptr;
    taxi_save_block block{};
    std::string assets = std::string(KESTRIVE_ASSET_DIR) + "/";

    void SetUp() override
    {
        taxi_platform_gl_ops_sdl(&gl);
        ASSERT_EQ(gl.create_headless(gl.self, 240, 160, &context), 0);
        taxi_gpu_set_gl(&gl);
        taxi_frontend_hooks hooks{};
        app_title_hooks(&hooks, assets.c_str(), 0);
        taxi_frontend_init(&frontend_live, &block, nullptr, nullptr, nullptr, &hooks);
        block.settings.city = 1;
        ASSERT_EQ(title_live_begin(&frontend_live), nullptr);
        ASSERT_EQ(frontend_live.stage, TAXI_STAGE_TITLE);
    }
    void TearDown() override
    {
        app_title_release();
        original_text_texture_table = taxi_text_texture_table{};
        frontend_live = taxi_frontend{};
        attract_session = taxi_attract_session{};
        taxi_gpu_set_gl(nullptr);
        if (context)
            gl.destroy(gl.self, context);
    }
    // Ticks until the stage leaves `stage`: the tick count, or -1.
    int32_t ticks_in(int32_t stage, uint32_t keys, int32_t limit = 2000)
    {
        for (int32_t n = 1; n <= limit; ++n) {
            EXPECT_EQ(taxi_frontend_tick(&frontend_live, keys), nullptr);
            if (frontend_live.stage != stage)
                return n;
        }
        return -1;
    }
};

} // namespace

TEST_F(AppTitleWindow, IdleTimeOutBeginsTheAttract)
{
    EXPECT_EQ(ticks_in(TAXI_STAGE_TITLE, 0), 965);
    EXPECT_EQ(frontend_live.stage, TAXI_STAGE_LOADING_IN);
    EXPECT_EQ(frontend_live.attract, 1);
    EXPECT_EQ(attract_session.active, 1);
    EXPECT_EQ(attract_session.saved_city, 1);
    EXPECT_EQ(taxi_save_settings_rule_mode(block.settings.flags), 3u);
}

TEST_F(AppTitleWindow, StartEntersTheMainMenuHoldingTheKey)
{
    for (int32_t n = 0; n < 40; ++n)
        ASSERT_EQ(taxi_frontend_tick(&frontend_live, 0), nullptr);
    EXPECT_EQ(ticks_in(TAXI_STAGE_TITLE, 8), 1 + 33) << "the press, then the fade-out";
    EXPECT_EQ(frontend_live.stage, TAXI_STAGE_MAIN_MENU);
    EXPECT_EQ(frontend_live.attract, 0);
    EXPECT_EQ(frontend_live.input.held[TAXI_MENU_START], 1);
    EXPECT_EQ(frontend_live.input.pressed[TAXI_MENU_START], 0) << "the menu sees no new press";
}

TEST_F(AppTitleWindow, AttractEndedByARestartsTheTitle)
{
    ASSERT_EQ(ticks_in(TAXI_STAGE_TITLE, 0), 965);
    frontend_live.stage = TAXI_STAGE_ATTRACT; // the drive is loaded
    app_attract_drive_flags(app_drive_session(), 1);
    EXPECT_EQ(ticks_in(TAXI_STAGE_ATTRACT, 0, 100), -1);
    ASSERT_EQ(taxi_frontend_tick(&frontend_live, 1), nullptr);
    EXPECT_EQ(frontend_live.city_fade.active, 1) << "A begins the city fade-out";
    EXPECT_EQ(frontend_live.city_fade.direction, 0);
    EXPECT_EQ(ticks_in(TAXI_STAGE_ATTRACT, 0, 10), -1) << "not while the fade runs";
    frontend_live.city_fade.active = 0; // the drive tick ends the fade
    EXPECT_EQ(ticks_in(TAXI_STAGE_ATTRACT, 0, 1), 1);
    EXPECT_EQ(frontend_live.stage, TAXI_STAGE_TITLE);
    EXPECT_EQ(frontend_live.attract, 0);
    EXPECT_EQ(block.settings.city, 1) << "the saved city restored";
    EXPECT_EQ(attract_session.active, 0);
    EXPECT_EQ(app_drive_session()->options.attract_ai, 0) << "the AI no longer drives";
    EXPECT_EQ(app_title.runtime.scroll_position, 0) << "the title starts over";
}

// A drive started from the front end in the attract is the attract AI's,
// along the city's own path; outside the attract it is the player's again.
TEST(AttractDrive, FlagsAndPathFollowTheAttract)
{
    taxi_drive_session *drive = app_drive_session();
    const std::string assets = std::string(KESTRIVE_ASSET_DIR) + "/";
    app_attract_drive_flags(drive, 1);
    EXPECT_EQ(drive->options.attract, 1);
    EXPECT_EQ(drive->options.attract_ai, 1);
    ASSERT_EQ(app_attract_path_load(drive, assets.c_str(), "city2"), nullptr);
    ASSERT_NE(drive->attract_ai_path, nullptr);
    EXPECT_GE(drive->attract_ai_path->count, 2u);
    // A second attract reloads the path of its city.
    ASSERT_EQ(app_attract_path_load(drive, assets.c_str(), "city1"), nullptr);
    EXPECT_STREQ(app_attract_path_load(drive, assets.c_str(), "city9"), "Live attract path load failed.");
    EXPECT_EQ(drive->attract_ai_path, nullptr);
    ASSERT_EQ(app_attract_path_load(drive, assets.c_str(), "city1"), nullptr);
    app_attract_drive_flags(drive, 0);
    EXPECT_EQ(drive->options.attract, 0);
    EXPECT_EQ(drive->options.attract_ai, 0);
    EXPECT_EQ(drive->attract_ai_path, nullptr);
    app_title_release();
}
