#pragma once

#include <cstddef>
#include <cstdint>

// The handheld game's exit routine: Retry, Quit and the expiry of the main
// clock decided as lists of handheld routine sites for the host to run (the
// sound clean-up, the music, the restart, the child screens) and the site of
// the callback that runs once the exit is done. The routine keeps no host
// state: everything lives in the exit record.

enum : uint8_t {
    TAXI_NORMAL_EXIT_RETRY = 1,
    TAXI_NORMAL_EXIT_QUIT = 2, // also the expiry of the main clock
};

enum : uint8_t {
    TAXI_NORMAL_EXIT_IDLE = 0,     // idle or done
    TAXI_NORMAL_EXIT_BEGUN = 1,    // Quit or expiry
    TAXI_NORMAL_EXIT_RESTART = 2,  // Retry
    TAXI_NORMAL_EXIT_CREDITS = 3,  // the credits child pending
    TAXI_NORMAL_EXIT_CHILDREN = 4, // the result children running
};

enum : uint32_t {
    TAXI_EXIT_SITE_AUDIO_CLEANUP = 0x08010AACu,
    TAXI_EXIT_SITE_MUSIC_RESUME = 0x08027754u,
    TAXI_EXIT_SITE_RESTORE_EFFECTS = 0x0802771Cu,
    TAXI_EXIT_SITE_MUSIC_STOP = 0x08027730u,
    TAXI_EXIT_SITE_RESTART = 0x0800AC70u,
    TAXI_EXIT_SITE_CREDITS = 0x080243A4u,
    TAXI_EXIT_SITE_RESULTS = 0x0802392Cu,
    TAXI_EXIT_SITE_NAME_ENTRY = 0x080253E4u,
    TAXI_EXIT_SITE_GAME_OVER = 0x08024098u,
    TAXI_EXIT_SITE_PROFILE = 0x08024674u,
    TAXI_EXIT_SITE_COMPLETION = 0x080174DDu,
    TAXI_EXIT_SITE_FADE = 0x0800E5A8u,
    TAXI_EXIT_LIST_MAX = 10,
    TAXI_EXIT_CHILDREN = 5,
    TAXI_EXIT_RESULT_SCREENS = 4,
};

struct taxi_normal_exit_state {
    uint8_t kind;        // TAXI_NORMAL_EXIT_*; any other value: nothing to do
    uint8_t skip;        // nonzero: the exit lists nothing
    uint8_t paused;      // the game was paused when the exit began
    uint8_t fare_mark;   // mirror of the fare session's second exit byte
    uint8_t busy;        // nonzero refuses every operation
    uint8_t credits_due; // the run qualified for the credits
    uint8_t results_suppressed; // no result screens (the Quit was confirmed)
    uint8_t music_flag;  // 1 once the exit hands over to child screens
    uint8_t redraw;      // likewise; the profile child clears it after restarting the music
    uint8_t results_queued;
    uint8_t state;       // TAXI_NORMAL_EXIT_IDLE..CHILDREN
    uint8_t zero11;
    uint32_t completion; // TAXI_EXIT_SITE_COMPLETION once the exit is done
};
static_assert(sizeof(taxi_normal_exit_state) == 16);
static_assert(offsetof(taxi_normal_exit_state, results_suppressed) == 6);
static_assert(offsetof(taxi_normal_exit_state, state) == 10);
static_assert(offsetof(taxi_normal_exit_state, completion) == 12);

struct taxi_normal_exit_list {
    uint32_t count;
    uint32_t sites[TAXI_EXIT_LIST_MAX];
};
static_assert(sizeof(taxi_normal_exit_list) == 44);

// The expiry's chain of result children.
enum : uint8_t {
    TAXI_EXIT_STEP_CREDITS = 1,
    TAXI_EXIT_STEP_RESULTS = 2,
    TAXI_EXIT_STEP_NAME_ENTRY = 3,
    TAXI_EXIT_STEP_GAME_OVER = 4,
    TAXI_EXIT_STEP_PROFILE = 5,
    TAXI_EXIT_STEP_DONE = 6,
};

struct taxi_normal_exit_children {
    taxi_normal_exit_state *exit;
    uint32_t current;  // the running child's site
    uint32_t returned; // the last site a child returned
    uint8_t step;      // TAXI_EXIT_STEP_*
};

// The child screens by step - 1.
extern const uint32_t taxi_normal_exit_child_sites[TAXI_EXIT_CHILDREN];

// Every operation answers -1 (nothing written) for a null argument, a busy
// exit or a state it does not serve, and otherwise empties the list before
// it lists anything.

// 0 nothing to do (another kind, or skipped); else the sound clean-up, the
// music resume and effects restore when paused, the music stop, and for
// Retry the restart: 2 (state 2) for Retry, 1 (state 1) for Quit or expiry.
int taxi_normal_exit_begin(taxi_normal_exit_state *exit, taxi_normal_exit_list *list);
// State 2: 0. State 1: hands over to the children; 2 with the credits listed
// (state 3) when due, else the exit ends (the result screens listed unless
// suppressed): 1.
int taxi_normal_exit_prepare(taxi_normal_exit_state *exit, uint32_t ignored, taxi_normal_exit_list *list);
// State 3 only: 0 while the credits run, then the exit ends as in prepare: 1.
int taxi_normal_exit_resume(taxi_normal_exit_state *exit, uint32_t credits_finished, taxi_normal_exit_list *list);
// As prepare, but with the credits due the credits and (unless suppressed)
// the result screens are listed together and the exit ends at once: 1.
int taxi_normal_exit_finish(taxi_normal_exit_state *exit, uint32_t ignored, taxi_normal_exit_list *list);
// A clear children record over an exit begun for Quit or expiry (state 1,
// not skipped): 2 with the first child listed (the credits when due, else
// the results; exit state 4), or 1 when nothing follows (the results
// suppressed and no credits: the exit ends, step 6).
int taxi_normal_exit_children_begin(taxi_normal_exit_children *children, taxi_normal_exit_state *exit,
                                    taxi_normal_exit_list *list);
// `returned`: 0 while the running child runs (0), its own site when it has
// returned (2 with the next child listed, or 1 when the exit ends); another
// child's site is refused. At step 6: 1 for 0 or the last returned site.
int taxi_normal_exit_children_poll(taxi_normal_exit_children *children, uint32_t returned,
                                   taxi_normal_exit_list *list);
