#include "app/choice_live.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/frontend_links.h"
#include "frontend/menus/native_settings.h"
#include "tests/app/frontend_fixture.h"
#include "tests/support/gpu_golden.h"

namespace {

std::vector<std::string> printed;
void record_line(const char *line) { printed.emplace_back(line); }

constexpr uint32_t kA = 1, kRight = 16, kLeft = 32;

class ChoiceLive : public FrontendTarget {
protected:
    void SetUp() override
    {
        ScreenTarget::SetUp();
        app_options options{};
        options.city_cache_check = 1;
        install(options);
        app_choice.print = record_line;
        printed.clear();
    }
    // The frame the composer draws now, sampled: the screen's golden picture
    // (its text from the profile screen's fonts and prompts), its own
    // composition between the portraits and the footer.
    void expect_drawn(int32_t frame_kind, uint8_t kind, const char *golden)
    {
        taxi_frame_screens screens = taxi_frame_screens_off();
        app_frontend_screens(&screens);
        ASSERT_EQ(taxi_frame_screen_choice(&screens), frame_kind);
        ASSERT_NE(screens.draw[frame_kind], nullptr);
        const std::vector<uint8_t> picture =
            screen_sample(draw(720, 480, [&] { screens.draw[frame_kind](screens.user, 720, 480); }), 720, 480);
        std::vector<uint8_t> composed(240 * 160 * 4);
        int32_t w = 0, h = 0;
        const taxi_choice_screen &s = app_choice.screens[kind];
        ASSERT_EQ(taxi_choice_texture_pixels(s.sources, &s.view, 0, composed.data(), &w, &h), 0);
        for (int32_t y = 36; y < 144; ++y)
            ASSERT_EQ(std::memcmp(&picture[size_t(y) * 960], &composed[size_t(y) * 960], 960), 0) << "row " << y;
        gpu_rgb_image image{240, 160, std::vector<uint8_t>(240 * 160 * 3)};
        for (size_t i = 0; i < 240 * 160; ++i)
            std::memcpy(&image.rgb[3 * i], &picture[4 * i], 3);
        golden_bmp_check("frontend", golden, image);
    }
};

} // namespace

// The front end's city and driver stages through the program's screens: the
// city screen loads on entry (its cache check and line printed), follows the
// flow a tick after each key (the locked second city slides in from below),
// and the driver screen loads when the city is confirmed and follows its
// flow the same way; the composer draws each as its golden picture.
TEST_F(ChoiceLive, FrontEndStagesShowTheFlows)
{
    native_settings.settings.second_city = 0;
    ASSERT_NE(frontend_live.hooks.city_upload, nullptr);
    taxi_city_flow_begin(&frontend_live.city_flow, frontend_live.block);
    frontend_live.city_input = taxi_menu_input{};
    frontend_live.stage = TAXI_STAGE_CITY;
    ASSERT_EQ(frontend_live.hooks.city_upload(frontend_live.hooks.user, 0), nullptr);
    ASSERT_EQ(app_choice.loaded[TAXI_CHOICE_CITY], 1);
    const std::vector<std::string> lines = {
        "PASS native city cache:0/15/31 fade cycle restores all8 GPU textures byte-exact; source pixels retained.",
        "\n",
        "CITY PREVIEW: original settled BG0/portraits/name/ConfirmBack and source RGB555 footer; fade/input and "
        "gameplay connection pending.\n"};
    EXPECT_EQ(printed, lines);
    const taxi_choice_view &city = app_choice.screens[TAXI_CHOICE_CITY].view;
    EXPECT_EQ(city.scroll_x, 16);
    EXPECT_EQ(city.cap, 0);
    // The fade-in, then the slide to the panel's edge.
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(startup_tick_control(0), nullptr);
    EXPECT_EQ(city.cap, 31);
    EXPECT_EQ(city.scroll_x, 0);

    ASSERT_EQ(startup_tick_control(kRight), nullptr);
    EXPECT_EQ(city.shown, 0) << "the key reaches the flow a tick later";
    ASSERT_EQ(startup_tick_control(0), nullptr);
    EXPECT_EQ(city.shown, 1);
    EXPECT_EQ(city.locked, 1);
    EXPECT_EQ(city.scroll_y, 256);
    EXPECT_EQ(city.scroll_x, 15); // the slide's first pixel
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(startup_tick_control(0), nullptr);
    EXPECT_EQ(city.scroll_x, 0);
    expect_drawn(TAXI_FRAME_CITY, TAXI_CHOICE_CITY, "city-screen-locked");

    for (const uint32_t keys : {kA, 0u, kLeft, 0u, kA, 0u})
        ASSERT_EQ(startup_tick_control(keys), nullptr);
    EXPECT_EQ(city.shown, 0);
    for (int i = 0; i < 200 && frontend_live.stage == TAXI_STAGE_CITY; ++i)
        ASSERT_EQ(startup_tick_control(0), nullptr);
    ASSERT_EQ(frontend_live.stage, TAXI_STAGE_DRIVER);
    ASSERT_EQ(app_choice.loaded[TAXI_CHOICE_DRIVER], 1);
    EXPECT_EQ(printed.back().rfind("DRIVER PREVIEW: ", 0), 0u);
    const taxi_choice_view &driver = app_choice.screens[TAXI_CHOICE_DRIVER].view;
    EXPECT_EQ(driver.shown, 0);
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(startup_tick_control(0), nullptr);
    EXPECT_EQ(driver.cap, 31);
    for (const uint32_t keys : {kRight, 0u})
        ASSERT_EQ(startup_tick_control(keys), nullptr);
    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(driver.scroll_x, 271);
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(startup_tick_control(0), nullptr);
    EXPECT_EQ(driver.scroll_x, 256);
    expect_drawn(TAXI_FRAME_DRIVER, TAXI_CHOICE_DRIVER, "driver-screen-2");
}
