#include "frontend/screens/end_of_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/name_entry_screen.h"
#include "tests/frontend/screens/end_run_fixture.h"

namespace {

std::string sentence(const char *s) { return s ? s : "(none)"; }

// The chain over a fare session, with the screens' textures and the
// screens after the name entry replaced by recorders.
struct chain_fixture {
    taxi_fare_session fare{};
    taxi_palette_fade city_fade{};
    int city_fade_ticks = 0; // fade steps left
    uint8_t music_context[4] = {};
    uint8_t save_settings[8] = {};
    std::unique_ptr<taxi_name_sources> name = std::make_unique<taxi_name_sources>();
    std::vector<std::string> calls;
    std::string printed;
    int game_over_running = 0, profile_running = 0;
    uint8_t game_over_divider = 0, game_over_reload = 0;
    std::vector<int16_t> results_caps, name_caps;
    uint32_t profile_mask = 0;
    taxi_end_run run{};

    chain_fixture()
    {
        const taxi_drive_art_memory m = end_run_fixture_files();
        const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
        EXPECT_EQ(taxi_name_sources_read(end_run_fixture_executable(), &files, name.get()), nullptr);
        taxi_end_run_textures &t = run.textures;
        t.user = this;
        t.results_load = [](void *u) -> const char * {
            static_cast<chain_fixture *>(u)->calls.push_back("results load");
            return nullptr;
        };
        t.results_cap = [](void *u, int16_t cap) -> const char * {
            static_cast<chain_fixture *>(u)->results_caps.push_back(cap);
            return nullptr;
        };
        t.name_load = [](void *u, const taxi_name_sources **s) -> const char * {
            auto *f = static_cast<chain_fixture *>(u);
            f->calls.push_back("name load");
            *s = f->name.get();
            return nullptr;
        };
        t.name_cap = [](void *u, int16_t cap) -> const char * {
            static_cast<chain_fixture *>(u)->name_caps.push_back(cap);
            return nullptr;
        };
        taxi_end_run_handover &h = run.handover;
        h.user = this;
        h.profile_running = [](void *u) { return static_cast<chain_fixture *>(u)->profile_running; };
        h.game_over_running = [](void *u) { return static_cast<chain_fixture *>(u)->game_over_running; };
        h.game_over_begin = [](void *u, uint8_t divider, uint8_t reload) -> const char * {
            auto *f = static_cast<chain_fixture *>(u);
            f->calls.push_back("game over begin");
            f->game_over_running = 1;
            f->game_over_divider = divider;
            f->game_over_reload = reload;
            return nullptr;
        };
        h.game_over_tick = [](void *u) -> const char * {
            static_cast<chain_fixture *>(u)->calls.push_back("game over tick");
            return nullptr;
        };
        h.profile_tick = [](void *u, uint32_t mask) -> const char * {
            auto *f = static_cast<chain_fixture *>(u);
            f->calls.push_back("profile tick");
            f->profile_mask = mask;
            return nullptr;
        };
        taxi_end_run_drive &d = run.drive;
        d.user = this;
        d.fare = &fare;
        d.city_fade = &city_fade;
        d.city_fade_step = [](void *u, int32_t) {
            auto *f = static_cast<chain_fixture *>(u);
            f->calls.push_back("city fade");
            if (--f->city_fade_ticks <= 0)
                f->city_fade.active = 0;
        };
        d.music_stop = [](void *u) { static_cast<chain_fixture *>(u)->calls.push_back("music stop"); };
        d.music_context = music_context;
        d.save_settings = save_settings;
        d.driver = 2;
        d.print = [](void *u, const char *line) { static_cast<chain_fixture *>(u)->printed += line; };
        taxi_end_run_reset(&run);
    }
    int tick(uint32_t keys = 0, const char **failure = nullptr)
    {
        // A connected pad holding the keys (active-low).
        taxi_xbox_pad pad{1, static_cast<uint16_t>(~keys & 0x3FF), 0, 0, 0, 0, 0};
        const char *unused = nullptr;
        return result_live_tick(&run, &pad, 1, failure ? failure : &unused);
    }
    // A session whose clock has run out and whose expiry display is over.
    void ended(uint32_t customers, int32_t dollars, int32_t cents, uint32_t place, uint8_t rule, uint8_t licence)
    {
        fare.settings[0] = rule;
        fare.main_expired = 1;
        fare.session_over = 2;
        fare.result.delivered = static_cast<uint8_t>(customers);
        fare.money.dollars = dollars;
        fare.money.cents = cents;
        fare.money.licence = licence;
        fare.rank = static_cast<uint8_t>(place);
    }
};

} // namespace

// Until the expiry display is over the tick goes on; then the gameplay fade
// runs out, the music stops and the results begin from the session; they
// count up for as many ticks as their stages take (customers 7 ticks each,
// every cash step 3, the pauses 61, the captions 16 + 20 and 16, the place
// 301, the fade-out at the gameplay fade's two ticks a level 65 more), and then a top-ten place under the Normal
// Rules enters its name, any other run goes to the game over.
TEST(EndOfRun, TheResultsCountUpAndHandOverByPlaceAndRule)
{
    struct row {
        const char *name;
        uint32_t customers;
        int32_t dollars, cents;
        uint32_t place;
        uint8_t rule, licence;
        int results_ticks;
        bool name_entry;
        uint8_t unlocked; // the second city after the run
    };
    const row rows[] = {
        // "0.00": 1 tick past no customers, 6 cash steps.
        {"no money, place 99", 0, 0, 0, 99, 0, 8, 1 + 18 + 61 + 36 + 61 + 16 + 301 + 65, false, 0},
        // "12.34": 5 + 5 + 1 + 4 + 3 cash steps.
        {"place 10", 2, 12, 34, 10, 0, 1, 14 + 54 + 61 + 36 + 61 + 16 + 301 + 65, true, 1},
        {"place 11", 2, 12, 34, 11, 0, 2, 14 + 54 + 61 + 36 + 61 + 16 + 301 + 65, false, 0},
        // "1,234,567.05": 53 cash steps.
        {"timed rule, place 1", 1, 1234567, 5, 1, 32, 0, 7 + 159 + 61 + 36 + 61 + 16 + 301 + 65, false, 1},
        {"last Normal rule, place 1", 0, 0, 0, 1, 31, 0, 1 + 18 + 61 + 36 + 61 + 16 + 301 + 65, true, 1},
    };
    for (const row &r : rows) {
        chain_fixture f;
        EXPECT_EQ(f.tick(), 0) << r.name << ": the session runs";
        f.ended(r.customers, r.dollars, r.cents, r.place, r.rule, r.licence);
        f.city_fade.active = 1;
        f.city_fade.divider = 3;
        f.city_fade.reload = 2;
        f.city_fade_ticks = 2;
        EXPECT_EQ(f.tick(), 1) << r.name;
        EXPECT_EQ(f.tick(), 1) << r.name;
        ASSERT_EQ(f.calls, (std::vector<std::string>{"city fade", "city fade"})) << r.name;
        // The fade is over: the results begin.
        EXPECT_EQ(f.tick(), 1) << r.name;
        EXPECT_EQ(f.calls, (std::vector<std::string>{"city fade", "city fade", "music stop", "results load"}));
        EXPECT_EQ(f.fare.main_expired | f.fare.session_over, 0) << r.name;
        EXPECT_EQ(f.music_context[0], 1);
        EXPECT_EQ(f.results_caps, std::vector<int16_t>{0});
        EXPECT_EQ(result_live_flow.fade.divider, 3) << "the fade's divider bytes pass on";
        EXPECT_EQ(result_live_flow.fade.reload, 2);
        char line[256];
        std::snprintf(line, sizeof line,
                      "LIVE RESULTS DIAGNOSTIC: captured native session cash%d.%02d customers%u class%u rank%u "
                      "driver2; recovered endgame flow, complete gameplay pending.\n",
                      r.dollars, r.cents, r.customers, r.licence, r.place);
        EXPECT_EQ(f.printed, line) << r.name;
        f.printed.clear();
        f.calls.clear();
        f.results_caps.clear();
        // Results tick by tick until the next screen begins.
        int ticks = 0;
        while (!f.run.name_live_active && f.calls.empty() && ticks < 2000) {
            ASSERT_EQ(f.tick(), 1);
            ++ticks;
        }
        EXPECT_EQ(ticks, r.results_ticks) << r.name;
        EXPECT_EQ(f.results_caps.size(), size_t(ticks)) << r.name << ": a cap each tick";
        EXPECT_EQ(f.results_caps.back(), 0) << r.name;
        EXPECT_EQ(f.run.result_state.place_shown, r.place) << r.name;
        EXPECT_EQ(f.run.result_live_active, 0) << r.name;
        EXPECT_EQ(f.fare.settings[7], r.unlocked) << r.name;
        EXPECT_EQ(f.save_settings[7], r.unlocked) << r.name;
        if (r.name_entry) {
            EXPECT_EQ(f.calls, std::vector<std::string>{"name load"}) << r.name;
            EXPECT_EQ(f.run.name_display_rank, r.place);
            EXPECT_EQ(f.name_caps, std::vector<int16_t>{0});
            EXPECT_EQ(f.printed, "POST-RESULTS DIAGNOSTIC: source eligible rank" + std::to_string(r.place) +
                                     " enters native name entry; selected driver retained, profile/save pending.\n");
        } else {
            EXPECT_EQ(f.calls, std::vector<std::string>{"game over begin"}) << r.name;
            EXPECT_EQ(f.game_over_divider, uint8_t(result_live_flow.fade.divider));
            EXPECT_EQ(f.printed, "POST-RESULTS DIAGNOSTIC: source name-entry eligibility skipped; native Game Over "
                                 "started. Profile/save screen pending.\n");
            f.calls.clear();
            EXPECT_EQ(f.tick(), 1);
            EXPECT_EQ(f.calls, std::vector<std::string>{"game over tick"}) << r.name;
        }
    }
}

// A class above 8 or a place of 100 never starts the results: the run ends
// with its sentence (class 8 and place 99 start them).
TEST(EndOfRun, AnImpossibleClassOrPlaceEndsTheRun)
{
    struct row {
        uint8_t licence, place;
        int answer;
    };
    for (const row &r : {row{8, 99, 1}, row{9, 99, -1}, row{8, 100, -1}}) {
        chain_fixture f;
        f.ended(0, 0, 0, r.place, 0, r.licence);
        const char *failure = nullptr;
        EXPECT_EQ(f.tick(0, &failure), r.answer) << int(r.licence) << " " << int(r.place);
        EXPECT_EQ(sentence(failure), r.answer < 0 ? "Live results source class/rank invalid." : "(none)");
        EXPECT_EQ(f.run.result_live_active, r.answer > 0 ? 1 : 0);
    }
}

// Each tick runs the latest screen that is on: the profile before the game
// over before the name entry before the results.
TEST(EndOfRun, TheLatestRunningScreenTakesTheTick)
{
    struct row {
        int profile, game_over, name, results;
        const char *called;
    };
    for (const row &r : {row{1, 1, 1, 1, "profile tick"}, row{0, 1, 1, 1, "game over tick"},
                         row{0, 0, 1, 1, "name"}, row{0, 0, 0, 1, "results"}}) {
        chain_fixture f;
        f.profile_running = r.profile;
        f.game_over_running = r.game_over;
        f.run.name_live_active = r.name;
        f.run.name_sources = f.name.get();
        f.run.result_live_active = r.results;
        ASSERT_EQ(taxi_results_flow_begin(&result_live_flow, 0, 0, 0, 99, 8, 1, 1), 0);
        ASSERT_EQ(taxi_name_flow_begin(&name_live_flow, &f.name->layout, 160, 1, 1), 0);
        EXPECT_EQ(f.tick(TAXI_KEY_MASK_UP), 1);
        const std::string called = !f.calls.empty()          ? f.calls[0]
                                   : !f.name_caps.empty()    ? "name"
                                   : !f.results_caps.empty() ? "results"
                                                             : "nothing";
        EXPECT_EQ(called, r.called);
        if (r.profile) {
            EXPECT_EQ(f.profile_mask & TAXI_KEY_MASK_UP, TAXI_KEY_MASK_UP) << "the pad's Up reaches the profile";
        }
    }
}

// The name entry: it waits for its fade-in, takes a press a tick after it
// is sampled, flies each letter 16 ticks to its box, takes one action a
// tick, erases with B; after the third letter the ring turns to the end
// mark by itself, where A ends the entry; after the fade-out the game over
// begins with the name fade's divider bytes.
TEST(EndOfRun, TheNameEntryTakesThreeLettersAndHandsOverToTheGameOver)
{
    chain_fixture f;
    f.ended(0, 0, 0, 3, 0, 8);
    ASSERT_EQ(f.tick(), 1);
    while (!f.run.name_live_active)
        ASSERT_EQ(f.tick(), 1);
    f.printed.clear();
    f.calls.clear();
    const taxi_name_entry &e = f.run.name_preview_state.entry;
    // The fade-in: 33 ticks in which nothing is taken; A pressed on the
    // last of them acts on the next tick.
    for (int t = 0; t < 32; ++t)
        f.tick(TAXI_KEY_MASK_A);
    f.tick();
    f.tick(TAXI_KEY_MASK_A);
    EXPECT_EQ(e.flying, 0);
    EXPECT_EQ(f.run.name_preview_state.fade.active, 0);
    f.tick();
    EXPECT_EQ(e.flying, 1) << "the press sampled a tick earlier";
    // The letter flies 16 ticks; A pressed again while it flies is not
    // taken (released first so that it is a new press).
    f.tick();
    f.tick(TAXI_KEY_MASK_A);
    for (int t = 0; t < 13; ++t)
        f.tick();
    EXPECT_EQ(e.letters, 0);
    f.tick();
    EXPECT_EQ(e.letters, 1);
    EXPECT_EQ(e.initials[0], 'A');
    EXPECT_EQ(e.flying, 0) << "the press during the flight was dropped";
    // Left turns the ring to "B": the turn starts a tick after the press
    // and moves the ring on its ninth step.
    f.tick(TAXI_KEY_MASK_LEFT);
    for (int t = 0; t < 9; ++t)
        f.tick();
    EXPECT_EQ(e.ring_index, 0);
    f.tick();
    EXPECT_EQ(e.ring_index, 1);
    // "B", then erase it, then "B" twice more.
    auto pick = [&] {
        f.tick(TAXI_KEY_MASK_A);
        for (int t = 0; t < 17; ++t)
            f.tick();
    };
    pick();
    EXPECT_EQ(e.letters, 2);
    f.tick(TAXI_KEY_MASK_B);
    f.tick();
    EXPECT_EQ(e.letters, 1);
    pick();
    pick();
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(e.initials), 3), "ABB");
    // The third letter placed: the ring turns by itself the short way, 1 to
    // 0 to the end mark, 9 ticks a step.
    EXPECT_EQ(e.auto_turn, 1);
    for (int t = 0; t < 18 && e.ring_index != TAXI_NAME_END_MARK; ++t)
        f.tick();
    EXPECT_EQ(e.ring_index, TAXI_NAME_END_MARK);
    EXPECT_TRUE(f.calls.empty());
    f.tick(TAXI_KEY_MASK_A);
    f.tick();
    EXPECT_EQ(e.done, 1);
    // The fade-out: the game over begins once it is over.
    int ticks = 1;
    while (f.calls.empty() && ticks < 100) {
        f.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 33);
    EXPECT_EQ(f.calls.back(), "game over begin");
    EXPECT_EQ(f.printed, "NAME INTERACTIVE: accepted 3 initials, moving to original Game Over; profile/save "
                         "pending.\n");
    EXPECT_STREQ(reinterpret_cast<const char *>(f.run.initials), "ABB");
    EXPECT_EQ(f.game_over_divider, uint8_t(name_live_flow.fade.divider));
    EXPECT_EQ(f.name_caps.back(), 0);
    f.tick();
    EXPECT_EQ(f.calls.back(), "game over tick");
}
