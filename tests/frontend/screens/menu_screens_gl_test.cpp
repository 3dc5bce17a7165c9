#include "frontend/screens/menu_screens_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/frontend/menu_fixture.h"
#include "tests/frontend/screens/screen_fixture.h"

namespace {

std::string said(const char *s) { return s ? s : "(none)"; }

class MenuScreensGl : public ScreenTarget {
protected:
    void SetUp() override
    {
        ScreenTarget::SetUp();
        normal_menu_live.root = KESTRIVE_ASSET_DIR;
        normal_menu_live.scenery = 0;
        normal_menu_live.text_setting = 0;
    }
    void TearDown() override
    {
        taxi_menu_live_release(&normal_menu_live);
        ScreenTarget::TearDown();
    }
    // The last upload as the normal menu draw shows it, sampled back into
    // the handheld picture.
    std::vector<uint8_t> shown(int32_t width, int32_t height)
    {
        const std::vector<uint8_t> frame =
            draw(width, height, [=] { draw_normal_menu_preview(&normal_menu_live.textures, width, height); });
        std::vector<uint8_t> out = screen_sample(frame, width, height);
        for (size_t i = 3; i < out.size(); i += 4)
            out[i] = 255;
        return out;
    }
    static std::vector<uint8_t> composed()
    {
        std::vector<uint8_t> out(normal_menu_live.pixels, normal_menu_live.pixels + TAXI_MENU_SCREEN_BYTES);
        const std::vector<uint8_t> text(normal_menu_live.text_pixels,
                                        normal_menu_live.text_pixels + TAXI_MENU_SCREEN_BYTES);
        menu_fixture_overlay(&out, text);
        return out;
    }
};

} // namespace

// Each update goes up, is read back with the verify flag, and the draw
// shows exactly the composed picture: the same goldens as the CPU screens.
TEST_F(MenuScreensGl, UpdatesDrawTheirGoldenScreens)
{
    const taxi_save_settings settings{0, 48, 24, 0x53, 0, 50, 0, 0};
    const taxi_pc_display_settings display{0, 1, 1, 0, 0, 0};
    taxi_save_block block{};
    block.profiles[0].registered = 1;
    block.profiles[0].challenges[1][0].bytes[0] = TAXI_SAVE_RECORD_VALID;
    struct step {
        std::string golden;
        std::function<const char *()> update;
    };
    const taxi_submenu_view options{TAXI_SUBMENU_OPTIONS, 0, 0, &settings, 0x20, 0, 0, &display};
    const taxi_submenu_view sound{TAXI_SUBMENU_SOUND, 2, 0, &settings, 0x20, 11, 2, &display};
    const taxi_submenu_view pc{TAXI_SUBMENU_PC_DISPLAY, 1, 0, &settings, 0, 0, 0, &display};
    // The PC Display menu as a run starts it (4K), the second row selected.
    taxi_pc_display_settings start{};
    taxi_pc_display_settings_defaults(&start);
    const taxi_submenu_view pc_start{TAXI_SUBMENU_PC_DISPLAY, 1, 0, &settings, 0, 0, 0, &start};
    std::vector<step> steps;
    for (uint32_t i = 0; i < TAXI_MENU_SCREEN_INDICES; ++i)
        steps.push_back({"menu-index-" + std::to_string(i),
                         [i] { return normal_menu_update_motion(&normal_menu_live, i, 31, 0, 1); }});
    steps.push_back({"submenu-options", [&] { return submenu_update(&normal_menu_live, &options, 1); }});
    steps.push_back({"submenu-sound", [&] { return submenu_update(&normal_menu_live, &sound, 1); }});
    steps.push_back({"submenu-pc-display", [&] { return submenu_update(&normal_menu_live, &pc, 1); }});
    steps.push_back(
        {"submenu-pc-display-defaults", [&] { return submenu_update(&normal_menu_live, &pc_start, 1); }});
    // The Control screen with its plain drawing, then 32 frames into a page
    // with the page's.
    steps.push_back({"submenu-control", [] { return control_update(&normal_menu_live, 1, 0, 31, 31, 1); }});
    steps.push_back({"control-diagram-1-2", [] { return control_update(&normal_menu_live, 2, 1, 32, 31, 1); }});
    steps.push_back({"screen-challenge-grid", [&] { return challenge_grid_update(&normal_menu_live, &block, 0, 4); }});
    // Before any save data is read: no profile, no records.
    const taxi_save_block unsaved{};
    steps.push_back(
        {"screen-challenge-grid-unsaved", [&] { return challenge_grid_update(&normal_menu_live, &unsaved, 0, 4); }});
    steps.push_back({"screen-challenge-briefing", [] { return challenge_briefing_update(&normal_menu_live, 4); }});
    for (const step &s : steps) {
        ASSERT_EQ(said(s.update()), said(nullptr)) << s.golden;
        const std::vector<uint8_t> gpu = shown(720, 480);
        EXPECT_TRUE(gpu == composed()) << s.golden << ": the draw differs from the composition";
        menu_golden_check(s.golden.c_str(), gpu);
    }
    EXPECT_EQ(normal_menu_live.uploads, steps.size());
    // Loaded once: the sources stay with their textures.
    const uint32_t screen = normal_menu_live.textures.screen;
    ASSERT_EQ(said(normal_menu_update_motion(&normal_menu_live, 0, 31, 0, 1)), said(nullptr));
    EXPECT_EQ(normal_menu_live.textures.screen, screen);
    // So are the volume art and the Control screen's drawings: with the
    // folder gone the screens still show them.
    normal_menu_live.root = "/nonexistent";
    ASSERT_EQ(said(submenu_update(&normal_menu_live, &sound, 1)), said(nullptr));
    menu_golden_check("submenu-sound", composed());
    ASSERT_EQ(said(control_update(&normal_menu_live, 2, 1, 32, 31, 1)), said(nullptr));
    menu_golden_check("control-diagram-1-2", composed());
}

// The live updates refuse what their screens refuse, before anything goes
// up, and a missing source folder ends the first one.
TEST_F(MenuScreensGl, UpdatesRefuseWithTheirSentences)
{
    taxi_save_block block{};
    const struct {
        const char *name;
        std::function<const char *()> update;
        const char *sentence;
    } rows[] = {
        {"grid 11", [&] { return challenge_grid_update(&normal_menu_live, &block, 0, 11); },
         "Challenge grid selection invalid."},
        {"briefing 27", [] { return challenge_briefing_update(&normal_menu_live, 27); },
         "Challenge briefing preview index invalid."},
        {"menu cap 32", [] { return normal_menu_update_motion(&normal_menu_live, 0, 32, 0, 1); },
         "Normal menu update selection/cap invalid."},
        {"control layout 3", [] { return control_update(&normal_menu_live, 0, 3, 0, 31, 1); },
         "Original Control layout is outside recovered range."},
        {"control page 7", [] { return control_update(&normal_menu_live, 7, 0, 0, 31, 1); },
         "Original Control text composition failed."},
    };
    for (const auto &r : rows)
        EXPECT_EQ(said(r.update()), said(r.sentence)) << r.name;
    EXPECT_EQ(normal_menu_live.uploads, 0u);
    taxi_menu_live_release(&normal_menu_live);
    normal_menu_live.root = "/nonexistent";
    EXPECT_EQ(said(challenge_briefing_update(&normal_menu_live, 0)), said("Loading source asset invalid."));
    EXPECT_EQ(normal_menu_live.loaded, 0);
}
