// The front end's side of the main loop without a window: a failing screen
// while the run is being quit, and the settings menus' write to the save
// file when they are left.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/frontend_links.h"
#include "app/run/frontend_loop.h"
#include "app/run/main_loop.h"
#include "frontend/driver/frontend_driver.h"
#include "frontend/menus/native_settings.h"
#include "frontend/save/save_file.h"
#include "frontend/save/score_file.h"
#include "platform/files.h"
#include "tests/support/fixture.h"

namespace {

// A front end whose title frame fails, as a screen fails when the window
// went away in its middle: with or without the close asked for before.
struct failing_title {
    static uint8_t close;
    static uint8_t loading_close;
    static const char *step(void *, uint32_t, uint32_t, taxi_frontend_title *)
    {
        window_quit_requested = close;
        app_loading.quit = loading_close;
        return "Recovered native title pixel composition failed.";
    }
};
uint8_t failing_title::close = 0;
uint8_t failing_title::loading_close = 0;

class FrontEndLoop : public ::testing::Test {
protected:
    app_options options{};
    app_run run{};
    uint8_t ready = 0;
    void SetUp() override
    {
        run.options = &options;
        taxi_frontend_hooks hooks{};
        hooks.title_step = failing_title::step;
        taxi_frontend_init(&frontend_live, &native_settings, nullptr, nullptr, nullptr, &hooks);
        frontend_live.stage = TAXI_STAGE_TITLE;
    }
    void TearDown() override
    {
        window_quit_requested = 0;
        app_loading.quit = 0;
        frontend_live = taxi_frontend{};
    }
};

TEST_F(FrontEndLoop, AScreenFailingWhileTheRunIsQuitEndsItAsAQuit)
{
    const struct {
        uint8_t close, loading_close;
        const char *sentence;
        uint8_t quit;
    } rows[] = {
        {0, 0, "Recovered native title pixel composition failed.", 0}, // a plain failure keeps its sentence
        {1, 0, nullptr, 1},                                             // the window closed
        {0, 1, nullptr, 1},                                             // closed while the loading work ran
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(int(r.close) * 2 + r.loading_close);
        failing_title::close = r.close, failing_title::loading_close = r.loading_close;
        frontend_live.failure = nullptr;
        window_quit_requested = 0;
        app_frontend_turn turn{};
        EXPECT_STREQ(app_frontend_turn_run(&run, nullptr, 3, 1, &ready, &turn), r.sentence);
        EXPECT_EQ(turn.quit, r.quit);
        EXPECT_EQ(turn.ticks, 1u) << "nothing ticks after the failure";
        EXPECT_EQ(window_quit_requested, r.quit);
    }
}

TEST_F(FrontEndLoop, WithoutFocusTheMenuInputsClearAndNothingTicks)
{
    frontend_live.input.held[TAXI_MENU_A] = 5;
    frontend_live.city_input.held[TAXI_MENU_B] = 5;
    app_frontend_turn turn{};
    EXPECT_EQ(app_frontend_turn_run(&run, nullptr, 4, 0, &ready, &turn), nullptr);
    EXPECT_EQ(turn.ticks, 0u);
    EXPECT_EQ(frontend_live.input.held[TAXI_MENU_A], 0);
    EXPECT_EQ(frontend_live.city_input.held[TAXI_MENU_B], 0);
}

// The settings as the first settings menu was entered are compared with
// the live ones when the last is left for a screen outside them: a change
// is written, no change writes nothing, and moving between the settings
// menus writes nothing yet.
TEST_F(FrontEndLoop, LeavingTheSettingsMenusWritesWhatChanged)
{
    const std::string dir = fixture_temp_dir();
    const std::string path = dir + "/save.bin";
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    const char *saved_path = native_save_path;
    const taxi_platform_file_ops *saved_files = native_save_files;
    const taxi_save_block saved_block = native_settings;
    native_save_path = path.c_str();
    native_save_files = &files;
    taxi_save_block defaults{};
    taxi_score_ranking rows{};
    ASSERT_EQ(taxi_score_file_load(fixture_asset_path("results/default-scores.qvs").c_str(), &rows), 0);
    ASSERT_EQ(taxi_save_block_defaults(&defaults, &rows, &rows), 0);
    native_settings = defaults;

    EXPECT_EQ(app_frontend_settings_follow(TAXI_STAGE_MAIN_MENU, TAXI_STAGE_OPTIONS), 0);
    EXPECT_EQ(app_frontend_settings_follow(TAXI_STAGE_OPTIONS, TAXI_STAGE_MAIN_MENU), 0);
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing changed: nothing written";

    EXPECT_EQ(app_frontend_settings_follow(TAXI_STAGE_MAIN_MENU, TAXI_STAGE_OPTIONS), 0);
    native_settings.settings.clock_seconds = 55;
    EXPECT_EQ(app_frontend_settings_follow(TAXI_STAGE_OPTIONS, TAXI_STAGE_SOUND), 0);
    native_settings.settings.music_volume = 16;
    EXPECT_EQ(app_frontend_settings_follow(TAXI_STAGE_SOUND, TAXI_STAGE_OPTIONS), 0);
    EXPECT_FALSE(std::filesystem::exists(path)) << "still inside the settings menus";
    EXPECT_EQ(app_frontend_settings_follow(TAXI_STAGE_OPTIONS, TAXI_STAGE_MAIN_MENU), 0);
    taxi_save_block read{};
    taxi_score_ranking ranking{};
    ASSERT_EQ(taxi_save_file_load(&files, path.c_str(), &read, &ranking), 0);
    EXPECT_EQ(read.settings.clock_seconds, 55);
    EXPECT_EQ(read.settings.music_volume, 16);

    // The Control screen is reached from the main menu too.
    EXPECT_EQ(app_frontend_settings_follow(TAXI_STAGE_MAIN_MENU, TAXI_STAGE_CONTROL), 0);
    native_settings.settings.flags ^= 2;
    native_save_path = "/nonexistent-folder/save.bin";
    EXPECT_EQ(app_frontend_settings_follow(TAXI_STAGE_CONTROL, TAXI_STAGE_OPTIONS), 0);
    EXPECT_EQ(app_frontend_settings_follow(TAXI_STAGE_OPTIONS, TAXI_STAGE_MAIN_MENU), -1) << "a refused write";

    native_save_path = saved_path;
    native_save_files = saved_files;
    native_settings = saved_block;
}

} // namespace
