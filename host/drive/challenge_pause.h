#pragma once

#include <cstdint>

// The Bound challenge's pause menu as the challenge branch reaches it. The
// menu and the menu input records belong to the front end, whose library
// sits above the host; it fills these hooks (frontend/bound_pause.h) and the
// program hands them to the branch. This header includes nothing of either
// side, so both can use it.

// What one step of the Bound's pause menu leaves for the branch.
struct taxi_challenge_pause_state {
    uint8_t frozen;     // the menu is shown: the game stands still
    uint8_t exit;       // the pause exit byte: 0 none, 1 Retry, 2 Quit
    uint8_t exit_asked; // a Yes was accepted in this step
    uint8_t unused;
};

// Null members do nothing: no pause opens, the effects gate is left alone,
// and the result phase reads the branch's `pressed` bytes as the program
// leaves them.
struct taxi_challenge_pause_hooks {
    void *user;
    // One step of the pause during the drive from the driving key model
    // (just sampled from the tick's pad), with the three blocking bytes (the
    // end fade runs, the start sequence runs, the challenge ended): the menu
    // step, the music pause or resume with the effects gate on its open and
    // close, and the menu's sprites. 0 with *state, or -1 with *failure.
    int (*step)(void *user, uint8_t fade, uint8_t start, uint8_t ended, taxi_challenge_pause_state *state,
                const char **failure);
    // Puts back the effects gate that the pause saved: 0, or -1 when the
    // gate differs from the saved one afterwards.
    int (*restore_effects)(void *user);
    // A return to the grid: the exit byte, the frozen flag and the frame's
    // request count cleared.
    void (*clear)(void *user);
    // One step of the result phase's menu input with the active-high key
    // mask; the eight pressed bytes (A, B, Select, Start, Right, Left, Up,
    // Down) for the next tick.
    void (*end_input)(void *user, uint32_t mask, uint8_t pressed[8]);
};
