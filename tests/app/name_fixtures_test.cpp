// The name entry's fixtures: the input check's rows over the live chain
// (each row fails with its sentence when its keys do not do what it says),
// its texture read-back catching a texture that was not restored, and the
// program's ring, flow, flight and input-check runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/fixtures/name_fixtures.h"
#include "frontend/screens/game_over_screen.h"
#include "frontend/screens/name_entry_screen.h"
#include "frontend/screens/name_entry_screen_gl.h"
#include "gpu/drive_art.h"
#include "gpu/gl_entry.h"
#include "platform/gl_context.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace
{

std::string said(const char *s) { return s ? s : "(none)"; }

// The live chain over the generated name-entry sources, its Game Over only
// the live screen's active flag, which the chain's begin sets.
struct chain_holder {
    taxi_name_sources sources;
    chain_holder()
    {
        const std::string program = std::string(KESTRIVE_ASSET_DIR) + "/kestrive";
        const taxi_drive_art_files files = taxi_drive_art_disk_files();
        EXPECT_EQ(said(taxi_name_sources_read(program.c_str(), &files, &sources)), "(none)");
        end_run_live = taxi_end_run{};
        end_run_live.name_sources = &sources;
        end_run_live.handover.user = this;
        game_over_live.active = 0;
        end_run_live.handover.game_over_begin = [](void *, uint8_t, uint8_t) -> const char * {
            game_over_live.active = 1;
            return nullptr;
        };
        end_run_live.handover.game_over_running = [](void *) { return int(game_over_live.active); };
    }
    ~chain_holder()
    {
        end_run_live = taxi_end_run{};
        game_over_live.active = 0;
    }
};

} // namespace

TEST(NameFixtures, InputRowsPlayAWholeEntryAndComeBack)
{
    chain_holder h;
    ASSERT_EQ(said(app_name_rows_run(&end_run_live, app_name_input_rows, app_name_input_row_count)), "(none)");
    // The three initials the entry accepted, kept for the profile.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char *>(end_run_live.initials)), 3u);
    // The re-entry: the Game Over closed, a fresh entry faded in.
    EXPECT_EQ(end_run_live.game_over_begun, 0);
    EXPECT_EQ(name_live_flow.entry.letters, 0);
    EXPECT_EQ(name_live_flow.cap, 31);
    EXPECT_FALSE(name_live_flow.fade.active);
}

// Each row, its keys replaced by ones that leave the entry short of what it
// tests, fails with its own sentence before any later row runs.
TEST(NameFixtures, EachInputRowFailsWithItsSentence)
{
    struct broken {
        size_t row;
        const char *keys;
        const char *sentence;
    };
    const std::vector<broken> cases = {
        // A confirm that repeats while held enters a second letter.
        {1, "-33 A -20 A -20", "Held confirm repeated initial."},
        // Caught mid-flight: the letter has not landed.
        {1, "-33 A -3", "Held confirm repeated initial."},
        {2, "- - -", "Native back input failed."},
        // One tick short of the end mark's turn.
        {3, "A -18 A -18 A -10", "Native automatic END failed."},
        {3, "A -18 A -18 -28", "Native automatic END failed."},
        // The fade-out is still running.
        {4, "A -10", "Native name-to-Game-Over transition failed."},
        {4, "-34", "Native name-to-Game-Over transition failed."},
    };
    for (const broken &b : cases) {
        chain_holder h;
        std::vector<app_name_row> rows(app_name_input_rows, app_name_input_rows + app_name_input_row_count);
        rows[b.row].keys = b.keys;
        const char *s = app_name_rows_run(&end_run_live, rows.data(), rows.size());
        EXPECT_EQ(said(s), b.sentence) << "row " << b.row << " keys " << b.keys;
    }
    chain_holder h;
    end_run_live.name_sources = nullptr;
    EXPECT_EQ(said(app_name_rows_run(&end_run_live, app_name_input_rows, app_name_input_row_count)),
              "Name input check initialization failed.");
}

// The read-back compares every texture with its kept pixels: a texture left
// at a lower cap, or a kept pixel that no longer matches, fails it.
TEST(NameFixtures, TextureCheckCatchesAnUnrestoredTexture)
{
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_ops_sdl(&gl);
    taxi_platform_gl_context *context = nullptr;
    ASSERT_EQ(gl.create_headless(gl.self, 240, 160, &context), 0);
    taxi_gpu_set_gl(&gl);
    const std::string program = std::string(KESTRIVE_ASSET_DIR) + "/kestrive";
    const taxi_drive_art_files files = taxi_drive_art_disk_files();
    taxi_name_screen &screen = name_screen_live;
    screen.executable_path = program.c_str();
    screen.files = &files;
    ASSERT_EQ(said(load_name_ring_preview(&screen)), "(none)");
    ASSERT_EQ(screen.retained.size(), size_t{TAXI_NAME_RETAINED});
    EXPECT_EQ(said(app_name_textures_check(&screen)), "(none)");
    name_upload_cap(&screen, 20);
    EXPECT_EQ(said(app_name_textures_check(&screen)), "Name re-entry texture restoration failed.");
    name_upload_cap(&screen, 31);
    EXPECT_EQ(said(app_name_textures_check(&screen)), "(none)");
    // The last texture (the background): one pixel of its kept source.
    taxi_retained_texture &last = screen.retained.back();
    last.pixels[4 * (239 + 240 * 159)] ^= 0x10;
    EXPECT_EQ(said(app_name_textures_check(&screen)), "Name re-entry texture restoration failed.");
    last.pixels[4 * (239 + 240 * 159)] ^= 0x10;
    EXPECT_EQ(said(app_name_textures_check(&screen)), "(none)");
    taxi_name_screen_release(&screen);
    EXPECT_EQ(said(app_name_textures_check(&screen)), "Name re-entry texture restoration failed.");
    gl.destroy(gl.self, context);
}

// The program's runs: each prints its line and ends with 0. The ring at the
// end mark confirms on the flow's first step, so its fade-out runs at once;
// a flight of 0 steps shows the entry as it begins.
TEST(NameFixtures, ProgramRunsPrintTheirLines)
{
    struct run_case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<run_case> cases = {
        {{"--name-ring-preview", "42", "--name-flow-preview", "10"},
         "NAME FLOW FIXTURE: calls10 cap9 fade1 complete0; END confirm fixture, retained interval0, device input "
         "pending.\n"},
        {{"--name-ring-preview", "7", "--name-flow-preview", "40"},
         "NAME FLOW FIXTURE: calls40 cap31 fade0 complete0;"},
        {{"--name-ring-preview", "5", "--name-flight-preview", "0"},
         "NAME FLIGHT FIXTURE: calls0 length0 flying0 xyQ8(0,0). Explicit repeated confirm requests, not device "
         "input.\n"},
        {{"--name-ring-preview", "0", "--name-input-check"},
         "PASS native name input check: held A, fresh B delete, three initials, automatic END, fresh confirm, Game "
         "Over, re-entry and1455 byte-exact restored textures. Synthetic logical keys, not physical Xbox "
         "verification.\n"},
    };
    for (const run_case &c : cases) {
        const std::string dir = fixture_temp_dir();
        std::vector<std::string> args = {"--snapshot", dir + "/shot.bmp"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const program_result r = program_run(dir, args);
        EXPECT_EQ(r.status, 0) << c.args[1] << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nPASS: "), std::string::npos);
    }
}
