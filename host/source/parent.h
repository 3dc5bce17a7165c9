#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "frontend/menus/menu_input.h"
#include "host/exits/normal_exit.h"
#include "host/source/frame_loop.h"

struct taxi_frontend;

// The handheld-structured parent: a game that the front end's menus started
// is handed to the frame loop, keeps its canonical game state through
// Retry, Quit with its credits and the result screens after the main clock
// expired, and goes back to the main menu without a reset of the game
// owners. The parent starts, checks and ends its phases; the main loop's
// handheld-structured turn steps the credits and the result screens.
//
// Every failure comes back as the sentence with which the run ends (null:
// done).

enum : uint32_t {
    SOURCE_PARENT_RULE_MODE_BITS = 0x60, // save byte 0's rule mode
    SOURCE_PARENT_FROZEN_SCENE = 5632, // the passenger scene's leading bytes the result children may not move
    SOURCE_CREDITS_FROM_QUIT = 2,
    SOURCE_CREDITS_FROM_RESULTS = 3,
    SOURCE_PARENT_FRONTEND_DRIVER = 2,   // the front end's driver stage
    SOURCE_PARENT_FRONTEND_GAMEPLAY = 3,
    SOURCE_PARENT_FRONTEND_PARENT = 18,  // the stage the front end leaves to the parent
};

struct source_parent_state {
    int64_t frequency;
    uint32_t alternate, cycle, cycle_reset; // the smokes' toggles, advanced at each menu return
    uint32_t entries;
    uint32_t entry_counter, ready_counter;
    uint32_t entry_random;
    uint64_t ready_audio_ticks;
    uint32_t readies, returns, credits_runs;
    uint32_t reentry_checks;
    uint64_t entry_publications;
    uint32_t return_counter;
    int64_t ready_commits;
    uint64_t credits_start_ticks;
    int32_t ready_x, ready_z;
    taxi_normal_exit_state return_exit;
    int32_t total_stops;
    taxi_menu_input credits_input; // the driving key model carried into the credits
};

struct source_results_state {
    taxi_normal_exit_children children;
    taxi_menu_input input; // the result children's menu input
    uint8_t active;
    uint8_t unused[3];
    uint32_t completed, child_begins;
    uint32_t returns[2];
    uint32_t ticks;
    int64_t commits;     // source_commits at the expiry
    uint32_t updates;    // live_host_updates at the expiry
    // What the result children may not move.
    taxi_vehicle car;
    taxi_actor_effects effects;
    uint8_t scene[SOURCE_PARENT_FROZEN_SCENE];
    int32_t main_clock;
};

// The front end's and the program's services of the parent. Sentence hooks
// give null when done; a null hook does nothing.
struct source_parent_hooks {
    void *user;
    // The chosen city's drive assets reloaded in place, with the frame host
    // and the drive's bootstrap render bound to them.
    const char *(*load_city)(void *user, const char *city);
    // The scene and drive graphics loaded for drawing at the hand-over.
    const char *(*load_graphics)(void *user);
    // The frame loop's clock re-based (after work that must not count as
    // elapsed time).
    void (*rebase)(void *user);
    // The main menu entered with the redraw byte (music restarts with it).
    const char *(*menu_begin)(void *user, uint32_t redraw);
    // The result children: the results screen (cash, tips, customers, rank,
    // class), game over, credits (begun from the results), profile (the
    // music restarted when redraw is set) and name entry; the children's
    // menu input goes with them.
    const char *(*results_begin)(void *user, const taxi_menu_input *input);
    const char *(*game_over_begin)(void *user);
    const char *(*credits_begin)(void *user, uint32_t from, const taxi_menu_input *input);
    const char *(*profile_begin)(void *user, uint8_t redraw, const taxi_menu_input *input);
    const char *(*name_begin)(void *user, const taxi_menu_input *input);
    // 1 when the fare's rank earns a name in the ranking (null: never).
    int (*name_eligible)(void *user);
    // The result screens switched off after the last child.
    void (*children_end)(void *user);
};

struct source_parent_options {
    uint8_t requested;
    uint8_t retry_smoke_after_ready; // the plain parent smoke plays the Retry script once driving
    uint8_t unused[2];
    int32_t profile_mode = -1; // the rule-mode bits the mode menu must have chosen (-1: none asked for)
    std::FILE *out = nullptr; // the report lines (null: standard output)
};

struct source_parent {
    source_parent_options options;
    source_parent_hooks hooks;
    source_parent_state state;
    source_results_state results;
    int32_t phase; // source_parent_phase (SOURCE_PARENT_*)
    source_frame_loop *loop;
    taxi_frontend *frontend;
    taxi_input_state *driving_buttons;
    const uint8_t *save_block; // byte 4: the chosen city
};

// The frame loop's parent links (phase, entries, the exit hooks) over this
// parent.
void source_parent_attach(source_parent *parent, source_frame_loop *loop);

// Entry from the driver screen's confirmation.
const char *source_parent_begin(source_parent *parent);
// The hand-over from the restart flow that loaded the city to driving.
const char *source_parent_ready(source_parent *parent);
// Back to the main menu after Quit or after the result children.
const char *source_parent_return_menu(source_parent *parent);
// The credits after a confirmed Quit with credits due (phase 3).
const char *source_parent_quit_credits(source_parent *parent);
// The expiry's result children begun (phase 4).
const char *source_parent_results_begin(source_parent *parent);
// The next result child for a children poll's result: 2 a child to begin,
// 1 the children are done.
const char *source_parent_results_advance(source_parent *parent, int poll);
// The exit record's choice, paused and pause-blocking bytes back into the
// fare, the session copies, the pause state and the presentation, its music
// byte into the music context.
void source_parent_alias_exit(source_parent *parent);
// The game has not moved while a result child ran.
const char *source_parent_results_frozen(const source_parent *parent);

// The key models carried between driving and the menus.
void source_keys_to_menu(const taxi_input_state *keys, taxi_menu_input *out);
void source_keys_from_menu(const taxi_menu_input *input, taxi_input_state *out);
