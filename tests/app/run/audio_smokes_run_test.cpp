// The front end's audio smokes as runs of the real program in a window: the
// scripted keys drive the menus, the demo and a drive, and each run ends by
// itself with its check's lines and exit 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

// A working folder whose outputs folder holds the generated credits.
std::string credits_folder()
{
    const std::string dir = fixture_temp_dir();
    fs::create_directories(fs::path(dir) / "outputs/quorvane-native");
    fs::create_directory_symlink(fs::absolute(fixture_asset_path("credits")).parent_path(),
                                 fs::path(dir) / "outputs/quorvane-native/assets");
    return dir;
}

struct smoke_row {
    std::string dir;
    const char *what;
    std::vector<std::string> args;
    std::vector<std::string> lines; // in order
};

// Starts the rows' runs side by side and checks that each ends with 0 and
// prints its lines in order; the runs, for what the caller reads further.
std::vector<std::unique_ptr<program_process>> run_all(const smoke_row *rows, size_t count)
{
    std::vector<std::unique_ptr<program_process>> runs;
    for (size_t i = 0; i < count; ++i) {
        runs.push_back(std::make_unique<program_process>(rows[i].dir, rows[i].args));
        EXPECT_GT(runs.back()->pid, 0) << rows[i].what;
    }
    for (size_t i = 0; i < count; ++i) {
        const smoke_row &r = rows[i];
        program_process &run = *runs[i];
        EXPECT_EQ(run.wait_exit(240000), 0) << r.what << "\n" << run.err() << run.out();
        const std::string out = run.out();
        size_t at = 0;
        for (const std::string &line : r.lines) {
            const size_t found = out.find("\n" + line, at);
            EXPECT_NE(found, std::string::npos) << r.what << ": " << line << "\n" << out;
            if (found == std::string::npos)
                break;
            at = found + 1;
        }
    }
    return runs;
}

std::string lines_of(const std::string &out, const std::string &prefix)
{
    std::string all;
    for (const std::string &l : program_lines(out, prefix))
        all += l + "\n";
    return all;
}

} // namespace

// The five smokes run side by side (each is some twenty seconds of
// front-end ticks at least); the game logic smoke is the game smoke's drive
// with its audio made and checked but no device opened. The drives run
// under a timed rule mode: its clock of three minutes outlasts the run on a
// loaded machine, where the elapsed clock hands each presented frame
// several handheld frames.
TEST(AudioSmokeRun, StartupGameAttractAndCreditsSmokesEndWithTheirChecks)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const std::string game_dir = fixture_temp_dir(), logic_dir = fixture_temp_dir(), credits_dir = credits_folder();
    const smoke_row rows[] = {
        {fixture_temp_dir(),
         "the Options and Sound menus",
         {"--startup-audio-smoke", "--native-elapsed-time"},
         {"STARTUP AUDIO STATE: stage9 main2 options3 audio3 settings56 global56 stops1 effect11 nonzero",
          "PASS startup audio smoke: input-only Options/Sound path, selected effect stop/start, retained volume56, "
          "nonzero accepted native samples and no rejected/full frames. Listening not verified."}},
        {game_dir,
         "a drive's start and music",
         {"--startup-game-audio-smoke", "--native-elapsed-time", "--save-file",
          fixture_save_with_rule_mode(game_dir, 1)},
         {"AUDIO CHECKPOINT: tick900 frames",
          "STARTUP LIVE AUDIO: recovered countdown completed; original indices51/52/53 each requested exactly once "
          "through native audio output.",
          "PASS normal startup gameplay music: city/driver confirms, loading, stage3, shared RNG"}},
        {logic_dir,
         "the same drive with no audio output",
         {"--startup-game-logic-smoke", "--native-elapsed-time", "--save-file",
          fixture_save_with_rule_mode(logic_dir, 1)},
         {"AUDIO CHECKPOINT: tick900 frames",
          "STARTUP LIVE AUDIO: recovered countdown completed; original indices51/52/53 each requested exactly once "
          "through native audio output.",
          "PASS normal startup gameplay music: city/driver confirms, loading, stage3, shared RNG"}},
        {fixture_temp_dir(),
         "the demo and the title after it",
         {"--startup-attract-audio-smoke", "--native-elapsed-time"},
         {"LIVE ATTRACT: original controller/fade completed", "ATTRACT AUDIO: tick"}},
        {credits_dir,
         "the credits after a drive",
         {"--startup-credits-audio-smoke", "--native-elapsed-time", "--save-file",
          fixture_save_with_rule_mode(credits_dir, 1)},
         {"LIVE CREDITS DIAGNOSTIC: original assets/music order5/fade runtime;",
          "LIVE CREDITS AUDIO: ticks",
          "PASS paced native credits assets/scroll/brightness/music/sound29/actual completion; diagnostic screen "
          "entry, earned qualified Quit/fullscreen fidelity unverified."}},
    };
    const std::vector<std::unique_ptr<program_process>> runs = run_all(rows, std::size(rows));
    EXPECT_NE(runs[1]->out().find("source audio frames (device queued)"), std::string::npos) << runs[1]->out();
    EXPECT_NE(runs[2]->out().find("source audio frames (logical only)"), std::string::npos) << runs[2]->out();
    // The values the checks pass on.
    const std::string attract = lines_of(runs[3]->out(), "ATTRACT AUDIO:");
    unsigned tick = 0, driven = 0, returned = 0, starts = 0, frames = 0, dispatches = 0, nonzero = 0, loading = 0;
    int stage = 0, stopped = 0;
    ASSERT_EQ(std::sscanf(attract.c_str(),
                          "ATTRACT AUDIO: tick%u driven%u returned%u selectedstarts%u musicframes%u dispatches%u "
                          "nonzero%u loadingframes%u stage%d stopped%d.",
                          &tick, &driven, &returned, &starts, &frames, &dispatches, &nonzero, &loading, &stage,
                          &stopped),
              10)
        << attract;
    // The check runs after each presented frame, and one frame's turn runs
    // up to six ticks (0.1 s).
    EXPECT_GE(returned, 50u) << "the check waits for the 50th title tick after the demo";
    EXPECT_LE(returned, 55u) << "the check comes with the frame of the 50th title tick";
    EXPECT_GT(driven, 180u) << "Start on the demo's 180th tick, then its fade-out";
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(loading, 8u) << "one audio frame per presentation event of the loading work";
    EXPECT_EQ(stage, 17);
    EXPECT_EQ(stopped, 1);
}

// The forced expiry's drive fades its music into the result screens; with
// the return smoke the profile screen's scripted keys then take the run
// back to the main menu and its music; the natural expiry lets the whole
// clock run down first.
TEST(AudioSmokeRun, ExpiriesFadeTheMusicAndTheReturnBringsTheMenuMusicBack)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const smoke_row rows[] = {
        {fixture_temp_dir(),
         "the return after a forced expiry",
         {"--startup-return-audio-smoke", "--native-elapsed-time"},
         {"LIVE PROFILE: commit status0", "RETURN AUDIO DIAGNOSTIC: tick"}},
        {fixture_temp_dir(),
         "a forced expiry",
         {"--startup-expiry-audio-smoke", "--native-elapsed-time"},
         {"EXPIRY AUDIO DIAGNOSTIC: forced initial clock1, factor64 fadedframes",
          "PASS normal startup gameplay music: city/driver confirms, loading, stage3, shared RNG"}},
        {fixture_temp_dir(),
         "a natural expiry",
         {"--startup-natural-expiry-audio-smoke"},
         {"NATURAL EXPIRY START: clock3000 sourcecounter",
          "EXPIRY AUDIO DIAGNOSTIC: natural initial clock3000, factor64 fadedframes",
          "PASS NATURAL EXPIRY: original initialclock3000 elapsedsource",
          "PASS normal startup gameplay music: city/driver confirms, loading, stage3, shared RNG"}},
    };
    const std::vector<std::unique_ptr<program_process>> runs = run_all(rows, std::size(rows));
    const std::string back = lines_of(runs[0]->out(), "RETURN AUDIO DIAGNOSTIC:");
    unsigned tick = 0, inputs = 0, frames = 0, starts = 0, mode = 0;
    int stage = 0, gate = 0, factor = 0;
    ASSERT_EQ(std::sscanf(back.c_str(),
                          "RETURN AUDIO DIAGNOSTIC: tick%u stage%d profileinputs%u resumedframes%u menu-starts%u "
                          "mainmode%u fadegate%d factor%d.",
                          &tick, &stage, &inputs, &frames, &starts, &mode, &gate, &factor),
              8)
        << back;
    EXPECT_EQ(stage, 9);
    EXPECT_GE(inputs, 3u) << "the profile screen took the Down and the A";
    EXPECT_GE(frames, 60u);
    EXPECT_LT(tick, 6000u) << "ended by its music frames, not by the tick limit";
    EXPECT_EQ(gate, 0);
}

// The navigator drives the live front end's taxi: to the customer on the
// start lane and, with the delivery smoke, on along the customer's stored
// route to the destination, where the game settles the fare; the Quit-menu
// smoke quits through the pause menu once the fare is aboard and returns
// to the main menu; the clean-up smokes check the exit's audio by the
// customer: the plain exit, the frozen one (paused first) and the Quit
// through the pause menu. The drives run under the timed rule mode, whose
// clock outlasts the navigator's 180 ticks by the customer on a loaded
// machine.
// The route's number, points and destination follow from the generated
// city: re-record them from the LIVE DELIVERY ROUTE line of
// `kestrive --startup-delivery-audio-smoke` (run from a folder beside the
// generated assets, under X).
//
// The runs repeat on a slow or loaded machine: one native-elapsed update
// covers the handheld ticks that passed while its 3840x2160 frame drew, at
// most six (the elapsed clock catches up a tenth of a second a turn), the
// navigator counts each of them, and the plain pickup, which only brakes,
// stops in the first customer's reach whatever that count is (the
// navigator's own test drives it at one to six ticks an update). The
// fare's clocks run on those ticks, not on the wall clock.
TEST(AudioSmokeRun, RouteSmokesDriveTheFareWithTheNavigatorsInputsOnly)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const std::string pickup_dir = fixture_temp_dir(), delivery_dir = fixture_temp_dir(),
                      cleanup_dir = fixture_temp_dir(), quit_menu_dir = fixture_temp_dir(),
                      frozen_dir = fixture_temp_dir(), quit_dir = fixture_temp_dir();
    const smoke_row rows[] = {
        {pickup_dir,
         "the pickup",
         {"--startup-pickup-audio-smoke", "--native-elapsed-time", "--save-file",
          fixture_save_with_rule_mode(pickup_dir, 1)},
         {"LIVE PICKUP AUDIO: tick",
          "PASS paced native input-only boarding and original passenger voice playback; no taxi/customer position "
          "or fare edits."}},
        {delivery_dir,
         "the delivery",
         {"--startup-delivery-audio-smoke", "--save-file", fixture_save_with_rule_mode(delivery_dir, 1)},
         {"LIVE DELIVERY ROUTE: source1 points4 destination0; input-only navigation.",
          "LIVE DELIVERY TERMINAL: presentations",
          "PASS LIVE DELIVERY: original-route input-only boarding/delivery and positive native fare settlement with "
          "actual elapsed source clock; no pose/clock/cash/completion edits."}},
        {cleanup_dir,
         "the plain exit by the customer",
         {"--startup-audio-cleanup-smoke", "--native-elapsed-time", "--save-file",
          fixture_save_with_rule_mode(cleanup_dir, 1)},
         {"LIVE PICKUP AUDIO: tick", "PASS LIVE NORMAL EXIT AUDIO: ",
          "PASS paced native input-only boarding and original passenger voice playback; no taxi/customer position "
          "or fare edits."}},
        {quit_menu_dir,
         "the Quit back to the main menu",
         {"--startup-quit-menu-smoke", "--native-elapsed-time", "--save-file",
          fixture_save_with_rule_mode(quit_menu_dir, 1)},
         {"PASS LIVE QUIT YES AUDIO: actual native Start/Down/Down/Confirm/Yes/Confirm, ",
          "PASS LIVE NORMAL EXIT AUDIO: ",
          "LIVE QUIT MENU: 60 settled frames, menu starts1 mainmode0 results0 fadegate0 rejected0 unavailable0.",
          "PASS native Quit Yes/fade/cleanup/parent finish skips results and returns to original main menu/music; "
          "diagnostic inputs, earned qualified credits/retry/full reentry unverified."}},
        {frozen_dir,
         "the frozen exit by the customer",
         {"--startup-frozen-audio-cleanup-smoke", "--native-elapsed-time", "--save-file",
          fixture_save_with_rule_mode(frozen_dir, 1)},
         {"LIVE PICKUP AUDIO: tick", "PASS LIVE FROZEN EXIT AUDIO: native Start pause, ",
          "PASS LIVE NORMAL EXIT AUDIO: ",
          "PASS paced native input-only boarding and original passenger voice playback; no taxi/customer position "
          "or fare edits."}},
        {quit_dir,
         "the Quit by the customer",
         {"--startup-quit-audio-smoke", "--native-elapsed-time", "--save-file", fixture_save_with_rule_mode(quit_dir, 1)},
         {"LIVE PICKUP AUDIO: tick",
          "PASS LIVE QUIT YES AUDIO: actual native Start/Down/Down/Confirm/Yes/Confirm, ",
          "PASS LIVE NORMAL EXIT AUDIO: ",
          "PASS paced native input-only boarding and original passenger voice playback; no taxi/customer position "
          "or fare edits."}},
    };
    // Three at a time: each draws its 4K frames on the CPU.
    std::vector<std::unique_ptr<program_process>> runs = run_all(rows, 3);
    for (std::unique_ptr<program_process> &run : run_all(rows + 3, 3))
        runs.push_back(std::move(run));

    const std::string pickup = lines_of(runs[0]->out(), "LIVE PICKUP AUDIO:");
    unsigned tick = 0, driving = 0, hold = 0, active = 0, context = 0, driver = 0, random = 0, rejected = 0,
             unavailable = 0;
    long pending = -1, speed = -1;
    ASSERT_EQ(std::sscanf(pickup.c_str(),
                          "LIVE PICKUP AUDIO: tick%u driving%u hold%u active%u pending%ld contextstarts%u "
                          "driverstarts%u voiceRNG%u speed%ld rejected%u unavailable%u.",
                          &tick, &driving, &hold, &active, &pending, &context, &driver, &random, &speed, &rejected,
                          &unavailable),
              11)
        << pickup;
    // The navigator decides once per handheld tick, an update covering up
    // to six of them.
    EXPECT_GE(hold, 180u) << "the check comes with the update of the 180th tick with the fare aboard";
    EXPECT_LE(hold, 185u);
    EXPECT_GT(driving, hold) << "the drive up to the customer before the hold";
    EXPECT_LT(tick, 2000u) << "ended by the hold, not the tick limit";
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(speed, 0);
    EXPECT_GE(context, 1u);

    const std::string terminal = lines_of(runs[1]->out(), "LIVE DELIVERY TERMINAL:");
    unsigned presentations = 0, counter = 0, updates = 0, completed = 0, trip = 0, waypoint = 0;
    long dollars = 0, cents = 0, walking = -1, clock = 0;
    ASSERT_EQ(std::sscanf(terminal.c_str(),
                          "LIVE DELIVERY TERMINAL: presentations%u sourcecounter%u updates%u completed%u cash%ld.%ld "
                          "active%u pending%ld waypoint%u clock%ld",
                          &presentations, &counter, &updates, &completed, &dollars, &cents, &trip, &walking,
                          &waypoint, &clock),
              10)
        << terminal;
    EXPECT_EQ(completed, 1u) << "ended by the settled fare";
    EXPECT_GE(dollars, 1);
    EXPECT_EQ(trip, 0u);
    EXPECT_GT(clock, 0) << "well before the session's end";

    // The Quit skipped the result screens: none of them began.
    EXPECT_EQ(runs[3]->out().find("RESULTS DIAGNOSTIC:"), std::string::npos);
    // Only the frozen exit pauses the game first, and only the Quit-menu
    // smoke goes on to the main menu.
    EXPECT_EQ(runs[2]->out().find("PASS LIVE FROZEN EXIT AUDIO:"), std::string::npos);
    EXPECT_EQ(runs[2]->out().find("PASS LIVE QUIT YES AUDIO:"), std::string::npos);
    EXPECT_EQ(runs[5]->out().find("LIVE QUIT MENU:"), std::string::npos);
}

// The tip variant: after its 180 ticks by the first customer the taxi
// drives straight on up the start lane at full throttle and overtakes a car
// of the generated city's road 3, 640 off the lane's centre: a near miss
// (the box is 767 on both axes) and never a contact, whose tip reward
// requests sound 44; the taxi then brakes and stands with the fare aboard
// until its hold of 960 ticks. The navigator counts handheld ticks, so the
// drive keeps its schedule when an update covers several of them.
TEST(AudioSmokeRun, TheTipSmokeOvertakesATrafficCarForANearMissTip)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const std::string dir = fixture_temp_dir();
    const smoke_row rows[] = {
        {dir,
         "the near-miss tip on the way up the start lane",
         {"--startup-tip-audio-smoke", "--native-elapsed-time", "--save-file", fixture_save_with_rule_mode(dir, 1)},
         {"LIVE PICKUP AUDIO: tick", "NEAR-MISS PREDICATE: calls", "LIVE TIP COVERAGE: flags",
          "PASS paced native input-only boarding and original passenger voice playback; no taxi/customer position "
          "or fare edits."}},
    };
    const std::vector<std::unique_ptr<program_process>> runs = run_all(rows, std::size(rows));
    const std::string out = runs[0]->out();

    const std::string pickup = lines_of(out, "LIVE PICKUP AUDIO:");
    unsigned tick = 0, driving = 0, hold = 0, active = 0;
    ASSERT_EQ(std::sscanf(pickup.c_str(), "LIVE PICKUP AUDIO: tick%u driving%u hold%u active%u", &tick, &driving,
                          &hold, &active),
              4)
        << pickup;
    EXPECT_GE(hold, 960u);
    EXPECT_LE(hold, 965u) << "the check comes with the update of the 960th tick";
    EXPECT_EQ(active, 1u) << "the first fare still aboard";

    const std::string predicate = lines_of(out, "NEAR-MISS PREDICATE:");
    unsigned calls = 0, fast = 0, cooled = 0, close = 0, behind = 0, hits = 0, collisions = 0;
    long top = 0;
    unsigned long long nearest = 0;
    ASSERT_EQ(std::sscanf(predicate.c_str(),
                          "NEAR-MISS PREDICATE: calls%u maxspeed%ld speed%u cooldown%u bounds%u behind%u hits%u "
                          "collisions%u nearestbox%llu.",
                          &calls, &top, &fast, &cooled, &close, &behind, &hits, &collisions, &nearest),
              9)
        << predicate;
    EXPECT_GT(top, 34140) << "faster than 30 km/h";
    EXPECT_GE(hits, 1u);
    EXPECT_EQ(collisions, 0u);
    EXPECT_EQ(nearest, 640u) << "the car's lane beside the start lane";

    const std::string tip = lines_of(out, "LIVE TIP COVERAGE:");
    unsigned flags = 0, rewards = 0, gated = 0, sound44 = 0, sound48 = 0, sound49 = 0;
    ASSERT_EQ(std::sscanf(tip.c_str(), "LIVE TIP COVERAGE: flags%u rewards%u gated%u sound44%u sound48%u sound49%u.",
                          &flags, &rewards, &gated, &sound44, &sound48, &sound49),
              6)
        << tip;
    EXPECT_GE(flags, 1u);
    EXPECT_GE(rewards, 1u);
    EXPECT_GE(sound44, 1u);
}
