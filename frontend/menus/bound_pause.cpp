/*
 * Connects a challenge's pause hooks to the live pause menu, driving buttons, music tracker and
 * audio settings. A step runs the menu control, which fills the frame's events, applies those
 * events to the sound, presents the menu and then copies its state out for the challenge. The
 * hooks share global records, so their user pointer goes unread.
 */
#include "frontend/menus/bound_pause.h"

#include <cstring>

#include "audio/audio_frame.h"
#include "audio/music_tracker.h"
#include "frontend/menus/audio_settings.h"
#include "frontend/menus/menu_input.h"
#include "frontend/menus/pause_menu.h"

taxi_menu_input challenge_jump_end_input = {};

namespace {

// The pause menu's sprites are laid out on the handheld's screen width.
constexpr uint32_t kScreenWidth = 240;

int step(void *, uint8_t fade, uint8_t start, uint8_t ended, taxi_challenge_pause_state *state,
         const char **failure)
{
    *failure = "Bound sampled pause controller failed.";
    if (!state || taxi_pause_menu_control_sampled(&native_pause.menu, &driving_buttons, fade, start, ended,
                                                  &native_pause_frame.events) != 0)
        return -1;
    // The sound follows the events before anything is drawn, so a failed presentation still leaves
    // music and gate matching the menu.
    pause_consume_audio(&native_pause_frame);
    *failure = "Bound pause presentation failed.";
    if (taxi_pause_runtime_present(&native_pause, fade, kScreenWidth, &native_pause_frame) != 0)
        return -1;
    state->frozen = native_pause.menu.open;
    state->exit = native_pause.menu.result;
    state->exit_asked = native_pause_frame.events.confirmed;
    return 0;
}

int restore_effects(void *)
{
    if (taxi_audio_settings_restore_effects(&audio_settings_state) != 0)
        return -1;
    return audio_settings_state.effects_gate == audio_settings_state.saved_effects_gate ? 0 : -1;
}

void clear(void *)
{
    taxi_pause_menu_reset(&native_pause.menu);
    native_pause.menu.result = 0;
    native_pause_frame.request_count = 0;
    challenge_jump_end_input = taxi_menu_input{};
}

void end_input(void *, uint32_t mask, uint8_t pressed[8])
{
    // The tick count is fixed at 1, so this record advances by calls and not by elapsed time.
    taxi_menu_input_step(&challenge_jump_end_input, mask, 1);
    std::memcpy(pressed, challenge_jump_end_input.pressed, 8);
}

} // namespace

void pause_consume_audio(const taxi_pause_frame *frame)
{
    if (!frame)
        return;
    // The two events are tested separately: a frame carrying both pauses first and resumes second,
    // ending with the gate as it was.
    if (frame->events.opened) {
        taxi_music_playback(&music_tracker, 1);
        taxi_audio_settings_disable_effects(&audio_settings_state);
    }
    if (frame->events.closed) {
        taxi_music_playback(&music_tracker, 2);
        taxi_audio_settings_restore_effects(&audio_settings_state);
    }
}

taxi_challenge_pause_hooks taxi_bound_pause_hooks()
{
    taxi_challenge_pause_hooks hooks{};
    hooks.step = step;
    hooks.restore_effects = restore_effects;
    hooks.clear = clear;
    hooks.end_input = end_input;
    return hooks;
}
