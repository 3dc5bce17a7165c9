#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/live_sound.h"
#include "tests/audio/live_audio_fixture.h"
#include "tests/support/fixture.h"

namespace {

using LiveSound = LiveAudio;

// A scripted drive, tick by tick: what the session host would hand over.
struct scripted_drive {
    native_sound_tick tick{};
    taxi_game_audio_shared shared{};
    uint8_t types[2] = {3, 1};
    int accelerate = 0;
    int brake = 0;
    uint32_t tips = 0;
    int32_t voice = 2;
};

scripted_drive *drive_of(void *user) { return static_cast<scripted_drive *>(user); }

int drive_tick(void *user, native_sound_tick *out)
{
    *out = drive_of(user)->tick;
    return 0;
}
int drive_read(void *user, taxi_game_audio_shared *out)
{
    *out = drive_of(user)->shared;
    return 0;
}
void drive_write(void *user, const taxi_game_audio_shared *in) { drive_of(user)->shared = *in; }
void drive_amplitude(void *user, int32_t amplitude) { drive_of(user)->tick.amplitude = amplitude; }
int drive_action(void *user, uint32_t action)
{
    return action == 2 ? drive_of(user)->accelerate : action == 3 ? drive_of(user)->brake : 0;
}
int drive_tip(void *user, uint32_t, int32_t, int32_t *sound)
{
    drive_of(user)->tips += 1;
    *sound = 30;
    return 0;
}
int32_t drive_selection(void *user) { return drive_of(user)->voice; }

void connect(scripted_drive *d, uint32_t *random_state)
{
    native_sound = {d, drive_tick, drive_read, drive_write, drive_amplitude, drive_action, drive_tip,
                    drive_selection, random_state};
    d->tick.top_speed = 200000;
    d->tick.drive_value = 4096;
    d->tick.passengers_ready = 1;
    d->tick.passengers_supported = 1;
    d->tick.driver = 1;
    d->shared.top_speed = 200000;
    d->shared.aboard_customer = -1;
    d->shared.tracked_customer = -1;
    d->shared.customer_count = 2;
    d->shared.customer_types = d->types;
    d->shared.fare_voice = 0xFF;
    d->shared.work_driver_line = 0xFF;
}

// Tick t of the script: accelerate, shift at 60, a near miss at 120, brake
// from 160 with a wall hit at 180, a passenger aboard from 200 with a line at
// 230, stopped from 260.
void script(scripted_drive *d, int t)
{
    native_sound_tick &k = d->tick;
    if (t < 160)
        k.speed = t < 100 ? t * 1500 : 150000;
    else
        k.speed = k.speed > 2500 ? k.speed - 2500 : 0;
    k.drive_value = t < 60 ? 4096 : 2800;
    k.engine_value = static_cast<uint16_t>(t < 60 ? 400 + t * 20 : 300 + (t % 100) * 12);
    d->accelerate = t < 160;
    d->brake = t >= 160 && t < 260;
    taxi_game_audio_shared &s = d->shared;
    s.speed = k.speed;
    s.top_speed = k.top_speed;
    s.drive_value = k.drive_value;
    s.engine_value = k.engine_value;
    s.motion_word = t >= 260;
    s.turn_value = static_cast<uint16_t>(t >= 100 && t < 140 ? 2000 : 0);
    s.vehicle_status = t >= 100 && t < 140;
    if (t == 120)
        s.near_miss = 1;
    if (t == 180)
        s.one_shot_request = 1;
    if (t >= 200)
        s.aboard_customer = 0;
    if (t == 230)
        s.fare_voice = 4;
    // The traffic update counts its timer down.
    if (s.traffic_timer > 0)
        s.traffic_timer -= 1;
}

struct drive_result {
    uint64_t channels_hash;
    uint64_t requests;
    uint64_t pcm_hash;
    uint32_t tips;
};

// What the tick's requests left on the four channels: the sound each plays
// (its bank index, 255 none), position, step, rate, loop, protect, volume.
uint64_t fold_channels(uint64_t hash)
{
    for (const taxi_audio_channel &c : audio_channels) {
        const uint32_t words[4] = {c.sound ? uint32_t(c.sound - audio_bank.sounds) : 255u, c.position, c.step,
                                   uint32_t(c.rate) | uint32_t(c.loop) << 16 | uint32_t(c.protect) << 24};
        hash = taxi_audio_hash(hash, words, sizeof words);
        hash = taxi_audio_hash(hash, &c.volume, 1);
    }
    return hash;
}

} // namespace

// A folder with a "bin" and an empty "assets" beside it.
std::string fixture_dir_without_assets()
{
    std::string dir = fixture_temp_dir();
    std::filesystem::create_directories(dir + "/bin");
    std::filesystem::create_directories(dir + "/assets");
    return dir;
}

// The same script gives the same requests and the same frames on every run;
// the values are pinned, so a change to any of the mixing loops that alters
// one output sample shows here.
TEST_F(LiveSound, AScriptedDriveGivesTheSameRequestsAndFramesOnEveryRun)
{
    auto run = [this]() {
        forget();
        random_state = 0x1234;
        recovered_engine_audio = recovered_game_audio = 1;
        EXPECT_EQ(native_audio_initialize(), nullptr);
        EXPECT_EQ(taxi_music_tracker_start(&music_tracker, &music_asset, 63), 1);
        music_tracker.enabled = 1;
        taxi_game_audio_controller_reset(&live_sound_state, nullptr);
        scripted_drive d;
        connect(&d, &random_state);
        uint64_t channels_hash = TAXI_AUDIO_HASH_BASIS;
        for (int t = 0; t < 300; ++t) {
            script(&d, t);
            const char *sentence = native_sound_controller_step(1, 0);
            EXPECT_EQ(sentence, nullptr) << "tick " << t;
            EXPECT_EQ(audio_frame(), nullptr) << "tick " << t;
            channels_hash = fold_channels(channels_hash);
        }
        EXPECT_EQ(native_sound_counts.recovered_game_frames, 300u);
        EXPECT_EQ(native_sound_counts.recovered_engine_frames, 300u);
        EXPECT_EQ(native_sound_counts.recovered_game_near_miss, 1u);
        // Every sound the script should bring: the engine voices, the road,
        // cornering and brake loops, the near miss and its tip's sound, the
        // wall hit's one-shot, the passenger's line 4 (class 1) and the
        // driver's answer 4 (driver 1); nothing else.
        std::vector<uint32_t> started;
        for (unsigned id = 0; id < 203; ++id)
            if (native_sound_counts.audio_request_counts[id])
                started.push_back(id * 1000 + native_sound_counts.audio_request_counts[id]);
        EXPECT_EQ(started, (std::vector<uint32_t>{9001, 10001, 30001, 44001, 56001, 58003, 111001, 153001}));
        return drive_result{channels_hash, native_sound_counts.recovered_game_requests,
                            audio_counters.audio_pcm_hash, d.tips};
    };
    const drive_result first = run();
    const drive_result second = run();
    EXPECT_EQ(first.requests, second.requests);
    EXPECT_EQ(first.pcm_hash, second.pcm_hash);
    EXPECT_EQ(first.channels_hash, second.channels_hash);
    EXPECT_EQ(first.tips, 1u);
    EXPECT_EQ(first.requests, 1582u);
    EXPECT_EQ(first.channels_hash, 0xC939A5EA91BB7BE0ull);
    EXPECT_EQ(first.pcm_hash, 0x39A9E8FAF6120414ull);
}

TEST_F(LiveSound, SetUpLoadsEverythingOnceWithTheDefaultsOrTheSavedVolumes)
{
    initialize();
    EXPECT_EQ(audio_live, 1);
    EXPECT_EQ(audio_settings_state.music_volume, 32);
    EXPECT_EQ(audio_settings_state.effects_volume, 64);
    EXPECT_EQ(audio_settings_state.music_gate, 1);
    EXPECT_EQ(audio_settings_state.effects_gate, 1);
    EXPECT_EQ(audio_global_volume, 64);
    EXPECT_EQ(audio_host, nullptr) << "no sound is played without the preview option";
    EXPECT_EQ(music_asset.size, uint64_t(TAXI_MUSIC_MODULE_SIZE));
    ASSERT_NE(audio_bank.sounds[202].data, nullptr);
    EXPECT_EQ(music_context.random, music_shared_random);
    // A second set-up does nothing.
    audio_bank.sounds[0].rate = 1;
    EXPECT_EQ(native_audio_initialize(), nullptr);
    EXPECT_EQ(audio_bank.sounds[0].rate, 1);

    forget();
    native_audio_settings_start(nullptr, 8, 24);
    audio_preview = 1;
    initialize();
    EXPECT_EQ(audio_settings_state.music_volume, 8);
    EXPECT_EQ(audio_global_volume, 24);
    ASSERT_NE(audio_host, nullptr);
    EXPECT_EQ(device.rate, 21024u);
    forget();
    audio_preview = 1;
    audio_output_disabled = 1;
    initialize();
    EXPECT_EQ(audio_host, nullptr);
}

TEST_F(LiveSound, SetUpFailuresEndTheRunWithTheirSentences)
{
    struct setup_case {
        const char *name;
        std::string executable;
        int fail_open;
        const char *sentence;
    };
    const std::string elsewhere = fixture_dir_without_assets();
    const setup_case cases[] = {
        {"no folder in the executable path", "kestrive", 0, "Audio asset path failed."},
        {"a folder too long for the asset path", "/" + std::string(245, 'a') + "/kestrive", 0,
         "Audio asset directory failed."},
        {"no sound bank beside the executable", elsewhere + "/bin/kestrive", 0,
         "Original audio asset initialization failed."},
        {"no output device", executable, 1, "Native audio output initialization failed."},
    };
    for (const setup_case &c : cases) {
        forget();
        audio_preview = 1;
        files_fake.executable = c.executable.c_str();
        device.fail_open = c.fail_open;
        EXPECT_STREQ(native_audio_initialize(), c.sentence) << c.name;
        EXPECT_EQ(audio_live, 0) << c.name;
    }
}

// The run's end hears of an output device that refused to stop, after
// everything has been released all the same.
TEST_F(LiveSound, ShutdownReportsAFailedClose)
{
    audio_preview = 1;
    initialize();
    ASSERT_NE(audio_host, nullptr);
    EXPECT_EQ(native_audio_shutdown(), 0);
    initialize();
    ASSERT_NE(audio_host, nullptr);
    device.fail_reset = 1;
    EXPECT_EQ(native_audio_shutdown(), -1);
    EXPECT_EQ(audio_host, nullptr);
    EXPECT_EQ(audio_live, 0);
    EXPECT_EQ(audio_bank.sounds[202].data, nullptr);
    // The fake still holds the buffers the refused reset kept.
    device.fail_reset = 0;
    device.queue = nullptr;
    device.open = 0;
    EXPECT_EQ(native_audio_shutdown(), 0) << "nothing left to close";
}

TEST_F(LiveSound, RequestsReachTheChannelsAndBadOnesEndTheRun)
{
    initialize();
    // Starts answer the channel + 1; when every channel loops or is
    // protected the start answers 0 and counts a rejection.
    for (uint32_t i = 0; i < 4; ++i) {
        taxi_game_audio_request start{1, 58, 257};
        EXPECT_EQ(live_game_sound_dispatch(nullptr, &start), int32_t(i + 1));
    }
    taxi_game_audio_request fifth{1, 44, 0};
    EXPECT_EQ(live_game_sound_dispatch(nullptr, &fifth), 0);
    EXPECT_EQ(native_sound_counts.audio_rejected, 1u);
    EXPECT_EQ(native_sound_counts.audio_requests, 5u);
    EXPECT_EQ(audio_channels[3].loop, 1);
    EXPECT_EQ(audio_channels[3].protect, 1);

    taxi_game_audio_request volume{2, 2, 200}, pitch{3, 2, 42048}, busy{6, 2, 58}, stop{4, 2, 0};
    EXPECT_EQ(live_game_sound_dispatch(nullptr, &volume), 0);
    EXPECT_EQ(audio_channels[1].volume, 64);
    EXPECT_EQ(live_game_sound_dispatch(nullptr, &pitch), 0);
    EXPECT_EQ(audio_channels[1].step, 512u);
    EXPECT_EQ(live_game_sound_dispatch(nullptr, &busy), 1);
    EXPECT_EQ(live_game_sound_dispatch(nullptr, &stop), 0);
    EXPECT_EQ(audio_channels[1].sound, nullptr);
    EXPECT_EQ(audio_channels[1].rate, 21024);
    EXPECT_EQ(live_game_sound_dispatch(nullptr, &busy), 0);

    struct bad_case {
        taxi_game_audio_request request;
        const char *sentence;
    };
    const bad_case cases[] = {
        {{6, 0, 58}, "Recovered game sound busy owner invalid."},
        {{6, 1, 203}, "Recovered game sound busy owner invalid."},
        {{1, 203, 0}, "Invalid recovered engine source."},
        {{2, 5, 10}, "Recovered engine received invalid channel handle."},
        {{4, 0, 0}, "Recovered engine received invalid channel handle."},
        {{7, 0, 25}, "Recovered game sound reward failed."}, // no reward service connected
        {{12, 0, 0}, "Unexpected recovered engine request."},
    };
    for (const bad_case &c : cases) {
        EXPECT_EQ(live_game_sound_dispatch(nullptr, &c.request), -1) << c.sentence;
        EXPECT_STREQ(native_sound_error(), c.sentence);
    }
    // One-shots above the bank are ignored.
    taxi_game_audio_request one_shot{9, 203, 0};
    EXPECT_EQ(live_game_sound_dispatch(nullptr, &one_shot), 0);
}

TEST_F(LiveSound, TheTickStepRunsOnlyWhatItsOptionsAsk)
{
    initialize();
    scripted_drive d;
    connect(&d, &random_state);
    script(&d, 50);

    // Without the engine option nothing sounds.
    EXPECT_EQ(native_sound_controller_step(1, 0), nullptr);
    for (const taxi_audio_channel &c : audio_channels)
        EXPECT_EQ(c.sound, nullptr);
    EXPECT_EQ(native_sound_counts.recovered_engine_frames, 0u);

    // The engine-only path: both engine voices start, and the amplitude steps.
    recovered_engine_audio = 1;
    d.tick.amplitude = 1000;
    EXPECT_EQ(native_sound_controller_step(2, 0), nullptr);
    EXPECT_EQ(live_engine_audio[0], 1u);
    EXPECT_EQ(live_engine_audio[1], 2u);
    EXPECT_EQ(audio_channels[0].sound, &audio_bank.sounds[9]);
    EXPECT_EQ(audio_channels[1].sound, &audio_bank.sounds[10]);
    EXPECT_EQ(d.tick.amplitude, 1256);
    EXPECT_EQ(native_sound_counts.recovered_engine_frames, 1u);
    EXPECT_EQ(native_sound_counts.recovered_game_frames, 0u);

    // An attract drive makes no sound step.
    d.tick.attract = 1;
    EXPECT_EQ(native_sound_controller_step(1, 0), nullptr);
    EXPECT_EQ(native_sound_counts.recovered_engine_frames, 1u);
    d.tick.attract = 0;

    // The full controller needs the passengers, and valid shared state.
    recovered_game_audio = 1;
    d.tick.passengers_ready = 0;
    EXPECT_STREQ(native_sound_controller_step(1, 0), "Recovered audio requires initialized supported passengers.");
    d.tick.passengers_ready = 1;
    d.shared.aboard_customer = 5;
    EXPECT_STREQ(native_sound_controller_step(1, 0), "Recovered audio shared state invalid.");
    d.shared.aboard_customer = -1;
    d.tick.top_speed = 0;
    d.tick.passengers_ready = 0;
    recovered_game_audio = 0;
    EXPECT_STREQ(native_sound_controller_step(1, 0), "Recovered engine speed divisor invalid.");
}

namespace {

// Both voice paths on, a reset controller and the script's tick 10 ready.
void ready_at_tick_ten(scripted_drive *d, uint32_t *random_state)
{
    recovered_engine_audio = recovered_game_audio = 1;
    taxi_game_audio_controller_reset(&live_sound_state, nullptr);
    connect(d, random_state);
    script(d, 10);
}

// The Bound audio-state trace into memory while it lives; finish() gives
// what was written.
struct trace_capture {
    char *text = nullptr;
    size_t size = 0;
    std::FILE *sink = open_memstream(&text, &size);
    trace_capture() { bound_audio_state_trace = sink; }
    ~trace_capture()
    {
        finish();
        std::free(text);
    }
    std::string finish()
    {
        bound_audio_state_trace = nullptr;
        if (sink)
            std::fclose(sink);
        sink = nullptr;
        return std::string(text ? text : "", size);
    }
};

} // namespace

// The Bound's audio-state trace: one line per tick with the controller and
// its input before the tick, then the controller after it, the request count
// and each request {kind, a, b, answer, fare voice}; a channel stop writes
// the handle and the channel before and after.
TEST_F(LiveSound, TheBoundTraceWritesEachTickAndEachStop)
{
    initialize();
    scripted_drive d;
    ready_at_tick_ten(&d, &random_state);
    d.tick.bound = 1;
    trace_capture capture;
    ASSERT_NE(capture.sink, nullptr);
    EXPECT_EQ(native_sound_controller_step(1, 0), nullptr);
    const taxi_game_audio_request stop{4, 1, 0};
    EXPECT_EQ(live_game_sound_dispatch(nullptr, &stop), 0);
    // Outside the Bound the tick writes nothing.
    d.tick.bound = 0;
    EXPECT_EQ(native_sound_controller_step(1, 0), nullptr);
    const std::string trace = capture.finish();
    // Before: a reset controller (fade factor 256, no lines) and the input
    // of tick 10; after: the low engine voice on handle 1 and the road loop
    // on 2, with the five requests that started them (the fare voice 2 each).
    EXPECT_EQ(trace, "BOUND AUDIO STATE:"
                     " 0 0 0 0 0 0 0 0 0 0 0 0 0 256 0 0 0 0 0 0 0 -1 -1 0"
                     " 15000 200000 4096 1 0 600 0 0 0 0 0 0 0 0 1 0 0 0 0 0 1 1 255 255"
                     " 1 0 0 0 2 0 0 0 0 0 0 128 60 256 0 0 0 0 0 0 0 -1 -1 0"
                     " 5 1 9 257 1 2 5 0 2 1 2 5 0 3 0 2 1 58 257 2 2 2 2 16 0 2\n"
                     "BOUND CHANNEL STOP: 1 1 0 0 256 21024 1 1 64 0 0 0 0 0 21024 0 0 64 0\n");
}

TEST_F(LiveSound, TheBoundCaptureHoldsThirtyTwoRequestsATick)
{
    initialize();
    scripted_drive d;
    connect(&d, &random_state);
    bound_audio_capture_active = 1;
    const taxi_game_audio_request draw{8, 0, 0xFFFF};
    for (int i = 0; i < BOUND_AUDIO_CAPTURE_CAPACITY; ++i)
        ASSERT_GE(bound_audio_capture_dispatch(nullptr, &draw), 0) << i;
    EXPECT_EQ(bound_audio_capture_count, 32u);
    const bound_audio_capture_request &last = bound_audio_capture_requests[31];
    EXPECT_EQ(last.kind, 8);
    EXPECT_EQ(last.b, 0xFFFF);
    EXPECT_EQ(last.fare_voice, 2);
    // The 33rd is refused before it is carried out: no draw is made.
    const uint32_t state = random_state;
    EXPECT_EQ(bound_audio_capture_dispatch(nullptr, &draw), -1);
    EXPECT_STREQ(native_sound_error(), "Bound audio capture capacity exceeded.");
    EXPECT_EQ(random_state, state);
    EXPECT_EQ(native_sound_counts.recovered_game_random, 32u);
    // Without a capture the requests are only carried out.
    bound_audio_capture_active = 0;
    EXPECT_GE(bound_audio_capture_dispatch(nullptr, &draw), 0);
    EXPECT_EQ(bound_audio_capture_count, 32u);
}

// The reset's sound step: the shared state comes in, every voice the
// controller or the engine-only path holds is stopped, the controller is
// reset (the engine path's cooldown as its timer) and goes back out. In the
// Bound one trace line shows the controller and the timer before and after.
TEST_F(LiveSound, TheResetStopsTheHeldVoicesAndCommitsAFreshController)
{
    initialize();
    scripted_drive d;
    ready_at_tick_ten(&d, &random_state);
    ASSERT_EQ(native_sound_controller_step(1, 0), nullptr);
    // The engine-only path holds a voice of its own on handle 3.
    const taxi_game_audio_request start{1, 10, 257};
    ASSERT_EQ(live_engine_dispatch(nullptr, &start), 3);
    live_engine_audio[1] = 3;
    live_engine_cooldown = 7;
    live_engine_factor = 100;

    // A shared state the import refuses (a rider past the customer count)
    // changes nothing.
    d.shared.aboard_customer = 2;
    const taxi_game_audio_controller before = live_sound_state;
    EXPECT_STREQ(native_sound_reset(1), "Recovered sound reset shared owners invalid.");
    EXPECT_EQ(std::memcmp(&before, &live_sound_state, sizeof before), 0);
    EXPECT_NE(audio_channels[2].sound, nullptr);
    d.shared.aboard_customer = -1;

    trace_capture capture;
    ASSERT_NE(capture.sink, nullptr);
    EXPECT_EQ(native_sound_reset(1), nullptr);
    const std::string trace = capture.finish();
    // The low engine voice (1), the road loop (2) and the engine path's
    // voice (3) are stopped, then the reset line: the controller after tick
    // 10 with the timer 7, and the fresh one with the timer 0.
    const size_t reset = trace.find("BOUND AUDIO RESET:");
    ASSERT_NE(reset, std::string::npos) << trace;
    EXPECT_EQ(trace.substr(reset), "BOUND AUDIO RESET:"
                                   " 1 0 0 0 2 0 0 0 0 0 0 128 60 256 0 0 0 0 0 0 0 -1 -1 0 7"
                                   " 0 0 0 0 0 0 0 0 0 0 0 0 0 256 0 0 0 0 0 0 0 -1 -1 0 0\n");
    EXPECT_EQ(trace.rfind("BOUND CHANNEL STOP: 1 ", 0), 0u) << trace;
    EXPECT_NE(trace.find("\nBOUND CHANNEL STOP: 2 "), std::string::npos) << trace;
    EXPECT_NE(trace.find("\nBOUND CHANNEL STOP: 3 "), std::string::npos) << trace;
    for (const taxi_audio_channel &c : audio_channels)
        EXPECT_EQ(c.sound, nullptr);
    EXPECT_EQ(d.shared.amplitude, 0);
    EXPECT_EQ(d.shared.fare_voice, 255);
    EXPECT_EQ(d.shared.work_driver_line, 255);
    EXPECT_EQ(live_engine_audio[0], 0u);
    EXPECT_EQ(live_engine_audio[1], 0u);
    EXPECT_EQ(live_engine_cooldown, 0);
    EXPECT_EQ(live_engine_factor, 256);

    // Without the engine voices the reset leaves everything as it is.
    recovered_engine_audio = 0;
    live_engine_factor = 100;
    d.shared.aboard_customer = 2;
    EXPECT_EQ(native_sound_reset(1), nullptr);
    EXPECT_EQ(live_engine_factor, 100);
}
