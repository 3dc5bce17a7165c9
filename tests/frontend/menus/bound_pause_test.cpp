#include <gtest/gtest.h>

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/music_tracker.h"
#include "frontend/menus/bound_pause.h"
#include "frontend/menus/pause_menu.h"

// The pause frame's audio: opening pauses the music and saves and closes
// the effects gate; closing resumes the music and puts the saved gate back.
TEST(BoundPause, TheFrameOpensAndClosesTheSound)
{
    struct audio_case {
        uint8_t opened, closed;
        uint8_t playing_before, gate_before, saved_before;
        uint8_t playing, gate, saved;
    };
    const audio_case cases[] = {
        {1, 0, 1, 1, 0, 0, 0, 1},
        {0, 1, 0, 0, 1, 1, 1, 1},
        {0, 0, 1, 1, 0, 1, 1, 0}, // no event: nothing changes
    };
    for (const audio_case &c : cases) {
        music_tracker = taxi_music_tracker{};
        music_tracker.playing = c.playing_before;
        audio_settings_state = {32, 64, 1, c.gate_before, c.saved_before};
        taxi_pause_frame frame{};
        frame.events.opened = c.opened;
        frame.events.closed = c.closed;
        pause_consume_audio(&frame);
        EXPECT_EQ(music_tracker.playing, c.playing) << int(c.opened) << int(c.closed);
        EXPECT_EQ(audio_settings_state.effects_gate, c.gate) << int(c.opened) << int(c.closed);
        EXPECT_EQ(audio_settings_state.saved_effects_gate, c.saved) << int(c.opened) << int(c.closed);
    }
    pause_consume_audio(nullptr);
    music_tracker = taxi_music_tracker{};
    audio_settings_state = {};
}

// The hooks' step reports the menu's frozen flag and a confirmed exit, and
// a blocking byte keeps Start from opening the menu.
TEST(BoundPause, TheStepReportsTheMenuAndItsExit)
{
    const taxi_challenge_pause_hooks hooks = taxi_bound_pause_hooks();
    hooks.clear(nullptr);
    taxi_challenge_pause_state state{};
    const char *failure = nullptr;
    driving_buttons = taxi_input_state{};
    driving_buttons.pressed[TAXI_KEY_INDEX_START] = 1;
    ASSERT_EQ(hooks.step(nullptr, 1, 0, 0, &state, &failure), 0);
    EXPECT_EQ(state.frozen, 0) << "blocked while the fade runs";
    ASSERT_EQ(hooks.step(nullptr, 0, 0, 0, &state, &failure), 0);
    EXPECT_EQ(state.frozen, 1);
    EXPECT_EQ(native_pause_frame.request_count, 6u) << "the title's three parts and the three items";
    // Quit: down twice, A, Up to Yes, A.
    enum { UP = 6, DOWN = 7 }; // key indices in the handheld order
    const int keys[] = {DOWN, DOWN, TAXI_KEY_INDEX_A, UP, TAXI_KEY_INDEX_A};
    for (int key : keys) {
        driving_buttons = taxi_input_state{};
        driving_buttons.pressed[key] = 1;
        driving_buttons.repeat[key] = 1;
        ASSERT_EQ(hooks.step(nullptr, 0, 0, 0, &state, &failure), 0);
    }
    EXPECT_EQ(state.exit_asked, 1);
    EXPECT_EQ(state.exit, 2);
    EXPECT_EQ(state.frozen, 1);
    hooks.clear(nullptr);
    driving_buttons = taxi_input_state{};
    ASSERT_EQ(hooks.step(nullptr, 0, 0, 0, &state, &failure), 0);
    EXPECT_EQ(state.frozen, 0);
    EXPECT_EQ(state.exit, 0);
    EXPECT_EQ(native_pause_frame.request_count, 0u);
    audio_settings_state = {};
    music_tracker = taxi_music_tracker{};
}
