#include "app/loading_live.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame_pacer.h"
#include "audio/audio_frame.h"
#include "app/frontend_links.h"
#include "app/startup/drive_links.h"
#include "frontend/screens/menu_screens_gl.h"
#include "app/window_proc.h"

namespace {

std::vector<std::string> printed;
void record_line(const char *line) { printed.emplace_back(line); }

// A drive load of `count` customers in two placement passes; like a load
// cut short by the window's end, it stops reporting once a quit is asked.
struct fake_load {
    uint32_t count;
    const app_loading_live *live;
};

const char *run_load(void *user, taxi_passenger_placement_observer observer, void *context)
{
    const auto *load = static_cast<const fake_load *>(user);
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0; i < load->count; ++i) {
            if (load->live->quit)
                return nullptr;
            observer(context, pass, i);
        }
    return nullptr;
}

// The loading screen at twice the display size, with a real window under X
// for its messages (left hidden, so that it never takes the focus).
struct AppLoadingWindow : ::testing::Test {
    taxi_platform platform{};
    taxi_platform_window *window = nullptr;
    taxi_platform_gl_context *gl = nullptr;
    app_loading_live live{};
    taxi_loading_flow flow{};

    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X server (scripts/check runs the tests under Xvfb)";
        taxi_platform_system(&platform);
        const taxi_platform_window_ops &w = platform.window;
        ASSERT_EQ(w.register_class(w.self, "KestriveLoadingTest", TAXI_CS_OWNDC, window_proc,
                                   const_cast<taxi_platform_window_ops *>(&platform.window)),
                  0);
        ASSERT_EQ(w.create(w.self, "KestriveLoadingTest", "loading", TAXI_WS_POPUP, 480, 320, &window), 0);
        // The window takes the messages; the screen draws into a headless
        // context of the window's size.
        ASSERT_EQ(platform.gl.create_headless(platform.gl.self, 480, 320, &gl), 0);
        printed.clear();
        live.platform = &platform;
        live.window = window;
        live.gl = gl;
        live.assets = KESTRIVE_ASSET_DIR;
        live.print = record_line;
        ASSERT_EQ(load_loading_preview(&live, 0, 0), nullptr);
        taxi_loading_flow_begin(&flow, 0);
        for (int i = 0; i < 100 && flow.state != TAXI_LOADING_SHOWN; ++i)
            taxi_loading_flow_present(&flow, 1);
        ASSERT_EQ(flow.state, TAXI_LOADING_SHOWN);
    }

    void TearDown() override
    {
        app_loading_release(&live);
        if (gl)
            platform.gl.destroy(platform.gl.self, gl);
        if (window)
            platform.window.destroy(platform.window.self, window);
        taxi_platform_system_shutdown();
    }
};

TEST_F(AppLoadingWindow, a_load_advances_and_draws_the_screen_and_passes_its_check)
{
    const uint32_t customers = 12;
    fake_load load{customers, &live};
    ASSERT_EQ(app_loading_drive(&live, &flow, &customers, run_load, &load), nullptr);
    EXPECT_EQ(live.work.records, 24u);
    EXPECT_EQ(live.work.events, 6u);
    EXPECT_EQ(live.work.bank, 1u);
    EXPECT_EQ(live.rendered, 24u);
    EXPECT_EQ(live.quit, 0);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(),
              "STARTUP LOADING WORK: 24 actual records, 6 source presentation events, final bank1; 24 actual work "
              "renders.\n");
    EXPECT_EQ(printed.front().rfind("LOADING PREVIEW: original image/font/sprites, bank0 cap0 explicit backdrop0;", 0),
              0u);
    // The textures follow the shown flow: full strength, its animation frame.
    EXPECT_EQ(live.cap, 31);
    EXPECT_EQ(live.frame, flow.frame);
}

// The sound gets one frame per presentation deadline while audio is live,
// and the run keeps their count over its loads; without live audio none is
// produced or counted.
TEST_F(AppLoadingWindow, the_loads_count_the_audio_frames_they_produce)
{
    const uint32_t customers = 12;
    fake_load load{customers, &live};
    live.audio = 1;
    const int saved_live = audio_live;
    const native_audio_counters saved = audio_counters;
    struct row {
        int audio_live;
        uint32_t frames; // counted after the load
    };
    uint32_t expected = 0;
    for (const row &c : {row{1, 6}, row{0, 0}, row{1, 6}}) {
        audio_live = c.audio_live;
        const uint64_t produced = audio_counters.audio_frames;
        taxi_loading_flow_begin(&flow, 0);
        for (int i = 0; i < 100 && flow.state != TAXI_LOADING_SHOWN; ++i)
            taxi_loading_flow_present(&flow, 1);
        ASSERT_EQ(app_loading_drive(&live, &flow, &customers, run_load, &load), nullptr);
        expected += c.frames;
        EXPECT_EQ(live.audio_frames, expected) << "audio live " << c.audio_live;
        EXPECT_EQ(audio_counters.audio_frames - produced, c.frames) << "audio live " << c.audio_live;
        EXPECT_EQ(live.rendered, 24u) << "every record still draws";
    }
    audio_live = saved_live;
    audio_counters = saved;
}

TEST_F(AppLoadingWindow, closing_the_window_during_the_load_ends_the_run_as_a_quit)
{
    const uint32_t customers = 12;
    fake_load load{customers, &live};
    live.close_check = 1; // the first record posts a close to the window
    EXPECT_EQ(app_loading_drive(&live, &flow, &customers, run_load, &load), nullptr);
    EXPECT_EQ(live.quit, 1);
    EXPECT_LT(live.work.records, 24u); // the load was cut short: the check would refuse it
    EXPECT_EQ(taxi_loading_work_check(&live.work, customers, 0), -1);
    EXPECT_EQ(live.rendered, 0u);

    // Without a quit the same short load is refused.
    live.quit = 0;
    live.close_check = 0;
    struct short_load {
        static const char *run(void *, taxi_passenger_placement_observer observer, void *context)
        {
            observer(context, 0, 0);
            return nullptr;
        }
    };
    taxi_loading_flow_begin(&flow, 0);
    for (int i = 0; i < 100 && flow.state != TAXI_LOADING_SHOWN; ++i)
        taxi_loading_flow_present(&flow, 1);
    EXPECT_STREQ(app_loading_drive(&live, &flow, &customers, short_load::run, nullptr),
                 "Startup loading work observations failed.");
}

} // namespace

namespace {

// The front end's drive start over the installed loading screen: the load
// of twelve customers, advanced from inside.
const char *fake_drive_begin(void *, uint32_t, uint32_t)
{
    static const uint32_t customers = 12;
    fake_load load{customers, &app_loading};
    const char *s = app_loading_drive(&app_loading, &frontend_live.loading_flow, &customers, run_load, &load);
    frontend_live.loading_rendered = app_loading.rendered;
    return s;
}

TEST_F(AppLoadingWindow, a_drive_started_through_the_front_end_shows_the_loading_screen_while_it_loads)
{
    app_startup state{};
    state.window = window;
    state.gl = gl;
    std::snprintf(state.assets.path, sizeof state.assets.path, "%s/../x", KESTRIVE_ASSET_DIR);
    state.assets.folder_length = std::strlen(KESTRIVE_ASSET_DIR) + 1; // "<assets>/": its "../assets/" is itself
    app_options options{};
    app_frontend_install(&state, &options, &platform);
    ASSERT_EQ(app_loading.pacing, 1); // an interactive run waits for each presentation deadline
    const taxi_platform_clock_ops saved_clock = presentation_clock;
    const uint32_t saved_rate = presentation_frame_rate;
    presentation_clock = platform.clock;
    presentation_frame_rate = 60;
    app_loading.print = record_line;
    printed.clear();
    frontend_live.hooks.drive_begin = fake_drive_begin;
    frontend_live.driver_flow.choice = 1;
    ASSERT_EQ(startup_loading_begin(&frontend_live), nullptr);
    EXPECT_EQ(frontend_live.stage, TAXI_STAGE_LOADING_IN);
    EXPECT_EQ(app_loading.loaded, 1);
    taxi_frame_screens screens = taxi_frame_screens_off();
    app_frontend_screens(&screens);
    EXPECT_EQ(taxi_frame_screen_choice(&screens), TAXI_FRAME_LOADING);
    ASSERT_NE(screens.draw[TAXI_FRAME_LOADING], nullptr);
    const char *s = nullptr;
    for (int i = 0; i < 200 && !s && frontend_live.stage != TAXI_STAGE_GAMEPLAY; ++i)
        s = startup_tick_control(0);
    EXPECT_STREQ(s, nullptr);
    EXPECT_EQ(frontend_live.stage, TAXI_STAGE_GAMEPLAY);
    EXPECT_EQ(app_loading.work.records, 24u);
    EXPECT_EQ(frontend_live.loading_rendered, 24u);
    EXPECT_EQ(app_loading.cap, 0); // faded out again
    app_frontend_screens(&screens);
    EXPECT_EQ(taxi_frame_screen_choice(&screens), TAXI_FRAME_SCENE); // the drive's own frame
    ASSERT_GE(printed.size(), 2u);
    EXPECT_EQ(printed[printed.size() - 2].rfind("STARTUP LOADING WORK: 24 actual records", 0), 0u);
    EXPECT_EQ(printed.back().rfind("STARTUP LOADING PACING: ", 0), 0u);
    app_frontend_release();
    presentation_clock = saved_clock;
    presentation_frame_rate = saved_rate;
}

// The menus reach their screens through the program's hooks: entering the
// main menu uploads its picture, the composer's menu entry draws it, each
// frame recomposes it; the drive's gameplay fade runs through the tick's
// hooks and caps the composer's textures while the drive runs.
TEST_F(AppLoadingWindow, the_front_end_menus_and_the_gameplay_fade_run_through_the_program_hooks)
{
    app_startup state{};
    state.window = window;
    state.gl = gl;
    std::snprintf(state.assets.path, sizeof state.assets.path, "%s/../x", KESTRIVE_ASSET_DIR);
    state.assets.folder_length = std::strlen(KESTRIVE_ASSET_DIR) + 1;
    app_options options{};
    app_frontend_install(&state, &options, &platform);
    const char *begun = startup_parent_begin(&frontend_live, 1, 0);
    ASSERT_EQ(begun, nullptr) << begun;
    EXPECT_EQ(frontend_live.stage, TAXI_STAGE_MAIN_MENU);
    EXPECT_EQ(normal_menu_live.loaded, 1);
    EXPECT_EQ(normal_menu_live.uploads, 1u);
    taxi_frame_screens screens = taxi_frame_screens_off();
    app_frontend_screens(&screens);
    EXPECT_EQ(taxi_frame_screen_choice(&screens), TAXI_FRAME_MENU);
    ASSERT_NE(screens.draw[TAXI_FRAME_MENU], nullptr);
    screens.draw[TAXI_FRAME_MENU](screens.user, 480, 320);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(startup_tick_control(0), nullptr);
    EXPECT_EQ(normal_menu_live.uploads, 4u);

    const taxi_drive_frontend_hooks &fe = app_drive_session()->hooks.frontend;
    ASSERT_NE(fe.city_fade_tick, nullptr);
    ASSERT_NE(fe.fade_level, nullptr);
    frontend_live.stage = TAXI_STAGE_GAMEPLAY;
    frontend_live.city_fade = taxi_palette_fade{31, 0, 0, 0, 1, 1};
    frontend_live.city_fade_cap = 31;
    EXPECT_EQ(fe.fade_level(fe.user), 0);
    fe.city_fade_tick(fe.user, 1, 8);
    fe.city_fade_tick(fe.user, 0, 8);
    EXPECT_EQ(frontend_live.city_fade_cap, 23);
    EXPECT_EQ(fe.fade_level(fe.user), 15);
    app_frontend_screens(&screens);
    EXPECT_EQ(frame_compose.textures.city_fade_cap, 23);
    EXPECT_EQ(app_frontend_fade_failure(), nullptr);
    frame_compose.textures.city_fade_cap = 31;
    app_frontend_release();
    EXPECT_EQ(normal_menu_live.loaded, 0);
}

} // namespace
