#pragma once

#include <cstddef>
#include <cstdint>

#include "app/options/options.h"
#include "app/run/run.h"
#include "host/exits/normal_exit.h"

struct taxi_drive_session;
struct taxi_drive_tick_script;

// The front end's audio smokes: runs of the real front end in its window
// whose keys come from a script instead of the pad and keyboard, and which
// end by themselves once they have heard (or failed to hear) the sounds,
// music and screens they drive to. The script's mask replaces the front
// end's key mask while `startup_audio_smoke` is set; after every presented
// frame the smoke's completion check decides whether the run is over.

// Counters of the scripts and the checks; all zero at the start of a run.
struct app_audio_smoke_state {
    uint32_t tick;                 // front-end ticks of the smoke (t)
    uint8_t attract_seen;          // the demo ran
    uint32_t attract_drive_ticks;  // demo ticks
    uint32_t attract_return_ticks; // title ticks after the demo
    uint32_t return_profile_mask;  // the profile screen's scripted key
    uint32_t return_profile_input; // its step
    uint32_t return_music_frames;  // main-menu ticks with the music playing
    // The route-driven smokes: the navigator set up, and the reward requests
    // as it reads them.
    uint8_t navigator_ready;
    uint32_t navigator_rewards;
    uint8_t quit_complete, quit_credits_waiting, quit_credits_entered, quit_menu_started;
    uint32_t quit_settled;         // settled main-menu frames after the Quit
    uint32_t quit_key;             // the Quit key sequence's next key (0: not begun)
    taxi_normal_exit_state quit_parent; // the Quit's exit record, from the exit audio check
    uint8_t checkpoint_printed;
    // The drive's steps: the expiry's start (its initial clock and source
    // frame counter), the credits' audio ticks and entry.
    uint8_t expiry_started;
    int32_t expiry_initial_clock;
    uint32_t expiry_source_start;
    uint32_t credits_audio_ticks;  // audio frames of the drive outside its start and fades
    uint64_t credits_frames_seen;  // the audio frame count at the previous tick
    uint8_t credits_entered;
    uint64_t credits_music_frames_before, credits_nonzero_before;
    uint32_t credits_menu_starts_before;
    uint8_t ended;                 // a completion check ended the run
};
extern app_audio_smoke_state audio_smoke;

// What the scripted mask reads of the front end at a tick.
struct app_audio_smoke_screen {
    int32_t stage;
    uint8_t profile_live;   // the profile screen runs
    uint8_t profile_fading; // ... and its fade is still going
    uint8_t music_playing;
};

// The scripted key mask of the tick about to run, and the counters it
// steps: t grows by one on every call.
uint32_t app_audio_smoke_mask(const app_options *options, const app_audio_smoke_screen *screen);

// The plain start-up smoke's key at t: B, Down, A, Left and Right at the
// script's ticks through the main menu, Options and Sound, else 0.
uint32_t app_audio_smoke_plain_key(uint32_t t);

// Everything the completion checks read, gathered from the live game after
// a presented frame.
struct app_audio_smoke_view {
    uint32_t tick;
    int32_t stage;
    uint8_t simulation_error;
    uint8_t drive;          // a drive session runs
    // Menus and settings.
    uint32_t main_selection, options_selection, audio_selection;
    uint32_t save_effects_volume, global_volume;
    uint32_t effect_test_stops;
    // Sound and music counters.
    uint32_t sound_requests[3]; // sounds 1, 29 and 44
    uint32_t start_sounds[3];   // sounds 51, 52 and 53
    uint32_t start_sound_counts[3]; // the start sequence's own count of them
    uint8_t start_running;      // the game-start sequence still runs
    uint64_t audio_frames, pcm_hash, nonzero, music_frames, music_dispatches, music_nonzero, faded_frames;
    uint32_t rejected, unavailable;
    uint32_t selected_starts, menu_starts; // songs 0..3, song 4 (the menu)
    uint32_t loading_audio_frames;
    uint8_t music_playing, music_menu_flag, music_sound_flag;
    uint8_t music_random_is_game; // the music draws from the game's random word
    uint32_t game_random;
    // The attract smoke.
    uint8_t attract_live, attract_driver_live;
    uint32_t attract_drive_ticks, attract_return_ticks;
    // The expiry and the return.
    uint32_t return_profile_input, return_music_frames;
    int32_t fade_factor;
    uint8_t fade_gate, results_live, expiry_armed;
    int32_t main_clock;
    int32_t initial_clock;      // the expiry's clock at its start (1 when forced)
    uint32_t source_elapsed;    // handheld frames of the elapsed clock since then
    uint32_t presentations;     // frames presented
    uint32_t source_counter;    // the elapsed clock's handheld frame counter
    uint32_t updates;           // gameplay updates of native elapsed time
    // The credits.
    uint8_t credits_done;
    uint32_t credits_draws, credits_lines, credits_menu_starts, credits_music_frames, credits_nonzero;
    uint8_t credits_music_stopped;
    // The route-driven smokes: the navigator's calls and calls with a fare
    // aboard, its delivery route and waypoint, and the fare.
    uint32_t driving, hold;
    uint8_t quit_complete;      // a Quit smoke's Quit has faded out
    // The Quit-menu smoke, back on the main menu: its settled frames and
    // the credits entered on the way.
    uint32_t quit_settled, quit_credits_entered;
    uint8_t route_set;
    uint32_t waypoint;
    uint8_t trip_active;
    int32_t pickup_pending;     // a customer walks to the taxi
    int32_t speed;
    uint32_t completed;         // fares delivered
    int32_t dollars, cents;
    uint32_t context_starts;    // requests of sounds 83..130
    uint32_t driver_starts;     // requests of sounds 131..202
    uint32_t sound48, sound49;
    // The audio host's queue (have_host 0: no host; host_stats -1: its
    // measurement failed).
    uint8_t have_host;
    int8_t host_stats;
    int32_t host_pending;
    uint64_t host_writes, host_samples, host_position;
    uint32_t host_time_format, host_max_depth, host_overruns, host_waits;
    double host_seconds;
    // The tip: the near-miss rule over the traffic's follow calls, the
    // near misses the game's audio saw, its rewards and the gated ones.
    uint32_t near_calls, near_fast, near_cooled, near_close, near_behind, near_hits, near_contacts;
    int32_t near_top_speed;
    uint64_t near_closest;
    uint32_t near_miss_flags, rewards, rewards_gated;
    // The trip timer's draws with timestamped presentation and passengers.
    uint8_t timestamped_passengers;
    uint32_t timer_draws;
};

// Fills `view` from the live front end, drive and audio.
void app_audio_smoke_gather(const app_run *run, app_audio_smoke_view *view);

// What a completion check found: whether it is due (the run ends with it),
// its report lines, and the sentence of a failure.
struct app_audio_smoke_verdict {
    uint8_t due;
    char lines[1024];
    const char *failure;
    // A cleanup smoke's pickup check: the exit audio check runs after
    // `lines` and before `tail` (the closing lines).
    uint8_t exit_check;
    char tail[512];
};

// The checks of the audio smokes that `options` selects, in their order, on
// one gathered view. Nothing is due while no smoke's end has come.
void app_audio_smoke_verdict_of(const app_options *options, const app_audio_smoke_view *view,
                                app_audio_smoke_verdict *verdict);

// The loop's entry after each presented frame: gathers, runs the checks,
// prints the lines; *end = 1 when the smoke has ended (the loop stops).
// Null, or the sentence the run ends with.
const char *app_audio_smoke_checks(app_run *run, int *end);

// Before each gameplay tick of the front end's drive (not the demo's): the
// natural expiry's start is checked against the session's initial clock,
// the forced expiry sets the clock to 1, and the credits smoke enters the
// credits after 900 audio frames outside the start sequence and the fade. Null,
// or the sentence the run ends with.
const char *app_audio_smoke_drive_step(const app_run *run, taxi_drive_session *session);

// Before each gameplay update of a route-driven smoke (pickup, tip,
// delivery): one navigator decision on the live state for each handheld
// tick the update covers (at least one), unless the game-start sequence or
// the city fade runs, and the update's inputs from the last decision: the
// brake (else full throttle) and, with speed steering, the analog command.
// Null, or the sentence the run ends with.
const char *app_audio_smoke_drive_inputs(const app_run *run, const taxi_drive_session *session,
                                         taxi_drive_tick_script *script);

// Before the pause step of each gameplay tick of a Quit smoke: once the
// navigator has held the taxi by its fare for 180 ticks, the Quit key
// sequence, a key a tick, through the pause controller, with the taxi and
// the main clock frozen as they stand. Null, or the sentence.
const char *app_audio_smoke_quit_keys(const app_run *run, const taxi_drive_session *session);

// The Quit-menu smoke's parent over the Quit's exit record, once a
// presented frame after the Quit has faded out: the prepare first, then,
// while the credits it asked for are awaited, the resume with their done
// flag; the exit must end with nothing more to run (no result screens, no
// further child, paused and chosen no more, the music and redraw bytes set
// for the menu, the completion site).
enum : uint8_t {
    APP_QUIT_PARENT_WAIT = 0,    // the credits still run
    APP_QUIT_PARENT_CREDITS = 1, // the run qualified: the credits begin
    APP_QUIT_PARENT_FINISH = 2,  // the exit has ended: back to the main menu
};
// Before the prepare the record takes `qualified` (the fare qualified for
// the credits) as its credits byte, as the parent's record of a Quit holds
// it. Null with *next set, or the sentence the run ends with.
const char *app_quit_parent_step(taxi_normal_exit_state *exit, uint8_t qualified, uint8_t credits_awaited,
                                 uint8_t credits_done, uint8_t *next);

// After a front-end tick: the checkpoint line of the game smoke, once t
// has reached 900.
void app_audio_smoke_after_tick(const app_run *run);
