#pragma once

#include <cstdint>
#include <cstdio>

#include "frontend/menus/menu_input.h"
#include "host/source/frame_loop.h"
#include "host/source/lifecycle.h"
#include "host/source/parent.h"

// The main loop's turn while the handheld-structured frame path owns the
// run: before the loop asks whether a frame is due, the path runs its own
// frame iteration, or, with the parent outside driving, the parent's
// phases are stepped once per handheld frame that the path's clock
// delivers: the menus, the Retry restart that loads the city, the credits
// after a Quit and the result screens after the main clock expired.

// The program's services of the turn. Sentence hooks give null when done.
struct app_source_turn_hooks {
    void *user;
    int64_t (*now)(void *user);
    // The key mask of the menus and the result screens (pad, keyboard, or a
    // smoke's script), and the credits' (the pad's base mask, or a script).
    uint32_t (*menu_mask)(void *user);
    uint32_t (*credits_mask)(void *user);
    // One front-end frame with the mask (the front end's tick).
    const char *(*menu_tick)(void *user, uint32_t mask);
    // The context contract row of a stepped menu frame (null: no capture).
    const char *(*context_row)(void *user, uint32_t mask);
    // The credits: 1 while their screen is active; one frame with the menu
    // input's flags, *done once they have finished; their screen switched
    // off.
    int (*credits_active)(void *user);
    const char *(*credits_tick)(void *user, const taxi_menu_input *input, int *done);
    void (*credits_end)(void *user);
    // One frame of the result child at `site` with the mask and the
    // children's menu input (stepped by the hook), *done once it finished
    // (its fade then handed on). The child's own sentence, or null.
    const char *(*child_tick)(void *user, uint32_t site, uint32_t mask, taxi_menu_input *input, int *done);
};

struct app_source_turn {
    source_frame_loop *loop;
    source_parent *parent;      // null without the parent
    source_lifecycle *lifecycle; // the frame lifecycle smoke without the parent (null: none)
    const int32_t *drive_mode;  // the run's direct-drive flag
    app_source_turn_hooks hooks;
    std::FILE *out;             // the report lines (null: standard output)
    uint32_t menu_frames;       // menu frames stepped
};

// One turn (frequency: the performance counter's; focus 0 while the window
// may not advance). Null, or the sentence with which the run ends.
const char *app_source_turn_run(app_source_turn *turn, int64_t frequency, int32_t focus);
