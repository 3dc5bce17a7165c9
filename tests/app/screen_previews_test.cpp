// The standalone screen previews run by the real program on the generated
// assets: each prints its lines, ends with 0, and its snapshot, sampled at
// the handheld pixel centres, is the golden picture of its screen.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/gpu_golden.h"
#include "tests/support/program_run.h"

namespace
{

// The 32-bit snapshot (rows bottom first, BGRA) as a read-back frame.
gpu_frame_pixels snapshot_frame(const std::string &path)
{
    const std::vector<uint8_t> b = fixture_read(path);
    gpu_frame_pixels f;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 32)
        return f;
    auto i32 = [&b](size_t at) {
        return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
    };
    f.width = i32(18);
    f.height = i32(22);
    if (f.width <= 0 || f.height <= 0 || b.size() != 54 + size_t(f.width) * size_t(f.height) * 4)
        return gpu_frame_pixels{};
    f.rgba.resize(size_t(f.width) * size_t(f.height) * 4);
    for (size_t i = 0; i < f.rgba.size(); i += 4) {
        f.rgba[i] = b[54 + i + 2];
        f.rgba[i + 1] = b[54 + i + 1];
        f.rgba[i + 2] = b[54 + i];
        f.rgba[i + 3] = b[54 + i + 3];
    }
    return f;
}

struct preview_case {
    std::vector<std::string> args;
    std::vector<std::string> lines; // in this order on standard output
    const char *golden;             // tests/frontend/golden/<name>.bmp
    // Handheld pixels that may differ: the edges of a letter scaled by an
    // affine draw land apart at the snapshot's 13.5 scale and at the
    // golden's 1.
    size_t tolerance = 0;
};

size_t differing(const char *golden, const gpu_rgb_image &image)
{
    const std::vector<uint8_t> want =
        fixture_read(std::string(KESTRIVE_SOURCE_DIR) + "/tests/frontend/golden/" + golden + ".bmp");
    const std::vector<uint8_t> got = gpu_golden_bmp(image);
    if (want.size() != got.size())
        return ~size_t{0};
    size_t n = 0;
    for (size_t at = 54; at + 3 <= got.size(); at += 3)
        n += std::memcmp(&want[at], &got[at], 3) != 0;
    return n;
}

// Runs each case as a snapshot run and checks its lines, status and picture.
void run_previews(const std::vector<preview_case> &cases)
{
    for (const preview_case &c : cases) {
        const std::string dir = fixture_temp_dir(), shot = dir + "/shot.bmp";
        std::vector<std::string> args = {"--snapshot", shot};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string name;
        for (const std::string &a : c.args)
            name += a + " ";
        const program_result r = program_run(dir, args);
        ASSERT_EQ(r.status, 0) << name << r.err;
        size_t at = 0;
        for (const std::string &line : c.lines) {
            const size_t found = r.out.find(line, at);
            ASSERT_NE(found, std::string::npos) << name << "missing or out of order: " << line << "\n" << r.out;
            at = found + line.size();
        }
        EXPECT_NE(r.out.find("\nPASS: "), std::string::npos) << name;
        const gpu_frame_pixels frame = snapshot_frame(shot);
        ASSERT_GT(frame.width, 0) << name;
        SCOPED_TRACE(name);
        if (c.tolerance)
            EXPECT_LE(differing(c.golden, gpu_golden_handheld_sample(frame)), c.tolerance) << c.golden;
        else
            golden_bmp_check("frontend", c.golden, gpu_golden_handheld_sample(frame));
    }
}

const char menu_gpu[] = "NORMAL MENU GPU: original BG/strips/fonts/footer "
                        "byte-exact upload; live flow pending.";

} // namespace

// Each main and rule-mode menu row; the flow and cache checks leave the
// requested frame in the texture, not their last upload; the grid and the
// briefing replace the main menu they first compose. A standalone preview
// reads no save data: the grid shows no records and the PC Display menu the
// settings a run starts with.
TEST(ScreenPreviews, MenusShowTheirGoldenScreens)
{
    run_previews({
        {{"--normal-menu-preview", "3"}, {menu_gpu}, "menu-index-3"},
        {{"--normal-menu-preview", "7"}, {menu_gpu}, "menu-index-7"},
        {{"--normal-menu-preview", "1", "--normal-menu-flow-check", "--normal-menu-cache-check"},
         {"NORMAL MENU FLOW GPU: scripted main confirm/mode Back frames verified "
          "with retained input bank; live "
          "session routing pending.",
          "NORMAL MENU CACHE: 288 cap frames/297 motion frames byte-exact GPU "
          "readback; same texture reused/requested "
          "frame restored.",
          menu_gpu},
         "menu-index-1"},
        {{"--normal-menu-preview", "2", "--normal-menu-cap", "12"}, {menu_gpu}, "menu-index-2-cap12"},
        {{"--normal-menu-preview", "6", "--normal-menu-slide-q12", "163963"}, {menu_gpu}, "menu-index-6-sliding"},
        {{"--options-menu-preview", "1"}, {}, "submenu-pc-display-defaults"},
        {{"--challenge-grid-preview", "4"},
         {menu_gpu, "CHALLENGE GRID GPU:11 selection states byte-exact upload; "
                    "static grid only, detail/footer/live "
                    "flow pending."},
         "screen-challenge-grid-unsaved"},
        {{"--challenge-briefing-preview", "4"},
         {menu_gpu, "CHALLENGE BRIEFING GPU:27 original-asset composed pages "
                    "byte-exact upload; snapshot only, live "
                    "challenge flow pending."},
         "screen-challenge-briefing"},
    });
}

// The city and driver screens at rest, and after their input checks (which
// restore the save data and leave the first choice at the full cap); the
// loading screen.
TEST(ScreenPreviews, CityDriverAndLoadingScreens)
{
    const std::string city = "CITY PREVIEW: original settled BG0/portraits/name/ConfirmBack and source RGB555 footer; "
                             "fade/input and gameplay connection pending.";
    const std::string driver = "DRIVER PREVIEW: original settled BG0/portraits/name/ConfirmBack and source RGB555 "
                               "footer; fade/input and gameplay connection pending.";
    run_previews({
        {{"--city-preview", "0"}, {city}, "city-screen-1"},
        // No save data is read: the second city is locked.
        {{"--city-preview", "1"}, {city}, "city-screen-locked"},
        {{"--city-input-check"},
         {city, "CITY INPUT: production tick, held fresh edge, locked/unlocked scroll, confirm/back fade, settings "
                "ownership and reentry passed; physical Xbox not verified."},
         "city-screen-1"},
        {{"--driver-preview", "1"}, {driver}, "driver-screen-2"},
        {{"--driver-preview", "3"}, {driver}, "driver-screen-4"},
        {{"--driver-input-check"},
         {driver, "DRIVER INPUT: production tick, held edge, bounds, priority, confirm/back fade and reentry passed."},
         "driver-screen-1"},
        // The loading screen's animation frame and cap.
        {{"--loading-preview", "2"},
         {"LOADING PREVIEW: original image/font/sprites, bank2 cap31 explicit backdrop0;"},
         "loading-cap31"},
        {{"--loading-preview", "2", "--loading-cap", "8"},
         {"LOADING PREVIEW: original image/font/sprites, bank2 cap8"},
         "loading-cap8"},
    });
}

// The profile input check drives the standalone screen through every
// decision and finds its textures restored; the snapshot shows the editor
// it leaves open.
TEST(ScreenPreviews, ProfileInputCheck)
{
    const std::string dir = fixture_temp_dir();
    const program_result r =
        program_run(dir, {"--snapshot", dir + "/shot.bmp", "--profile-preview", "0", "--profile-input-check"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("PROFILE INPUT CHECK: production tick confirm/duplicate/edit/column/cancel/register/skip/"
                         "fade/reset passed;1571 GPU textures restored byte-exact. Physical controller/settings "
                         "commit pending.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nPASS: "), std::string::npos);
}

// The Game Over letters dropping in: the first growing, four settled with
// the fifth on its way, the word at rest.
TEST(ScreenPreviews, GameOverLetterDrop)
{
    const std::string over = " Source text/assets/timing; GL affine approximation.";
    run_previews({
        {{"--game-over-preview", "37"},
         {"GAME OVER FIXTURE: frame37 glyph0 scale128 cap31 complete0." + over},
         "game-over-drop-1",
         40},
        {{"--game-over-preview", "63"},
         {"GAME OVER FIXTURE: frame63 glyph3 scale192 cap31 complete0." + over},
         "game-over-drop-4",
         40},
        {{"--game-over-preview", "111"},
         {"GAME OVER FIXTURE: frame111 glyph9 scale0 cap31 complete0." + over},
         "game-over-settled"},
    });
}

// The results preview shows a fresh run's results before their first tick.
TEST(ScreenPreviews, ResultsPreview)
{
    run_previews({
        {{"--results-preview"},
         {"RESULTS DIAGNOSTIC: original fresh-session zero earnings, customers0/class8/rank99; tick0 phase0."},
         "results-fresh"},
    });
}

// A city or driver screen beside another end screen, or interactive in a
// snapshot run, ends the run with its screen's sentence; the driver's rule
// does not look at the city preview, the city's does look at the driver's.
TEST(ScreenPreviews, ChoiceScreensRefuseWhatIsNotStandalone)
{
    const std::string city = "City screen requires standalone window or snapshot.";
    const std::string driver = "Driver screen requires standalone window or snapshot.";
    const struct {
        std::vector<std::string> args;
        std::string sentence;
    } cases[] = {
        {{"--city-preview", "0", "--driver-preview", "1"}, city},
        {{"--city-interactive"}, city},
        {{"--city-preview", "1", "--profile-preview", "1"}, city},
        {{"--city-preview", "0", "--game-over-preview", "3"}, city},
        {{"--driver-interactive"}, driver},
        {{"--driver-preview", "1", "--profile-preview", "0"}, driver},
        {{"--driver-preview", "0", "--results-preview"}, driver},
    };
    for (const auto &c : cases) {
        const std::string dir = fixture_temp_dir();
        std::vector<std::string> args = {"--snapshot", dir + "/shot.bmp"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const program_result r = program_run(dir, args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err, c.sentence + "\n") << c.args[0];
        EXPECT_FALSE(std::filesystem::exists(dir + "/shot.bmp")) << c.args[0];
    }
}
