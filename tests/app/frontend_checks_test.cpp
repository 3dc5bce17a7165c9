// The scripted front-end checks: their rows over a front-end driver whose
// screens are not drawn (the flows move as in the program; the title is a
// stand-in that leaves on Start), each row failing with its own sentence
// when its keys leave the front end short of what it tests; and the
// program's runs of the checks with their lines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/fixtures/frontend_checks.h"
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

struct frontend_holder {
    std::unique_ptr<taxi_frontend> fe = std::make_unique<taxi_frontend>();
    taxi_save_block block{};
    taxi_pc_display_settings display{};
    taxi_audio_settings audio{};
    taxi_music_context music{};
    app_fe_check check{};
    frontend_holder()
    {
        taxi_frontend_hooks hooks{};
        hooks.title_step = title_step;
        taxi_frontend_init(fe.get(), &block, &display, &audio, &music, &hooks);
        EXPECT_EQ(title_live_begin(fe.get()), nullptr);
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
    EXPECT_EQ(w.err, "Startup requires standalone window or input-check snapshot.\n");
}
