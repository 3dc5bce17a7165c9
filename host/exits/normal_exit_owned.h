#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/audio_channel.h"
#include "audio/audio_settings.h"
#include "audio/game_audio.h"
#include "audio/music_tracker.h"
#include "display/palette/city_palette.h"
#include "host/exits/normal_exit.h"
#include "host/loading/loading_pending.h"
#include "rules/fares/passenger_scene.h"
#include "rules/fares/session_record.h"

// The host's side of the exit routine for the handheld-structured loop: it
// starts the exit fade, runs the routine's sound steps natively once the fade
// has ended, and keeps the pause, fare, session and presentation bytes that
// the handheld game reads in step through the exit.

enum : uint8_t {
    TAXI_EXIT_PHASE_IDLE = 0,
    TAXI_EXIT_PHASE_FADE = 1,
    TAXI_EXIT_PHASE_TRANSFERRED = 2,
    TAXI_EXIT_PHASE_CREDITS = 3,
    TAXI_EXIT_PHASE_DONE = 4,
    TAXI_EXIT_PHASE_FAILED = 255,
};

// The pause bytes the exit reads and aliases, by position (the pause menu's
// open, item, confirming, answer, result and quit-flag bytes).
enum : uint32_t {
    TAXI_EXIT_PAUSE_PAUSED = 0,
    TAXI_EXIT_PAUSE_CHOICE = 4,    // 1 Retry, 2 Quit
    TAXI_EXIT_PAUSE_CONFIRMED = 5, // the Quit was confirmed
    TAXI_EXIT_PAUSE_BYTES = 6,
    TAXI_EXIT_FRAME_FADE = 3,        // the pause frame's byte that asks for the exit fade
    TAXI_EXIT_SESSION_QUALIFIED = 59, // the session record's copy of the fare's qualified flag
    TAXI_EXIT_SAVE_FLAGS_MIN = 0xA0,  // save byte 0 (signed) may not be below -96
    TAXI_EXIT_HELD_HANDLE_MAX = 4,
};

// The session record's copies of the exit bytes (their places in the record
// belong to the program that binds the exit).
struct taxi_normal_exit_session_copies {
    uint8_t *choice;
    uint8_t *paused;
    uint8_t *second_exit;
};

// Puts back the effects gate the pause saved: 0 or -1.
typedef int (*taxi_exit_restore_effects_fn)(taxi_audio_settings *settings);

struct taxi_normal_exit_owned {
    uint8_t *pause;                         // TAXI_EXIT_PAUSE_BYTES bytes
    taxi_ordinary_loading_pending *loading; // the restart's loading presentation
    taxi_display_part *display;             // the exit fade's palette and the host fade
    taxi_session *session;                  // native_session_init
    taxi_normal_exit_session_copies copies;
    taxi_passenger_scene *passenger_scene;  // its fare session's two exit bytes
    taxi_game_audio_controller *sound;      // live_sound_state
    taxi_audio_channel *channels;           // the four effect channels
    taxi_audio_settings *settings;
    taxi_music_tracker *tracker;
    const uint16_t *sound_stop;  // the rate a stopped channel keeps
    const uint8_t *content_off;  // the loading context's
    uint8_t *confirmation;       // the mirror of the Quit confirmation
    taxi_exit_restore_effects_fn restore_effects;
    taxi_normal_exit_state exit;
    taxi_normal_exit_list list;
    int32_t cleanup_result; // the ordered stops of the clean-up
    uint8_t exit_phase;     // TAXI_EXIT_PHASE_*
    uint8_t busy;
};

// Every form answers -1 while busy, after a failure (phase 255 refuses
// everything), with a context that is not valid or in a phase it does not
// serve.

// The pause frame's exit request fades out: the choice, paused and
// confirmation bytes are mirrored and the fade starts (phase 1). Quit needs
// the confirmation. 0, or -1 (phase 255 when the fade fails to start).
int taxi_normal_retry_owned_fade(taxi_normal_exit_owned *context, const void *pause_frame);
int taxi_normal_quit_owned_fade(taxi_normal_exit_owned *context, const void *pause_frame);
// The main clock's expiry fades out unpaused: the fare's exit byte must be 2
// and its second 0, the pause neither paused nor confirmed.
int taxi_normal_expiry_owned_fade(taxi_normal_exit_owned *context);

// Once the fade has ended: the exit begins and its sound steps run (phase
// 2). 0 while the fade or the loading presentation still runs; Retry 2, Quit
// and expiry 1 (again on a repeated call); -1 (phase 255 when a step failed).
int taxi_normal_retry_owned_transfer(taxi_normal_exit_owned *context);
int taxi_normal_quit_owned_transfer(taxi_normal_exit_owned *context);
int taxi_normal_expiry_owned_transfer(taxi_normal_exit_owned *context);

// After the Quit's transfer: 1 done (phase 4), or 2 with the credits due
// (phase 3), 0 while the credits run; the exit's bytes are aliased into the
// pause, fare and session bytes. -1 (phase 255 on an unexpected list).
int taxi_normal_quit_owned_prepare(taxi_normal_exit_owned *context);
// The credits have finished (nonzero): the exit ends (phase 4), 1; 0 before.
int taxi_normal_quit_owned_resume(taxi_normal_exit_owned *context, uint32_t credits_finished);

// The clean-up's stop callback: a stop of handle 1..4 stops that effect
// channel with the sound-stop rate; 0, else -1.
int32_t taxi_normal_exit_stop_sound(void *context, const taxi_game_audio_request *request);

// 1 when every pointer is set, the loading content is on, save byte 0 is not
// below -96, the loading presentation is bound (its owner with a display
// part, and its presentation), the held sound handles are
// at most 4 and (type nonzero) the pause choice is `type`.
int taxi_normal_exit_owned_valid(const taxi_normal_exit_owned *context, uint8_t type);
