#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/audio_settings.h"
#include "audio/music_tracker.h"
#include "display/palette/palette.h"
#include "frontend/flows/choice_flow.h"
#include "frontend/menus/audio_menu.h"
#include "frontend/menus/challenge_menu.h"
#include "frontend/menus/control_menu.h"
#include "frontend/menus/menu_input.h"
#include "frontend/menus/normal_menu.h"
#include "frontend/menus/options_menu.h"
#include "frontend/menus/pc_display_settings.h"
#include "frontend/save/save_block.h"
#include "frontend/screens/loading_screen.h"

// The interactive front end, one handheld frame at a time: the title, the
// menus, the city and driver choice, the loading screen and the drive, each
// a stage that steps its screen's flow, composes the screen for the next
// draw, starts its sounds and moves on when the flow reports its route.
//
// The driver owns the flows and the stage; the screens drawn elsewhere
// (title and attract, credits, city and driver pictures, menu pictures,
// the drive and its end-of-run screens) and the program's services (sound,
// music, the drive load) are reached through `taxi_frontend_hooks`. An empty
// hook does nothing (a step hook then reports "still running", a composer
// draws nothing). A fatal step stores its sentence in `failure` and the
// driver does nothing more until the caller has ended the run with it.

enum taxi_frontend_stage : int32_t {
    TAXI_STAGE_CITY = 1,
    TAXI_STAGE_DRIVER = 2,
    TAXI_STAGE_GAMEPLAY = 3, // also the results, name entry, game over and profile inside the drive
    TAXI_STAGE_LOADING_IN = 5,
    TAXI_STAGE_LOADING_WORK = 6, // only while the drive loads
    TAXI_STAGE_LOADING_OUT = 7,
    TAXI_STAGE_MODE_MENU = 8,
    TAXI_STAGE_MAIN_MENU = 9,
    TAXI_STAGE_CONTROL = 10,
    TAXI_STAGE_OPTIONS = 11,
    TAXI_STAGE_SOUND = 12,
    TAXI_STAGE_PC_DISPLAY = 13,
    TAXI_STAGE_ATTRACT = 14,
    TAXI_STAGE_CHALLENGE_GRID = 15, // also the credits while they run
    TAXI_STAGE_CHALLENGE_BRIEFING = 16,
    TAXI_STAGE_TITLE = 17,
    TAXI_STAGE_PARENT = 18, // the handheld-structured path; not stepped here
};

enum : uint32_t {
    TAXI_FRONTEND_SOUND_MAX = 202,
    TAXI_FRONTEND_MENU_MUSIC_ORDER = 5,
    TAXI_FRONTEND_MUSIC_TESTS = 5,
    TAXI_FRONTEND_MENU_SONG = 4, // the song counter of the menu order
    TAXI_FRONTEND_SONGS = 5,
    TAXI_FRONTEND_CHALLENGES = 6, // Jump, Flag, Ball, Drift, Turn, Bound
    TAXI_FRONTEND_GAME_START_TICKS = 240,
};

// The tracker's first order of each music test song.
extern const uint32_t music_test_start_orders[TAXI_FRONTEND_MUSIC_TESTS];

// What one title frame reports: 0 still open, 1 A or Start, 2 the idle
// time-out; up to two sounds (-1 none); on 1, the title's menu input (with
// the button still held) and the divider bytes of its fade.
struct taxi_frontend_title {
    int32_t result;
    int32_t sounds[2];
    taxi_menu_input input;
    uint8_t divider, reload;
};

// The screens' and services' entry points, each named by what it does.
// Sentence-returning hooks give null or the sentence that ends the run;
// int hooks 0 or -1 unless stated.
struct taxi_frontend_hooks {
    void *user;

    // Title and attract. title_begin loads and prepares the title screen
    // and uploads its first frame. title_step runs one title frame with the
    // game's random word, the keys and the effects gate, and uploads it.
    const char *(*title_begin)(void *user);
    const char *(*title_step)(void *user, uint32_t keys, uint32_t effects_gate, taxi_frontend_title *out);
    // Begins the attract session with a random draw 0..65535 and the driver.
    const char *(*attract_begin)(void *user, uint32_t random, uint32_t driver);
    // One attract frame: 1 when A or Start ask to end it (the city fade-out
    // then starts), 0 otherwise.
    int (*attract_step)(void *user, uint32_t fade_active, uint32_t a, uint32_t start);
    // 1 once the attract session has ended.
    int (*attract_finish)(void *user);
    // A random word 0..65535 from the game's random state.
    uint32_t (*random)(void *user);

    // The credits frame with the keys while the credits run in stage 15.
    const char *(*credits_frame)(void *user, uint32_t keys);

    // The pictures: the menu at its index (0..4 main, 5..8 rule mode), cap
    // and slide; the submenu of stage 10..13; the challenge grid or
    // briefing; the city and driver screens at a cap; the driver screen's
    // preview and scroll reset.
    const char *(*menu_upload)(void *user, uint32_t index, int32_t cap, int32_t slide);
    const char *(*submenu_upload)(void *user, int32_t stage);
    const char *(*challenge_upload)(void *user, uint32_t briefing);
    const char *(*city_upload)(void *user, int32_t cap);
    const char *(*driver_upload)(void *user, int32_t cap);
    void (*driver_reset)(void *user);

    // The drive: one tick (with a released pad in the attract); 1 once the
    // profile screen after a run has finished and committed (its input and
    // fade then carried into the main menu); the profile's reset.
    const char *(*drive_tick)(void *user, uint32_t released);
    int (*profile_committed)(void *user, taxi_menu_input *input, uint8_t *divider, uint8_t *reload);
    void (*profile_reset)(void *user);
    // A challenge run: submode 0..5 and the driver; loads its world and
    // drive state.
    const char *(*challenge_course_begin)(void *user, uint32_t submode, uint32_t driver);
    // The game-start sequence of an ordinary drive, for the ticks.
    void (*game_start_begin)(void *user, uint32_t ticks);
    // 1 when the handheld-structured parent path is asked for.
    int (*parent_path)(void *user);
    // The parent takes the confirmed driver's game over (it leaves the stage
    // to the parent); null: the stage is simply left to it.
    const char *(*parent_begin)(void *user);

    // The loading screen: its assets and textures loaded once and shown
    // at cap 0; an upload at a level; the drive load that advances it
    // (driver 0..3, attract flag); the clock reset after the load.
    const char *(*loading_show)(void *user, uint32_t frame);
    const char *(*loading_upload)(void *user, int16_t cap, uint32_t frame);
    const char *(*drive_begin)(void *user, uint32_t driver, uint32_t attract);
    void (*clock_reset)(void *user);

    // Audio: 1 while audio is live; a bank sound (0..202) on the effect
    // channels (0 started, -1 refused); every effect channel stopped; the
    // tracker started at an order or stopped; the session music begun.
    int (*audio_live)(void *user);
    int (*sound_start)(void *user, uint32_t sound);
    void (*effects_stop)(void *user);
    const char *(*music_start)(void *user, uint32_t order);
    void (*music_stop)(void *user);
    // The tracker paused (resume 0) or resumed where it halted (resume 1).
    void (*music_pause)(void *user, uint32_t resume);
    // The session music begun; *song receives the song it chose (0..3).
    const char *(*session_music_begin)(void *user, uint32_t *song);

    // The PC Display options' effects (frame rate, target, window, 4K scenery).
    taxi_pc_display_hooks display;

    // A line for standard output.
    void (*print)(void *user, const char *line);
};

// The driver's records (the live one is `frontend_live`).
struct taxi_frontend {
    int32_t stage;
    const char *failure; // the sentence that ends the run, null while running

    taxi_save_block *block;           // the live save block
    taxi_pc_display_settings *display; // the live PC Display settings
    taxi_audio_settings *audio;       // volumes and gates
    taxi_music_context *music;        // its first four bytes: menu music, Sound menu, selection, test

    taxi_menu_input input; // shared by stages 8..13, 15, 16
    taxi_normal_menu_flow normal_flow;
    uint8_t main_selection, mode_selection;
    taxi_options_menu_flow options_flow;
    uint8_t options_selection;
    taxi_audio_menu_flow audio_flow;
    uint8_t audio_selection;
    taxi_control_menu control;
    taxi_palette_fade control_fade;
    uint8_t pc_display_row;
    taxi_challenge_menu_flow challenge_flow;
    uint8_t challenge_selection;
    uint8_t challenge_submode; // 0..5
    uint8_t challenge_driver;  // 0..3
    uint8_t current_profile;   // 0..1
    taxi_city_flow city_flow;
    taxi_driver_flow driver_flow;
    taxi_menu_input city_input, driver_input;
    taxi_loading_flow loading_flow;
    uint8_t loading_visible;
    uint32_t loading_rendered; // frames the drive load's observer drew
    taxi_palette_fade city_fade;
    int32_t city_fade_cap;

    // The fade divider bytes the leaving screen hands to the next flow.
    uint8_t carry_divider, carry_reload;

    uint32_t presentation_counter;
    uint32_t submenu_blink;
    uint8_t attract;       // 1 while the attract drive runs (and while it loads)
    uint8_t credits_active;
    uint8_t music_loaded;
    uint8_t game_driver;   // 0..3
    uint32_t sound_requests, sound_refusals, music_starts;
    // The run's tracker starts by song, kept with the drive's (0..3 the
    // session's chosen songs, 4 the menu order); null: not kept. The
    // session music counts its song, the menu and credits music the menu
    // order, the Sound menu's music tests their song (test 4, the menu
    // music restored on leaving the menu, the menu order).
    uint32_t *song_starts;
    uint32_t effect_test_stops; // the Sound menu's effect tests stopped the effect channels

    taxi_frontend_hooks hooks;
};

extern taxi_frontend frontend_live;

// A driver before its first screen: no stage, every selection at 0, the
// divider bytes 1, 1, the records and hooks given (null records are refused
// by the steps that need them).
void taxi_frontend_init(taxi_frontend *fe, taxi_save_block *block, taxi_pc_display_settings *display,
                        taxi_audio_settings *audio, taxi_music_context *music, const taxi_frontend_hooks *hooks);

// Counts a tracker start of the song (0..4) in fe->song_starts; other
// songs, a null driver or no counters count nothing.
void taxi_frontend_count_song(taxi_frontend *fe, uint32_t song);

// One front-end frame with the active-high key mask (A 1, B 2, Select 4,
// Start 8, Right 16, Left 32, Up 64, Down 128, R 256, L 512). Null while
// running, else the sentence that ends the run (kept in fe->failure).
const char *taxi_frontend_tick(taxi_frontend *fe, uint32_t key_mask);
// The live driver's frame: taxi_frontend_tick over `frontend_live`.
const char *startup_tick_control(uint32_t key_mask);

// The menu hosts that enter the stages; each null or the sentence.
const char *title_live_begin(taxi_frontend *fe);
const char *startup_parent_begin(taxi_frontend *fe, uint32_t main_flag, uint32_t with_music);
// The grid (16 for the briefing, 15 for the grid), or -1 refused.
int32_t challenge_live_begin(taxi_frontend *fe, uint32_t briefing);
// After a challenge run: back to the grid on the finished challenge's
// button (its drive-preview flag, 0..5 = Jump..Bound, else Jump).
const char *challenge_jump_return_grid(taxi_frontend *fe, int32_t finished_challenge);
const char *challenge_course_begin_live(taxi_frontend *fe);
const char *startup_loading_begin(taxi_frontend *fe);

// A bank sound (0..202) while audio is live: counted, and a refused start
// counted too. The start's result, or -1 for another id or no audio.
int audio_request_channel(taxi_frontend *fe, uint32_t sound);
void audio_request(taxi_frontend *fe, uint32_t sound);
// Music test n (0..4) while audio is live: the tracker stopped and, with the
// music gate open, started at its song's order.
const char *music_test_start(taxi_frontend *fe, uint32_t n);

struct taxi_pause_events;
// The pause frame's audio: on its opened event the music pauses and the
// effects gate closes (kept aside); on its closed event the music resumes
// and the gate is restored.
void pause_consume_audio(taxi_frontend *fe, const taxi_pause_events *events);

// The grid button of a challenge (0..5 = Jump..Bound: buttons 2..7); any
// other value gives Jump's.
uint32_t taxi_frontend_challenge_button(int32_t challenge);
