#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "host/drive/drive_sound.h"
#include "tests/host/drive_fixture.h"
#include "tests/support/live_audio_setup.h"

// The live sound bridge over a generated city drive: the sound step of each
// tick reads the drive state and writes its results back into it.

namespace {

// A city1 passenger drive with the live audio up and the bridge as its sound
// hooks, reset through it; `full` picks the full controller or the engine
// voices alone.
struct bridged_drive {
    explicit bridged_drive(int full, uint8_t driver = 0)
    {
        taxi_drive_options o = drive_fixture_options();
        o.driver = driver;
        s = drive_fixture_session(o);
        EXPECT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
        sound = std::make_unique<live_audio_setup>(&s->passenger_scene.random);
        EXPECT_EQ(sound->failure, nullptr);
        recovered_game_audio = full;
        s->hooks.audio = taxi_drive_live_audio(s.get());
        EXPECT_EQ(taxi_drive_session_reset(s.get(), nullptr, nullptr), 0) << (s->failure ? s->failure : "");
        // Out of the start sequence: the voices speak only in play.
        s->game_start.active = 0;
    }
    // One sound step of one handheld frame, as the tick makes it.
    void step()
    {
        const char *sentence = s->hooks.audio.controller_step(s->hooks.audio.user, 1, 0);
        EXPECT_EQ(sentence, nullptr) << sentence;
    }
    drive_session_ptr s;
    std::unique_ptr<live_audio_setup> sound;
};

const taxi_audio_channel &channel_of(uint32_t handle) { return audio_channels[handle - 1]; }

} // namespace

// The engine envelope rises by 128 a tick from the reset's 0 and is kept in
// the drive between ticks, so the standing taxi's low engine voice (level 48)
// grows louder: it starts at the channel's 64, then takes 48 x envelope / 48
// >> 8 each tick, up to 64 at the envelope's 16,384.
TEST(DriveSound, TheEngineVoiceRisesWithTheEnvelopeOnBothPaths)
{
    for (int full : {0, 1}) {
        bridged_drive d(full);
        std::vector<uint32_t> volumes;
        for (int t = 0; t < 6; ++t) {
            d.step();
            ASSERT_NE(live_engine_audio[0], 0u) << full;
            volumes.push_back(channel_of(live_engine_audio[0]).volume);
        }
        EXPECT_EQ(volumes, (std::vector<uint32_t>{64, 0, 1, 1, 2, 2})) << full;
        EXPECT_EQ(d.s->sound.amplitude, 6 * 128) << full;
        for (int t = 6; t < 130; ++t)
            d.step();
        EXPECT_EQ(d.s->sound.amplitude, 16384) << full;
        EXPECT_EQ(channel_of(live_engine_audio[0]).volume, 64u) << full;
        EXPECT_EQ(live_engine_audio[1], 0u) << "no high voice at a standstill";
    }
}

// The passenger's line 4 (a type-3 rider: class 1, sound 4 + 24 + 83) is
// answered, once it has ended, by the chosen driver's line 4, 5 or 6 (sound
// line + 2 x 18 + 131): the answer waits in the drive's work bytes for the
// next tick.
TEST(DriveSound, TheDriverAnswersThePassengersLineInTheNextTick)
{
    bridged_drive d(1, 2);
    taxi_passenger_scene &scene = d.s->passenger_scene;
    ASSERT_GT(scene.count, 0u);
    scene.customers[0].flags = uint8_t((scene.customers[0].flags & ~3) | 2);
    scene.customers[0].type = 3;
    scene.session.trip.voice = 4;
    d.step();
    EXPECT_EQ(native_sound_counts.audio_request_counts[111], 1u);
    ASSERT_NE(live_sound_state.context_voice, 0u);
    // The line has been spoken.
    taxi_audio_channel_stop(&audio_channels[live_sound_state.context_voice - 1], TAXI_AUDIO_OUTPUT_RATE);
    d.step();
    const uint8_t answer = d.s->sound.driver_line;
    ASSERT_TRUE(answer >= 4 && answer <= 6) << int(answer);
    EXPECT_EQ(scene.session.trip.voice, 255) << "no passenger line is left";
    d.step();
    EXPECT_EQ(native_sound_counts.audio_request_counts[answer + 167], 1u) << int(answer);
    EXPECT_NE(live_sound_state.driver_voice, 0u);
}

// A near miss at 120,000 (class 75) pays a combo tip of 75 cents, inside the
// tip window or outside it; its voice (0x30) sounds only with the effects
// gate open.
// The near-miss flag is taken and the cooldown written back to the traffic.
TEST(DriveSound, TheNearMissTipFollowsTheEffectsGate)
{
    struct gate_case {
        uint8_t gate;
        uint8_t tip_window;
    };
    for (const gate_case &c : {gate_case{1, 0}, gate_case{0, 1}}) {
        const uint8_t gate = c.gate;
        bridged_drive d(1);
        taxi_fare_session &fare = d.s->passenger_scene.session;
        fare.trip.active = 1;
        fare.tip_window = c.tip_window;
        d.s->car.drivetrain.speed = 120000;
        d.s->car.drivetrain.top_speed = 200000;
        d.s->traffic_globals.near_miss = 1;
        audio_settings_state.effects_gate = gate;
        d.step();
        EXPECT_EQ(native_sound_counts.recovered_game_rewards, 1u) << int(gate);
        EXPECT_EQ(fare.tip_dollars, 0) << int(gate);
        EXPECT_EQ(fare.tip_cents, 75) << int(gate);
        EXPECT_EQ(native_sound_counts.audio_request_counts[0x30], gate) << int(gate);
        EXPECT_EQ(native_sound_counts.audio_request_counts[44], 1u) << int(gate);
        EXPECT_EQ(d.s->traffic_globals.near_miss, 0) << int(gate);
        EXPECT_EQ(d.s->traffic_timer, 20) << int(gate);
    }
    audio_settings_state.effects_gate = 1;
}

// A reset (the R key) stops every voice the controller or the engine path
// holds before it forgets their handles, and puts its fresh state into the
// drive: no envelope, no passenger or driver line.
TEST(DriveSound, AResetStopsTheHeldVoicesAndClearsTheDrivesSoundState)
{
    for (int full : {0, 1}) {
        bridged_drive d(full);
        for (int t = 0; t < 10; ++t)
            d.step();
        ASSERT_NE(live_engine_audio[0], 0u) << full;
        live_engine_factor = 100;
        ASSERT_EQ(taxi_drive_session_reset(d.s.get(), nullptr, nullptr), 0) << full;
        for (const taxi_audio_channel &c : audio_channels)
            EXPECT_EQ(c.sound, nullptr) << full;
        EXPECT_EQ(live_engine_audio[0], 0u) << full;
        EXPECT_EQ(live_engine_factor, 256) << full;
        EXPECT_EQ(live_sound_state.amplitude, 0) << full;
        EXPECT_EQ(d.s->sound.amplitude, 0) << full;
        EXPECT_EQ(d.s->sound.driver_line, 255) << full;
        EXPECT_EQ(d.s->passenger_scene.session.trip.voice, 255) << full;
        // The engine starts again from silence.
        d.step();
        EXPECT_NE(live_engine_audio[0], 0u) << full;
        EXPECT_EQ(d.s->sound.amplitude, 128) << full;
    }
}

// What silences the standing taxi's engine voice: only the challenge's result
// display. A trip's settlement on the HUD (its timer at 180, as on the tick a
// fare is paid) and the pause leave the voice on its channel, so an exit's
// clean-up that follows finds it and stops it; the pause does release the
// road loop.
TEST(DriveSound, OnlyTheChallengesResultDisplaySilencesTheEngineNotTheSettlementOrThePause)
{
    struct row {
        const char *name;
        int settlement, paused, challenge_display;
        bool engine_kept;
    };
    const row rows[] = {
        {"a settlement shown", 1, 0, 0, true},
        {"paused while a settlement shows", 1, 1, 0, true},
        {"paused", 0, 1, 0, true},
        {"the challenge's result shown", 0, 0, 1, false},
    };
    for (const row &r : rows) {
        bridged_drive d(1);
        for (int t = 0; t < 4; ++t)
            d.step();
        const uint32_t engine = live_sound_state.engine_low;
        ASSERT_NE(engine, 0u) << r.name;
        ASSERT_NE(live_sound_state.road_loop, 0u) << r.name;
        taxi_fare_session &fare = d.s->passenger_scene.session;
        if (r.settlement) {
            fare.result.rating = 1;
            fare.result.timer = 180;
        }
        d.s->challenge_display = uint8_t(r.challenge_display);
        for (int t = 0; t < 3; ++t)
            ASSERT_EQ(d.s->hooks.audio.controller_step(d.s->hooks.audio.user, 1, r.paused), nullptr) << r.name;
        EXPECT_EQ(live_sound_state.road_loop == 0, r.paused == 1) << r.name;
        if (!r.engine_kept) {
            EXPECT_EQ(live_sound_state.engine_low, 0u) << r.name;
            EXPECT_EQ(channel_of(engine).sound, nullptr) << r.name;
            continue;
        }
        ASSERT_EQ(live_sound_state.engine_low, engine) << r.name;
        EXPECT_NE(channel_of(engine).sound, nullptr) << r.name;
        EXPECT_GE(taxi_game_audio_cleanup_dispatch(&live_sound_state, live_game_sound_dispatch, nullptr), 1)
            << r.name;
        EXPECT_EQ(channel_of(engine).sound, nullptr) << r.name << ": the clean-up stopped it";
    }
}

// A freed session leaves no link behind in the bridge: an audio frame after
// it (another drive's, or none) must not read the old fare.
TEST(DriveSound, FreeingTheSessionDropsTheBridgesLinksToIt)
{
    bridged_drive d(1);
    ASSERT_EQ(native_audio_fare.user, d.s.get());
    ASSERT_EQ(native_sound.user, d.s.get());
    drive_session_ptr other = drive_fixture_session(drive_fixture_options());
    taxi_drive_session_free(other.get());
    EXPECT_EQ(native_audio_fare.user, d.s.get()) << "another session's free keeps this one's links";
    taxi_drive_session_free(d.s.get());
    EXPECT_EQ(native_audio_fare.user, nullptr);
    EXPECT_EQ(native_audio_fare.end_state, nullptr);
    EXPECT_EQ(native_sound.user, nullptr);
    EXPECT_EQ(native_sound.tick, nullptr);
}
