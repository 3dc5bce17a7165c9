/*
 * Brackets each test with the same reset of the process-wide audio globals, so settings, counters
 * and channels from one test cannot leak into the next.
 */
#pragma once

#include <gtest/gtest.h>

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "platform/platform.h"
#include "tests/support/live_audio_setup.h"

// The live audio over the generated asset set and the fake services. Every
// live record is forgotten again at the end.
class LiveAudio : public testing::Test, protected live_audio_fakes {
protected:
    void SetUp() override
    {
        install(&random_state);
        forget();
    }
    void TearDown() override
    {
        // Must precede the clearing below: shutting down an open output still calls the fake
        // device.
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
    // A failed ASSERT returns from this helper only; the calling test carries on.
    void initialize() { ASSERT_EQ(native_audio_initialize(), nullptr); }

    // Shared by pointer, so draws advance it; forget() leaves it alone, and a test that replays a
    // run must reseed it.
    uint32_t random_state = 0x1234;
};
