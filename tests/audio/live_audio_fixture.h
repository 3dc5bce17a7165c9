#pragma once

#include <gtest/gtest.h>

#include <string>

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "platform/platform.h"

// The live audio over the generated asset set: the executable is taken to
// sit in a folder beside the asset folder, so that "../assets/" finds it; the
// output device and the clock are fakes. Every live record is forgotten
// again at the end.
class LiveAudio : public testing::Test {
protected:
    void SetUp() override
    {
        executable = std::string(KESTRIVE_ASSET_DIR) + "/../bin/kestrive";
        files_fake.executable = executable.c_str();
        taxi_platform_file_ops_fake(&files, &files_fake);
        taxi_platform_audio_ops_fake(&audio, &device);
        clock_fake.frequency = TAXI_PLATFORM_COUNTER_FREQUENCY;
        clock_fake.now = 1;
        taxi_platform_clock_ops_fake(&clock, &clock_fake);
        native_audio_platform = {&files, &audio, &clock};
        native_sound = {};
        native_sound.random_state = &random_state;
        forget();
    }
    void TearDown() override
    {
        forget();
        native_audio_platform = {};
        native_sound = {};
    }
    static void forget()
    {
        native_audio_shutdown();
        recovered_engine_audio = recovered_game_audio = audio_preview = audio_output_disabled = 0;
        audio_settings_state = {};
        audio_global_volume = 0;
        audio_settings_from_save = 0;
        audio_source_frame = {0, TAXI_AUDIO_OUTPUT_RATE, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 256, {}};
        audio_counters = {0, TAXI_AUDIO_HASH_BASIS, 0, 0, 0, 0, 0, 0, 0};
        music_fade_factor = 256;
        native_audio_capture = {};
        native_audio_fare = {};
    }
    void initialize() { ASSERT_EQ(native_audio_initialize(), nullptr); }

    std::string executable;
    taxi_platform_file_fake files_fake{};
    taxi_platform_file_ops files{};
    taxi_platform_audio_fake device{};
    taxi_platform_audio_ops audio{};
    taxi_platform_clock_fake clock_fake{};
    taxi_platform_clock_ops clock{};
    uint32_t random_state = 0x1234;
};
