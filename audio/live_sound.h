#pragma once

#include <cstdint>
#include <cstdio>

#include "audio/audio_asset.h"
#include "audio/game_audio.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/files.h"

// The live sound bridge: the one-time audio set-up, the per-tick sound step
// that feeds the game audio controller from the drive, fare and input state,
// and the request callbacks that carry its requests out to the effect
// channels, the key model, the fare session's tip rewards and the game's
// random generator. The states of the other subsystems come in through
// `native_sound` (filled by the session host), so that audio depends on none
// of them.

// Run options, set by the command line.
extern int recovered_engine_audio;   // 1: the engine voices run
extern int recovered_game_audio;     // 1: the full controller runs
extern int audio_preview;            // 1: sound is played
extern int audio_output_disabled;    // 1: ... even so, nothing is played

// The values of one tick that the controller's input takes, gathered by the
// session host.
struct native_sound_tick {
    int32_t speed;
    int32_t top_speed;
    int32_t drive_value;
    int32_t amplitude;          // the drive context's engine amplitude (engine-only path)
    uint16_t engine_value;
    uint8_t result_display;     // fare session
    uint8_t end_flag;
    uint8_t exit_state;
    uint8_t start_active;       // the game-start sequence runs
    uint8_t fade_level;         // the gameplay fade level
    uint8_t accelerate;         // key model actions 2 and 3 under the control layout
    uint8_t brake;
    uint8_t settings_byte;      // save byte 0
    uint8_t driver;             // the chosen driver
    uint8_t attract;            // an attract drive runs: no sound step
    uint8_t passengers_ready;   // the passenger scene is initialised
    uint8_t passengers_supported; // the Bound challenge, or a rule mode other than 4
    uint8_t bound;              // the Bound challenge runs
    uint8_t bound_ended;        // its ended byte and result exit flag
    uint8_t bound_exit;
};

struct native_sound_sources {
    void *user;
    // Fills the tick's values; -1 when they cannot be read.
    int (*tick)(void *user, native_sound_tick *out);
    // Copies the live records the controller reads into `out`; -1 when
    // they are not valid. The write puts the controller's results back.
    int (*shared_read)(void *user, taxi_game_audio_shared *out);
    void (*shared_write)(void *user, const taxi_game_audio_shared *in);
    // Stores the engine amplitude of the engine-only path.
    void (*amplitude_write)(void *user, int32_t amplitude);
    // Driving action 0..6 of the key model: 1 active, 0 not.
    int (*action)(void *user, uint32_t action);
    // A near-miss tip of the fare session's rewards: 0 done, with the sound
    // id the reward names in *sound (-1 none); -1 failed.
    int (*tip)(void *user, uint32_t high_speed, int32_t amount, int32_t *sound);
    // The fare session's voice byte.
    int32_t (*selection)(void *user);
    uint32_t *random_state;     // the game's random state word
};
// Set by the session host before the audio set-up, which hands the random
// state word on to the music context.
extern native_sound_sources native_sound;

// The services the set-up opens its files and device with, set by the
// program at start.
struct native_audio_services {
    const taxi_platform_file_ops *files;
    const taxi_platform_audio_ops *audio;
    const taxi_platform_clock_ops *clock;
};
extern native_audio_services native_audio_platform;

extern uint8_t *music_bytes;             // the module image, owned
extern taxi_game_audio_input live_sound_input;
extern taxi_game_audio_controller live_sound_state;
extern uint32_t live_engine_audio[2];    // the engine-only path's two handles
extern int32_t live_engine_cooldown;
extern int16_t live_engine_factor;

struct native_sound_counters {
    uint64_t audio_requests;             // effect starts asked
    uint64_t audio_rejected;             // effect starts that found no channel
    uint32_t audio_request_counts[TAXI_AUDIO_SOUND_COUNT];
    uint64_t recovered_engine_frames;
    uint64_t recovered_game_frames;
    uint64_t recovered_game_requests;
    uint64_t recovered_game_rewards;
    uint64_t recovered_game_random;
    uint64_t recovered_game_near_miss;
    uint64_t recovered_game_reward_gated;
};
extern native_sound_counters native_sound_counts;

// The audio set-up, once per run: settings, sound bank, output host (with
// sound played), music module and pitch table; then `audio_live` = 1. Null
// when done (or already done), else the sentence with which the run must
// end.
const char *native_audio_initialize();

// The per-tick sound step over `ticks` handheld frames. Null, or the
// sentence with which the run must end.
const char *native_sound_controller_step(int32_t ticks, int paused);

// The sound step of a game reset (with the engine voices on; the caller
// runs it once the passenger scene is set up): the shared state is imported
// into the live controller ("Recovered sound reset shared owners invalid."
// when it is not valid), the voices it and the engine-only path still hold
// are stopped while audio runs (a reset forgets their handles, and a
// forgotten looping voice would hold its channel for good), the controller
// is reset with `live_engine_cooldown` as its auxiliary timer and committed,
// and the engine-only path takes its handles and fade factor. In the Bound
// (`bound`) with the audio-state trace on, one "BOUND AUDIO RESET:" line
// holds the controller and the timer before and after. Null, or the
// sentence with which the run must end.
const char *native_sound_reset(int bound);

// Starts bank sound `sound` (0..202) once on the effect channels, not looping
// and not protected, while audio runs; counted, a start without a free
// channel as rejected. The channel 0..3, or a negative answer when nothing
// started.
int native_audio_effect_start(uint32_t sound);

// The request callbacks. A failed request answers -1 and leaves its sentence
// for native_sound_error().
int32_t live_game_sound_dispatch(void *user, const taxi_game_audio_request *request);
int32_t live_engine_dispatch(void *user, const taxi_game_audio_request *request);
// The controller's selection callback: the fare session's voice byte.
int32_t live_game_sound_selection(void *user);
// The sentence of the last failed request, null when none failed.
const char *native_sound_error();

// The Bound audio-state trace: the program opens it once from its
// environment (TAXI_BOUND_AUDIO_STATE_TRACE) and points this at the sink of
// the "BOUND ..." audio lines; null when off. With it the Bound's tick step
// prints the controller, its input and the tick's requests, and every
// channel stop prints the channel before and after.
extern std::FILE *bound_audio_state_trace;

// The requests of one Bound tick, captured while the trace is on.
enum { BOUND_AUDIO_CAPTURE_CAPACITY = 32 };
struct bound_audio_capture_request {
    int32_t kind;
    uint32_t a;
    int32_t b;
    int32_t answer;
    int32_t fare_voice; // the fare session's voice byte after the request
};
extern uint8_t bound_audio_capture_active;
extern uint32_t bound_audio_capture_count;
extern bound_audio_capture_request bound_audio_capture_requests[BOUND_AUDIO_CAPTURE_CAPACITY];

// Writes the controller's fields in record order, each as " %lld": the ten
// handle words, the three signed words, the fade factor, the seven unsigned
// bytes and the three signed ones. Nothing for a null argument.
void bound_audio_capture_state(std::FILE *out, const taxi_game_audio_controller *controller);

// live_game_sound_dispatch, and while a capture is active the request, its
// answer and the fare's voice byte recorded; a 33rd request in one capture
// is refused before it is carried out ("Bound audio capture capacity
// exceeded.").
int32_t bound_audio_capture_dispatch(void *user, const taxi_game_audio_request *request);

// The music context's random callback: a draw 0..0xFFFF from the state word.
uint32_t music_shared_random(uint32_t *state);

// Forgets the set-up and every live sound record (tests, and a run's end).
// 0, or -1 when the output host's close reported a failure ("Native audio
// shutdown failed."); everything is released either way.
int native_audio_shutdown();
