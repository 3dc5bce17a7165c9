// The challenge drives as the program builds them: start-up with each
// challenge option on the generated assets, then the app-built session
// ticked headless through the live tick.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/frontend_links.h"
#include "app/run/shutdown.h"
#include "app/startup/challenge_links.h"
#include "app/startup/drive_links.h"
#include "app/startup/links.h"
#include "app/startup/startup.h"
#include "app/title_links.h"
#include "audio/audio_settings.h"
#include "frontend/menus/native_settings.h"
#include "frontend/save/challenge_insert.h"
#include "gpu/source_owned.h"
#include "host/drive/drive_owned.h"
#include "host/drive/drive_tick.h"
#include "rules/challenges/challenge_ball.h"
#include "sim/vehicle/vehicle_body.h"
#include "tests/app/parse_words.h"

namespace {

struct challenge_case {
    const char *option;
    int32_t challenge;
};

const challenge_case kChallenges[] = {
    {"--challenge-jump-drive-preview", TAXI_DRIVE_JUMP},   {"--challenge-flag-drive-preview", TAXI_DRIVE_FLAG},
    {"--challenge-ball-drive-preview", TAXI_DRIVE_BALL},   {"--challenge-drift-drive-preview", TAXI_DRIVE_DRIFT},
    {"--challenge-turn-drive-preview", TAXI_DRIVE_TURN},   {"--challenge-bound-drive-preview", TAXI_DRIVE_BOUND},
};

// The clock a challenge counts down, and where it starts.
struct clock_of {
    int32_t start;
    int32_t now;
};

clock_of challenge_clock(const taxi_challenge_branch &b, int32_t challenge)
{
    switch (challenge) {
    case TAXI_DRIVE_FLAG:
        return {TAXI_CHALLENGE_FLAG_CLOCK, b.flag.clock};
    case TAXI_DRIVE_BALL:
        return {TAXI_CHALLENGE_BALL_CLOCK, b.ball.clock};
    case TAXI_DRIVE_DRIFT:
        return {TAXI_CHALLENGE_DRIFT_CLOCK, b.drift_clock};
    case TAXI_DRIVE_TURN:
        return {TAXI_CHALLENGE_TURN_CLOCK, b.turn_clock};
    case TAXI_DRIVE_BOUND:
        return {TAXI_CHALLENGE_BOUND_CLOCK, b.bound.clock};
    default:
        return {0, 0};
    }
}

// With several preview flags the drive is the one whose course mesh the
// asset path names.
TEST(ChallengeKind, FollowsTheCourseMeshOfTheAssetPath)
{
    struct kind_case {
        std::vector<std::string> args;
        int32_t challenge;
    };
    const kind_case cases[] = {
        {{"--drive", "--native-elapsed-time"}, TAXI_DRIVE_NO_CHALLENGE},
        {{"--challenge-ball-drive-preview", "--challenge-flag-drive-preview"}, TAXI_DRIVE_FLAG},
        {{"--challenge-bound-drive-preview", "--challenge-ball-drive-preview"}, TAXI_DRIVE_BALL},
        {{"--challenge-drift-drive-preview", "--challenge-turn-drive-preview"}, TAXI_DRIVE_TURN},
        {{"--challenge-turn-drive-preview", "--challenge-bound-drive-preview"}, TAXI_DRIVE_BOUND},
        {{"--challenge-drift-retry-check"}, TAXI_DRIVE_DRIFT},
        {{"--challenge-jump-success-check"}, TAXI_DRIVE_JUMP},
    };
    for (const kind_case &c : cases) {
        app_options o{};
        ASSERT_EQ(parse_words(&o, c.args), "") << c.args[0];
        EXPECT_EQ(app_challenge_kind(&o), c.challenge) << c.args[0] << " " << c.args[1 % c.args.size()];
    }
}

class ChallengeLinks : public testing::Test {
protected:
    taxi_platform platform{};
    app_options o{};
    app_startup state{};
    taxi_xbox_pad pad{};

    taxi_platform_gl_fake gl{};

    // The program's own links over the system back ends, but no GL: the
    // drive needs none, and the render target is left out.
    void SetUp() override
    {
        taxi_platform_system(&platform);
        taxi_platform_gl_ops_fake(&platform.gl, &gl);
        startup_links = app_startup_links{};
        app_startup_links_install();
        startup_links.target_create = nullptr;
        startup_links.target_bind = nullptr;
        startup_links.target_present = nullptr;
        startup_links.target_release = nullptr;
        taxi_xbox_disconnected(&pad);
    }
    void TearDown() override
    {
        app_startup_release(&state, &o, &platform);
        startup_links = app_startup_links{};
        taxi_platform_system_shutdown();
    }
    // Start-up of a snapshot run with the option: "" when it succeeded.
    // With `passengers` the passenger services are on, as the front end's
    // challenge drives have them (the command line refuses them beside the
    // challenges other than the Turn and Bound).
    std::string start(const char *option, bool passengers = false, std::vector<std::string> more = {},
                      int bound_pause_trace = 0)
    {
        more.insert(more.end(), {option, "--snapshot", "unused.bmp"});
        std::string refused = parse_words(&o, more);
        if (!refused.empty())
            return refused;
        const app_validation_env env{bound_pause_trace};
        testing::internal::CaptureStdout();
        const char *s = app_validate_pass1(&o, &env);
        if (passengers)
            o.passenger_diagnostic = 1;
        if (!s)
            s = app_startup_run(&state, &o, &platform, &env);
        testing::internal::GetCapturedStdout();
        return s ? s : "";
    }
    // One tick at full throttle (or braking), steering left (-1), straight
    // (0) or right (1).
    void tick(int32_t steer, bool brake = false)
    {
        const taxi_drive_tick_script script{1, uint8_t(brake), uint8_t(brake), 0, steer, 1};
        taxi_drive_tick_state out;
        taxi_drive_session *s = app_drive_session();
        ASSERT_EQ(taxi_drive_tick(s, &pad, &script, &out), 0) << (s->failure ? s->failure : "");
    }
    // A key held for one tick on the pad (active-low keys), then let go.
    void press(uint16_t key)
    {
        pad.connected = 1;
        pad.keys = uint16_t(0x3FF & ~key);
        tick(0);
        pad.keys = 0x3FF;
        tick(0);
    }
};

// Start-up loads each challenge's course and world, and the branch the
// program filled begins with the challenge's clock and no result; a few
// hundred ticks of straight driving latch no error, and the clock has run
// once for every tick after the start countdown. The Turn and Bound options
// turn the passenger services on; the other challenges run the same with
// them on, over the customers the session loaded.
TEST_F(ChallengeLinks, EveryChallengeStartsUpAndRuns)
{
    for (const bool passengers : {false, true})
    for (const challenge_case &c : kChallenges) {
        const bool carried = c.challenge == TAXI_DRIVE_TURN || c.challenge == TAXI_DRIVE_BOUND;
        if (passengers && carried)
            continue;
        SCOPED_TRACE(std::string(c.option) + (passengers ? " with passengers" : ""));
        native_settings_loaded = 0; // as a run starts: no save data yet
        ASSERT_EQ(start(c.option, passengers), "");
        ASSERT_EQ(state.drive_loaded, 1);
        taxi_drive_session *s = app_drive_session();
        const taxi_challenge_branch &b = app_challenge_live.branch;
        EXPECT_EQ(s->options.challenge, c.challenge);
        EXPECT_EQ(s->scene_index, TAXI_DRIVE_SCENE_OTHER);
        EXPECT_EQ(o.passenger_diagnostic, carried || passengers);
        EXPECT_EQ(s->options.passenger_diagnostic, carried || passengers) << "the tick serves the customers";
        EXPECT_EQ(s->passenger_scene_initialized, carried || passengers);
        if (passengers) {
            EXPECT_EQ(s->passenger_scene.count, s->passenger_asset.customer_count);
        }
        EXPECT_EQ(b.inserts, &taxi_challenge_save_inserts);
        // A drive with passenger services loads the save data; without them
        // nothing is loaded, and the records are kept in the live block
        // either way (a success shows where it placed).
        EXPECT_EQ(native_settings_loaded, carried || passengers ? 1 : 0);
        EXPECT_EQ(b.block, reinterpret_cast<uint8_t *>(&native_settings));
        EXPECT_EQ(s->options.settings,
                  carried || passengers ? reinterpret_cast<uint8_t *>(&native_settings) : nullptr);
        EXPECT_NE(s->hooks.audio.controller_step, nullptr) << "the live sound hooks";
        const clock_of begun = challenge_clock(b, c.challenge);
        EXPECT_EQ(begun.now, begun.start);
        EXPECT_EQ(b.ended, 0);
        if (carried) {
            EXPECT_EQ(s->passenger_scene.count, 1u) << "the course's one customer";
            EXPECT_EQ(s->passenger_scene.session.settings[0], 0x80) << "rule mode 4";
            EXPECT_EQ(s->passenger_scene.session.main_clock, begun.start);
            EXPECT_EQ(s->passenger_scene.session.trip.distance_state, 4) << "the challenge's display state";
            EXPECT_EQ(s->passenger_scene.session.trip.customer, -1);
        }
        if (c.challenge == TAXI_DRIVE_BALL) {
            ASSERT_NE(b.ball_course, nullptr);
            EXPECT_EQ(b.balls[0].flags & 1, 1) << "the balloons stand";
        }
        if (c.challenge == TAXI_DRIVE_FLAG) {
            EXPECT_EQ(b.flag_actor.z, 12288) << "the flag stands ahead of the start";
        }

        const taxi_point from = reinterpret_cast<const taxi_vehicle_body *>(s->car.body)->position;
        int32_t counted = 0;
        for (int t = 0; t < 300 && !b.ended; ++t) {
            counted += s->game_start.active ? 0 : 1;
            tick(0);
            ASSERT_EQ(s->simulation_error, 0) << "tick " << t << " line " << s->simulation_error_line;
        }
        const taxi_point to = reinterpret_cast<const taxi_vehicle_body *>(s->car.body)->position;
        EXPECT_GT(std::abs(to.x - from.x) + std::abs(to.z - from.z), 1024) << "the taxi drove";
        const clock_of ran = challenge_clock(b, c.challenge);
        if (c.challenge != TAXI_DRIVE_JUMP) {
            EXPECT_GT(counted, 0);
            EXPECT_EQ(ran.now, ran.start - counted);
        }
        app_startup_release(&state, &o, &platform);
        state = app_startup{};
    }
}

// Where the script drives: the Flag's flag, the first balloon still
// standing, the Turn's and Bound's customer (just short of the stand) and
// then the destination; the Jump runs straight along its plateau.
struct script_target {
    int32_t x, z;
    bool stop; // brake when the stopping distance reaches it
};

script_target target_of(const taxi_drive_session *s, app_challenge_drive &d)
{
    const taxi_passenger_scene &p = s->passenger_scene;
    switch (s->options.challenge) {
    case TAXI_DRIVE_FLAG:
        return {d.branch.flag_actor.x, d.branch.flag_actor.z, false};
    case TAXI_DRIVE_BALL:
        for (taxi_customer &b : d.branch.balls)
            if ((b.flags & 1) && !taxi_ball_popping(&b))
                return {b.x, b.z, false};
        return {d.branch.balls[0].x, d.branch.balls[0].z, false};
    case TAXI_DRIVE_TURN:
    case TAXI_DRIVE_BOUND: {
        if (p.pickup.destination_aboard != -1)
            return {s->passenger_asset.destinations[0].x, s->passenger_asset.destinations[0].z, true};
        return {p.customers[0].x, p.customers[0].z - 600, true};
    }
    default:
        return {INT32_MIN, INT32_MIN, false};
    }
}

// Each challenge that a drive can win, driven by the script through the
// app-built session: it ends with its success bytes, its clock (the Jump
// has none) has run once for every tick after the start countdown, and the
// success sequence then runs in place of the ordinary steps. The Turn and
// Bound customer boards before the delivery. (The Drift is won by spins, not
// by a route: the branch's own tests win it.)
TEST_F(ChallengeLinks, ScriptedDrivesFinishWithSuccess)
{
    const challenge_case cases[] = {kChallenges[0], kChallenges[1], kChallenges[2], kChallenges[4], kChallenges[5]};
    for (const challenge_case &c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_EQ(start(c.option), "");
        taxi_drive_session *s = app_drive_session();
        app_challenge_drive &d = app_challenge_live;
        int boarded_at = -1, counted = 0, guided = 0;
        const uint32_t panels = s->panel_generation;
        for (int t = 0; t < 3000 && !d.branch.ended; ++t) {
            guided += s->passenger_scene.pickup.destination_aboard != -1 && s->guidance_angle >= 0 ? 1 : 0;
            counted += s->game_start.active ? 0 : 1;
            if (s->passenger_scene.pickup.destination_aboard != -1 && boarded_at < 0)
                boarded_at = t;
            const taxi_vehicle_body *body = reinterpret_cast<const taxi_vehicle_body *>(s->car.body);
            const script_target to = target_of(s, d);
            if (to.x == INT32_MIN) {
                tick(0);
            } else {
                // Brake once the stopping distance reaches the target (speed
                // / 16 world units a second, about 2,000 of them shed a second).
                const double gap = std::hypot(double(body->position.x - to.x), double(body->position.z - to.z));
                const double v = std::abs(s->car.motion.speed) / 16.0;
                if (to.stop && (gap < v * v / 4000 + 300 || s->passenger_scene.pickup.walking)) {
                    tick(0, true);
                } else {
                    // The forward direction of heading h is (-sin h, cos h).
                    const double want =
                        std::atan2(-double(to.x - body->position.x), double(to.z - body->position.z)) * 2048 / M_PI;
                    int32_t diff = (int32_t(std::lround(want)) - ((s->car.motion.heading >> 12) & 4095)) & 4095;
                    if (diff >= 2048)
                        diff -= 4096;
                    tick(diff > 24 ? -1 : diff < -24 ? 1 : 0);
                }
            }
            ASSERT_EQ(s->simulation_error, 0) << "tick " << t;
        }
        ASSERT_EQ(d.branch.ended, 1);
        EXPECT_EQ(d.branch.success, 1);
        const clock_of left = challenge_clock(d.branch, c.challenge);
        EXPECT_EQ(left.now, left.start - (c.challenge == TAXI_DRIVE_JUMP ? 0 : counted)) << "the Jump has no clock";
        if (c.challenge == TAXI_DRIVE_TURN || c.challenge == TAXI_DRIVE_BOUND) {
            EXPECT_GE(boarded_at, 0) << "the customer boarded";
            EXPECT_GT(s->panel_generation, panels) << "the destination callback chose the destination's panel";
            EXPECT_GT(guided, 0) << "the guidance route points the way while the customer rides";
            EXPECT_EQ(d.branch.display, 1);
            EXPECT_EQ(s->passenger_scene.pickup.destination_aboard, -1) << "set down at the destination";
        }

        const taxi_point at = reinterpret_cast<const taxi_vehicle_body *>(s->car.body)->position;
        tick(1);
        EXPECT_EQ(d.branch.success_record.active, 1) << "the success sequence runs";
        if (c.challenge != TAXI_DRIVE_BOUND) {
            // (The Bound keeps driving while its result shows.)
            const taxi_point after = reinterpret_cast<const taxi_vehicle_body *>(s->car.body)->position;
            EXPECT_EQ(after.x, at.x) << "no ordinary step moves the taxi any more";
            EXPECT_EQ(after.z, at.z);
        }
        app_startup_release(&state, &o, &platform);
        state = app_startup{};
    }
}

// The program's Bound drive opens its pause menu with Start once the start
// sequence is over: the game freezes, the effects gate closes, and Retry
// (Down, A, Up, A) resets the drive through the exit's fade. The retry and
// failure fixtures come from their options.
TEST_F(ChallengeLinks, BoundPausesThroughTheFrontEndsMenu)
{
    constexpr uint16_t kKeyA = 0x001, kKeyStart = 0x008, kKeyUp = 0x040, kKeyDown = 0x080;
    ASSERT_EQ(start("--challenge-bound-drive-preview"), "");
    taxi_drive_session *s = app_drive_session();
    app_challenge_drive &d = app_challenge_live;
    EXPECT_EQ(d.branch.retry_check, 0);
    EXPECT_EQ(d.branch.failure_check, 0);
    for (int t = 0; t < 400 && s->game_start.active; ++t)
        tick(0);
    ASSERT_EQ(s->game_start.active, 0);
    press(kKeyStart);
    ASSERT_EQ(s->paused, 1) << "the pause menu is open";
    EXPECT_EQ(audio_settings_state.effects_gate, 0);
    const taxi_point at = s->car.motion.position;
    const int16_t clock = d.branch.bound.clock;
    testing::internal::CaptureStdout();
    for (uint16_t key : {kKeyDown, kKeyA, kKeyUp, kKeyA})
        press(key);
    EXPECT_EQ(std::memcmp(&at, &s->car.motion.position, sizeof at), 0) << "frozen";
    EXPECT_EQ(d.branch.bound.clock, clock);
    ASSERT_EQ(d.branch.pause_exit, 1) << "Retry";
    for (int t = 0; t < 100 && d.branch.exit == TAXI_CHALLENGE_EXIT_NONE; ++t)
        tick(0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(d.branch.exit, TAXI_CHALLENGE_EXIT_RETRY);
    EXPECT_EQ(d.branch.retries, 1u);
    EXPECT_EQ(s->paused, 0);
    EXPECT_EQ(d.branch.bound.clock, TAXI_CHALLENGE_BOUND_CLOCK) << "the drive begins again";
    app_startup_release(&state, &o, &platform);
    state = app_startup{};

    struct fixture_case {
        const char *option;
        uint8_t retry_check, failure_check;
    };
    const fixture_case fixtures[] = {
        {"--challenge-bound-retry-check", 1, 0},
        {"--challenge-bound-failure-check", 2, 1},
        {"--challenge-jump-success-check", 3, 0},
    };
    for (const fixture_case &c : fixtures) {
        o = app_options{};
        ASSERT_EQ(start(c.option), "") << c.option;
        EXPECT_EQ(app_challenge_live.branch.retry_check, c.retry_check) << c.option;
        EXPECT_EQ(app_challenge_live.branch.failure_check, c.failure_check) << c.option;
        EXPECT_NE(app_challenge_live.branch.pause.step, nullptr) << c.option;
        app_startup_release(&state, &o, &platform);
        state = app_startup{};
    }
}

// The Bound's own graphics run the gameplay fade: the reset hands the
// gameplay fade the Bound's registered fade (a stale fade-out left before
// would otherwise restart that fade on the first tick), each fade step of
// the drive services the registered fade and publishes its level as the
// cap, and a step that changes the palette memory makes the owned taxi's
// frame and the decoded start art stale. A fade-out begun on the idle fade
// publishes 31 on that call. Once the graphics are released the gameplay
// fade steps alone.
TEST_F(ChallengeLinks, BoundGraphicsRunTheGameplayFade)
{
    ASSERT_EQ(start("--challenge-bound-drive-preview"), "");
    taxi_drive_session *s = app_drive_session();
    taxi_drive_owned *owned = app_drive_owned();
    ASSERT_NE(owned, nullptr);
    ASSERT_EQ(owned->bound_graphics_ready, 1);
    app_frontend_drive_hooks(&s->hooks.frontend);
    const taxi_drive_frontend_hooks &fe = s->hooks.frontend;
    frontend_live.city_fade = taxi_palette_fade{31, 0, 0, 2, 1, 1};
    frontend_live.city_fade_cap = 17;
    testing::internal::CaptureStdout();
    ASSERT_EQ(taxi_drive_session_reset(s, nullptr, nullptr), 0) << s->failure;
    testing::internal::GetCapturedStdout();
    const taxi_palette_fade &bound = owned->bound_fade.fade;
    ASSERT_EQ(bound.active, 1);
    ASSERT_EQ(bound.direction, 1);
    EXPECT_EQ(std::memcmp(&frontend_live.city_fade, &bound, sizeof bound), 0);
    EXPECT_EQ(frontend_live.city_fade_cap, bound.level);

    // The entry: the start sequence's ticks fade the Bound in.
    taxi_drive_start_art art{};
    s->start_art = &art;
    uint32_t changes = 0;
    int t = 0;
    for (; t < 100 && bound.active; ++t) {
        const uint16_t level = bound.level;
        const taxi_palette_ram before = owned->banks;
        owned_taxi.cache = 7;
        const uint32_t revision = art.revision;
        tick(0);
        SCOPED_TRACE("tick " + std::to_string(t));
        EXPECT_EQ(frontend_live.city_fade_cap, level);
        EXPECT_EQ(bound.direction, 1);
        EXPECT_EQ(std::memcmp(&frontend_live.city_fade, &bound, sizeof bound), 0);
        const bool changed = std::memcmp(&before, &owned->banks, sizeof before) != 0;
        changes += changed;
        EXPECT_EQ(art.revision, revision + (changed ? 1 : 0));
        EXPECT_EQ(owned_taxi.cache, changed ? 0xFFFFFFFFu : 7u);
    }
    EXPECT_EQ(bound.active, 0) << "the fade-in ends";
    EXPECT_EQ(bound.level, 31);
    EXPECT_GT(changes, 20u) << "the palette follows the level";

    // The exit.
    fe.city_fade_tick(fe.user, 1, 1);
    EXPECT_EQ(frontend_live.city_fade_cap, 31);
    EXPECT_EQ(bound.direction, 0);
    EXPECT_EQ(bound.active, 1);
    const uint16_t left = bound.level;
    EXPECT_LT(left, 31);
    fe.city_fade_tick(fe.user, 0, 1);
    EXPECT_EQ(frontend_live.city_fade_cap, left);
    EXPECT_EQ(std::memcmp(&frontend_live.city_fade, &bound, sizeof bound), 0);

    // Released graphics leave the Bound's fade alone.
    s->start_art = nullptr;
    taxi_owned_forget_registration(owned);
    const taxi_registered_fade kept = owned->bound_fade;
    const uint16_t gameplay = frontend_live.city_fade.level;
    fe.city_fade_tick(fe.user, 0, 1);
    EXPECT_EQ(std::memcmp(&kept, &owned->bound_fade, sizeof kept), 0);
    EXPECT_EQ(frontend_live.city_fade_cap, gameplay);
    EXPECT_LT(frontend_live.city_fade.level, gameplay);
    EXPECT_EQ(app_frontend_fade_failure(), nullptr);
    app_startup_release(&state, &o, &platform);
    state = app_startup{};

    // The prior-graphics fixture is asked for by the environment.
    for (const bool asked : {true, false}) {
        if (asked)
            setenv("TAXI_BOUND_PRIOR_ORDINARY_GRAPHICS", "1", 1);
        o = app_options{};
        ASSERT_EQ(start("--challenge-bound-drive-preview"), "");
        unsetenv("TAXI_BOUND_PRIOR_ORDINARY_GRAPHICS");
        EXPECT_EQ(app_drive_owned()->prior_ordinary_fixture, asked ? 1 : 0);
        EXPECT_EQ(app_drive_owned()->bound_graphics_ready, 1);
        app_startup_release(&state, &o, &platform);
        state = app_startup{};
    }
}

// With TAXI_BOUND_PAUSE_TRACE the program's Bound drive samples the branch's
// own clock and pause exit byte: the sample line shows the Bound clock, and
// a clock that moves between two paused ticks ends the run.
TEST_F(ChallengeLinks, BoundPauseTraceWatchesTheBranchClock)
{
    constexpr uint16_t kKeyStart = 0x008;
    ASSERT_EQ(start("--challenge-bound-drive-preview", false, {}, 1), "");
    taxi_drive_session *s = app_drive_session();
    app_challenge_drive &d = app_challenge_live;
    testing::internal::CaptureStdout();
    for (int t = 0; t < 400 && s->game_start.active; ++t)
        tick(0);
    ASSERT_EQ(s->game_start.active, 0);
    press(kKeyStart);
    ASSERT_EQ(s->paused, 1);
    tick(0);
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t last = out.rfind("BOUND PAUSE SAMPLE: ");
    ASSERT_NE(last, std::string::npos) << out;
    unsigned calls = 0, keys = 0, paused = 0, exit = 0;
    int clock = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + last, "BOUND PAUSE SAMPLE: %u %u %u %u %d", &calls, &keys, &paused, &exit,
                          &clock),
              5);
    EXPECT_EQ(paused, 1u);
    EXPECT_EQ(exit, 0u);
    EXPECT_LT(d.branch.bound.clock, TAXI_CHALLENGE_BOUND_CLOCK) << "the clock ran before the pause";
    EXPECT_EQ(clock, d.branch.bound.clock);

    d.branch.bound.clock = int16_t(d.branch.bound.clock - 1);
    const taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state_out;
    testing::internal::CaptureStdout();
    EXPECT_EQ(taxi_drive_tick(s, &pad, &script, &state_out), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(s->failure, "Bound paused car/effects/timer changed.");
}

// The attract session check drives the attract AI along the scene's own
// path: the drive session follows the path the program loaded, and past
// probe tick 7,499 the collision trace looks its target up on it.
TEST_F(ChallengeLinks, AttractCheckTracesAlongTheLoadedPath)
{
    ASSERT_EQ(start("--attract-session-check", false, {"--native-elapsed-time"}), "");
    taxi_drive_session *s = app_drive_session();
    ASSERT_EQ(s->options.attract_session_check, 1);
    ASSERT_EQ(s->attract_ai_path, &state.attract_ai_path);
    ASSERT_GE(state.attract_ai_path.count, 2u);
    const taxi_point from = reinterpret_cast<const taxi_vehicle_body *>(s->car.body)->position;
    testing::internal::CaptureStdout();
    for (int t = 0; t < 7500; ++t) {
        const taxi_drive_tick_script script{0, 0, 0, 0, 0, 1};
        taxi_drive_tick_state out;
        ASSERT_EQ(taxi_drive_tick(s, &pad, &script, &out), 0) << t << ": " << (s->failure ? s->failure : "");
    }
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s->simulation_error, 0) << "line " << s->simulation_error_line;
    const taxi_point to = reinterpret_cast<const taxi_vehicle_body *>(s->car.body)->position;
    EXPECT_GT(std::abs(to.x - from.x) + std::abs(to.z - from.z), 1024) << "the AI drove";
    EXPECT_NE(text.find("ATTRACT PATH TRACE: tick7200 "), std::string::npos);
    EXPECT_NE(text.find("ATTRACT COLLISION TRACE: tick7500 target"), std::string::npos) << text.substr(0, 400);
}

// The attract session check begins the attract session at start-up on the
// probe settings (their city set to the other scene), and the live tick
// runs it: held A asks it to end, its exit fade runs one level a tick, and
// once the fade is over the session finishes with the saved city restored.
// The natural end comes after two cycles, on the 9,020th tick.
TEST_F(ChallengeLinks, AttractCheckRunsTheAttractSessionFromStartUp)
{
    for (const bool natural : {false, true}) {
        SCOPED_TRACE(natural ? "natural end" : "A held");
        ASSERT_EQ(start("--attract-session-check", false, {"--native-elapsed-time"}), "");
        taxi_drive_session *s = app_drive_session();
        const int32_t scene = s->scene_index;
        ASSERT_EQ(attract_session.active, 1);
        EXPECT_EQ(attract_session.saved_city, 1 - scene);
        EXPECT_EQ(attract_probe_settings.settings.city, scene);
        EXPECT_EQ(taxi_save_settings_rule_mode(attract_probe_settings.settings.flags), 3);
        EXPECT_EQ(s->attract_exit_fade.divider, 1);
        EXPECT_EQ(s->attract_exit_fade.reload, 1);
        if (!natural) {
            pad.connected = 1;
            pad.keys = uint16_t(0x3FF & ~1u);
        }
        testing::internal::CaptureStdout();
        int32_t requested = -1, finished = -1;
        for (int32_t t = 1; t <= 9200 && finished < 0; ++t) {
            const taxi_drive_tick_script script{0, 0, 0, 0, 0, 1};
            taxi_drive_tick_state out;
            ASSERT_EQ(taxi_drive_tick(s, &pad, &script, &out), 0) << t << ": " << (s->failure ? s->failure : "");
            if (requested < 0 && attract_session.end_state == TAXI_ATTRACT_ENDED)
                requested = t;
            if (finished < 0 && !attract_session.active)
                finished = t;
        }
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_EQ(requested, natural ? 9020 : 1);
        EXPECT_GT(finished, requested + 31) << "the exit fade runs first";
        EXPECT_LT(finished, requested + 40);
        EXPECT_EQ(attract_probe_settings.settings.city, 1 - scene) << "the saved city restored";
        EXPECT_NE(text.find("PASS diagnostic attract exit: natural controller request"), std::string::npos);
        app_startup_release(&state, &o, &platform);
        state = app_startup{};
        o = app_options{};
        taxi_xbox_disconnected(&pad);
    }
}

// The state trace options install their observers with the drive session:
// driving past the start countdown writes one line per step to each file.
TEST_F(ChallengeLinks, StateTracesWriteALinePerStep)
{
    const std::string dir = testing::TempDir();
    const std::string traction = dir + "state_trace_traction.txt", motion = dir + "state_trace_motion.txt",
                      orientation = dir + "state_trace_orientation.txt";
    ASSERT_EQ(start("--challenge-jump-drive-preview", false,
                    {"--traction-state-trace", traction, "--motion-state-trace", motion, "--orientation-state-trace",
                     orientation}),
              "");
    for (int t = 0; t < 300; ++t)
        tick(0);
    EXPECT_EQ(app_close_traces(&o), nullptr);
    for (const std::string &path : {traction, motion, orientation}) {
        std::FILE *f = std::fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr) << path;
        int lines = 0;
        for (int c; (c = std::fgetc(f)) != EOF;)
            lines += c == '\n';
        std::fclose(f);
        std::remove(path.c_str());
        EXPECT_GT(lines, 0) << path;
        EXPECT_LE(lines, 300) << path << ": one line a tick at most";
    }
}

} // namespace
