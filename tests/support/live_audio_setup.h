#pragma once

#include <cstdint>
#include <string>

#include "audio/live_sound.h"
#include "platform/platform.h"

// The fake file, device and clock services that the live sound bridge runs
// over ("../assets/" from a program in bin/ beside the asset folder).
// Header-only, so that the benchmarks use it without the test library.
struct live_audio_fakes {
    std::string executable = std::string(KESTRIVE_ASSET_DIR) + "/../bin/kestrive";
    taxi_platform_file_fake files_fake{};
    taxi_platform_file_ops files{};
    taxi_platform_audio_fake device{};
    taxi_platform_audio_ops audio{};
    taxi_platform_clock_fake clock_fake{};
    taxi_platform_clock_ops clock{};

    // Points the bridge at these fakes, with an empty live record that draws
    // from `random`.
    void install(uint32_t *random)
    {
        files_fake.executable = executable.c_str();
        taxi_platform_file_ops_fake(&files, &files_fake);
        taxi_platform_audio_ops_fake(&audio, &device);
        clock_fake.frequency = TAXI_PLATFORM_COUNTER_FREQUENCY;
        clock_fake.now = 1;
        taxi_platform_clock_ops_fake(&clock, &clock_fake);
        native_audio_platform = {&files, &audio, &clock};
        native_sound = {};
        native_sound.random_state = random;
    }
};

// The live sound bridge set up over the generated sound bank and music, both
// voice paths on; everything is forgotten again when it goes.
struct live_audio_setup : live_audio_fakes {
    const char *failure = nullptr; // the set-up's sentence, null when it is up

    explicit live_audio_setup(uint32_t *random)
    {
        install(random);
        recovered_engine_audio = recovered_game_audio = 1;
        failure = native_audio_initialize();
    }
    ~live_audio_setup()
    {
        native_audio_shutdown();
        recovered_engine_audio = recovered_game_audio = 0;
        native_audio_platform = {};
        native_sound = {};
    }
    live_audio_setup(const live_audio_setup &) = delete;
    live_audio_setup &operator=(const live_audio_setup &) = delete;
};
