#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/save/save_file.h"
#include "frontend/screens/end_of_run.h"
#include "frontend/screens/end_screens.h"
#include "frontend/screens/name_entry_screen.h"
#include "host/input/input.h"
#include "platform/files.h"
#include "tests/frontend/screens/end_run_fixture.h"
#include "tests/frontend/screens/profile_fixture.h"
#include "tests/host/drive_fixture.h"

namespace {

const taxi_drive_tick_script session_script{1, 0, 0, 0, 0, 1, 0};

// A Normal Rules drive in the generated city with the end-of-run chain in
// its tick: the gameplay fade is the session's own, the screens' textures
// and the game over are recorders (the name entry reads the generated
// files).
struct session_run {
    taxi_palette_fade fade{};
    std::unique_ptr<taxi_name_sources> name = std::make_unique<taxi_name_sources>();
    taxi_end_run run{};
    std::string printed;
    std::vector<std::string> calls;

    static session_run *of(void *user) { return static_cast<session_run *>(user); }

    taxi_drive_hooks hooks()
    {
        const taxi_drive_art_memory m = end_run_fixture_files();
        const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
        EXPECT_EQ(taxi_name_sources_read(end_run_fixture_executable(), &files, name.get()), nullptr);
        run.textures.user = this;
        run.textures.results_load = [](void *u) -> const char * {
            of(u)->calls.push_back("results");
            return nullptr;
        };
        run.textures.name_load = [](void *u, const taxi_name_sources **s) -> const char * {
            of(u)->calls.push_back("name entry");
            *s = of(u)->name.get();
            return nullptr;
        };
        run.handover.user = this;
        run.handover.game_over_begin = [](void *u, uint8_t, uint8_t) -> const char * {
            of(u)->calls.push_back("game over");
            return nullptr;
        };
        run.drive.user = this;
        run.drive.city_fade = &fade;
        run.drive.city_fade_step = [](void *u, int32_t ticks) { taxi_palette_fade_step(&of(u)->fade, uint32_t(ticks)); };
        run.drive.print = [](void *u, const char *line) { of(u)->printed += line; };
        taxi_drive_hooks h{};
        h.frontend.user = this;
        h.frontend.city_fade_tick = [](void *u, int begin, int32_t ticks) {
            if (begin)
                taxi_palette_fade_begin(&of(u)->fade, TAXI_PALETTE_FADE_OUT);
            taxi_palette_fade_step(&of(u)->fade, uint32_t(ticks));
        };
        h.frontend.result_live_tick = [](void *u, const taxi_xbox_pad *pad, int32_t ticks, const char **failure) {
            return result_live_tick(&of(u)->run, pad, ticks, failure);
        };
        return h;
    }
};


// A whole session by script: the taxi drives while the main clock runs
// out, the expiry display and the gameplay fade end, the results count up
// the session's money and place, and the top-ten place enters its name on
// the ring with the pad (A, Left, A, A); then the game over begins. The
// session's place comes back in *place.
// The session's drive with the end-of-game path on, its tick state and
// the pad, all keys released.
struct session_drive {
    drive_session_ptr s;
    taxi_drive_tick_state state{};
    taxi_xbox_pad pad{1, 0x3FF, 0, 0, 0, 0, 0};

    explicit session_drive(const taxi_drive_hooks &hooks)
    {
        taxi_drive_options o = drive_fixture_options();
        o.endgame_diagnostic = 1;
        s = drive_fixture_session(o, nullptr, &hooks);
    }
};

void session_to_game_over(session_run &r, session_drive &d, uint32_t *place_out)
{
    const drive_session_ptr &s = d.s;
    taxi_drive_tick_state &state = d.state;
    taxi_xbox_pad &pad = d.pad;
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
    taxi_fare_session &fare = s->passenger_scene.session;
    r.run.drive.fare = &fare;
    taxi_end_run_reset(&r.run);
    // Normal Rules with little time left, and the money of a good run: it
    // ranks within the session's table.
    fare.settings[0] = 0;
    fare.main_clock = 90;
    fare.money.dollars = 1500;
    fare.money.cents = 40;
    fare.result.delivered = 4;
    fare.rank = taxi_results_rank(fare.money.dollars, fare.money.cents, fare.ranking, 99);
    ASSERT_LE(fare.rank, 10);
    const uint32_t place = fare.rank;
    *place_out = place;

    const taxi_drive_tick_script script = session_script;
    int t = 0;
    for (; t < 20000 && r.calls.empty(); ++t)
        ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0) << t;
    ASSERT_EQ(r.calls, std::vector<std::string>{"results"}) << "the clock ran out by tick " << t;
    EXPECT_GT(t, 90 + 33) << "the clock, the expiry display and the gameplay fade ran their course";
    EXPECT_EQ(fare.main_clock, 0);
    EXPECT_EQ(fare.session_over, 0) << "the chain took the session's end state";
    EXPECT_EQ(r.fade.active, 0) << "the results wait for the gameplay fade";
    char line[256];
    std::snprintf(line, sizeof line,
                  "LIVE RESULTS DIAGNOSTIC: captured native session cash1500.40 customers4 class%u rank%u driver0; "
                  "recovered endgame flow, complete gameplay pending.\n",
                  unsigned{fare.money.licence}, place);
    EXPECT_EQ(r.printed, line);

    // The results count up and hand over to the name entry; the drive
    // stands still meanwhile.
    const taxi_vehicle car = s->car;
    for (t = 0; t < 2000 && !r.run.name_live_active; ++t)
        ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    ASSERT_EQ(r.run.name_live_active, 1);
    EXPECT_EQ(r.run.result_state.place_shown, place);
    EXPECT_STREQ(r.run.result_state.shown, "1,500.40");
    EXPECT_EQ(std::memcmp(&car, &s->car, sizeof car), 0) << "the taxi stands still";

    // The name: "A", Left to "B", "B" twice; the ring then turns to the end
    // mark by itself and A ends the entry.
    struct press {
        uint16_t key;
        int then; // ticks released after the press
    };
    auto tick = [&](uint16_t key) {
        pad.keys = static_cast<uint16_t>(0x3FF & ~key);
        ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    };
    for (const press &p : {press{0, 40}, press{TAXI_KEY_MASK_A, 20}, press{TAXI_KEY_MASK_LEFT, 12},
                           press{TAXI_KEY_MASK_A, 20}, press{TAXI_KEY_MASK_A, 40}, press{TAXI_KEY_MASK_A, 60}}) {
        tick(p.key);
        for (int k = 0; k < p.then; ++k)
            tick(0);
    }
    EXPECT_STREQ(reinterpret_cast<const char *>(r.run.initials), "ABB");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"results", "name entry", "game over"}));
    EXPECT_EQ(r.printed, std::string(line) + "POST-RESULTS DIAGNOSTIC: source eligible rank" + std::to_string(place) +
                             " enters native name entry; selected driver retained, profile/save pending.\n"
                             "NAME INTERACTIVE: accepted 3 initials, moving to original Game Over; profile/save "
                             "pending.\n");
}

} // namespace

TEST(EndRunSession, ANormalRulesSessionEndsInTheNameEntry)
{
    session_run r;
    session_drive d(r.hooks());
    uint32_t place = 0;
    session_to_game_over(r, d, &place);
}

namespace {

// The hand-over as the screens fill it, and the call list it also keeps.
taxi_end_run_handover linked_handover;
std::vector<std::string> *linked_calls;

} // namespace

// The same session on to the save file: the game over drops its word and
// enters the profile screen, where A creates profile 0 and A again keeps its
// initials; the commit writes the save file, which read back holds the new
// profile and the session's ranking row with the initials entered on the
// ring.
TEST(EndRunSession, TheProfileCommitWritesTheNewRankingRowToTheSaveFile)
{
    session_run r;
    const taxi_drive_hooks hooks = r.hooks();
    profile_fixture_records records;
    records.build(0, 0);
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    const std::string path = fixture_temp_dir() + "/save.bin";
    auto game_over = std::make_unique<taxi_game_over_screen>();
    taxi_game_over_screen_init(game_over.get(), nullptr);
    game_over->profile_follows = 1;
    auto profile = std::make_unique<taxi_profile_screen>();
    taxi_profile_links links = records.links(&r);
    links.files = &files;
    links.save_path = path.c_str();
    links.print = [](void *u, const char *line) { session_run::of(u)->printed += line; };
    taxi_profile_screen_init(profile.get(), &links);
    taxi_end_screens screens{&r.run, game_over.get(), profile.get(), KESTRIVE_ASSET_DIR};
    taxi_end_screens_link(&screens, &linked_handover);
    r.run.handover = linked_handover;
    linked_calls = &r.calls;
    r.run.handover.game_over_begin = [](void *u, uint8_t divider, uint8_t reload) {
        linked_calls->push_back("game over");
        return linked_handover.game_over_begin(u, divider, reload);
    };

    session_drive d(hooks);
    uint32_t place = 0;
    session_to_game_over(r, d, &place);
    ASSERT_EQ(game_over->active, 1);

    auto tick = [&](uint16_t key) {
        d.pad.keys = static_cast<uint16_t>(0x3FF & ~key);
        ASSERT_EQ(taxi_drive_tick(d.s.get(), &d.pad, &session_script, &d.state), 0);
    };
    int t = 0;
    for (; t < 2000 && !profile->live_active; ++t)
        tick(0);
    ASSERT_EQ(profile->live_active, 1) << "the game over hands over";
    EXPECT_EQ(game_over->complete, 1);
    EXPECT_GT(t, int(8 * game_over->sources.length + 61)) << "after the letters and their hold";
    for (uint16_t key : {uint16_t{0}, uint16_t{TAXI_KEY_MASK_A}, uint16_t{0}, uint16_t{TAXI_KEY_MASK_A}}) {
        tick(key);
        for (int k = 0; k < 40; ++k)
            tick(0);
    }
    for (t = 0; t < 200 && !profile->commit_done; ++t)
        tick(0);
    ASSERT_EQ(profile->commit_done, 1);
    EXPECT_NE(r.printed.find("PC SAVE: profile completion saved512 bytes."), std::string::npos);

    taxi_save_block read{};
    taxi_score_ranking rows{};
    ASSERT_EQ(taxi_save_file_load(&files, path.c_str(), &read, &rows), TAXI_SAVE_FILE_LOADED);
    EXPECT_EQ(read.profiles[0].registered, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(read.profiles[0].initials), 3), "AAA");
    const taxi_score_row &row = read.ranking[place - 1];
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(row.initials), 3), "ABB");
    EXPECT_EQ(row.value[0] | row.value[1] << 8 | row.value[2] << 16, 1500 << 7 | 40);
    EXPECT_EQ(std::memcmp(&rows.rows[place - 1], &row, sizeof row), 0);
    taxi_game_over_screen_release(game_over.get());
    taxi_profile_screen_release(profile.get());
}
