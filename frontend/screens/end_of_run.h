#pragma once

#include <cstdint>

#include "display/palette/palette.h"
#include "frontend/flows/name_entry.h"
#include "frontend/flows/results_flow.h"
#include "frontend/menus/menu_input.h"
#include "host/input/xbox.h"
#include "rules/fares/fare_session.h"

struct taxi_name_sources;

// The end of a drive session: once its main clock has run out and the
// gameplay has faded, the results count up; a top-ten place under the
// Normal Rules then enters its name; then the game over and the profile
// screen follow. One call a gameplay tick runs whichever of them is on,
// checked from the last to the first. Each fade hands its divider bytes to
// the next screen's.

// The results and name-entry screens' textures: loaded once (the results
// load also starts a fresh results picture) and re-uploaded at a fade cap.
// Each returns null or the sentence that ends the run.
struct taxi_end_run_textures {
    void *user;
    const char *(*results_load)(void *user);
    const char *(*results_cap)(void *user, int16_t cap);
    // The name entry's sources (layout and ring characters) come back in
    // *sources.
    const char *(*name_load)(void *user, const taxi_name_sources **sources);
    const char *(*name_cap)(void *user, int16_t cap);
};

// The screens after the name entry, filled by the game-over and profile
// screens: whether each runs, the game over's begin with the fade's divider
// bytes, and one tick of each (the profile's with the key mask). Sentence
// hooks give null or the sentence that ends the run; a missing member does
// nothing (a missing `*_running` answers 0).
struct taxi_end_run_handover {
    void *user;
    int (*profile_running)(void *user);
    int (*game_over_running)(void *user);
    const char *(*game_over_begin)(void *user, uint8_t divider, uint8_t reload);
    const char *(*game_over_tick)(void *user);
    const char *(*profile_tick)(void *user, uint32_t key_mask);
};

// The drive's side: its fare session, the gameplay fade and its step, the
// music stop, the music context's first byte, the save block's game
// settings (byte 7 set when the run unlocks the second city; may be null),
// the driver, whether the handheld-structured parent is in its time-expiry
// exit (the name entry then says nothing of the game over), and the line
// printer.
struct taxi_end_run_drive {
    void *user;
    taxi_fare_session *fare;
    const taxi_palette_fade *city_fade;
    void (*city_fade_step)(void *user, int32_t ticks);
    void (*music_stop)(void *user);
    uint8_t *music_context;
    uint8_t *save_settings;
    uint32_t driver;
    int (*parent_expiry_exit)(void *user);
    void (*print)(void *user, const char *line);
};

struct taxi_end_run {
    taxi_end_run_textures textures;
    taxi_end_run_handover handover;
    taxi_end_run_drive drive;

    // The results as drawn and the run they count.
    int32_t result_live_active;
    uint8_t results_preview;
    uint8_t result_rank;  // 1..99
    uint8_t result_class; // 0..8
    uint8_t result_customers;
    int32_t dollars, cents;
    taxi_results_state result_state;

    // The name entry: its sources, the rank it shows, its input (stepped
    // after the flow, so a press counts a tick after it is sampled) and its
    // state as drawn.
    const taxi_name_sources *name_sources;
    int32_t name_live_active;
    uint8_t name_display_rank;
    taxi_menu_input name_live_input;
    taxi_name_flow name_preview_state;
    // The initials the name entry accepted (zero-terminated), for the
    // profile commit; empty when no name was entered.
    uint8_t initials[TAXI_NAME_LETTERS + 1];
    uint8_t game_over_begun;
    // Keys a script adds to the profile screen's mask (0: none).
    uint32_t profile_script_keys;
};

extern taxi_end_run end_run_live;

// The chain before a session: nothing running (hooks and drive kept), and
// `result_live_flow` and `name_live_flow` cleared.
void taxi_end_run_reset(taxi_end_run *run);

// One tick of the chain: 0 while the session has not reached its results
// (the gameplay tick goes on), 1 when the chain ran (the tick ends there),
// -1 with *failure when the run must end.
int result_live_tick(taxi_end_run *run, const taxi_xbox_pad *pad, int32_t ticks, const char **failure);

// The chain's screens one by one, for a host that runs them as children of
// its own (null, or the sentence that ends the run): the results begun from
// the fare session's cash, customers, rank and class with the leaving
// fade's divider bytes; one results frame of `ticks` (a run that unlocks
// the second city sets the session's and the save block's byte 7); the name
// entry begun with the fade's divider bytes.
const char *taxi_end_run_results_start(taxi_end_run *run, const taxi_palette_fade *fade);
const char *taxi_end_run_results_frame(taxi_end_run *run, int32_t ticks);
const char *taxi_end_run_name_start(taxi_end_run *run, const taxi_palette_fade *fade);

// One tick of the name entry with the key mask (the game over instead once
// it has begun). Null or the sentence that ends the run.
const char *name_interactive_tick(taxi_end_run *run, uint32_t key_mask);

// The profile screen's key mask: the menu keys of the pad and keyboard and
// the keyboard's Up and Down arrows.
uint32_t taxi_end_run_profile_mask(const taxi_xbox_pad *pad);
