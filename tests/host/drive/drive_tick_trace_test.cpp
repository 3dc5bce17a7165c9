/*
 * Runs a taxi session one tick at a time with parts of its trace record switched on, then compares
 * the written lines, counters and failure sentences with values read back from the session. A
 * traced_drive owns the record and the session that points at it, while sinks collect the lines as
 * text. Streams, replays, the pause flag and hooks go in before a tick, and the session is read
 * after it. A refused tick answers -1 and leaves its sentence in the session's failure field. The
 * jump, voice and grouped effect checks call the trace functions directly, and fake_gpu supplies
 * the graphics callbacks for the continuous checks.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "host/drive/drive_challenge_branch.h"
#include "host/drive/drive_services.h"
#include "host/drive/drive_tick.h"
#include "host/drive/drive_tick_trace.h"
#include "sim/vehicle/drive_world.h"
#include "tests/host/drive_fixture.h"
#include "tests/rules/challenge_inserts.h"
#include "tests/support/fixture.h"
#include "tests/support/trace_sink.h"

// The live tick's wrapper checks, replays and trace lines on short drives.

namespace {

using sink = trace_sink;

// Builds an expected trace line. The arguments go on to C varargs, so each must match its
// conversion in type; this is why some callers cast to unsigned or uint32_t first.
std::string format(const char *fmt, auto... values)
{
    // snprintf cuts anything past 511 characters, so a longer expected text would lose its end and
    // no longer match.
    char line[512];
    std::snprintf(line, sizeof line, fmt, values...);
    return line;
}

const taxi_vehicle_body *body_of(const taxi_drive_session *s)
{
    return reinterpret_cast<const taxi_vehicle_body *>(s->car.body);
}

// The writable overload lets a test place or turn the taxi directly between ticks.
taxi_vehicle_body *body_of(taxi_drive_session *s)
{
    return reinterpret_cast<taxi_vehicle_body *>(s->car.body);
}

// A drive whose session carries the trace record; the challenge branch is
// its tick in a challenge drive. Past the start countdown unless asked.
struct traced_drive {
    // The session keeps pointers to the trace record, the save bytes and the branch. They are
    // declared before it so that they are destroyed after it, and a traced_drive must not be
    // copied or moved once built.
    taxi_drive_trace trace{};
    std::vector<uint8_t> save = std::vector<uint8_t>(512, 0);
    taxi_challenge_branch branch{};
    drive_session_ptr s;
    taxi_xbox_pad pad{};

    explicit traced_drive(int32_t challenge = TAXI_DRIVE_NO_CHALLENGE)
    {
        taxi_drive_options o = drive_fixture_options();
        taxi_drive_hooks hooks{};
        hooks.trace = &trace;
        std::string scene = "city1";
        if (challenge != TAXI_DRIVE_NO_CHALLENGE) {
            save[0] = 0x22;
            o.passenger_diagnostic = 0;
            // The session's settings and the branch's block are the same 512 bytes, so the vector
            // must not be resized while the session lives.
            o.settings = save.data();
            o.challenge = challenge;
            branch.inserts = &kChallengeInserts;
            branch.block = save.data();
            hooks.challenge = taxi_drive_challenge_branch_hooks(&branch);
            // The scene name carries the challenge number: challenge 3 would load "challenge3",
            // while a drive without a challenge loads "city1".
            scene = "challenge" + std::to_string(challenge);
            trace.bound_clock = &branch.bound.clock;
            trace.pause_exit = &branch.pause_exit;
        }
        taxi_drive_trace_reset(&trace);
        s = drive_fixture_session(o, nullptr, &hooks);
        // An EXPECT, because the ASSERT macros return from the enclosing function and cannot be
        // used in a constructor. A failed load is therefore reported, but the test body still
        // runs.
        EXPECT_EQ(taxi_drive_session_load(s.get(), scene.c_str(), nullptr, nullptr, 0, nullptr), 0)
            << (s->failure ? s->failure : "");
        taxi_xbox_disconnected(&pad);
        s->game_start.active = 0;
    }

    // One scripted tick: its answer (the failure sentence is in s->failure).
    int tick(int32_t steer = 0)
    {
        // Only the steering varies between calls. The tick's output state is dropped, since the
        // tests read the session and the trace record instead.
        const taxi_drive_tick_script script{1, 0, 0, 0, steer, 1};
        taxi_drive_tick_state state;
        return taxi_drive_tick(s.get(), &pad, &script, &state);
    }

    // Opens a replay on text that is passed by pointer and length; the callers give string
    // literals, which outlive the drive.
    void replay(taxi_tick_replay *r, uint8_t *open, const char *text)
    {
        // A failed ASSERT leaves only this helper, so the open flag stays unset and the calling
        // test carries on.
        ASSERT_EQ(taxi_tick_replay_open(r, reinterpret_cast<const uint8_t *>(text), std::strlen(text)), 0);
        *open = 1;
    }
};

} // namespace

TEST(DriveTickTrace, CameraEffectAndMaterialLinesOfAShortDrive)
{
    traced_drive d;
    sink camera, effect, phase;
    d.trace.camera_state = camera.f;
    d.trace.effect = effect.f;
    d.trace.material_phase = phase.f;
    d.trace.camera_owner_trace = d.trace.camera_distinct_headings = d.trace.camera_time_owner_trace = 1;
    std::string camera_want, effect_want, phase_want;
    // Taken before the first tick, because the expected phase lines count up from whatever phase
    // the loaded session starts at.
    const uint32_t phase0 = d.s->material_phase;
    for (uint32_t t = 1; t <= 4; ++t) {
        // Ticks 1 to 3 run and tick 4 is paused, so both cases land in the same files.
        d.s->paused = t == 4;
        ASSERT_EQ(d.tick(), 0) << d.s->failure;
        const taxi_drive_session *s = d.s.get();
        const taxi_camera_view &v = s->view;
        // The view, mode and heading are read after the tick, so the line has to report the state
        // the tick ends with. The closing 1 is the expected delta.
        camera_want += format("%u %d %d %d %d %d %d command%u mode%u viewflag%u heading%d delta%d\n", t, v.x, v.y, v.z,
                              v.pitch, v.yaw, v.roll, s->command.camera, s->camera.mode, body_of(s)->view_flag,
                              body_of(s)->heading, 1);
        // The flag byte and the drive value are those the effects step is
        // handed: the flick state and the boost factor (no boost: 4,096).
        ASSERT_EQ(s->car.motion.boost_factor, 4096);
        effect_want += format("%u,%u,%u,%u,%d,4096,0,0,%u\n", t, s->car.drivetrain.flick_state,
                              s->drive_context.flick_active, uint32_t(s->drive_context.flick_window),
                              s->car.motion.speed, unsigned(s->effects_emitted));
    }
    // The phase advances by the global delta, and stands while paused.
    phase_want = format("%u 1 0 %u\n%u 1 0 %u\n%u 1 0 %u\n%u 1 1 %u\n", phase0, phase0 + 1, phase0 + 1, phase0 + 2,
                        phase0 + 2, phase0 + 3, phase0 + 3, phase0 + 3);
    // In the phase lines the fields are the old phase, the delta, the pause flag and the new
    // phase. Starting from 10 they read "10 1 0 11", "11 1 0 12", "12 1 0 13" and, paused, "13 1 1
    // 13".
    EXPECT_EQ(camera.text(), camera_want);
    EXPECT_EQ(effect.text(), effect_want);
    EXPECT_EQ(phase.text(), phase_want);
    EXPECT_GT(d.s->car.motion.speed, 0) << "the taxi drove off";

    // A latched error: the camera line is not begun, the view is still made,
    // and no effect or phase line follows.
    d.s->paused = 0;
    taxi_drive_error_at(d.s.get(), 2103);
    // The tick still answers 0: a latched error silences the lines but does not count as a failed
    // tick.
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(camera.text(), camera_want);
    EXPECT_EQ(effect.text(), effect_want);
    EXPECT_EQ(phase.text(), phase_want);
}

TEST(DriveTickTrace, CameraLineWriteFailureEndsTheRun)
{
    traced_drive d;
    // A stream opened for reading refuses every write, which makes the line fail without needing a
    // full disk.
    std::FILE *read_only = std::fopen("/dev/null", "r");
    ASSERT_NE(read_only, nullptr);
    d.trace.camera_state = read_only;
    EXPECT_EQ(d.tick(), -1);
    EXPECT_STREQ(d.s->failure, "Camera state trace write failed.");
    // The trace record still holds this pointer, so no tick may follow the close.
    std::fclose(read_only);
}

TEST(DriveTickTrace, LookBackCheckHoldsTheClickOverTicks20To79)
{
    traced_drive d;
    d.trace.camera_lookback_check = 1;
    std::vector<uint32_t> held;
    for (uint32_t t = 0; t < 90; ++t) {
        ASSERT_EQ(d.tick(), 0);
        // Bit 0 of the camera command is the click under test, and t counts from 0.
        if (d.s->command.camera & 1)
            held.push_back(t);
    }
    // The ticks are pushed in rising order, so 60 entries with 20 first and 79 last leave no room
    // for a gap: 79 - 20 + 1 = 60.
    ASSERT_EQ(held.size(), 60u);
    EXPECT_EQ(held.front(), 20u);
    EXPECT_EQ(held.back(), 79u);
    EXPECT_EQ(d.trace.lookback_tick, 90u);
}

TEST(DriveTickTrace, ReplaysStandInForTheTicksTimeAndInput)
{
    // Step replay: 2 then 3 frames make the tick's N and the global delta.
    {
        traced_drive d;
        d.replay(&d.trace.step_replay, &d.trace.step_replay_open, "2\n3\n");
        ASSERT_EQ(d.tick(), 0);
        EXPECT_EQ(d.s->gameplay_global_delta, 2);
        EXPECT_EQ(d.s->tick_step_replay, 1) << "the input source refuses the keyboard while the replay times the tick";
        ASSERT_EQ(d.tick(), 0);
        EXPECT_EQ(d.s->gameplay_global_delta, 3);
        // The counter and the frame total add up the replayed steps, 2 + 3 = 5, while the global
        // delta holds just the latest step.
        EXPECT_EQ(d.trace.replay_counter, 5u);
        EXPECT_EQ(d.trace.frame_time.total, 5);
        EXPECT_EQ(d.trace.frame_time.tick, 8);
    }
    // Key and pad replays make the tick live: A, or a full right trigger,
    // accelerates without the script's throttle.
    const struct {
        // The two inputs must end in the same command, so one set of expectations serves both. In
        // the pad text the second and third numbers are the stick's x and y, and the fourth is the
        // right trigger at 255.
        const char *name;
        bool pad;
        const char *text;
    } live[] = {{"keys", false, "1\n"}, {"pad", true, "0 0 0 255 0\n"}};
    for (const auto &c : live) {
        traced_drive d;
        if (c.pad)
            d.replay(&d.trace.pad_replay, &d.trace.pad_replay_open, c.text);
        else
            d.replay(&d.trace.key_replay, &d.trace.key_replay_open, c.text);
        ASSERT_EQ(d.tick(), 0) << c.name;
        EXPECT_EQ(d.s->driver_input.accelerate, 1) << c.name;
        EXPECT_EQ(d.s->command.bits, TAXI_COMMAND_ACCELERATE) << c.name;
        // A pressed key is a cleared bit here: ten idle keys would be 0x3FF, and A in bit 0 takes
        // that to 0x3FE. The key replay writes the same press as a set bit, 1.
        EXPECT_EQ(d.trace.sampled_keys, 0x3FE) << c.name << ": A pressed";
    }
}

TEST(DriveTickTrace, ReplayRefusalsEndTheRun)
{
    enum form { STEP, KEY, PAD };
    // The bad numbers sit just past a limit: 1,024 needs an eleventh key bit, and -32,769 and
    // 32,768 fall one outside a signed 16-bit stick value. Opening is expected to succeed even for
    // these texts; the refusal comes from the tick that reads them.
    const struct {
        const char *name;
        form kind;
        const char *text;
        const char *sentence;
    } cases[] = {
        {"0 frames", STEP, "0", "Original timing replay exhausted or invalid."},
        {"61 frames", STEP, "61", "Original timing replay exhausted or invalid."},
        {"an exhausted step replay", STEP, "", "Original timing replay exhausted or invalid."},
        {"1,024 keys", KEY, "1024", "Original key replay exhausted or invalid."},
        {"an exhausted key replay", KEY, " ", "Original key replay exhausted or invalid."},
        {"stick x -32,769", PAD, "0 -32769 0 0 0", "Native Xbox replay exhausted or invalid."},
        {"stick y 32,768", PAD, "0 0 32768 0 0", "Native Xbox replay exhausted or invalid."},
        {"an exhausted pad replay", PAD, "", "Native Xbox replay exhausted or invalid."},
    };
    for (const auto &c : cases) {
        traced_drive d;
        // A copy of the whole car from before the tick, so the byte comparison below catches a
        // change in any of its fields.
        const taxi_vehicle car = d.s->car;
        if (c.kind == STEP)
            d.replay(&d.trace.step_replay, &d.trace.step_replay_open, c.text);
        else if (c.kind == KEY)
            d.replay(&d.trace.key_replay, &d.trace.key_replay_open, c.text);
        else
            d.replay(&d.trace.pad_replay, &d.trace.pad_replay_open, c.text);
        // EXPECT rather than ASSERT, so one failing case does not hide the ones after it.
        EXPECT_EQ(d.tick(), -1) << c.name;
        EXPECT_STREQ(d.s->failure, c.sentence) << c.name;
        EXPECT_EQ(std::memcmp(&car, &d.s->car, sizeof car), 0) << c.name << ": the tick went no further";
    }
}

TEST(DriveTickTrace, JumpLandingImpactVoiceAndGroupedEffects)
{
    traced_drive d;
    sink out, voice;
    d.trace.out = out.f;
    d.trace.impact_voice = voice.f;
    taxi_drive_session *s = d.s.get();

    // A landing in the Jump challenge: the judged jump, where the taxi is and
    // which sprite the camera sees (the taxi faces away: frame 32).
    s->options.challenge = TAXI_DRIVE_JUMP;
    taxi_jump_record jump{};
    jump.distance = 40000;
    jump.finished = 1;
    jump.succeeded = 1;
    // The jump record lies at a byte offset inside the drive context, so it is copied in as raw
    // bytes rather than assigned through a typed pointer.
    std::memcpy(reinterpret_cast<uint8_t *>(&s->drive_context) + TAXI_JUMP_RECORD_OFFSET, &jump, sizeof jump);
    body_of(s)->position = {1000, -20, 3000};
    // 2048 << 12 is 8,388,608, the heading the line prints unshifted. Set against a camera yaw of
    // 0 it gives sprite 32.
    body_of(s)->heading = 2048 << 12;
    s->view.yaw = 0;
    taxi_drive_world_events step{};
    taxi_drive_trace_jump_landing(s, &step); // no landing: no line
    // The step's world events are reached through a cast. Only the landed flag changes between the
    // two calls, so it alone decides whether a line is written.
    reinterpret_cast<taxi_world_events *>(step.world)->jump.landed = 1;
    taxi_drive_trace_jump_landing(s, &step);
    EXPECT_EQ(out.text(), "JUMP LIVE LANDING: distance40000 ended1 success1 position1000,-20,3000 camera0 "
                          "heading8388608 sprite32. Native physics, no result-loop claim.\n");
    s->options.challenge = TAXI_DRIVE_NO_CHALLENGE;

    // The impact voice: a draw only with a customer aboard.
    s->passenger_scene.random = 77;
    s->passenger_scene.session.trip.voice = 4;
    // An index of 0 or more means a customer is aboard; the -1 set further down means nobody is.
    s->passenger_scene.pickup.destination_aboard = 2;
    taxi_drive_trace_voice_mark(s);
    s->passenger_scene.random = 91;
    s->passenger_scene.session.trip.voice = 7;
    // The mark kept 77 and 4, and the session now holds 91 and 7, so the line shows both pairs.
    // The mark has to be taken before the values change.
    taxi_drive_trace_impact_voice(s, 1);
    s->passenger_scene.pickup.destination_aboard = -1;
    taxi_drive_trace_voice_mark(s);
    taxi_drive_trace_impact_voice(s, 1);
    taxi_drive_trace_impact_voice(s, 0); // no collision: no line
    // In the second line both pairs read 91 7, because nothing changed after the second mark, and
    // the outer fields drop to 0 with no customer aboard.
    EXPECT_EQ(voice.text(), "1 77 4 91 7 1\n0 91 7 91 7 0\n");

    // The largest count of live grouped effects: member entries whose slot
    // still lives, kept across ticks.
    taxi_effect_pool &pool = s->actor_effects.pool;
    // Entries are slot indices and 0 is a real slot, so each one is set to -1, meaning empty,
    // before three are filled in.
    for (auto &kind : pool.members)
        for (int32_t &m : kind)
            m = -1;
    pool.members[0][0] = 3;
    pool.members[0][1] = 4;
    pool.members[1][5] = 5;
    pool.slots[3].life = 5;
    pool.slots[4].life = 0;
    pool.slots[5].life = 1;
    taxi_drive_trace_effects(s, 0);
    // Of the three entries, slot 3 has life 5, slot 4 has life 0 and slot 5 has life 1, which
    // makes two live ones.
    EXPECT_EQ(d.trace.largest_grouped_effects, 2u);
    pool.slots[5].life = 0;
    taxi_drive_trace_effects(s, 0);
    // Only slot 3 is still alive at this point, so the present count is 1 while the recorded
    // maximum stays at 2.
    EXPECT_EQ(d.trace.largest_grouped_effects, 2u);
}

TEST(DriveTickTrace, AttractProbeLines)
{
    traced_drive d;
    sink out;
    taxi_ai_path path{};
    ASSERT_EQ(taxi_ai_path_load(&path, fixture_asset_path("ai/city1-path.qva").c_str()), 0);
    d.trace.out = out.f;
    d.s->options.attract_session_check = 1;
    d.s->attract_ai_path = &path;
    d.s->hooks.frontend.attract_running = [](void *) { return 1; }; // the title's attract session runs
    // The line below ends in misses1, so the preset count must also come through the 300 ticks
    // without another miss being added.
    d.trace.attract_ground_misses = 1; // only the 300th ticks print
    for (int t = 0; t < 300; ++t)
        ASSERT_EQ(d.tick(), 0);
    const taxi_vehicle_body *b = body_of(d.s.get());
    // The body is read after the 300th tick, the one that prints, so its values are those of the
    // line. The exact match also shows that the 299 ticks before it printed nothing.
    EXPECT_EQ(out.text(), format("ATTRACT PATH TRACE: tick300 position%d,%d,%d ground%d hit1 phase%u heading%d speed%d "
                                 "flags0 misses1.\n",
                                 b->position.x, b->position.y, b->position.z, b->ground_height, unsigned(b->state),
                                 b->heading, d.s->car.motion.speed));
    EXPECT_EQ(d.trace.attract_probe_ticks, 300u);

    // Past tick 7,499 the path target and the step's collision values follow.
    sink late;
    d.trace.out = late.f;
    // The next tick counts as 7,500, which is 25 × 300 and so a printing tick. The 7,799 further
    // down leads to 7,800, or 26 × 300, for the same reason.
    d.trace.attract_probe_ticks = 7499;
    ASSERT_EQ(d.tick(), 0);
    const std::string text = late.text();
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(text.rfind("ATTRACT PATH TRACE: tick7500 ", 0), 0u) << text;
    // If there were no newline, npos + 1 would wrap to 0 and the next check would fail on the
    // first line instead of substr throwing.
    const size_t second = text.find('\n') + 1;
    EXPECT_EQ(text.substr(second).rfind("ATTRACT COLLISION TRACE: tick7500 target", 0), 0u) << text;
    EXPECT_NE(text.find(" collided0 "), std::string::npos) << text;
    EXPECT_NE(text.find(" collisions0.\n"), std::string::npos) << text;

    // Without a path the target cannot be looked up.
    d.s->attract_ai_path = nullptr;
    d.trace.attract_probe_ticks = 7799;
    EXPECT_EQ(d.tick(), -1);
    EXPECT_STREQ(d.s->failure, "Attract target diagnostic failed.");
    taxi_ai_path_free(&path);
}

TEST(DriveTickTrace, BoundPauseKeepsCarEffectsAndClock)
{
    traced_drive d(TAXI_DRIVE_BOUND);
    sink out;
    d.trace.out = out.f;
    d.trace.bound_pause_trace = 1;
    ASSERT_EQ(d.tick(), 0) << d.s->failure;
    EXPECT_EQ(d.trace.shared_bound_pause_fixture, 1);
    // Kept by value, as the body it comes from goes on being used by the later ticks.
    const taxi_point driven = body_of(d.s.get())->position;
    const int driven_clock = d.branch.bound.clock;
    // Paused, the taxi, its effects and the clock hold; the second paused
    // tick counts a hold.
    d.s->paused = 1;
    ASSERT_EQ(d.tick(), 0) << d.s->failure;
    ASSERT_EQ(d.tick(), 0) << d.s->failure;
    const taxi_point p = body_of(d.s.get())->position;
    const int clock = d.branch.bound.clock;
    EXPECT_EQ(std::memcmp(&p, &driven, sizeof p), 0);
    // The last field counts holds. Sample 2 is the first paused one and has no paused sample
    // before it, so it shows 0; sample 3 matches sample 2 and shows 1. Both use the clock read
    // after tick 3, so a clock that ran between them would break the match.
    EXPECT_EQ(out.text(), format("BOUND PAUSE SAMPLE: 1 1023 0 0 %d %d %d %d 0\n"
                                 "BOUND PAUSE SAMPLE: 2 1023 1 0 %d %d %d %d 0\n"
                                 "BOUND PAUSE SAMPLE: 3 1023 1 0 %d %d %d %d 1\n",
                                 driven_clock, driven.x, driven.y, driven.z, clock, p.x, p.y, p.z, clock, p.x, p.y,
                                 p.z));
    // Anything that moves the car between two paused ticks ends the run.
    const struct {
        const char *name;
        void (*change)(traced_drive *);
    } changes[] = {
        {"car", [](traced_drive *t) { body_of(t->s.get())->position.x += 1; }},
        {"effects", [](traced_drive *t) { t->s->actor_effects.smoke_timer += 1; }},
        {"clock", [](traced_drive *t) { t->branch.bound.clock -= 1; }},
    };
    for (const auto &c : changes) {
        traced_drive e(TAXI_DRIVE_BOUND);
        e.trace.bound_pause_trace = 1;
        // Paused from the start, so the first tick takes the sample and the second compares
        // against it. Each change is a single unit, and no output stream is set because the check
        // does not depend on one.
        e.s->paused = 1;
        ASSERT_EQ(e.tick(), 0) << c.name;
        c.change(&e);
        EXPECT_EQ(e.tick(), -1) << c.name;
        EXPECT_STREQ(e.s->failure, "Bound paused car/effects/timer changed.") << c.name;
    }
}

TEST(DriveTickTrace, BoundPauseAudioIsFrozenAndFramed)
{
    traced_drive d(TAXI_DRIVE_BOUND);
    d.trace.bound_pause_trace = 1;
    d.s->paused = 1;
    // These audio values are globals shared by every test in the process, so they are saved here
    // and put back at the end.
    const int live = audio_live, disabled = audio_output_disabled, recovered = recovered_game_audio;
    const taxi_audio_settings settings = audio_settings_state;
    const uint8_t playing = music_tracker.playing;
    audio_live = audio_output_disabled = recovered_game_audio = 1;
    audio_settings_state.effects_gate = 0;
    music_tracker.playing = 0;
    // The counter may already have run in earlier tests, so only its growth by one is checked.
    const uint64_t frames = audio_counters.audio_frames;
    // EXPECT and not ASSERT from here on: an early return would skip the restoring lines and leak
    // this setup into later tests.
    EXPECT_EQ(d.tick(), 0) << d.s->failure;
    EXPECT_EQ(audio_counters.audio_frames, frames + 1);
    // Opening the effects gate is the only change from the tick that passed, so it alone makes the
    // audio count as not frozen.
    audio_settings_state.effects_gate = 1;
    EXPECT_EQ(d.tick(), -1);
    EXPECT_STREQ(d.s->failure, "Bound pause audio not frozen.");
    audio_live = live;
    audio_output_disabled = disabled;
    recovered_game_audio = recovered;
    audio_settings_state = settings;
    music_tracker.playing = playing;
}

namespace {

// The program's side of the continuous checks: a draw that may touch an
// owner or fail, the HUD's counts and the uploads. The start art itself is
// the session's: active in phase 3 at revision 7.
struct fake_gpu {
    uint8_t palette[64] = {}, registrations[16] = {}, sprites[256] = {};
    uint32_t transfers = 0, hud_revision = 5, uploads = 0;
    int draw_answer = 0, upload_answer = 0;
    bool touch = false;
    taxi_drive_start_art art{};

    // Fills the callbacks and also puts the session's start art into its active state. The session
    // and the callbacks then point into this object, so it must stay in place for as long as ticks
    // run.
    taxi_drive_trace_gpu ops(taxi_drive_session *s)
    {
        art.revision = 7;
        s->start_art = &art;
        s->start_art_owned_active = 1;
        s->game_start.phase = 3;
        taxi_drive_trace_gpu g{};
        g.user = this;
        g.draw_start_art = [](void *u) {
            fake_gpu *f = static_cast<fake_gpu *>(u);
            // Flips one bit inside the third owner's buffer, so each draw leaves it different from
            // before.
            if (f->touch)
                f->sprites[100] ^= 1;
            return f->draw_answer;
        };
        g.owners[0] = palette;
        g.owners[1] = registrations;
        g.owners[2] = sprites;
        g.owner_sizes[0] = sizeof palette;
        g.owner_sizes[1] = sizeof registrations;
        g.owner_sizes[2] = sizeof sprites;
        g.hud_state = [](void *u, uint32_t *transfers_out, uint32_t *revision_out) {
            *transfers_out = static_cast<fake_gpu *>(u)->transfers;
            *revision_out = static_cast<fake_gpu *>(u)->hud_revision;
        };
        g.upload_cash = [](void *u, const taxi_cash_glyphs *) {
            fake_gpu *f = static_cast<fake_gpu *>(u);
            // Counted before the answer is given, so a refused upload counts too.
            f->uploads += 1;
            return f->upload_answer;
        };
        return g;
    }
};

} // namespace

TEST(DriveTickTrace, ContinuousStartArtAndCash)
{
    // Bound: the start art is drawn again each tick and must leave the
    // graphics owners alone.
    const struct {
        const char *name;
        bool touch;
        int answer;
        const char *sentence;
    } art[] = {
        {"drawn", false, 0, nullptr},
        {"an owner touched", true, 0, "Startup rendering mutated live graphics owners."},
        {"a GL error", false, -1, "Continuous startup art GPU failure."},
    };
    for (const auto &c : art) {
        traced_drive d(TAXI_DRIVE_BOUND);
        sink out;
        fake_gpu gpu;
        gpu.touch = c.touch;
        gpu.draw_answer = c.answer;
        d.trace.gpu = gpu.ops(d.s.get());
        d.trace.out = out.f;
        d.trace.bound_start_art_continuous = 1;
        d.trace.cash_continuous = 1; // not outside the Bound
        // The failing cases need a single tick. The touched owner fails although its draw answers
        // 0, so the buffers themselves must be compared around the draw.
        if (c.sentence) {
            EXPECT_EQ(d.tick(), -1) << c.name;
            EXPECT_STREQ(d.s->failure, c.sentence) << c.name;
            continue;
        }
        ASSERT_EQ(d.tick(), 0) << c.name;
        ASSERT_EQ(d.tick(), 0) << c.name;
        d.s->start_art_owned_active = 0; // the start art is over: no draw
        ASSERT_EQ(d.tick(), 0) << c.name;
        // Three ticks but two lines, since the last one ran with the start art inactive. The cash
        // switch is on as well, yet it uploads nothing in the Bound.
        EXPECT_EQ(out.text(), "BOUND START ART CONTINUOUS: 1 phase3 active1 revision7 retainedgraphics\n"
                              "BOUND START ART CONTINUOUS: 2 phase3 active1 revision7 retainedgraphics\n");
        EXPECT_EQ(gpu.uploads, 0u);
    }

    // Outside the Bound: the cash textures follow the HUD transfers and the
    // glyphs, once per change.
    traced_drive d;
    sink out;
    fake_gpu gpu;
    d.trace.gpu = gpu.ops(d.s.get());
    d.trace.out = out.f;
    d.trace.cash_continuous = 1;
    d.trace.bound_start_art_continuous = 1; // the Bound's alone
    // The first tick uploads, the second follows the glyphs as they settle
    // on their targets, the third changes nothing, the fourth sees a HUD
    // transfer.
    for (int t = 0; t < 3; ++t)
        ASSERT_EQ(d.tick(), 0);
    gpu.transfers = 1;
    gpu.hud_revision = 6;
    // The amounts change in the same tick as the HUD transfer, and one upload has to cover both.
    d.s->passenger_scene.session.money.dollars = 12;
    d.s->passenger_scene.session.money.cents = 34;
    d.s->passenger_scene.session.money.pending_dollars = 5;
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(gpu.uploads, 3u);
    // Amounts are printed in cents: 12 × 100 + 34 = 1234, and 5 pending dollars give 500. The last
    // line shows completed0 again because the glyphs have new targets to reach.
    EXPECT_EQ(out.text(), "CASH CONTINUOUS: update1 hudrevision5 total0 pending0 completed0\n"
                          "CASH CONTINUOUS: update2 hudrevision5 total0 pending0 completed1\n"
                          "CASH CONTINUOUS: update3 hudrevision6 total1234 pending500 completed0\n");
    // A new transfer count makes the next tick upload again, this time with an answer of -1.
    gpu.transfers = 2;
    gpu.upload_answer = -1;
    EXPECT_EQ(d.tick(), -1);
    EXPECT_STREQ(d.s->failure, "Continuous cash graphics GPU failure.");
}

TEST(DriveTickTrace, EarnedHookIsCalledAroundTheStepTheTrafficAndTheDelivery)
{
    // Declared before the drive, so it outlives the trace record that points at it. The hook
    // captures nothing and reaches it through the user pointer.
    struct seen {
        std::vector<uint32_t> stages;
        std::vector<int32_t> answers;
        bool refuse = false;
    } log;
    traced_drive d;
    d.trace.earned_user = &log;
    d.trace.earned = [](void *u, taxi_drive_session *, uint32_t stage, const taxi_drive_earned_point *p,
                        const char **failure) {
        seen *l = static_cast<seen *>(u);
        l->stages.push_back(stage);
        // -9 marks a stage where no step answer is read. It would also show up after the step if
        // the step pointer were missing, so the expected 0 proves that the step was handed over.
        l->answers.push_back(stage == TAXI_EARNED_AFTER_STEP && p->step ? p->step_answer : -9);
        // The delivery stages hand the service's input.
        EXPECT_EQ(p->delivery != nullptr, stage >= TAXI_EARNED_BEFORE_DELIVERY);
        EXPECT_EQ(p->ticks, 1);
        EXPECT_EQ(p->live, 0);
        if (l->refuse && stage == TAXI_EARNED_BEFORE_TRAFFIC) {
            *failure = "Earned traffic capture failed.";
            // The sentence is a string literal, so the pointer stays valid after the hook returns,
            // and it must reach the session's failure unchanged.
            return -1;
        }
        return 0;
    };
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(log.stages, (std::vector<uint32_t>{TAXI_EARNED_BEFORE_STEP, TAXI_EARNED_AFTER_STEP,
                                                 TAXI_EARNED_BEFORE_TRAFFIC, TAXI_EARNED_AFTER_TRAFFIC,
                                                 TAXI_EARNED_BEFORE_DELIVERY, TAXI_EARNED_AFTER_DELIVERY}));
    // One entry for each stage, in the order above: only the second, after the step, carries a
    // real answer.
    EXPECT_EQ(log.answers, (std::vector<int32_t>{-9, 0, -9, -9, -9, -9}));
    log.refuse = true;
    EXPECT_EQ(d.tick(), -1);
    EXPECT_STREQ(d.s->failure, "Earned traffic capture failed.");
}
