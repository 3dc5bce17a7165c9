// The scripted front-end checks: their rows over a front-end driver whose
// screens are not drawn (the flows move as in the program; the title is a
// stand-in that leaves on Start), each row failing with its own sentence
// when its keys leave the front end short of what it tests; and the
// program's runs of the checks with their lines.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/fixtures/frontend_checks.h"
#include "app/frame_pacer.h"
#include "app/startup/drive_links.h"
#include "frontend/screens/attract.h"
#include "tests/app/parse_words.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace
{

std::string said(const char *s) { return s ? s : "(none)"; }

// A title that leaves for the main menu on Start (its input carried with
// the key still held, as the real one hands it on).
const char *title_step(void *, uint32_t keys, uint32_t, taxi_frontend_title *out)
{
    out->result = (keys & 8u) ? 1 : 0;
    taxi_menu_input_step(&out->input, keys, 1);
    return nullptr;
}

// The driver on the title (or on the city selection), over settings a run
// starts with: the PC Display defaults (their frame-rate cap applied), the
// Normal Rules clock of 40 seconds, effects at 32.
struct frontend_holder {
    std::unique_ptr<taxi_frontend> fe = std::make_unique<taxi_frontend>();
    taxi_save_block block{};
    taxi_pc_display_settings display{};
    taxi_audio_settings audio{};
    taxi_music_context music{};
    app_fe_check check{};
    explicit frontend_holder(bool city = false)
    {
        taxi_pc_display_settings_defaults(&display);
        presentation_frame_rate = 60;
        block.settings.clock_seconds = 40;
        block.settings.effects_volume = 32;
        taxi_frontend_hooks hooks{};
        hooks.title_step = title_step;
        hooks.display.frame_rate = [](void *, uint32_t rate) { presentation_frame_rate = rate; };
        taxi_frontend_init(fe.get(), &block, &display, &audio, &music, &hooks);
        if (city) {
            taxi_city_flow_begin(&fe->city_flow, &block);
            fe->stage = TAXI_STAGE_CITY;
        } else {
            EXPECT_EQ(title_live_begin(fe.get()), nullptr);
        }
        check.fe = fe.get();
        check.tick = [](app_fe_check *c, uint32_t mask) { return taxi_frontend_tick(c->fe, mask); };
    }
};

// The rows of a table with one row's keys replaced.
std::vector<app_fe_row> with_keys(const app_fe_row *rows, size_t count, size_t row, const char *keys)
{
    std::vector<app_fe_row> v(rows, rows + count);
    v.at(row).keys = keys;
    return v;
}

} // namespace

TEST(TitleCheck, RowsReachTheGridAndComeBackWithTheSettings)
{
    frontend_holder h;
    h.block.settings.flags = 0x40;
    const taxi_save_block before = h.block;
    testing::internal::CaptureStdout();
    const char *s = app_title_check(&h.check, -1);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(said(s), "(none)");
    EXPECT_EQ(h.fe->stage, TAXI_STAGE_MAIN_MENU);
    EXPECT_EQ(std::memcmp(&h.block, &before, sizeof before), 0) << "the profile made valid is put back";
    EXPECT_NE(out.find("PASS live Vimbo Box profile-valid fixture:"), std::string::npos);
    EXPECT_LT(out.find("PASS live Vimbo Box profile-valid fixture:"), out.find("PASS live native title-to-main"));
}

TEST(TitleCheck, EachRowFailsWithItsSentence)
{
    struct broken {
        bool close; // a row of the closing table
        size_t row;
        const char *keys;
        const char *sentence;
    };
    const std::vector<broken> cases = {
        // Start pressed already during the title's settle.
        {false, 0, "-20 S -29", "Live title entry failed."},
        // No Start: the title never leaves within its 40 ticks.
        {false, 1, "-", "Live title main initialization failed."},
        // The menu's fade is still running.
        {false, 2, "-5", "Title main settled state failed."},
        {false, 2, "-48 D -1", "Title main settled state failed."},
        {false, 3, "D -2 A -10", "Main Vimbo Box live entry failed."},
        {false, 3, "A -90", "Main Vimbo Box live entry failed."},
        {false, 4, "D -2", "Live Vimbo Box profile-to-grid navigation failed."},
        {false, 5, "E -10", "Live Vimbo Box rules entry failed."},
        {false, 5, "-90", "Live Vimbo Box rules entry failed."},
        {false, 6, "-2", "Live Vimbo Box advice toggle failed."},
        // One tick short of the advice change (its count restarts at the
        // tick that turns the page, two before this row).
        {false, 7, "-357", "Live Vimbo Box advice timer failed."},
        {false, 8, "B -10", "Live Vimbo Box briefing return failed."},
        {true, 1, "-90", "Vimbo Box Back to main failed."},
        {true, 2, "-2", "Vimbo Box return selection reset failed."},
    };
    for (const broken &b : cases) {
        frontend_holder h;
        const std::vector<app_fe_row> rows = with_keys(b.close ? app_title_close_rows : app_title_rows,
                                                       b.close ? app_title_close_row_count : app_title_row_count,
                                                       b.row, b.keys);
        testing::internal::CaptureStdout();
        const char *s = nullptr;
        if (b.close) {
            s = app_fe_rows_run(&h.check, app_title_rows, app_title_row_count);
            if (!s)
                s = app_fe_rows_run(&h.check, rows.data(), rows.size());
        } else {
            s = app_fe_rows_run(&h.check, rows.data(), rows.size());
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(said(s), b.sentence) << (b.close ? "closing " : "") << "row " << b.row << " keys " << b.keys;
    }
}

// The grid moves of each challenge's entry end on its button.
TEST(TitleCheck, ChallengeNavigationReachesEachButton)
{
    for (uint32_t k = 0; k < TAXI_FRONTEND_CHALLENGES; ++k) {
        frontend_holder h;
        testing::internal::CaptureStdout();
        ASSERT_EQ(said(app_fe_rows_run(&h.check, app_title_rows, app_title_row_count)), "(none)");
        testing::internal::GetCapturedStdout();
        // Without a drive the entry stops at the course; the navigation
        // before it has passed.
        EXPECT_EQ(said(app_challenge_entry_run(&h.check, k)), "Vimbo Box native Jump entry failed.")
            << app_challenge_entries[k].name;
        EXPECT_EQ(h.block.settings.flags & 0x1Fu, 27u) << "the low option bits set, the rule mode kept";
    }
}

// The entry rule: a scripted check is a snapshot, an interactive front end
// is not, and neither runs beside a standalone screen or the drive.
TEST(FrontEndEntry, ScriptedChecksAreSnapshotsAndInteractiveRunsAreNot)
{
    const std::string refused = "Startup requires standalone window or input-check snapshot.";
    struct entry_case {
        std::vector<std::string> args;
        std::string sentence; // "" for a run that starts
    };
    const std::vector<entry_case> cases = {
        {{"--startup-title-check"}, refused},
        {{"--startup-interactive", "--snapshot", "s.bmp"}, refused},
        {{"--startup-title-check", "--snapshot", "s.bmp", "--city-preview", "0"}, refused},
        {{"--startup-title-check", "--snapshot", "s.bmp"}, ""},
        {{"--startup-interactive"}, ""},
    };
    for (const entry_case &c : cases) {
        app_options o{};
        ASSERT_EQ(parse_words(&o, c.args), "") << c.args[0];
        EXPECT_EQ(said(app_frontend_entry_rule(&o)), c.sentence.empty() ? "(none)" : c.sentence) << c.args[0];
    }
}

// The program's title check from its title into the grid and back; a check
// without its snapshot is refused before anything runs.
TEST(TitleCheck, ProgramRunPassesAndRefusesAWindow)
{
    const std::string dir = fixture_temp_dir();
    const program_result r = program_run(dir, {"--startup-title-check", "--snapshot", dir + "/t.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t at = 0;
    for (const char *line :
         {"PASS live Vimbo Box profile-valid fixture: source bank7 profile-to-grid navigation, Select rules, A advice, "
          "original360-tick advice change, Back retains grid selection. Fixture is not an earned profile.\n",
          "PASS live Vimbo Box main entry and original Back callback return; challenge sessions and animated layer "
          "motion pending.\n",
          "PASS live native title-to-main stage: Start input, natural fade exit, actual parent handoff and settled "
          "menu; original attract still pending.\n",
          "\nPASS: "}) {
        const size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << r.out;
        at = found;
    }
    const program_result w = program_run(dir, {"--startup-title-check"});
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(w.err.rfind("Startup requires standalone window or input-check snapshot.\n", 0), 0u) << w.err;
}

// The walk puts back every setting it changed and enters the city under the
// rule mode asked for (its bits 5-6); the clock at its top (70) turns down,
// an empty effects volume up.
TEST(MenuWalk, RowsPutTheSettingsBackAndEnterTheCity)
{
    struct walk_case {
        uint8_t seconds, volume;
        uint32_t timed;
    };
    for (const walk_case &w : std::vector<walk_case>{{40, 32, 0}, {70, 0, 3}, {35, 64, 1}}) {
        frontend_holder h(true);
        h.block.settings.clock_seconds = w.seconds;
        h.block.settings.effects_volume = w.volume;
        h.check.timed_rules = w.timed;
        const taxi_save_settings before = h.block.settings;
        const taxi_pc_display_settings shown = h.display;
        testing::internal::CaptureStdout();
        const char *s = app_fe_rows_run(&h.check, app_menu_walk_rows, app_menu_walk_row_count);
        const std::string out = testing::internal::GetCapturedStdout();
        SCOPED_TRACE(testing::Message() << int(w.seconds) << " s, volume " << int(w.volume));
        ASSERT_EQ(said(s), "(none)");
        EXPECT_EQ(h.fe->stage, TAXI_STAGE_CITY);
        EXPECT_EQ(h.block.settings.clock_seconds, before.clock_seconds);
        EXPECT_EQ(h.block.settings.effects_volume, before.effects_volume);
        EXPECT_EQ(h.audio.effects_volume, before.effects_volume);
        EXPECT_EQ(h.block.settings.flags & 0x1Fu, before.flags & 0x1Fu) << "the control layout cycled round";
        EXPECT_EQ(h.block.settings.flags >> 5, w.timed);
        EXPECT_EQ(std::memcmp(&h.display, &shown, sizeof shown), 0);
        EXPECT_EQ(presentation_frame_rate, 60u);
        size_t at = 0;
        for (const char *line : {"PASS native Control:", "PASS PC Display Options rows:", "PASS live native Options/Sound:",
                                 "STARTUP PARENT: real city cancel"}) {
            const size_t found = out.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << "\n" << out;
            at = found;
        }
    }
}

TEST(MenuWalk, EachRowFailsWithItsSentence)
{
    struct broken {
        size_t row;
        const char *keys;
        const char *sentence;
    };
    const std::vector<broken> cases = {
        {0, "-50 B -10", "City cancel to mode failed."},
        {1, "-90", "Mode Back to main failed."},
        {2, "D -2 A -90", "Main Options entry failed."},
        // A second press moves the clock twice.
        {3, "R -2", "Live Options Time adjustment failed."},
        {5, "D -2 D -2 A -90", "Options Sound entry failed."},
        {5, "D -2 D -2 D -2 A -10", "Options Sound entry failed."},
        {7, "R -2", "Live Sound volume adjustment failed."},
        {9, "B -10", "Sound cancellation to Options failed."},
        {11, "A -10", "Options Control entry failed."},
        // A layout confirmed twice.
        {12, "A -2 A -2", "Control layout confirm failed."},
        {17, "B -10", "Control cancellation to Options failed."},
        {18, "-2", "PC Display Options row navigation failed."},
        {19, "-90", "PC Display page entry failed."},
        {20, "L -2", "PC Display texture menu Linear choice failed."},
        {21, "-2", "PC Display AI 4K texture test choice failed."},
        {22, "U -2", "PC Display internal-resolution row navigation failed."},
        {23, "L -2", "PC Display internal resolution did not select 720p target dimensions."},
        {24, "D -2 D -2", "PC Display frame-rate row navigation failed."},
        {25, "L -2", "PC Display frame-rate menu did not apply 120 FPS cap."},
        {26, "-2", "PC Display window-mode row navigation failed."},
        {27, "-2", "PC Display fullscreen choice was not stored."},
        {28, "U -2", "PC Display aspect-ratio row navigation failed."},
        {29, "R -2 R -2", "PC Display aspect ratio did not update target dimensions."},
        {30, "-2", "PC Display menu-text row navigation failed."},
        {34, "B -10", "PC Display Back navigation failed."},
        {35, "-90", "Options cancellation to main failed."},
        {37, "B -90", "Main confirm to mode failed."},
        {38, "D -2 A -90", "Selected rules to city failed."},
    };
    for (const broken &b : cases) {
        frontend_holder h(true);
        const std::vector<app_fe_row> rows = with_keys(app_menu_walk_rows, app_menu_walk_row_count, b.row, b.keys);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const char *s = app_fe_rows_run(&h.check, rows.data(), rows.size());
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said(s), b.sentence) << "row " << b.row << " keys " << b.keys;
        // The 720p row tells what it found before it ends the run.
        if (b.row == 23) {
            EXPECT_EQ(err.rfind("PC DISPLAY RES row=1 resolution=2 aspect=0 width=2560 height=1440 dimensions_rc=0", 0), 0u)
                << err;
        }
    }
}

// The walk in the program: its four pages captured beside the snapshot and
// its lines, the start-up input check after them; a snapshot name that leaves no room for the first capture's
// suffix ends the run at that capture.
TEST(MenuWalk, ProgramRunCapturesEveryPage)
{
    const std::string dir = fixture_temp_dir(), shot = dir + "/p.bmp";
    const program_result r = program_run(dir, {"--startup-parent-check", "--snapshot", shot});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *line :
         {"PASS native Control: original three-layout cycle, preserved settings, input-only Options return and GPU "
          "bytes; footer/background priority incomplete.\n",
          "PASS PC Display Options rows: actual input changes filtering, internal resolution, frame-rate cap, "
          "fullscreen selection, aspect ratio and fixed Original text setting; text cannot enter the upscale path, "
          "then Back restores the parent. OS fullscreen transition remains a visible-window check.\n",
          "PASS live native Options/Sound: input-only settings changes, retained parent/main selection, completed "
          "fades and byte-exact GPU frames. Playback pending.\n",
          "STARTUP PARENT: real city cancel/mode Back/main confirm/Normal Rules city reentry and GPU frames passed.\n",
          // The start-up input check follows from the city it enters.
          "STARTUP INPUT: city-confirm, driver navigation/back, city reentry and reset driver0 passed; gameplay and "
          "parent-back remain pending.\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    for (const char *page : {".options.bmp", ".sound.bmp", ".control.bmp", ".display.bmp"}) {
        const std::vector<uint8_t> bmp = fixture_read(shot + page);
        ASSERT_GT(bmp.size(), 54u) << page;
        EXPECT_EQ(bmp[0], 'B') << page;
        std::filesystem::remove(shot + page);
    }
    std::filesystem::remove(shot);

    // "<dir>/" and a name that ends at 255 characters with the suffix's
    // first letters cut off.
    std::string name = dir + "/";
    name += std::string(250 - name.size(), 'n');
    const program_result cut = program_run(dir, {"--startup-parent-check", "--snapshot", name});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err.rfind("Options capture path too long.\n", 0), 0u) << cut.err;
}

// The start-up input check over the city and driver flows.
TEST(StartupInput, RowsPassAndEachFailsWithItsSentence)
{
    {
        frontend_holder h(true);
        testing::internal::CaptureStdout();
        const char *s = app_fe_rows_run(&h.check, app_startup_input_rows, app_startup_input_row_count);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(said(s), "(none)");
        EXPECT_EQ(h.fe->stage, TAXI_STAGE_DRIVER);
        EXPECT_EQ(out, "STARTUP INPUT: city-confirm, driver navigation/back, city reentry and reset driver0 passed; "
                       "gameplay and parent-back remain pending.\n");
    }
    struct broken {
        size_t row;
        const char *keys;
        const char *sentence;
    };
    const std::vector<broken> cases = {
        {0, "-50 A -10", "Startup city-confirm transition failed."},
        {1, "-50 R -2 R -2", "Startup driver navigation failed."},
        {2, "B -10", "Startup driver-back transition failed."},
        // The driver screen entered again keeps no cursor of its own.
        {3, "-50 A -10", "Startup driver-reset transition failed."},
    };
    for (const broken &b : cases) {
        frontend_holder h(true);
        const std::vector<app_fe_row> rows = with_keys(app_startup_input_rows, app_startup_input_row_count, b.row, b.keys);
        EXPECT_EQ(said(app_fe_rows_run(&h.check, rows.data(), rows.size())), b.sentence) << "row " << b.row;
    }
}

namespace
{

// A stand-in demo for the attract rows: each tick advances a scripted
// attract session and the stage, and counts the captures.
struct demo_script {
    uint32_t title_ticks = 900;   // ticks on the title before the demo
    uint32_t pages_shown = 2;     // score pages the demo reveals
    uint32_t demo_ticks = 4000;   // ticks of the demo before it ends
    uint32_t page_ticks = 600;    // ticks each score page shows
    uint32_t start_ticks = 315;   // ticks of the start sequence
    uint32_t at = 0;
    std::vector<std::string> captures;
};
demo_script *demo;

const char *demo_tick(app_fe_check *c, uint32_t)
{
    demo_script &d = *demo;
    taxi_frontend *fe = c->fe;
    d.at += 1;
    fe->presentation_counter += 1;
    if (fe->stage == TAXI_STAGE_TITLE && d.at >= d.title_ticks) {
        fe->stage = TAXI_STAGE_ATTRACT;
        d.at = 0;
    } else if (fe->stage == TAXI_STAGE_ATTRACT) {
        // Each page shows for its ticks, its steps counting from 0 every 8.
        attract_session.started = 1;
        const uint32_t page = d.at / d.page_ticks;
        attract_session.cycles = static_cast<uint8_t>(page < d.pages_shown ? page : 2);
        attract_session.steps = static_cast<uint8_t>((d.at % d.page_ticks) / 8);
        if (d.at >= d.demo_ticks)
            fe->stage = TAXI_STAGE_TITLE;
    } else if (fe->stage == TAXI_STAGE_GAMEPLAY && app_drive_session()->game_start.active && d.at >= d.start_ticks) {
        app_drive_session()->game_start.active = 0;
    }
    return nullptr;
}

const char *demo_capture(app_fe_check *, const char *suffix, const char *)
{
    demo->captures.push_back(suffix);
    return nullptr;
}

// Runs one attract row over a check on `stage` with the stand-in demo.
std::string attract_row(size_t row, int32_t stage, demo_script &d)
{
    demo = &d;
    frontend_holder h;
    h.fe->stage = stage;
    h.check.tick = demo_tick;
    h.check.capture = demo_capture;
    attract_session = taxi_attract_session{};
    testing::internal::CaptureStdout();
    const char *s = app_fe_rows_run(&h.check, &app_attract_rows[row], 1);
    testing::internal::GetCapturedStdout();
    return said(s);
}

} // namespace

// The attract rows' limits and the score pages: the title times out within
// its 1,500 ticks, each page is captured once however long it shows, a demo
// that shows one page fails, and a start sequence shorter than 315 ticks
// fails the handoff.
TEST(AttractCheck, LimitsPagesAndStartLength)
{
    demo_script d;
    d.title_ticks = 1501;
    EXPECT_EQ(attract_row(5, TAXI_STAGE_TITLE, d), "Repeated title timeout did not enter demo.");
    d = demo_script{};
    d.title_ticks = 1500;
    EXPECT_EQ(attract_row(5, TAXI_STAGE_TITLE, d), "(none)");

    d = demo_script{};
    EXPECT_EQ(attract_row(6, TAXI_STAGE_ATTRACT, d), "(none)");
    EXPECT_EQ(d.captures, (std::vector<std::string>{".scores0.bmp", ".scores1.bmp"}));
    d = demo_script{};
    d.pages_shown = 1;
    EXPECT_EQ(attract_row(6, TAXI_STAGE_ATTRACT, d), "Natural demo did not reveal both score pages.");
    EXPECT_EQ(d.captures, std::vector<std::string>{".scores0.bmp"});
    // A page counts as shown from its step 20: pages that end at step 19
    // are never captured, at step 20 both are.
    for (uint32_t ticks : {160u, 168u}) {
        d = demo_script{};
        d.page_ticks = ticks;
        const bool shown = ticks > 160;
        EXPECT_EQ(attract_row(6, TAXI_STAGE_ATTRACT, d), shown ? "(none)" : "Natural demo did not reveal both score pages.")
            << ticks;
        EXPECT_EQ(d.captures.size(), shown ? 2u : 0u) << ticks;
    }

    for (uint32_t ticks : {314u, 315u}) {
        d = demo_script{};
        d.start_ticks = ticks;
        app_drive_session()->game_start.active = 1;
        EXPECT_EQ(attract_row(13, TAXI_STAGE_GAMEPLAY, d),
                  ticks < 315 ? "Post-demo original startup handoff failed." : "(none)")
            << ticks;
    }
    app_drive_session()->game_start = taxi_game_start{};
    attract_session = taxi_attract_session{};
}

// The attract check in the program, from the title through both demos into
// a drive: its lines, its three captures, and 0.
TEST(AttractCheck, ProgramRunPlaysTheDemoTwiceAndDrives)
{
    const std::string dir = fixture_temp_dir(), shot = dir + "/a.bmp";
    const program_result r = program_run(dir, {"--startup-attract-check", "--snapshot", shot});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t at = 0;
    for (const char *line :
         {"PASS natural demo revealed and rendered both original saved-score pages.\n",
          "PASS same-process demo/title/main/mode/city/driver/loading/normal driving handoff: AI override cleared, "
          "normal endgame enabled,60 native updates.\n",
          "PASS live title timeout -> original demo loading/AI -> Start fade -> title, repeated demo natural timeout"}) {
        const size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << r.out;
        at = found;
    }
    for (const char *page : {".demo.bmp", ".scores0.bmp", ".scores1.bmp"}) {
        EXPECT_GT(fixture_read(shot + page).size(), 54u) << page;
        std::filesystem::remove(shot + page);
    }
    std::filesystem::remove(shot);
}

// A challenge entered from the grid drives its own course (the start-up
// scene with the course's world and controller) and hands the front end
// back to the grid on the challenge's button: the Jump from where the
// cursor stands, the Flag one button down, the Bound across and two down
// with its one customer.
TEST(TitleCheck, ChallengeEntriesDriveTheirCoursesAndReturn)
{
    for (const char *name : {"jump", "flag", "bound"}) {
        const std::string dir = fixture_temp_dir();
        const program_result r = program_run(
            dir, {std::string("--challenge-") + name + "-menu-entry-check", "--snapshot", dir + "/c.bmp"});
        ASSERT_EQ(r.status, 0) << name << r.err;
        std::string shown = name;
        shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
        const std::string pass =
            "PASS main/VimboBox/" + shown + " live resource handoff and original start sequence; explicit diagnostic "
            "grid restoration.\n";
        const size_t at = r.out.find(pass);
        ASSERT_NE(at, std::string::npos) << r.out;
        // Between the grid's rules check and the return to the main menu.
        EXPECT_LT(r.out.find("NATIVE CHALLENGE ENTRY: main/Vimbo Box choice -> original submode"), at);
        EXPECT_GT(r.out.find("PASS live Vimbo Box main entry and original Back callback return;"), at);
        std::filesystem::remove(dir + "/c.bmp");
    }
}
