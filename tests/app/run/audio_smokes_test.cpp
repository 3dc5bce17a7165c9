// The front end's audio smokes: their scripted keys tick by tick, and each
// completion check on a view that passes and on views with one thing wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/fixtures/host_pause.h"
#include "app/run/audio_smokes.h"
#include "app/run/run.h"
#include "audio/live_sound.h"
#include "diag/script/navigator.h"
#include "frontend/driver/frontend_driver.h"
#include "host/drive/drive_session.h"
#include "host/drive/drive_tick.h"

namespace {

// The other option builders start from this one and add flags, so a change here reaches the game,
// attract, pickup, tip and delivery options too. The braces zero the remaining flags, which leaves
// each smoke that a builder does not name switched off.
app_options plain_options()
{
    app_options o{};
    o.startup_mode = 1;
    o.startup_audio_smoke = 1;
    return o;
}

app_options game_options()
{
    app_options o = plain_options();
    o.startup_game_audio_smoke = 1;
    return o;
}

app_options attract_options()
{
    app_options o = plain_options();
    o.startup_attract_audio_smoke = 1;
    return o;
}

// The masks of ticks 0..count-1 on one screen.
std::vector<uint32_t> masks(const app_options &o, const app_audio_smoke_screen &screen, uint32_t count)
{
    // The mask function keeps its tick and counters in the global audio_smoke. Clearing it here
    // makes index i of the result equal to script tick i. Without the reset, calls made by an
    // earlier test would shift the script.
    audio_smoke = app_audio_smoke_state{};
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(app_audio_smoke_mask(&o, &screen));
    return out;
}

TEST(AppAudioSmokeMask, PlainScriptPressesEachKeyOnItsTickOnly)
{
    // These are the bits of the key mask. The later tests write the same bits as plain numbers: 1
    // for the confirm, 8 for Start and 128 for Down.
    const uint32_t A = 1, B = 2, RIGHT = 16, LEFT = 32, DOWN = 128;
    // Many presses are listed with the ticks on either side, so a key held too long or pressed a
    // tick off shows up. For example 59 gives 0, 60 gives B and 61 gives 0. The last row checks
    // that the script begins with no key down.
    const struct {
        uint32_t t, mask;
    } rows[] = {
        {59, 0},      {60, B},       {61, 0},     {299, 0},    {300, B},      {301, 0},    {549, 0},
        {550, DOWN},  {551, 0},      {553, 0},    {554, DOWN}, {555, 0},      {560, A},    {799, 0},
        {800, DOWN},  {804, DOWN},   {808, DOWN}, {809, 0},    {820, A},      {1060, DOWN}, {1070, LEFT},
        {1080, DOWN}, {1090, RIGHT}, {1100, A},   {1120, DOWN}, {1140, A},    {1200, B},   {1450, B},
        {1451, 0},    {1649, 0},     {0, 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(app_audio_smoke_plain_key(r.t), r.mask) << "t" << r.t;
    // The mask of the tick is the key of t before the tick: the 61st call
    // (t = 60) presses B.
    const app_options o = plain_options();
    // 62 calls cover ticks 0 to 61, one past the first press, and leave the counter at 62. The
    // table above asks for the key of a given tick directly; this part checks that the stateful
    // call feeds it the right tick.
    const std::vector<uint32_t> m = masks(o, app_audio_smoke_screen{TAXI_STAGE_CITY, 0, 0, 0}, 62);
    EXPECT_EQ(m[59], 0u);
    EXPECT_EQ(m[60], B);
    EXPECT_EQ(m[61], 0u);
    EXPECT_EQ(audio_smoke.tick, 62u);
}

TEST(AppAudioSmokeMask, GameScriptConfirmsTheCityAndTheDriver)
{
    const app_options o = game_options();
    // The screen stays on the city stage for all 400 calls, yet the second confirm still comes at
    // tick 300. The game script goes by the tick count here, not by the screen having changed
    // after the first confirm.
    const std::vector<uint32_t> m = masks(o, app_audio_smoke_screen{TAXI_STAGE_CITY, 0, 0, 0}, 400);
    for (uint32_t t = 0; t < m.size(); ++t)
        EXPECT_EQ(m[t], t == 60 || t == 300 ? 1u : 0u) << "t" << t;
}

TEST(AppAudioSmokeMask, AttractScriptPressesStartOnTheDemosTick180AndCountsTheTitleAfterIt)
{
    const app_options o = attract_options();
    audio_smoke = app_audio_smoke_state{};
    // The same two screens are passed by hand to move the script from title to demo and back. The
    // counters depend on that order: title calls made before a demo has run must not count as the
    // return to the title.
    const app_audio_smoke_screen title{TAXI_STAGE_TITLE, 0, 0, 0}, demo{TAXI_STAGE_ATTRACT, 0, 0, 0};
    // The title before the demo counts nothing.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(app_audio_smoke_mask(&o, &title), 0u);
    EXPECT_EQ(audio_smoke.attract_return_ticks, 0u);
    uint32_t start_on = 0;
    // i starts at 1 so that it equals the demo's own tick count. Ten title calls came first, so
    // the press at i = 180 falls on overall tick 189, which shows that Start follows the demo's
    // count and not the overall one.
    for (uint32_t i = 1; i <= 200; ++i)
        if (app_audio_smoke_mask(&o, &demo) == 8u) {
            // A second press would find start_on already set and fail here, so the loop proves
            // both the tick and that there is a single press.
            EXPECT_EQ(start_on, 0u) << "Start pressed once";
            start_on = i;
        }
    EXPECT_EQ(start_on, 180u);
    EXPECT_EQ(audio_smoke.attract_drive_ticks, 200u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(app_audio_smoke_mask(&o, &title), 0u);
    EXPECT_EQ(audio_smoke.attract_return_ticks, 3u);
    // The overall tick advances on each call whatever the screen: 10 title, 200 demo and 3 title
    // calls make 213.
    EXPECT_EQ(audio_smoke.tick, 213u);
}

TEST(AppAudioSmokeMask, ReturnScriptStepsTheProfileKeyOnlyWhileTheScreenStands)
{
    app_options o = game_options();
    // The return smoke is set on top of the game and expiry flags, the same combination that the
    // return check's test uses.
    o.startup_expiry_audio_smoke = 1;
    o.startup_return_audio_smoke = 1;
    audio_smoke = app_audio_smoke_state{};
    // The two screens differ in the third value alone: 1 while fading, 0 once the screen stands.
    // The step counter must stay at 0 for the first, so no profile key is spent on a screen that
    // is still fading.
    const app_audio_smoke_screen fading{TAXI_STAGE_GAMEPLAY, 1, 1, 0}, standing{TAXI_STAGE_GAMEPLAY, 1, 0, 0};
    app_audio_smoke_mask(&o, &fading);
    EXPECT_EQ(audio_smoke.return_profile_input, 0u);
    // One entry per step: Down, nothing, confirm, then nothing twice. The empty step between the
    // two keys lets Down go before the confirm is pressed. Entry k belongs to the call that raises
    // return_profile_input to k + 1.
    const uint32_t keys[] = {128, 0, 1, 0, 0};
    for (uint32_t step = 0; step < 5; ++step) {
        app_audio_smoke_mask(&o, &standing);
        EXPECT_EQ(audio_smoke.return_profile_input, step + 1);
        EXPECT_EQ(audio_smoke.return_profile_mask, keys[step]) << "step" << step + 1;
    }
    // A sixth call on the standing screen must leave the counter at 5, so the script cannot run on
    // into further presses.
    app_audio_smoke_mask(&o, &standing);
    EXPECT_EQ(audio_smoke.return_profile_input, 5u) << "five steps at most";
    // Main-menu ticks count only while the music plays.
    const app_audio_smoke_screen silent_menu{TAXI_STAGE_MAIN_MENU, 0, 0, 0}, menu{TAXI_STAGE_MAIN_MENU, 0, 0, 1},
        options{TAXI_STAGE_OPTIONS, 0, 0, 1};
    // Of these three calls just the middle one may count. The first is on the main menu without
    // music, and the last has music but stands on the options screen, so the total is 1.
    app_audio_smoke_mask(&o, &silent_menu);
    app_audio_smoke_mask(&o, &menu);
    app_audio_smoke_mask(&o, &options);
    EXPECT_EQ(audio_smoke.return_music_frames, 1u);
}

// ---- The checks ------------------------------------------------------------

// A view that every check it is made for passes.
app_audio_smoke_view heard()
{
    // The zeroing matters as much as the values set below: rejected, unavailable and
    // simulation_error at 0 mean no fault, and the planted rows raise them one at a time. Eight
    // loading frames is an exact figure, since the game check refuses both 7 and 9.
    app_audio_smoke_view w{};
    w.music_frames = 300;
    w.music_dispatches = 250;
    w.music_nonzero = 9000;
    w.nonzero = 9500;
    w.loading_audio_frames = 8;
    return w;
}

// The state at the end of the plain script, on the very tick its check falls due. Both volumes
// must be 56, and the planted rows show that changing either one alone is enough to fail.
app_audio_smoke_view plain_view()
{
    app_audio_smoke_view w = heard();
    w.tick = 1650;
    w.stage = TAXI_STAGE_MAIN_MENU;
    w.main_selection = 2;
    w.save_effects_volume = 56;
    w.global_volume = 56;
    w.effect_test_stops = 1;
    // The slots of sound_requests are positions, not sound numbers. Judging by the rows and
    // printed lines, slot 0 counts sound 1, slot 1 counts sound 29 and slot 2 counts sound 44, the
    // tip sound.
    w.sound_requests[0] = 1;
    w.selected_starts = 1;
    w.menu_starts = 2;
    return w;
}

// This is also the base of the expiry, pickup and delivery views, so a value changed here must
// still suit those checks.
app_audio_smoke_view game_view()
{
    app_audio_smoke_view w = heard();
    w.tick = 900;
    w.stage = TAXI_STAGE_GAMEPLAY;
    w.drive = 1;
    for (int i = 0; i < 3; ++i)
        w.start_sounds[i] = w.start_sound_counts[i] = 1;
    w.music_playing = 1;
    w.music_random_is_game = 1;
    w.game_random = 77;
    return w;
}

// Tick 1290 is well below the limit of 2000, so it is the 50 title ticks that make this view due.
// The demo flags and music_playing stay 0, meaning that the demo has ended and its song has
// stopped.
app_audio_smoke_view attract_view()
{
    app_audio_smoke_view w = heard();
    w.tick = 1290;
    w.stage = TAXI_STAGE_TITLE;
    w.selected_starts = 1;
    w.attract_drive_ticks = 212;
    w.attract_return_ticks = 50;
    return w;
}

// credits_done makes this view due long before tick 4000. The credits_ fields count from the entry
// into the credits and are checked apart from the totals that heard() fills, so sound from earlier
// in the run cannot stand in for sound during the credits.
app_audio_smoke_view credits_view()
{
    app_audio_smoke_view w = heard();
    w.tick = 2577;
    w.stage = TAXI_STAGE_CHALLENGE_GRID;
    w.sound_requests[1] = 1;
    w.credits_done = 1;
    w.credits_draws = 2081;
    w.credits_lines = 126;
    w.credits_menu_starts = 1;
    w.credits_music_frames = 2080;
    w.credits_nonzero = 700;
    w.credits_music_stopped = 1;
    return w;
}

// A forced expiry's drive at tick 900: faded, stopped, the menus' music
// context, the result children live.
app_audio_smoke_view expiry_view()
{
    // It builds on the game view because the expiry verdict also runs through the game check's
    // PASS line. The music differs: music_menu_flag set to 1 fails the plain game check, but here
    // it is required. main_clock and fade_gate stay 0, as the check demands.
    app_audio_smoke_view w = game_view();
    w.expiry_armed = 1;
    w.initial_clock = 1;
    w.fade_factor = 64;
    w.faded_frames = 204;
    w.music_playing = 0;
    w.music_menu_flag = 1;
    w.results_live = 1;
    return w;
}

// This view stands at exactly 60 frames of resumed menu music, the least that makes the check due
// before its tick limit. It starts from heard() and not from the expiry view, because the run has
// left gameplay and is back on the main menu.
app_audio_smoke_view return_view()
{
    app_audio_smoke_view w = heard();
    w.tick = 1014;
    w.stage = TAXI_STAGE_MAIN_MENU;
    w.return_profile_input = 4;
    w.return_music_frames = 60;
    w.menu_starts = 1;
    w.music_playing = 1;
    w.music_menu_flag = 1;
    w.fade_factor = 64;
    return w;
}

// The verdict starts zeroed, so a null failure means a pass only when due is also set. A check
// that is not yet due can have a null failure too, which is why the tests look at due first.
app_audio_smoke_verdict verdict(const app_options &o, const app_audio_smoke_view &w)
{
    app_audio_smoke_verdict v{};
    app_audio_smoke_verdict_of(&o, &w, &v);
    return v;
}

// One fault to plant in a good view, with a label for the test output. The change is a plain
// function pointer, so the lambdas in the tables cannot capture anything and must work on the view
// alone.
struct planted {
    const char *what;
    void (*change)(app_audio_smoke_view *w);
};

// Each row gets a fresh view from base(), so the faults never add up and a failure can be put down
// to one field. The view must stay due after the change: a fault that merely stopped the check
// from ending would fail the first expectation. The ASSERT leaves this helper only; the calling
// test goes on.
void expect_each_caught(const app_options &o, app_audio_smoke_view (*base)(), const planted *rows, size_t count,
                        const char *sentence)
{
    for (size_t i = 0; i < count; ++i) {
        app_audio_smoke_view w = base();
        rows[i].change(&w);
        const app_audio_smoke_verdict v = verdict(o, w);
        EXPECT_TRUE(v.due) << rows[i].what;
        ASSERT_NE(v.failure, nullptr) << rows[i].what;
        EXPECT_STREQ(v.failure, sentence) << rows[i].what;
    }
}

TEST(AppAudioSmokeChecks, PlainCheckIsDueAtTick1650AndPrintsItsState)
{
    const app_options o = plain_options();
    app_audio_smoke_view w = plain_view();
    w.tick = 1649;
    EXPECT_FALSE(verdict(o, w).due);
    w.tick = 1650;
    const app_audio_smoke_verdict v = verdict(o, w);
    ASSERT_TRUE(v.due);
    EXPECT_EQ(v.failure, nullptr);
    // The whole text is compared, so any change of wording fails. Values follow their labels
    // without a space: stage9 is the main menu, nonzero9500 comes from heard(), and effect11 is
    // the label for sound 1 followed by its count of 1.
    EXPECT_EQ(std::string(v.lines),
              "STARTUP AUDIO STATE: stage9 main2 options0 audio0 settings56 global56 stops1 effect11 nonzero9500 "
              "rejected0 full0 ticks1650.\n"
              "PASS startup audio smoke: input-only Options/Sound path, selected effect stop/start, retained "
              "volume56, nonzero accepted native samples and no rejected/full frames. Listening not verified.\n");
}

TEST(AppAudioSmokeChecks, PlainCheckCatchesEachMissingPart)
{
    // The view is wrong in one field per row, with values on both sides where a near value could
    // slip through: menu item 2 is right, and 1 and 3 must both fail. All rows share one failure
    // sentence, so the label is what tells them apart.
    const planted rows[] = {
        {"not on the main menu", [](app_audio_smoke_view *p) { p->stage = TAXI_STAGE_OPTIONS; }},
        {"another main-menu item", [](app_audio_smoke_view *p) { p->main_selection = 1; }},
        {"the item past it", [](app_audio_smoke_view *p) { p->main_selection = 3; }},
        {"save volume kept at 64", [](app_audio_smoke_view *p) { p->save_effects_volume = 64; }},
        {"mixing volume differs", [](app_audio_smoke_view *p) { p->global_volume = 48; }},
        {"no effect test stop", [](app_audio_smoke_view *p) { p->effect_test_stops = 0; }},
        {"sound 1 never asked", [](app_audio_smoke_view *p) { p->sound_requests[0] = 0; }},
        {"silent frames", [](app_audio_smoke_view *p) { p->nonzero = 0; }},
        {"no music dispatch", [](app_audio_smoke_view *p) { p->music_dispatches = 0; }},
        {"no song test", [](app_audio_smoke_view *p) { p->selected_starts = 0; }},
        {"the menu music not restored", [](app_audio_smoke_view *p) { p->menu_starts = 0; }},
        {"Sound menu flag left set", [](app_audio_smoke_view *p) { p->music_sound_flag = 1; }},
        {"a rejected start", [](app_audio_smoke_view *p) { p->rejected = 1; }},
        {"a full output", [](app_audio_smoke_view *p) { p->unavailable = 1; }},
    };
    expect_each_caught(plain_options(), plain_view, rows, std::size(rows), "Startup audio integration smoke failed.");
}

TEST(AppAudioSmokeChecks, GameCheckIsDueAtTick900AndChecksTheStartThenTheMusic)
{
    const app_options o = game_options();
    app_audio_smoke_view w = game_view();
    w.tick = 899;
    EXPECT_FALSE(verdict(o, w).due);
    w.tick = 900;
    const app_audio_smoke_verdict v = verdict(o, w);
    ASSERT_TRUE(v.due);
    EXPECT_EQ(v.failure, nullptr);
    // The printed RNG77 is the view's game_random, so the text also shows that the value is passed
    // through and not fixed in the message.
    EXPECT_EQ(std::string(v.lines),
              "STARTUP LIVE AUDIO: recovered countdown completed; original indices51/52/53 each requested exactly "
              "once through native audio output.\n"
              "PASS normal startup gameplay music: city/driver confirms, loading, stage3, shared RNG77; source "
              "initial seed and loading audio scheduling pending.\n");

    // The game check has three failure sentences, for the start sequence, the countdown sounds and
    // the music. The rows are grouped by sentence, so a fault reported under the wrong heading
    // fails as surely as one that is missed.
    const planted start[] = {
        {"still starting", [](app_audio_smoke_view *p) { p->start_running = 1; }},
    };
    expect_each_caught(o, game_view, start, std::size(start), "Live audio startup sequence did not complete.");
    const planted countdown[] = {
        {"sound 52 twice", [](app_audio_smoke_view *p) { p->start_sounds[1] = 2; }},
        {"sound 53 never", [](app_audio_smoke_view *p) { p->start_sounds[2] = 0; }},
        {"the sequence's own count", [](app_audio_smoke_view *p) { p->start_sound_counts[0] = 0; }},
        {"the sequence counted one twice", [](app_audio_smoke_view *p) { p->start_sound_counts[2] = 2; }},
    };
    expect_each_caught(o, game_view, countdown, std::size(countdown),
                       "Live startup countdown sound was missing or repeated.");
    const planted music[] = {
        {"back in the menus", [](app_audio_smoke_view *p) { p->stage = TAXI_STAGE_MAIN_MENU; }},
        {"no music frames", [](app_audio_smoke_view *p) { p->music_frames = 0; }},
        {"silent", [](app_audio_smoke_view *p) { p->nonzero = 0; }},
        {"one loading frame more", [](app_audio_smoke_view *p) { p->loading_audio_frames = 9; }},
        {"one loading frame fewer", [](app_audio_smoke_view *p) { p->loading_audio_frames = 7; }},
        {"a rejected start", [](app_audio_smoke_view *p) { p->rejected = 1; }},
        {"an unavailable buffer", [](app_audio_smoke_view *p) { p->unavailable = 1; }},
        {"a latched error", [](app_audio_smoke_view *p) { p->simulation_error = 1; }},
        {"the menus own the music", [](app_audio_smoke_view *p) { p->music_menu_flag = 1; }},
        {"the music's own random word", [](app_audio_smoke_view *p) { p->music_random_is_game = 0; }},
    };
    expect_each_caught(o, game_view, music, std::size(music), "Normal startup gameplay audio smoke failed.");
}

TEST(AppAudioSmokeChecks, AttractCheckIsDueAfter50TitleTicksOrAtTick2000)
{
    const app_options o = attract_options();
    app_audio_smoke_view w = attract_view();
    // At 49 title ticks and tick 1290 nothing is due. The same 49 at tick 2000 is due through the
    // limit and fails. The limit therefore ends a stuck run but does not excuse the short count.
    w.attract_return_ticks = 49;
    EXPECT_FALSE(verdict(o, w).due);
    w.tick = 2000;
    EXPECT_STREQ(verdict(o, w).failure, "Live title/demo audio return failed.") << "49 title ticks are too few";
    w = attract_view();
    const app_audio_smoke_verdict v = verdict(o, w);
    ASSERT_TRUE(v.due);
    EXPECT_EQ(v.failure, nullptr);
    // The text shows stopped1 for a view whose music_playing is 0, so the printed word is the
    // reverse of the field.
    EXPECT_EQ(std::string(v.lines), "ATTRACT AUDIO: tick1290 driven212 returned50 selectedstarts1 musicframes300 "
                                    "dispatches250 nonzero9000 loadingframes8 stage17 stopped1.\n");

    // The demo has to start exactly one song: 0 and 2 starts both fail. The rows leave
    // attract_return_ticks at 50, which keeps each changed view due.
    const planted rows[] = {
        {"two songs", [](app_audio_smoke_view *p) { p->selected_starts = 2; }},
        {"no song", [](app_audio_smoke_view *p) { p->selected_starts = 0; }},
        {"on the main menu", [](app_audio_smoke_view *p) { p->stage = TAXI_STAGE_MAIN_MENU; }},
        {"the demo still flagged", [](app_audio_smoke_view *p) { p->attract_live = 1; }},
        {"the demo driver still on", [](app_audio_smoke_view *p) { p->attract_driver_live = 1; }},
        {"the song still playing", [](app_audio_smoke_view *p) { p->music_playing = 1; }},
        {"no music samples", [](app_audio_smoke_view *p) { p->music_nonzero = 0; }},
        {"loading frames differ", [](app_audio_smoke_view *p) { p->loading_audio_frames = 0; }},
        {"a rejected start", [](app_audio_smoke_view *p) { p->rejected = 1; }},
    };
    expect_each_caught(o, attract_view, rows, std::size(rows), "Live title/demo audio return failed.");
}

TEST(AppAudioSmokeChecks, ExpiryChecksTheFadeAndTheNaturalClock)
{
    app_options forced = game_options();
    forced.startup_expiry_audio_smoke = 1;
    app_audio_smoke_verdict v = verdict(forced, expiry_view());
    ASSERT_TRUE(v.due);
    EXPECT_EQ(v.failure, nullptr);
    // Just the first line, up to and including its newline, is compared in full. The game PASS
    // line is then searched for with a newline before it, so it must begin a line of its own after
    // the diagnostic.
    EXPECT_EQ(std::string(v.lines).substr(0, std::string(v.lines).find('\n') + 1),
              "EXPIRY AUDIO DIAGNOSTIC: forced initial clock1, factor64 fadedframes204 ended1 outer0 remaining0 "
              "gate0 playing0 main0 result1 sourcecounter0 updates0.\n");
    EXPECT_NE(std::string(v.lines).find("\nPASS normal startup gameplay music:"), std::string::npos);
    // Each row undoes one condition of a finished fade. The factor must have come right down to
    // 64, so 65 already fails, and the clock must read 0, so a single tick left fails too.
    const planted fade[] = {
        {"never armed", [](app_audio_smoke_view *p) { p->expiry_armed = 0; }},
        {"not faded to the floor", [](app_audio_smoke_view *p) { p->fade_factor = 65; }},
        {"no faded frame", [](app_audio_smoke_view *p) { p->faded_frames = 0; }},
        {"time left", [](app_audio_smoke_view *p) { p->main_clock = 1; }},
        {"the fade gate still open", [](app_audio_smoke_view *p) { p->fade_gate = 1; }},
        {"the music still playing", [](app_audio_smoke_view *p) { p->music_playing = 1; }},
        {"no music context", [](app_audio_smoke_view *p) { p->music_menu_flag = 0; }},
        {"no result screen", [](app_audio_smoke_view *p) { p->results_live = 0; }},
    };
    expect_each_caught(forced, expiry_view, fade, std::size(fade), "Original gameplay expiry audio fade failed.");

    // The natural expiry: due at tick 6000, or once it has faded out into
    // the results; its clock must have run down whole.
    app_options natural = forced;
    // The natural expiry keeps the forced flag and adds its own, so both the fade conditions and
    // the elapsed clock apply.
    natural.natural_expiry_smoke = 1;
    app_audio_smoke_view w = expiry_view();
    // The starting clock and the elapsed source ticks are equal at 3000, the smallest elapsed
    // count that passes. At 2999 the verdict changes to the sentence about the clock.
    w.initial_clock = 3000;
    w.source_elapsed = 3000;
    w.presentations = 1188;
    w.tick = 1200;
    v = verdict(natural, w);
    ASSERT_TRUE(v.due) << "faded out into the results";
    EXPECT_EQ(v.failure, nullptr);
    EXPECT_NE(std::string(v.lines).find("PASS NATURAL EXPIRY: original initialclock3000 elapsedsource3000 "
                                        "presentations1188; no clock shortening, expiry/results and native audio "
                                        "owners.\n"),
              std::string::npos)
        << v.lines;
    w.source_elapsed = 2999;
    EXPECT_STREQ(verdict(natural, w).failure, "Natural expiry elapsed fewer source ticks than initial clock.");
    w.source_elapsed = 3000;
    // Music that still plays means the fade has not finished, so the check goes on waiting at tick
    // 1200. At tick 6000 it stops waiting, and the same unfinished fade becomes the failure.
    w.music_playing = 1;
    EXPECT_FALSE(verdict(natural, w).due) << "still playing before tick 6000";
    w.tick = 6000;
    EXPECT_STREQ(verdict(natural, w).failure, "Original gameplay expiry audio fade failed.");
}

TEST(AppAudioSmokeChecks, ReturnCheckWantsTheMenuMusicBack)
{
    app_options o = game_options();
    o.startup_expiry_audio_smoke = 1;
    o.startup_return_audio_smoke = 1;
    app_audio_smoke_view w = return_view();
    // The view's tick of 1014 is already past the 900 at which the game check falls due, yet 59
    // frames leave it not due. With the return flag set, the return check alone decides the end.
    w.return_music_frames = 59;
    EXPECT_FALSE(verdict(o, w).due);
    w.tick = 6000;
    EXPECT_STREQ(verdict(o, w).failure, "Native postgame menu music return failed.") << "59 frames by tick 6000";
    const app_audio_smoke_verdict v = verdict(o, return_view());
    ASSERT_TRUE(v.due);
    EXPECT_EQ(v.failure, nullptr);
    EXPECT_EQ(std::string(v.lines), "RETURN AUDIO DIAGNOSTIC: tick1014 stage9 profileinputs4 resumedframes60 "
                                    "menu-starts1 mainmode0 fadegate0 factor64.\n");
    // Each of these views keeps its 60 frames and so is still due. What fails is the state found
    // on the menu: the stage, the music and its context, the fade gate or a rejected start.
    const planted rows[] = {
        {"not on the main menu", [](app_audio_smoke_view *p) { p->stage = TAXI_STAGE_GAMEPLAY; }},
        {"no menu music start", [](app_audio_smoke_view *p) { p->menu_starts = 0; }},
        {"the music stopped", [](app_audio_smoke_view *p) { p->music_playing = 0; }},
        {"no music context", [](app_audio_smoke_view *p) { p->music_menu_flag = 0; }},
        {"the fade gate open", [](app_audio_smoke_view *p) { p->fade_gate = 1; }},
        {"a rejected start", [](app_audio_smoke_view *p) { p->rejected = 1; }},
    };
    expect_each_caught(o, return_view, rows, std::size(rows), "Native postgame menu music return failed.");
}

TEST(AppAudioSmokeChecks, CreditsCheckWaitsForTheirEndOrTick4000)
{
    app_options o = game_options();
    o.startup_credits_audio_smoke = 1;
    app_audio_smoke_view w = credits_view();
    // Taking away credits_done leaves the tick limit as the one way to end. The run waits at 3999
    // and fails at 4000, even though the draws, lines and music counts are all good.
    w.credits_done = 0;
    w.tick = 3999;
    EXPECT_FALSE(verdict(o, w).due);
    w.tick = 4000;
    EXPECT_STREQ(verdict(o, w).failure, "Live native credits render/audio/completion failed.") << "not done by 4000";
    const app_audio_smoke_verdict v = verdict(o, credits_view());
    ASSERT_TRUE(v.due);
    EXPECT_EQ(v.failure, nullptr);
    EXPECT_EQ(std::string(v.lines),
              "LIVE CREDITS AUDIO: ticks2577 draws2081 lines126 sound291 menu-order-starts1 musicframes2080 "
              "nonzero700 completed1 stopped1 rejected0 unavailable0.\n"
              "PASS paced native credits assets/scroll/brightness/music/sound29/actual completion; diagnostic "
              "screen entry, earned qualified Quit/fullscreen fidelity unverified.\n");

    // The line count is exact, so 125 and 127 both fail against 126. Sound 29 and the menu song
    // must each come once, and the rows try a repeat of both. The row without credits music keeps
    // the 300 frames from heard(), which must not count.
    const planted rows[] = {
        {"never drawn", [](app_audio_smoke_view *p) { p->credits_draws = 0; }},
        {"a line short", [](app_audio_smoke_view *p) { p->credits_lines = 125; }},
        {"a line over", [](app_audio_smoke_view *p) { p->credits_lines = 127; }},
        {"sound 29 twice", [](app_audio_smoke_view *p) { p->sound_requests[1] = 2; }},
        {"sound 29 never", [](app_audio_smoke_view *p) { p->sound_requests[1] = 0; }},
        {"the menu song twice", [](app_audio_smoke_view *p) { p->credits_menu_starts = 2; }},
        {"the music left playing", [](app_audio_smoke_view *p) { p->credits_music_stopped = 0; }},
        {"no music since the entry", [](app_audio_smoke_view *p) { p->credits_music_frames = 0; }},
        {"silent since the entry", [](app_audio_smoke_view *p) { p->credits_nonzero = 0; }},
        {"an unavailable buffer", [](app_audio_smoke_view *p) { p->unavailable = 1; }},
        {"a latched error", [](app_audio_smoke_view *p) { p->simulation_error = 1; }},
    };
    expect_each_caught(o, credits_view, rows, std::size(rows), "Live native credits render/audio/completion failed.");
}

TEST(AppAudioSmokeChecks, OneCheckPerSmokeAndNoneWithoutTheSmoke)
{
    // The pickup smoke implies the game smoke but has its own check: the
    // game check does not end it.
    app_options pickup = game_options();
    pickup.startup_pickup_audio_smoke = 1;
    EXPECT_FALSE(verdict(pickup, game_view()).due);
    // The game check belongs to the game smokes: the plain smoke goes on
    // past tick 900.
    EXPECT_FALSE(verdict(plain_options(), game_view()).due);
    // With no smoke flag set, even a view that passes the plain check must not end the run.
    app_options none{};
    EXPECT_FALSE(verdict(none, plain_view()).due);
}

// ---- The route-driven smokes -----------------------------------------------

app_options pickup_options()
{
    // The tip and delivery options are built on these and keep the pickup flag, so the more
    // specific smoke has to take precedence over the pickup check. The delivery view, for one, is
    // due at tick 450 with a hold of 0.
    app_options o = game_options();
    o.startup_pickup_audio_smoke = 1;
    o.route_probe_active = 1;
    return o;
}

app_options tip_options()
{
    app_options o = pickup_options();
    o.startup_tip_audio_smoke = 1;
    return o;
}

app_options delivery_options()
{
    app_options o = pickup_options();
    o.live_delivery_smoke = 1;
    o.route_probe_speed_steering = 1;
    o.native_elapsed_time = 1;
    return o;
}

// The taxi stands by the first customer, who has boarded and spoken.
app_audio_smoke_view pickup_view()
{
    // A hold of 180 is the least that ends the plain pickup. speed and pickup_pending are left at
    // 0 by the zeroed base: the taxi stands still and no customer is still on the way.
    app_audio_smoke_view w = game_view();
    w.tick = 703;
    w.driving = 215;
    w.hold = 180;
    w.trip_active = 1;
    w.context_starts = 1;
    w.driver_starts = 1;
    w.game_random = 1752365651;
    return w;
}

// ... and the tip variant, past its drive beside a traffic car.
app_audio_smoke_view tip_view()
{
    // The near_ counts are what the report line prints, falling from 5000 calls to a single hit.
    // The conditions tested below are the near-miss flag, the reward and the request for the tip
    // sound in slot 2.
    app_audio_smoke_view w = pickup_view();
    w.hold = 960;
    w.near_calls = 5000;
    w.near_top_speed = 61000;
    w.near_fast = 900;
    w.near_cooled = 880;
    w.near_close = 12;
    w.near_behind = 3;
    w.near_hits = 1;
    w.near_closest = 310;
    w.near_miss_flags = 1;
    w.rewards = 1;
    w.sound_requests[2] = 1;
    return w;
}

// The fare delivered and settled.
app_audio_smoke_view delivery_view()
{
    // The clock still shows 3308 and results_live is 0, so this drive ended because the fare was
    // completed and not because time ran out.
    app_audio_smoke_view w = game_view();
    w.tick = 450;
    w.presentations = 450;
    w.source_counter = 779;
    w.updates = 192;
    w.route_set = 1;
    w.waypoint = 2;
    w.completed = 1;
    w.dollars = 155;
    w.cents = 25;
    w.main_clock = 3308;
    return w;
}

TEST(AppAudioSmokeChecks, PickupCheckWaitsForTheHoldOrItsTickLimit)
{
    // The hold (180 calls with the fare aboard, 960 for the tip variant)
    // ends the smoke; else the tick limit (2,000; 2,800) does, failing.
    const struct {
        const char *what;
        bool tip;
        uint32_t hold, tick;
        bool due;
        bool passes;
    } rows[] = {
        {"one call short", false, 179, 1999, false, false},
        {"held", false, 180, 703, true, true},
        {"the tick limit, held too little", false, 179, 2000, true, false},
        {"tip: the plain hold is not enough", true, 180, 2799, false, false},
        {"tip: one call short", true, 959, 2799, false, false},
        {"tip: held", true, 960, 1400, true, true},
        {"tip: the tick limit", true, 900, 2800, true, true},
    };
    // Ending and passing are separate questions. A plain pickup held for 179 calls is due at tick
    // 2000 and fails, but a tip run held for 900 is due at tick 2800 and passes. For the tip
    // variant a hold of 960 ends the run early, and a pass at the limit does not need it.
    for (const auto &r : rows) {
        app_audio_smoke_view w = r.tip ? tip_view() : pickup_view();
        w.hold = r.hold;
        w.tick = r.tick;
        const app_audio_smoke_verdict v = verdict(r.tip ? tip_options() : pickup_options(), w);
        EXPECT_EQ(bool(v.due), r.due) << r.what;
        if (r.due) {
            EXPECT_EQ(v.failure == nullptr, r.passes) << r.what << ": " << (v.failure ? v.failure : "");
        }
    }

    const app_audio_smoke_verdict v = verdict(pickup_options(), pickup_view());
    ASSERT_TRUE(v.due);
    EXPECT_EQ(v.failure, nullptr);
    EXPECT_EQ(std::string(v.lines),
              "LIVE PICKUP AUDIO: tick703 driving215 hold180 active1 pending0 contextstarts1 driverstarts1 "
              "voiceRNG1752365651 speed0 rejected0 unavailable0.\n");
    // The pickup PASS sits in tail and not at the end of lines, as the plain, game and credits
    // ones do. That lets a caller run the exit's audio check after printing lines and before
    // announcing the pass.
    EXPECT_EQ(std::string(v.tail), "PASS paced native input-only boarding and original passenger voice playback; "
                                   "no taxi/customer position or fare edits.\n");
    EXPECT_FALSE(v.exit_check);

    // Speed is tried at 1 and at -1, so the taxi has to be at a complete stop and not merely slow
    // or rolling backwards.
    const planted rows_failing[] = {
        {"no fare aboard", [](app_audio_smoke_view *p) { p->trip_active = 0; }},
        {"the customer still walking", [](app_audio_smoke_view *p) { p->pickup_pending = 1; }},
        {"the taxi rolling", [](app_audio_smoke_view *p) { p->speed = 1; }},
        {"the taxi reversing", [](app_audio_smoke_view *p) { p->speed = -1; }},
        {"no voice", [](app_audio_smoke_view *p) { p->context_starts = 0; }},
        {"silent", [](app_audio_smoke_view *p) { p->nonzero = 0; }},
        {"a rejected start", [](app_audio_smoke_view *p) { p->rejected = 1; }},
        {"an unavailable buffer", [](app_audio_smoke_view *p) { p->unavailable = 1; }},
        {"a latched error", [](app_audio_smoke_view *p) { p->simulation_error = 1; }},
    };
    expect_each_caught(pickup_options(), pickup_view, rows_failing, std::size(rows_failing),
                       "Paced input-only pickup audio failed.");
}

TEST(AppAudioSmokeChecks, PickupCheckReportsTheAudioHostAndTheTimerAndHandsOverToTheExitCheck)
{
    app_audio_smoke_view w = pickup_view();
    // With have_host set, the queue line is printed ahead of the pickup line. The seconds come out
    // with three decimals, so 27.5 is printed as 27.500, and the counters not set here appear as
    // 0.
    w.have_host = 1;
    w.host_writes = 1641;
    w.host_samples = 577632;
    w.host_position = 570000;
    w.host_time_format = 2;
    w.host_seconds = 27.5;
    w.host_max_depth = 3;
    w.host_pending = 4;
    app_audio_smoke_verdict v = verdict(pickup_options(), w);
    EXPECT_EQ(v.failure, nullptr);
    EXPECT_EQ(std::string(v.lines).substr(0, std::string(v.lines).find('\n') + 1),
              "AUDIO HOST QUEUE: writes1641 submitted577632 played570000 positiontype2 elapsed27.500 peakFIFO3 "
              "full0 waits0 pending4.\n");
    // A negative host_stats means that the queue figures could not be read. It fails the run with
    // its own sentence, although the pickup itself is good.
    w.host_stats = -1;
    EXPECT_STREQ(verdict(pickup_options(), w).failure, "Audio queue measurement failed.");

    // With timestamped presentation the trip timer must have been drawn.
    w = pickup_view();
    // Turning the option on without any timer draws fails. 120 draws pass, and the count is then
    // printed as the first line of the tail, ahead of the exit check's part in the order.
    w.timestamped_passengers = 1;
    EXPECT_STREQ(verdict(pickup_options(), w).failure, "Timestamped trip timer branch not exercised.");
    w.timer_draws = 120;
    v = verdict(pickup_options(), w);
    EXPECT_EQ(v.failure, nullptr);
    EXPECT_EQ(std::string(v.tail).substr(0, std::string(v.tail).find('\n') + 1), "TIMESTAMPED TIMER ANCHORS: 120.\n");

    // The cleanup smokes check the exit's audio between the lines and the
    // PASS; the Quit smoke is due once its Quit has faded out, not at the hold.
    app_options cleanup = pickup_options();
    // The value selects the kind of cleanup. With 1 the pickup hold still ends the smoke and asks
    // for the exit check. With 3 the same held view is not due until quit_complete is set.
    cleanup.startup_audio_cleanup_smoke = 1;
    EXPECT_TRUE(verdict(cleanup, pickup_view()).exit_check);
    app_options quit = pickup_options();
    quit.startup_audio_cleanup_smoke = 3;
    w = pickup_view();
    EXPECT_FALSE(verdict(quit, w).due);
    w.quit_complete = 1;
    v = verdict(quit, w);
    EXPECT_TRUE(v.due);
    EXPECT_EQ(v.failure, nullptr);
    EXPECT_TRUE(v.exit_check);
}

TEST(AppAudioSmokeChecks, TipCheckWantsARealNearMissTip)
{
    const app_audio_smoke_verdict v = verdict(tip_options(), tip_view());
    ASSERT_TRUE(v.due);
    EXPECT_EQ(v.failure, nullptr);
    const std::string lines = v.lines;
    // Labels again run into their values: sound441 is sound 44 requested once, while sound480 and
    // sound490 are sounds 48 and 49 requested no times.
    EXPECT_NE(lines.find("\nNEAR-MISS PREDICATE: calls5000 maxspeed61000 speed900 cooldown880 bounds12 behind3 "
                         "hits1 collisions0 nearestbox310.\n"
                         "LIVE TIP COVERAGE: flags1 rewards1 gated0 sound441 sound480 sound490.\n"),
              std::string::npos)
        << lines;
    // The near_ counts keep their single hit in each row, so a counted hit alone is not accepted.
    // The flag, the reward and the sound must all have followed from it.
    const planted rows[] = {
        {"no near miss flagged", [](app_audio_smoke_view *p) { p->near_miss_flags = 0; }},
        {"no reward", [](app_audio_smoke_view *p) { p->rewards = 0; }},
        {"no tip sound", [](app_audio_smoke_view *p) { p->sound_requests[2] = 0; }},
    };
    expect_each_caught(tip_options(), tip_view, rows, std::size(rows),
                       "Input-only traffic route did not verify a real near-miss tip sound.");
}

// The route smokes' navigator is asked once for each handheld tick an
// update covers (at least once), and the update drives on the last
// decision: with a fare aboard the tip smoke drives while that decision's
// hold was 180..779, the plain pickup always brakes.
TEST(AppAudioSmokeDriveInputs, TheNavigatorCountsEachTickOfTheUpdateAndItsLastDecisionDrives)
{
    // Each decision looks at the hold and then raises it by one. From 178, two ticks decide at 178
    // and 179, so the last brakes; three ticks end on 180 and drive. From 775, six ticks end on
    // 780, just past the window, and brake again. Zero ticks still make one decision.
    struct row {
        bool tip;
        uint32_t hold;
        int32_t ticks;
        uint32_t hold_after;
        uint8_t brake;
    } rows[] = {
        {false, 0, 1, 1, 1},   {false, 0, 4, 4, 1},   {false, 0, 0, 1, 1},   {true, 178, 2, 180, 1},
        {true, 178, 3, 181, 0}, {true, 179, 1, 180, 1}, {true, 180, 1, 181, 0}, {true, 779, 1, 780, 0},
        {true, 779, 2, 781, 1}, {true, 775, 6, 781, 1},
    };
    auto drive = std::make_unique<taxi_drive_session>();
    // The customer counts as aboard for all rows, which is the state in which the hold grows. One
    // drive session serves the whole table; the state that differs between rows is set up again
    // inside the loop.
    drive->passenger_scene.session.trip.active = 1;
    for (const row &r : rows) {
        app_options o{};
        o.startup_audio_smoke = 1;
        o.startup_pickup_audio_smoke = 1;
        o.route_probe_active = 1;
        o.startup_tip_audio_smoke = r.tip ? 1 : 0;
        app_run run{};
        run.options = &o;
        // These globals outlive a single row. They are put back to the same idle state, with no
        // pause, no city fade and no rewards counted, so the result depends on the row's hold and
        // ticks alone.
        audio_smoke = app_audio_smoke_state{};
        host_pause = app_host_pause{};
        frontend_live.city_fade.active = 0;
        native_sound_counts.recovered_game_rewards = 0;
        taxi_navigator_options options{};
        options.tip_smoke = o.startup_tip_audio_smoke;
        options.reward_requests = &audio_smoke.navigator_rewards;
        taxi_navigator_init(&live_navigator, &options);
        // This has to come after audio_smoke is cleared above, since the clearing would wipe the
        // mark. It records that the navigator is already set up, with the hold the row is about to
        // plant.
        audio_smoke.navigator_ready = 1;
        live_navigator.hold = r.hold;
        // The brake starts at the opposite of the expected result, so a row passes only if the
        // decision really overwrites it and a leftover value cannot look right.
        live_navigator.route_probe_brake = r.brake ? 0 : 1;
        taxi_drive_tick_script script{};
        script.ticks = r.ticks;
        EXPECT_EQ(app_audio_smoke_drive_inputs(&run, drive.get(), &script), nullptr);
        const std::string at = std::string(r.tip ? "tip" : "pickup") + " hold" + std::to_string(r.hold) + " ticks" +
                               std::to_string(r.ticks);
        EXPECT_EQ(live_navigator.hold, r.hold_after) << at;
        // driving counts the decisions made, so it must equal the growth of the hold: 1 for zero
        // ticks, 6 for the row that goes from 775 to 781.
        EXPECT_EQ(live_navigator.driving, r.hold_after - r.hold) << at;
        EXPECT_EQ(script.route_probe_brake, r.brake) << at;
        EXPECT_EQ(script.ticks, r.ticks) << at << ": the update keeps its ticks";
    }
    // All tests in the program share these globals. Clearing them here keeps the last row's hold,
    // and the options installed in the navigator, from reaching the tests that follow.
    audio_smoke = app_audio_smoke_state{};
    taxi_navigator_init(&live_navigator, nullptr);
}

TEST(AppAudioSmokeChecks, DeliveryCheckWaitsForTheFareOrTheResultsOrTick12000)
{
    const app_options o = delivery_options();
    app_audio_smoke_view w = delivery_view();
    w.completed = 0;
    w.tick = 11999;
    EXPECT_FALSE(verdict(o, w).due);
    // Results on screen before the fare is complete mean that the drive is over, so the check ends
    // at once and fails without waiting for tick 12000.
    w.results_live = 1;
    EXPECT_STREQ(verdict(o, w).failure, "Live input-only delivery/fare/audio did not complete.") << "the clock ran out";
    w.results_live = 0;
    w.tick = 12000;
    EXPECT_STREQ(verdict(o, w).failure, "Live input-only delivery/fare/audio did not complete.");

    const app_audio_smoke_verdict v = verdict(o, delivery_view());
    ASSERT_TRUE(v.due);
    EXPECT_EQ(v.failure, nullptr);
    EXPECT_EQ(std::string(v.lines),
              "LIVE DELIVERY TERMINAL: presentations450 sourcecounter779 updates192 completed1 cash155.25 active0 "
              "pending0 waypoint2 clock3308 rejected0 unavailable0.\n"
              "PASS LIVE DELIVERY: original-route input-only boarding/delivery and positive native fare settlement "
              "with actual elapsed source clock; no pose/clock/cash/completion edits.\n");
    // Cents pad to two places.
    w = delivery_view();
    // Cents are kept as a whole number, so 5 has to be printed as .05 and not .5. The spaces
    // around the searched text make sure that the whole amount matches.
    w.cents = 5;
    EXPECT_NE(std::string(verdict(o, w).lines).find(" cash155.05 "), std::string::npos);

    // The pay must reach a whole dollar: 99 cents fails here, and exactly 1.00 passes in the last
    // case below. completed stays 1 in these rows, so each view is still due.
    const planted rows[] = {
        {"no route chosen", [](app_audio_smoke_view *p) { p->route_set = 0; }},
        {"less than a dollar paid", [](app_audio_smoke_view *p) {
             p->dollars = 0;
             p->cents = 99;
         }},
        {"a fare still aboard", [](app_audio_smoke_view *p) { p->trip_active = 1; }},
        {"a customer walking up", [](app_audio_smoke_view *p) { p->pickup_pending = 1; }},
        {"silent", [](app_audio_smoke_view *p) { p->nonzero = 0; }},
        {"a rejected start", [](app_audio_smoke_view *p) { p->rejected = 1; }},
        {"a latched error", [](app_audio_smoke_view *p) { p->simulation_error = 1; }},
    };
    expect_each_caught(o, delivery_view, rows, std::size(rows), "Live input-only delivery/fare/audio did not complete.");
    // One dollar is enough.
    w = delivery_view();
    w.dollars = 1;
    w.cents = 0;
    EXPECT_EQ(verdict(o, w).failure, nullptr);
}

TEST(AppAudioSmokeChecks, QuitMenuCheckWaitsFor60SettledFramesOnTheMainMenu)
{
    // The Quit menu smoke is a pickup run with cleanup value 4. It is judged on the menu that
    // comes after the Quit, not on the pickup.
    app_options o = pickup_options();
    o.startup_audio_cleanup_smoke = 4;
    const auto menu = [] {
        app_audio_smoke_view w = heard();
        w.tick = 1500;
        w.stage = TAXI_STAGE_MAIN_MENU;
        w.quit_settled = 60;
        w.menu_starts = 1;
        w.music_playing = 1;
        w.music_menu_flag = 1;
        // Held by the fare long past the pickup check's hold: that check
        // is not this smoke's.
        w.hold = 400;
        w.trip_active = 1;
        w.context_starts = 1;
        return w;
    };
    app_audio_smoke_view w = menu();
    // One settled frame short is not due, even though the hold of 400 is past the 180 that would
    // have ended a plain pickup.
    w.quit_settled = 59;
    EXPECT_FALSE(verdict(o, w).due);
    const app_audio_smoke_verdict v = verdict(o, menu());
    ASSERT_TRUE(v.due);
    EXPECT_EQ(v.failure, nullptr);
    EXPECT_EQ(std::string(v.lines),
              "LIVE QUIT MENU: 60 settled frames, menu starts1 mainmode0 results0 fadegate0 rejected0 unavailable0.\n"
              "PASS native Quit Yes/fade/cleanup/parent finish skips results and returns to original main "
              "menu/music; diagnostic inputs, earned qualified credits/retry/full reentry unverified.\n");
    // With the credits on the way the menu music starts once more.
    w = menu();
    // The expected number of menu music starts is one, plus one if the credits were entered. Two
    // starts therefore pass here, while the same two without the credits are a failure in the
    // table below.
    w.quit_credits_entered = 1;
    w.menu_starts = 2;
    EXPECT_EQ(verdict(o, w).failure, nullptr);

    const planted rows[] = {
        {"not on the main menu", [](app_audio_smoke_view *p) { p->stage = TAXI_STAGE_MODE_MENU; }},
        {"the menu music never restored", [](app_audio_smoke_view *p) { p->menu_starts = 0; }},
        {"restored twice", [](app_audio_smoke_view *p) { p->menu_starts = 2; }},
        {"the music stopped", [](app_audio_smoke_view *p) { p->music_playing = 0; }},
        {"no music context", [](app_audio_smoke_view *p) { p->music_menu_flag = 0; }},
        {"the fade gate open", [](app_audio_smoke_view *p) { p->fade_gate = 1; }},
        {"a rejected start", [](app_audio_smoke_view *p) { p->rejected = 1; }},
        {"an unavailable buffer", [](app_audio_smoke_view *p) { p->unavailable = 1; }},
        {"a latched error", [](app_audio_smoke_view *p) { p->simulation_error = 1; }},
    };
    // The unary plus turns the captureless lambda into the ordinary function pointer that the
    // helper takes as its base. Adding a capture to menu would break this call.
    expect_each_caught(o, +menu, rows, std::size(rows), "Quit native menu/music return failed.");
}

} // namespace

namespace {

// The Quit's exit record as the exit audio check leaves it: begun, paused,
// the Quit's choice and ended bytes, the results suppressed by the
// confirmed Quit.
taxi_normal_exit_state quit_record(uint8_t suppressed = 1)
{
    taxi_normal_exit_state e{};
    e.kind = TAXI_NORMAL_EXIT_QUIT;
    e.paused = 1;
    taxi_normal_exit_list list{};
    EXPECT_EQ(taxi_normal_exit_begin(&e, &list), 1);
    // The choice and the fare mark are written after the begin, so the record holds them whatever
    // the begin did to those bytes.
    e.kind = TAXI_NORMAL_EXIT_QUIT;
    e.fare_mark = TAXI_NORMAL_EXIT_QUIT;
    e.results_suppressed = suppressed;
    return e;
}

// A qualified Quit goes through the credits before the main menu; an
// unqualified one goes straight there. The credits hold the exit (still
// paused, waiting for them) for as long as they run.
TEST(AppQuitParent, TheFaresQualificationDecidesTheCreditsBeforeTheFinish)
{
    uint8_t next = 0xFF;
    taxi_normal_exit_state e = quit_record();
    // The three numbers say whether the fare qualified, whether the credits are being awaited and
    // whether they are done. With all three at 0 a single call goes straight to the finish and
    // leaves the completion, music and redraw bytes that the menu takes.
    ASSERT_EQ(app_quit_parent_step(&e, 0, 0, 0, &next), nullptr);
    EXPECT_EQ(next, APP_QUIT_PARENT_FINISH);
    EXPECT_EQ(e.completion, TAXI_EXIT_SITE_COMPLETION);
    EXPECT_EQ(e.music_flag, 1);
    EXPECT_EQ(e.redraw, 1);

    e = quit_record();
    ASSERT_EQ(app_quit_parent_step(&e, 1, 0, 0, &next), nullptr);
    EXPECT_EQ(next, APP_QUIT_PARENT_CREDITS);
    EXPECT_EQ(e.credits_due, 1);
    EXPECT_EQ(e.kind, 0) << "handed over to the credits";
    // The step is called again on each frame while the credits run. Repeating it must change
    // nothing: the record stays paused in its credits state, and just the call with done set moves
    // it on to the finish.
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(app_quit_parent_step(&e, 1, 1, 0, &next), nullptr) << frame;
        EXPECT_EQ(next, APP_QUIT_PARENT_WAIT) << frame;
        EXPECT_EQ(e.state, TAXI_NORMAL_EXIT_CREDITS) << frame;
        EXPECT_EQ(e.paused, 1) << frame;
    }
    ASSERT_EQ(app_quit_parent_step(&e, 1, 1, 1, &next), nullptr);
    EXPECT_EQ(next, APP_QUIT_PARENT_FINISH);
    EXPECT_EQ(e.completion, TAXI_EXIT_SITE_COMPLETION);
    EXPECT_EQ(e.paused, 0);
}

TEST(AppQuitParent, ARecordTheParentCannotFinishEndsTheRun)
{
    struct row {
        const char *what;
        taxi_normal_exit_state record;
        uint8_t qualified, awaited, done;
        const char *sentence;
    };
    // Having the Quit as its kind is not enough. This record never went through the begin, so the
    // step has to refuse it.
    taxi_normal_exit_state idle{};
    idle.kind = TAXI_NORMAL_EXIT_QUIT;
    taxi_normal_exit_state busy = quit_record();
    busy.busy = 1;
    // The record, the three flags and the expected sentence vary together. The last row has a null
    // sentence because its first step succeeds: the fare qualifies, so the credits are handed over
    // before the bad results byte is looked at.
    const row rows[] = {
        {"an exit never begun", idle, 0, 0, 0, "Quit parent preparation invalid."},
        {"a busy exit", busy, 1, 0, 0, "Quit parent preparation invalid."},
        {"credits awaited that were never asked", quit_record(), 0, 1, 1, "Quit credits return owner invalid."},
        {"result screens after the Quit", quit_record(0), 0, 0, 0, "Quit parent finish requests/state invalid."},
        {"... or after its credits", quit_record(0), 1, 0, 0, nullptr},
    };
    for (const row &r : rows) {
        // The step writes to the record, so each row works on its own copy. A null failure is
        // compared as an empty text, which lets passing and failing rows share one expectation.
        taxi_normal_exit_state e = r.record;
        uint8_t next = 0;
        const char *f = app_quit_parent_step(&e, r.qualified, r.awaited, r.done, &next);
        EXPECT_EQ(std::string(f ? f : ""), std::string(r.sentence ? r.sentence : "")) << r.what;
        if (!r.sentence) {
            // The credits come first; their end queues the result screens.
            EXPECT_EQ(next, APP_QUIT_PARENT_CREDITS) << r.what;
            EXPECT_STREQ(app_quit_parent_step(&e, r.qualified, 1, 1, &next),
                         "Quit parent finish requests/state invalid.")
                << r.what;
        }
    }
    // No record, or nowhere to say what comes next.
    uint8_t next = 0;
    EXPECT_STREQ(app_quit_parent_step(nullptr, 0, 0, 0, &next), "Quit parent preparation invalid.");
    // This same record and these flags finish normally in the test above, so the refusal can come
    // only from the missing place for the next step.
    taxi_normal_exit_state e = quit_record();
    const taxi_normal_exit_state before = e;
    EXPECT_STREQ(app_quit_parent_step(&e, 0, 0, 0, nullptr), "Quit parent preparation invalid.");
    EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0) << "the record is left as it was";
}

// While the credits run the record is the parent's alone; the finish after
// them checks each byte the main menu relies on, and one left wrong ends
// the run.
TEST(AppQuitParent, TheFinishAfterTheCreditsChecksEachByteTheMenuTakes)
{
    struct row {
        const char *what;
        void (*change)(taxi_normal_exit_state &);
        const char *sentence;
    };
    const char *const invalid = "Quit parent finish requests/state invalid.";
    // The first row changes nothing and must pass, which shows that the failures below come from
    // the planted byte and not from the setup. The hand-over to the credits has already cleared
    // the choice, so putting it back counts as a fault.
    const row rows[] = {
        {"nothing changed", [](taxi_normal_exit_state &) {}, nullptr},
        {"redraw cleared", [](taxi_normal_exit_state &e) { e.redraw = 0; }, invalid},
        {"music byte cleared", [](taxi_normal_exit_state &e) { e.music_flag = 0; }, invalid},
        {"a choice left", [](taxi_normal_exit_state &e) { e.kind = TAXI_NORMAL_EXIT_QUIT; }, invalid},
        {"a fare mark left", [](taxi_normal_exit_state &e) { e.fare_mark = TAXI_NORMAL_EXIT_QUIT; }, invalid},
    };
    for (const row &r : rows) {
        taxi_normal_exit_state e = quit_record();
        uint8_t next = 0;
        ASSERT_EQ(app_quit_parent_step(&e, 1, 0, 0, &next), nullptr) << r.what;
        ASSERT_EQ(next, APP_QUIT_PARENT_CREDITS) << r.what;
        // The change is made between the hand-over to the credits and the finish. Made before the
        // first step it would test the preparation instead.
        r.change(e);
        const char *f = app_quit_parent_step(&e, 1, 1, 1, &next);
        EXPECT_EQ(std::string(f ? f : ""), std::string(r.sentence ? r.sentence : "")) << r.what;
        if (!r.sentence) {
            EXPECT_EQ(next, APP_QUIT_PARENT_FINISH) << r.what;
        }
    }
}

} // namespace
