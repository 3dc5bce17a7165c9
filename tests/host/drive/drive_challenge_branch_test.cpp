#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "audio/music_tracker.h"
#include "frontend/menus/bound_pause.h"
#include "host/drive/drive_challenge_branch.h"
#include "host/drive/drive_sound.h"
#include "host/drive/drive_session.h"
#include "host/drive/drive_tick.h"
#include "host/drive/drive_tick_trace.h"
#include "sim/vehicle/drive_world.h"
#include "tests/host/drive_fixture.h"
#include "tests/support/fixture.h"
#include "tests/rules/challenge_inserts.h"

namespace {

// A challenge drive over the generated challenge world with the branch as
// its tick, the save data's inserts and a zeroed save block.
struct challenge_drive {
    std::vector<uint8_t> save = std::vector<uint8_t>(512, 0);
    taxi_challenge_branch branch{};
    drive_sounds sounds;
    drive_session_ptr s;
    taxi_xbox_pad pad{};

    explicit challenge_drive(int32_t challenge, const taxi_challenge_ball_course *ball = nullptr, bool loads = true,
                             bool passengers = false)
    {
        branch.ball_course = ball;
        save[0] = 0x22;
        taxi_drive_options o = drive_fixture_options();
        o.passenger_diagnostic = passengers ? 1 : 0;
        o.settings = save.data();
        o.challenge = challenge;
        branch.inserts = &kChallengeInserts;
        branch.block = save.data();
        branch.sound = 1;
        taxi_drive_hooks hooks{};
        hooks.challenge = taxi_drive_challenge_branch_hooks(&branch);
        s = drive_fixture_session(o, &sounds, &hooks);
        const std::string name = "challenge" + std::to_string(challenge);
        EXPECT_EQ(taxi_drive_session_load(s.get(), name.c_str(), nullptr, nullptr, 0, nullptr), loads ? 0 : -1)
            << (s->failure ? s->failure : "");
        taxi_xbox_disconnected(&pad);
        s->game_start.active = 0; // past the start countdown: the clocks run
    }

    // One tick with the key (bit of the active-low key word) held on a
    // connected pad, then one with every key up.
    void press(uint16_t key)
    {
        pad.connected = 1;
        pad.keys = uint16_t(0x3FF & ~key);
        tick();
        pad.keys = 0x3FF;
        tick();
    }

    int tick()
    {
        const taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
        taxi_drive_tick_state state;
        const int r = taxi_drive_tick(s.get(), &pad, &script, &state);
        if (r != 0)
            ADD_FAILURE() << "the tick failed: " << (s->failure ? s->failure : "");
        return r;
    }
};

// The generated Ball course with its 20 balloons, or null when it does
// not load.
struct ball_course_free {
    void operator()(taxi_challenge_ball_course *c) const
    {
        taxi_challenge_ball_course_free(c);
        delete c;
    }
};
using ball_course_ptr = std::unique_ptr<taxi_challenge_ball_course, ball_course_free>;

ball_course_ptr generated_ball_course()
{
    ball_course_ptr course(new taxi_challenge_ball_course{});
    if (taxi_challenge_ball_course_load(course.get(), fixture_asset_path("").c_str()) != 0)
        return nullptr;
    return course;
}

// What the ordinary steps leave behind in a tick.
struct ordinary_marks {
    uint32_t material_phase;
    taxi_follow_camera camera;
    int32_t delta;
};

ordinary_marks marks_of(const taxi_drive_session *s)
{
    return {s->material_phase, s->camera, s->gameplay_global_delta};
}

bool same(const ordinary_marks &a, const ordinary_marks &b)
{
    return a.material_phase == b.material_phase && a.delta == b.delta &&
           std::memcmp(&a.camera, &b.camera, sizeof a.camera) == 0;
}

// Keys of the handheld's active-low key word.
constexpr uint16_t kKeyA = 0x001, kKeyStart = 0x008, kKeyUp = 0x040, kKeyDown = 0x080;

// A memory stream for the trace lines, read back once closed.
struct trace_sink {
    char *text = nullptr;
    size_t size = 0;
    std::FILE *file = open_memstream(&text, &size);

    std::string close()
    {
        std::fclose(file);
        file = nullptr;
        std::string out(text, size);
        std::free(text);
        text = nullptr;
        return out;
    }
    ~trace_sink()
    {
        if (file)
            close();
    }
};

// The live audio records that the Bound's pause exit works on, as after a
// set-up without sound files: audio runs, the full controller holds the low
// engine voice on handle 1 and the road loop on 3, the music plays with its
// gate closed (no module to start) and the effects gate is open. Forgotten
// again at the end.
struct live_audio_records {
    live_audio_records()
    {
        audio_live = 1;
        recovered_game_audio = 1;
        taxi_game_audio_controller_reset(&live_sound_state, nullptr);
        live_sound_state.engine_low = 1;
        live_sound_state.road_loop = 3;
        audio_settings_state = {32, 64, 0, 1, 0};
        music_tracker = taxi_music_tracker{};
        music_tracker.playing = 1;
        music_context = taxi_music_context{};
        music_context.song_request = 1;
    }
    ~live_audio_records()
    {
        audio_live = 0;
        recovered_game_audio = 0;
        bound_audio_state_trace = nullptr;
        taxi_game_audio_controller_reset(&live_sound_state, nullptr);
        audio_settings_state = {};
        music_tracker = taxi_music_tracker{};
        music_context = taxi_music_context{};
        for (taxi_audio_channel &c : audio_channels)
            c = {};
    }
};

} // namespace

TEST(DriveChallengeBranch, EndingTickRunsNoOrdinaryStepsThenFailureRetries)
{
    challenge_drive d(TAXI_DRIVE_DRIFT);
    ASSERT_EQ(d.branch.drift_clock, TAXI_CHALLENGE_DRIFT_CLOCK);
    ordinary_marks before = marks_of(d.s.get());
    ASSERT_EQ(d.tick(), 0);
    EXPECT_FALSE(same(before, marks_of(d.s.get()))) << "an ordinary tick leaves its marks";
    EXPECT_EQ(d.branch.drift_clock, TAXI_CHALLENGE_DRIFT_CLOCK - 1);
    // The ten-second warning is counted and turns the HUD's warning palette on.
    d.branch.drift_clock = TAXI_CHALLENGE_WARNING_TICKS;
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(d.branch.warnings, 1u);
    EXPECT_EQ(d.branch.warning_palette, 1);

    // The clock runs out in this tick: the challenge ends and nothing else runs.
    d.branch.drift_clock = 1;
    before = marks_of(d.s.get());
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(d.branch.ended, 1);
    EXPECT_EQ(d.branch.success, 0);
    EXPECT_EQ(d.s->drive_context.finished, 1);
    EXPECT_TRUE(same(before, marks_of(d.s.get())));

    // The failure sequence: voice 77 once at its start, then the failure
    // voice 70 on a channel of its own after the delay, never twice; the
    // ordinary steps stay stopped.
    d.sounds.voices.clear();
    d.sounds.started.clear();
    for (int t = 0; t < 200; ++t)
        ASSERT_EQ(d.tick(), 0);
    EXPECT_TRUE(same(before, marks_of(d.s.get())));
    EXPECT_EQ(d.sounds.voices, (std::vector<int32_t>{77}));
    EXPECT_EQ(std::count(d.sounds.started.begin(), d.sounds.started.end(), 70u), 1);
    EXPECT_EQ(d.branch.failed_channel, 0) << "the channel the start answered";

    // A on "Yes": retry, after the fade has run down.
    d.branch.pressed[0] = 1;
    ASSERT_EQ(d.tick(), 0);
    d.branch.pressed[0] = 0;
    EXPECT_EQ(d.branch.failure_record.outcome, 1);
    EXPECT_EQ(d.sounds.voices.back(), 71);
    EXPECT_EQ(d.branch.fade, TAXI_CHALLENGE_FADE_TICKS);
    for (int t = 1; t < TAXI_CHALLENGE_FADE_TICKS; ++t) {
        ASSERT_EQ(d.tick(), 0);
        EXPECT_EQ(d.branch.exit, TAXI_CHALLENGE_EXIT_NONE) << t;
    }
    const uint32_t revision = d.s->host_reset_revision;
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(d.branch.exit, TAXI_CHALLENGE_EXIT_RETRY);
    EXPECT_EQ(d.branch.retries, 1u);
    EXPECT_EQ(d.s->host_reset_revision, revision + 1);
    EXPECT_EQ(d.branch.ended, 0);
    EXPECT_EQ(d.branch.drift_clock, TAXI_CHALLENGE_DRIFT_CLOCK);
    EXPECT_EQ(d.branch.warnings, 0u) << "a reset clears the warning counters";
    EXPECT_EQ(d.branch.warning_palette, 0);
}

TEST(DriveChallengeBranch, DriftSuccessKeepsTheRecordAndOpensTheProfileAfterTheFade)
{
    challenge_drive d(TAXI_DRIVE_DRIFT);
    d.s->drive_context.motion.spins = TAXI_CHALLENGE_DRIFT_TARGET;
    d.branch.drift_clock = 1; // the Drift is judged when its clock runs out
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(d.branch.ended, 1);
    EXPECT_EQ(d.branch.success, 1);
    EXPECT_EQ(d.branch.place, 1);
    taxi_challenge_result_strings texts{};
    ASSERT_EQ(taxi_challenge_drift_strings(&texts, d.save.data(), 0, 15, "-"), 0);
    EXPECT_STREQ(texts.records[0], "15");
    EXPECT_STREQ(texts.records[1], "-");

    d.sounds.voices.clear();
    int ticks = 0;
    while (d.branch.success_record.done != 2 && ticks < 1000) {
        ASSERT_EQ(d.tick(), 0);
        ++ticks;
    }
    ASSERT_EQ(d.branch.success_record.done, 2);
    EXPECT_EQ(d.sounds.voices, (std::vector<int32_t>{76, 68}));
    EXPECT_EQ(d.branch.fade, TAXI_CHALLENGE_FADE_TICKS);
    while (d.branch.fade > 0) {
        EXPECT_EQ(d.branch.exit, TAXI_CHALLENGE_EXIT_NONE) << "the profile screen waits for the fade";
        ASSERT_EQ(d.tick(), 0);
    }
    EXPECT_EQ(d.branch.exit, TAXI_CHALLENGE_EXIT_PROFILE);
    EXPECT_EQ(d.branch.profile_owner, 4);
    EXPECT_EQ(d.branch.retries, 0u);
}

TEST(DriveChallengeBranch, BoundPauseExitLeavesOrRetriesAfterTheFade)
{
    struct exit_case {
        const char *name;
        uint8_t route, success, ended;
        int32_t exit;
    };
    // A quit after the Bound succeeded leaves like any quit: no profile
    // screen routine, back to the grid.
    const exit_case cases[] = {
        {"quit", 2, 0, 1, TAXI_CHALLENGE_EXIT_GRID},
        {"quit after success", 2, 1, 1, TAXI_CHALLENGE_EXIT_GRID},
        {"quit while driving", 2, 0, 0, TAXI_CHALLENGE_EXIT_GRID},
        {"retry", 1, 0, 1, TAXI_CHALLENGE_EXIT_RETRY},
        {"retry after success", 1, 1, 1, TAXI_CHALLENGE_EXIT_RETRY},
        {"retry while driving", 1, 0, 0, TAXI_CHALLENGE_EXIT_RETRY},
    };
    const std::vector<uint32_t> quit_sites = {TAXI_SITE_AUDIO_CLEANUP, TAXI_SITE_MUSIC_STOP, TAXI_SITE_MUSIC_STOP,
                                              TAXI_SITE_NOTHING, TAXI_SITE_MUSIC_START};
    const std::vector<uint32_t> retry_sites = {TAXI_SITE_AUDIO_CLEANUP, TAXI_SITE_MUSIC_STOP};
    for (const exit_case &c : cases) {
        challenge_drive d(TAXI_DRIVE_BOUND);
        ASSERT_EQ(d.tick(), 0) << c.name;
        d.branch.ended = c.ended;
        d.branch.success = c.success;
        d.branch.pause_exit = c.route;
        const uint32_t revision = d.s->host_reset_revision;
        for (int t = 1; t < TAXI_CHALLENGE_FADE_TICKS; ++t) {
            ASSERT_EQ(d.tick(), 0) << c.name;
            ASSERT_EQ(d.branch.exit, TAXI_CHALLENGE_EXIT_NONE) << c.name << " " << t;
        }
        ASSERT_EQ(d.tick(), 0) << c.name;
        EXPECT_EQ(d.branch.exit, c.exit) << c.name;
        const std::vector<uint32_t> sites(d.branch.sites.sites, d.branch.sites.sites + d.branch.sites.count);
        EXPECT_EQ(sites, c.route == 2 ? quit_sites : retry_sites) << c.name;
        EXPECT_EQ(d.branch.pause_exit, 0) << c.name;
        if (c.exit == TAXI_CHALLENGE_EXIT_RETRY) {
            EXPECT_EQ(d.branch.retries, 1u) << c.name;
            EXPECT_EQ(d.s->host_reset_revision, revision + 1) << c.name;
            EXPECT_EQ(d.branch.ended, 0) << c.name;
        } else {
            // The next ticks stay at the grid: the drive stands, its clock
            // too, no ordinary step runs and no retry is counted.
            const taxi_point at = d.s->car.motion.position;
            const int16_t clock = d.branch.bound.clock;
            const ordinary_marks before = marks_of(d.s.get());
            for (int t = 0; t < 5; ++t)
                ASSERT_EQ(d.tick(), 0) << c.name;
            EXPECT_EQ(d.branch.exit, TAXI_CHALLENGE_EXIT_GRID) << c.name;
            EXPECT_EQ(std::memcmp(&at, &d.s->car.motion.position, sizeof at), 0) << c.name;
            EXPECT_EQ(d.branch.bound.clock, clock) << c.name;
            EXPECT_TRUE(same(before, marks_of(d.s.get()))) << c.name;
            EXPECT_EQ(d.branch.retries, 0u) << c.name;
            EXPECT_EQ(d.s->host_reset_revision, revision) << c.name;
        }
    }
}

TEST(DriveChallengeBranch, BallPopsInTheTickAndTimesOut)
{
    const ball_course_ptr course = generated_ball_course();
    ASSERT_NE(course, nullptr);
    {
        challenge_drive d(TAXI_DRIVE_BALL, nullptr, false);
        EXPECT_STREQ(d.s->failure, "Cannot begin the challenge controller.") << "no Ball without its balloons";
    }
    challenge_drive d(TAXI_DRIVE_BALL, course.get());
    ASSERT_EQ(d.branch.ball.clock, TAXI_CHALLENGE_BALL_CLOCK);
    // The taxi sits on the first balloon: it pops in the next tick.
    d.s->car.motion.position.x = d.branch.balls[0].x;
    d.s->car.motion.position.z = d.branch.balls[0].z;
    d.sounds.started.clear();
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(d.branch.ball.popped, 1);
    EXPECT_EQ(d.branch.ball_ticks, 1u);
    // The tick's camera behind the taxi at the first balloon sees the six
    // nearest ones (the popped one still shows its pop).
    EXPECT_EQ(d.branch.ball_visible, 0x3Fu);
    EXPECT_EQ(std::count(d.sounds.started.begin(), d.sounds.started.end(), 45u), 1);
    EXPECT_EQ(d.branch.ended, 0);

    d.branch.ball.clock = 1;
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(d.branch.ended, 1);
    EXPECT_EQ(d.branch.success, 0);
    EXPECT_EQ(d.branch.place, 0);
}

// Full throttle off the plateau: the judged landing ends the Jump and
// records its distance in the tick of the step that landed it; the next
// tick runs the result phase alone.
TEST(DriveChallengeBranch, JumpIsJudgedAndRecordedInTheLandingTick)
{
    challenge_drive d(TAXI_DRIVE_JUMP);
    const taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state{};
    const taxi_world_events *events = reinterpret_cast<const taxi_world_events *>(state.events.world);
    int ticks = 0;
    bool scored = false;
    while (!scored && ticks < 1800) {
        ASSERT_EQ(taxi_drive_tick(d.s.get(), &d.pad, &script, &state), 0) << (d.s->failure ? d.s->failure : "");
        ++ticks;
        scored = events->jump.landed && events->jump.qualified;
        if (!scored) {
            ASSERT_EQ(d.branch.ended, 0) << ticks;
        }
    }
    ASSERT_TRUE(scored);
    EXPECT_EQ(d.branch.ended, 1);
    EXPECT_EQ(d.branch.success, 1);
    EXPECT_EQ(d.branch.place, 1) << "recorded in the landing tick";
    taxi_jump_record jump{};
    std::memcpy(&jump, reinterpret_cast<uint8_t *>(&d.s->drive_context) + 68, sizeof jump);
    taxi_challenge_result_strings texts{};
    ASSERT_EQ(taxi_challenge_jump_strings(&texts, d.save.data(), 0, jump.distance, "-"), 0);
    EXPECT_STREQ(texts.records[0], texts.current);
    EXPECT_STRNE(texts.records[0], "-");

    const ordinary_marks before = marks_of(d.s.get());
    ASSERT_EQ(d.tick(), 0);
    EXPECT_TRUE(same(before, marks_of(d.s.get())));
    EXPECT_EQ(d.branch.success_record.active, 1);
    EXPECT_EQ(d.branch.place, 1);

    // A refused record ends the run with the Jump's own sentence.
    d.branch.slot = 2;
    const char *failure = nullptr;
    const uint8_t scored_landing[6] = {0, 1, 1, 0, 0, 0};
    EXPECT_EQ(taxi_challenge_branch_landed(&d.branch, d.s.get(),
                                           reinterpret_cast<const taxi_jump_events *>(scored_landing), &failure),
              -1);
    EXPECT_STREQ(failure, "Jump earned score update failed.");
}

TEST(DriveChallengeBranch, TurnAndBoundDeliveriesKeepTheClockLeft)
{
    struct delivery_case {
        int32_t challenge;
        int16_t clock;
        const char *record;
    };
    // Turn's limit is 2,100 ticks and Bound's 2,400; the time taken is kept.
    const delivery_case cases[] = {
        {TAXI_DRIVE_TURN, 2100 - 60, "00:01:00"},
        {TAXI_DRIVE_BOUND, 2400 - 1500, "00:25:00"},
    };
    for (const delivery_case &c : cases) {
        challenge_drive d(c.challenge);
        ASSERT_EQ(d.tick(), 0);
        if (c.challenge == TAXI_DRIVE_TURN)
            d.branch.turn_clock = c.clock;
        else
            d.branch.bound.clock = c.clock;
        const char *failure = nullptr;
        ASSERT_EQ(taxi_challenge_branch_delivered(&d.branch, d.s.get(), &failure), 0) << c.challenge;
        EXPECT_EQ(d.branch.ended, 1);
        EXPECT_EQ(d.branch.success, 1);
        EXPECT_EQ(d.branch.display, 1);
        EXPECT_EQ(d.branch.place, 1);
        // The drive context ends as at any challenge's end: the vehicle step
        // of the Bound's drive on reads its ended and success bytes.
        EXPECT_EQ(d.s->drive_context.finished, 1) << c.challenge;
        EXPECT_EQ(d.s->drive_context.motion.finished, 1) << c.challenge;
        EXPECT_EQ(d.s->drive_context.succeeded, 1) << c.challenge;
        taxi_challenge_result_strings texts{};
        ASSERT_EQ(taxi_challenge_strings(&texts, d.save.data(), 0, uint32_t(c.challenge), c.clock, "-"), 0);
        EXPECT_STREQ(texts.records[0], c.record) << c.challenge;
        const ordinary_marks before = marks_of(d.s.get());
        ASSERT_EQ(d.tick(), 0);
        const ordinary_marks after = marks_of(d.s.get());
        EXPECT_EQ(after.material_phase, before.material_phase) << "the result phase stands for the ordinary steps";
        // The Bound drives on while its result shows: its camera follows.
        EXPECT_EQ(same(before, after), c.challenge == TAXI_DRIVE_TURN) << c.challenge;
        EXPECT_EQ(d.branch.success_record.active, 1);
    }
    challenge_drive d(TAXI_DRIVE_DRIFT);
    const char *failure = nullptr;
    EXPECT_EQ(taxi_challenge_branch_delivered(&d.branch, d.s.get(), &failure), -1);
    EXPECT_EQ(d.branch.ended, 0);
}

TEST(DriveChallengeBranch, FlagCaughtInTheTickEndsItWithTheRecord)
{
    challenge_drive d(TAXI_DRIVE_FLAG);
    d.branch.flag_actor.x = d.s->car.motion.position.x + 4096;
    d.branch.flag_actor.z = d.s->car.motion.position.z;
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(d.branch.ended, 0) << "out of reach";
    d.branch.flag_actor.x = d.s->car.motion.position.x + TAXI_CHALLENGE_REACH;
    d.sounds.started.clear();
    const ordinary_marks before = marks_of(d.s.get());
    ASSERT_EQ(d.tick(), 0);
    EXPECT_TRUE(same(before, marks_of(d.s.get())));
    EXPECT_EQ(d.branch.ended, 1);
    EXPECT_EQ(d.branch.success, 1);
    EXPECT_EQ(d.branch.place, 1);
    EXPECT_EQ(d.sounds.started, (std::vector<uint32_t>{uint32_t(TAXI_VOICE_FLAG_CAPTURE)}));
    taxi_challenge_result_strings texts{};
    ASSERT_EQ(taxi_challenge_flag_strings(&texts, d.save.data(), 0, d.branch.flag.clock, "-"), 0);
    EXPECT_STREQ(texts.records[0], "00:00:03") << "two ticks taken: 3 hundredths";
}

// The controllers run on after the end until the result sequence has
// finished: a captured Flag is lowered and marked gone, a Bound that fell is
// still found landing (sounds 78 and 46, the landing recorded), the last
// popped balloon finishes its pop.
TEST(DriveChallengeBranch, ControllersRunPastTheEndOfARun)
{
    constexpr uint8_t kGone = 2; // the state bits of a flag or balloon no longer shown
    {
        challenge_drive d(TAXI_DRIVE_FLAG);
        d.branch.flag_actor.x = d.s->car.motion.position.x;
        d.branch.flag_actor.z = d.s->car.motion.position.z;
        ASSERT_EQ(d.tick(), 0);
        ASSERT_EQ(d.branch.success, 1);
        const int16_t clock = d.branch.flag.clock;
        int ticks = 0;
        while ((d.branch.flag_actor.flags & TAXI_CUSTOMER_STATE) != kGone && ticks < 400 &&
               d.branch.exit == TAXI_CHALLENGE_EXIT_NONE) {
            ASSERT_EQ(d.tick(), 0);
            ++ticks;
        }
        EXPECT_EQ(d.branch.flag_actor.flags & TAXI_CUSTOMER_STATE, kGone) << "lowered after the capture";
        // From 256, 255 at the capture tick, to 16 or less: 239 more ticks.
        EXPECT_EQ(ticks, 239);
        EXPECT_EQ(d.branch.flag.clock, clock) << "the clock stands after the end";
        EXPECT_EQ(d.branch.success_record.active, 1) << "the result sequence runs beside it";
    }
    {
        // The landing is recorded in the fare session and, with its marker,
        // in the session record, once; the failure fixture reports it.
        challenge_drive d(TAXI_DRIVE_BOUND);
        taxi_session record{};
        d.branch.record = &record;
        d.branch.failure_check = 1;
        ASSERT_EQ(d.tick(), 0);
        d.s->car.motion.position.y = TAXI_CHALLENGE_BOUND_FLOOR;
        testing::internal::CaptureStdout();
        ASSERT_EQ(d.tick(), 0);
        ASSERT_EQ(d.branch.ended, 1);
        ASSERT_EQ(d.branch.success, 0);
        d.sounds.started.clear();
        d.s->car.motion.position.y = TAXI_CHALLENGE_BOUND_LANDED + 1;
        ASSERT_EQ(d.tick(), 0);
        EXPECT_EQ(d.branch.bound.landed, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a fall alone is no landing";
        EXPECT_EQ(d.s->passenger_scene.session.sound_state, 0);
        EXPECT_EQ(record.bytes[0], 0);
        testing::internal::CaptureStdout();
        for (int t = 0; t < 2; ++t) {
            d.s->car.motion.position.y = TAXI_CHALLENGE_BOUND_LANDED;
            ASSERT_EQ(d.tick(), 0);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "BOUND FAILURE OWNER: shared1534=1 shared1535=-1 latch=0\n");
        EXPECT_EQ(d.branch.bound.landed, 1);
        EXPECT_EQ(d.s->passenger_scene.session.sound_state, 1);
        EXPECT_EQ(record.bytes[0], 1);
        EXPECT_EQ(record.bytes[1], 0xFF);
        EXPECT_EQ(std::count(d.sounds.started.begin(), d.sounds.started.end(), 78u), 1);
        EXPECT_EQ(std::count(d.sounds.started.begin(), d.sounds.started.end(), 46u), 1);
        const auto at78 = std::find(d.sounds.started.begin(), d.sounds.started.end(), 78u);
        EXPECT_TRUE(at78 != d.sounds.started.end() && at78 + 1 != d.sounds.started.end() && at78[1] == 46u)
            << "the landing's two sounds in order";
    }
    {
        const ball_course_ptr course = generated_ball_course();
        ASSERT_NE(course, nullptr);
        challenge_drive d(TAXI_DRIVE_BALL, course.get());
        // Nineteen are gone; the taxi pops the last one.
        for (uint32_t i = 1; i < TAXI_CHALLENGE_BALLS; ++i)
            d.branch.balls[i].flags = uint8_t((d.branch.balls[i].flags & ~TAXI_CUSTOMER_STATE) | kGone);
        d.branch.ball.popped = TAXI_CHALLENGE_BALLS - 1;
        d.s->car.motion.position.x = d.branch.balls[0].x;
        d.s->car.motion.position.z = d.branch.balls[0].z;
        ASSERT_EQ(d.tick(), 0);
        ASSERT_EQ(d.branch.success, 1);
        ASSERT_EQ(taxi_ball_popping(&d.branch.balls[0]), 1);
        int ticks = 0;
        while ((d.branch.balls[0].flags & TAXI_CUSTOMER_STATE) != kGone && ticks < 200) {
            ASSERT_EQ(d.tick(), 0);
            ++ticks;
        }
        EXPECT_EQ(d.branch.balls[0].flags & TAXI_CUSTOMER_STATE, kGone) << "the pop played to its end";
        EXPECT_EQ(taxi_ball_pop_frame(&d.branch.balls[0]), TAXI_BALL_POP_FRAMES);
        EXPECT_EQ(ticks, TAXI_BALL_POP_FRAMES * TAXI_BALL_POP_TICKS - 1);
    }
}

// The Bound's pause menu on the front end's hooks: Start freezes the drive
// and pauses the music with the effects; a confirmed Retry or Quit fades out,
// serves the exit's routines (with the audio-state trace) and retries or
// returns to the grid with the exit state put back.
TEST(DriveChallengeBranch, BoundPauseMenuFreezesTheDriveAndItsExitFollowsTheRoute)
{
    struct route_case {
        const char *name;
        std::vector<uint16_t> keys; // after Start
        uint8_t route;
        int32_t exit;
        const char *requests;
        const char *trace;
    };
    const char *cleanup =
        "BOUND CLEANUP OWNER BEFORE: 1 0 0 0 3 0 0 0 0 0 0 0 0 256 0 0 0 0 0 0 0 -1 -1 0\n"
        "BOUND CHANNEL STOP: 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
        "BOUND CHANNEL STOP: 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
        "BOUND CLEANUP OWNER AFTER: 0 0 0 0 0 0 0 0 0 0 0 0 0 256 0 0 0 0 0 0 0 -1 -1 0 2\n"
        "BOUND EXIT MUSIC: 2 0 1\n"
        "BOUND EXIT EFFECTS: 0 1 1 1\n"
        "BOUND EXIT MUSIC: 0 1 0\n";
    const std::string quit_trace = std::string(cleanup) + "BOUND EXIT MUSIC: 0 0 0\n";
    const route_case cases[] = {
        {"quit",
         {kKeyDown, kKeyDown, kKeyA, kKeyUp, kKeyA},
         2,
         TAXI_CHALLENGE_EXIT_GRID,
         "BOUND PAUSE EXIT REQUEST: 08010aac\nBOUND PAUSE EXIT REQUEST: 08027754\n"
         "BOUND PAUSE EXIT REQUEST: 0802771c\nBOUND PAUSE EXIT REQUEST: 08027730\n"
         "BOUND PAUSE EXIT REQUEST: 08027730\nBOUND PAUSE EXIT REQUEST: 08026ef8\n"
         "BOUND PAUSE EXIT REQUEST: 08027110\nBOUND PAUSE EXIT: route2 frozen1 exit1\n",
         quit_trace.c_str()},
        {"retry",
         {kKeyDown, kKeyA, kKeyUp, kKeyA},
         1,
         TAXI_CHALLENGE_EXIT_RETRY,
         "BOUND PAUSE EXIT REQUEST: 08010aac\nBOUND PAUSE EXIT REQUEST: 08027754\n"
         "BOUND PAUSE EXIT REQUEST: 0802771c\nBOUND PAUSE EXIT REQUEST: 08027730\n"
         "BOUND PAUSE EXIT: route1 frozen1 exit2\n"
         // The retry's reset picks the run's song anew.
         "NATIVE CHALLENGE MUSIC: original order choice1, retained native RNG; complete bootstrap RNG consumption "
         "unverified.\n",
         cleanup},
    };
    for (const route_case &c : cases) {
        challenge_drive d(TAXI_DRIVE_BOUND);
        d.branch.pause = taxi_bound_pause_hooks();
        d.branch.pause.clear(nullptr);
        live_audio_records audio;
        trace_sink sink;
        ASSERT_EQ(d.tick(), 0) << c.name;
        d.press(kKeyStart);
        EXPECT_EQ(d.s->paused, 1) << c.name;
        EXPECT_EQ(music_tracker.playing, 0) << c.name;
        EXPECT_EQ(audio_settings_state.effects_gate, 0) << c.name;
        EXPECT_EQ(audio_settings_state.saved_effects_gate, 1) << c.name;
        // Frozen: full throttle does not move the taxi, the clock stands.
        const taxi_point at = d.s->car.motion.position;
        const int16_t clock = d.branch.bound.clock;
        for (uint16_t key : c.keys)
            d.press(key);
        EXPECT_EQ(std::memcmp(&at, &d.s->car.motion.position, sizeof at), 0) << c.name;
        EXPECT_EQ(d.branch.bound.clock, clock) << c.name;
        ASSERT_EQ(d.branch.pause_exit, c.route) << c.name;
        EXPECT_EQ(d.s->passenger_scene.session.main_expired, c.route) << "the exit state shows the exit";

        bound_audio_state_trace = sink.file;
        testing::internal::CaptureStdout();
        int ticks = 0;
        while (d.branch.exit == TAXI_CHALLENGE_EXIT_NONE && ticks < 100) {
            ASSERT_EQ(d.tick(), 0) << c.name;
            ++ticks;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        bound_audio_state_trace = nullptr;
        EXPECT_EQ(ticks, TAXI_CHALLENGE_FADE_TICKS - 1) << c.name << ": the fade began at the confirmation";
        EXPECT_EQ(d.branch.exit, c.exit) << c.name;
        EXPECT_EQ(out, c.requests) << c.name;
        EXPECT_EQ(sink.close(), c.trace) << c.name;
        EXPECT_EQ(d.s->paused, 0) << c.name;
        EXPECT_EQ(d.branch.pause_exit, 0) << c.name;
        EXPECT_EQ(d.s->passenger_scene.session.main_expired, 0) << c.name;
        // The quit's music start cleared the song request only for the menu
        // song; the retry never touched it.
        EXPECT_EQ(music_context.song_request, 1) << c.name;
        EXPECT_EQ(d.branch.retries, c.route == 1 ? 1u : 0u) << c.name;
        // The menu closed with the exit: the next tick runs unfrozen.
        ASSERT_EQ(d.tick(), 0) << c.name;
        EXPECT_EQ(d.s->paused, 0) << c.name;
    }
}

// The Bound ends with its clock: the result display goes into the session
// record (with the failure owner line), and while the result shows the taxi
// drives on under its own camera until the fade; a pause or a camera outside
// the follow mode stops it.
TEST(DriveChallengeBranch, BoundDrivesOnWhileItsResultShows)
{
    challenge_drive d(TAXI_DRIVE_BOUND);
    ASSERT_EQ(d.tick(), 0);
    d.branch.bound.clock = 1;
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(d.branch.ended, 1);
    EXPECT_EQ(d.branch.display, 1);

    const uint32_t phase = d.s->material_phase;
    const taxi_point start = d.s->car.motion.position;
    testing::internal::CaptureStdout(); // the owner line of every tick the result shows
    for (int t = 0; t < 30; ++t)
        ASSERT_EQ(d.tick(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(std::memcmp(&start, &d.s->car.motion.position, sizeof start), 0) << "full throttle moves the taxi";
    EXPECT_EQ(d.s->material_phase, phase) << "no ordinary step runs";
    EXPECT_EQ(d.branch.failure_record.active, 1);

    d.s->paused = 1;
    const taxi_point held = d.s->car.motion.position;
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(std::memcmp(&held, &d.s->car.motion.position, sizeof held), 0);
    d.s->paused = 0;

    d.s->camera.mode = 1;
    const taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state;
    EXPECT_EQ(taxi_drive_tick(d.s.get(), &d.pad, &script, &state), -1);
    EXPECT_STREQ(d.s->failure, "Unsupported ended camera mode.");
}

// While its result shows the Bound drives on through the same effects tail
// as an ordinary tick: the tail gets the tick's action query word.
TEST(DriveChallengeBranch, TheBoundResultDriveGivesTheEffectsTailItsQueryWord)
{
    challenge_drive d(TAXI_DRIVE_BOUND);
    taxi_drive_trace trace{};
    taxi_drive_trace_reset(&trace);
    trace_sink sink;
    trace.effect_state = sink.file;
    d.s->hooks.trace = &trace;
    // Control layout 2: the query word's low byte.
    d.s->passenger_scene.session.settings[0] = uint8_t((d.s->passenger_scene.session.settings[0] & ~6) | 2 << 1);
    ASSERT_EQ(d.tick(), 0); // an ordinary tick
    d.branch.bound.clock = 1;
    ASSERT_EQ(d.tick(), 0); // ends: no effects step
    ASSERT_EQ(d.branch.ended, 1);
    ASSERT_EQ(d.tick(), 0); // drives on
    d.s->hooks.trace = nullptr;
    std::vector<std::vector<std::string>> lines;
    std::string text = sink.close();
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::vector<std::string> words;
        std::string line = text.substr(at, end - at);
        for (size_t w = 0, e; w < line.size(); w = e + 1) {
            e = line.find(' ', w);
            if (e == std::string::npos)
                e = line.size();
            words.push_back(line.substr(w, e - w));
        }
        lines.push_back(words);
    }
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), lines[1].size());
    const size_t n = lines[0].size();
    // The query word's four bytes before the accelerate action's answer.
    const std::vector<std::string> ordinary(lines[0].begin() + long(n) - 5, lines[0].end() - 1);
    const std::vector<std::string> ended(lines[1].begin() + long(n) - 5, lines[1].end() - 1);
    EXPECT_EQ(ended, ordinary);
    EXPECT_EQ(ordinary[0], "2") << "the layout";
}

// The Bound's sound step runs from its branch, also while the result shows
// (the bridge then reads the challenge's end and its result display), unless
// the session record's sixth byte holds it.
TEST(DriveChallengeBranch, BoundSoundStepFollowsTheSessionRecord)
{
    // The audio hooks' user is the fixture's recorder; the step finds the
    // session here.
    static taxi_drive_session *stepped = nullptr;
    static std::vector<uint8_t> ended;
    for (uint8_t hold : {0, 1}) {
        challenge_drive d(TAXI_DRIVE_BOUND);
        taxi_session record{};
        record.bytes[5] = hold;
        d.branch.record = &record;
        stepped = d.s.get();
        ended.clear();
        d.s->hooks.audio.controller_step = [](void *, int32_t, int) -> const char * {
            native_sound_tick t{};
            taxi_drive_live_audio(stepped);
            native_sound.tick(native_sound.user, &t);
            ended.push_back(uint8_t(t.bound_ended | t.result_display << 1));
            return nullptr;
        };
        for (int t = 0; t < 2; ++t)
            ASSERT_EQ(d.tick(), 0);
        d.branch.bound.clock = 1;
        for (int t = 0; t < 2; ++t)
            ASSERT_EQ(d.tick(), 0);
        native_sound = {};
        // Bit 0 the ended byte, bit 1 the result display (which mutes the
        // engine), both from the tick after the one the clock ran out in.
        EXPECT_EQ(ended, hold ? std::vector<uint8_t>{} : (std::vector<uint8_t>{0, 0, 0, 3})) << int(hold);
    }
}

// The retry fixtures answer the failure once its voice is over: Yes retries;
// the return check moves to No first and leaves for the grid.
TEST(DriveChallengeBranch, RetryChecksAnswerTheFailureForThePlayer)
{
    struct check_case {
        uint8_t check;
        uint8_t outcome;
        int32_t exit;
        int32_t voice;
    };
    const check_case cases[] = {
        {1, 1, TAXI_CHALLENGE_EXIT_RETRY, 71},
        {2, 2, TAXI_CHALLENGE_EXIT_GRID, 72},
    };
    for (const check_case &c : cases) {
        challenge_drive d(TAXI_DRIVE_DRIFT);
        d.branch.pause = taxi_bound_pause_hooks();
        d.branch.pause.clear(nullptr);
        d.branch.retry_check = c.check;
        d.branch.drift_clock = 1;
        int ticks = 0;
        while (d.branch.exit == TAXI_CHALLENGE_EXIT_NONE && ticks < 400) {
            ASSERT_EQ(d.tick(), 0);
            ++ticks;
        }
        EXPECT_EQ(d.branch.exit, c.exit) << int(c.check);
        EXPECT_EQ(d.branch.retries, c.exit == TAXI_CHALLENGE_EXIT_RETRY ? 1u : 0u) << int(c.check);
        EXPECT_EQ(d.sounds.voices.back(), c.voice) << int(c.check);
        if (c.exit == TAXI_CHALLENGE_EXIT_GRID) {
            EXPECT_EQ(d.branch.failure_record.outcome, c.outcome);
        }
    }
}

// With a rider aboard the Turn's and the Bound's arrow turns one frame a
// tick toward the guidance angle's 32nd of a turn, and settles on it.
TEST(DriveChallengeBranch, TheGuidanceArrowTurnsTowardTheDestination)
{
    for (int32_t challenge : {TAXI_DRIVE_TURN, TAXI_DRIVE_BOUND}) {
        challenge_drive d(challenge, nullptr, true, true);
        ASSERT_TRUE(d.s->guidance_loaded);
        ASSERT_FALSE(d.s->passenger_asset.destinations.empty());
        d.s->passenger_scene.pickup.destination_aboard = 0;
        d.s->paused = 1; // the taxi and its view stand still: the angle stays
        std::vector<int32_t> frames;
        for (int t = 0; t < 20; ++t) {
            ASSERT_EQ(d.tick(), 0);
            frames.push_back(d.branch.turn_guidance_frame);
        }
        const int32_t target = (d.s->guidance_angle & 4095) >> 7;
        ASSERT_GE(d.s->guidance_angle, 0);
        EXPECT_EQ(frames.back(), target) << challenge;
        int32_t previous = 0;
        for (int32_t f : frames) {
            const int32_t step = (f - previous) & 31;
            EXPECT_TRUE(step == 0 || step == 1 || step == 31) << challenge << ": one frame a tick";
            previous = f;
        }
    }
}

// Leaving a Bound run stops the sounds the game audio controller holds and
// the music; a run left paused also gets its effects gate back.
TEST(DriveChallengeBranch, ABoundExitStopsItsSoundsAndTheMusic)
{
    for (uint8_t paused : {0, 1}) {
        challenge_drive d(TAXI_DRIVE_BOUND);
        d.branch.pause = taxi_bound_pause_hooks();
        d.branch.pause.clear(nullptr);
        d.branch.retry_check = 1;
        live_audio_records audio;
        audio_settings_state.effects_gate = 0; // as the pause left it
        audio_settings_state.saved_effects_gate = 1;
        audio_channels[0].sound = &audio_bank.sounds[9];
        ASSERT_EQ(d.tick(), 0);
        d.branch.bound.clock = 1;
        ASSERT_EQ(d.tick(), 0);
        ASSERT_EQ(d.branch.ended, 1);
        // The menu stays as it was when the run ended.
        static uint8_t frozen = 0;
        frozen = paused;
        d.branch.pause.step = [](void *, uint8_t, uint8_t, uint8_t, taxi_challenge_pause_state *state,
                                 const char **) {
            *state = taxi_challenge_pause_state{frozen, 0, 0, 0};
            return 0;
        };
        int ticks = 0;
        while (d.branch.exit == TAXI_CHALLENGE_EXIT_NONE && ticks < 400) {
            ASSERT_EQ(d.tick(), 0);
            ++ticks;
        }
        ASSERT_EQ(d.branch.exit, TAXI_CHALLENGE_EXIT_RETRY) << int(paused);
        EXPECT_EQ(live_sound_state.engine_low, 0u) << int(paused);
        EXPECT_EQ(live_sound_state.road_loop, 0u) << int(paused);
        EXPECT_EQ(audio_channels[0].sound, nullptr) << int(paused) << ": handle 1 was stopped";
        EXPECT_EQ(music_tracker.playing, 0) << int(paused);
        EXPECT_EQ(audio_settings_state.effects_gate, paused) << int(paused);
    }
}

// A Bound reset after a run that ended: the drive context's challenge ended
// byte and its end latch (the motion context's finished flag, which the
// vehicle start keeps) take the rebuilt session's main-clock-expired byte,
// so the retried run drives with neither set.
TEST(DriveChallengeBranch, BoundResetTakesTheEndedBytesFromTheSession)
{
    challenge_drive d(TAXI_DRIVE_BOUND);
    d.s->drive_context.finished = 1;
    d.s->drive_context.motion.finished = 1;
    ASSERT_EQ(taxi_drive_session_reset(d.s.get(), nullptr, nullptr), 0) << d.s->failure;
    EXPECT_EQ(d.s->fare_snapshot.main_expired, 0);
    EXPECT_EQ(d.s->drive_context.finished, 0);
    EXPECT_EQ(d.s->drive_context.motion.finished, 0);
}
