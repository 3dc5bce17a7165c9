#pragma once

#include <cstdint>

#include "host/input/xbox.h"

// The frame-lifecycle smoke's pad: a fixed 86-step button script (Start,
// a minute of nothing, then the menu walk), one step per input read once
// the smoke has reset and the game has committed 30 frames since; before
// and between, no buttons and full throttle.

enum : uint32_t {
    TAXI_LIFECYCLE_STEPS = 86,
    TAXI_LIFECYCLE_READY_STATE = 3,  // the smoke's state after its reset
    TAXI_LIFECYCLE_SETTLE_COMMITS = 30,
};

// The pad API's button word of a step (0 for a step past the script).
uint16_t taxi_lifecycle_buttons(uint32_t step);

struct taxi_lifecycle_pad_state {
    uint32_t step;    // next script step, 0..87
    int32_t current;  // the step played at the last read, -1 none
};

// What the pad reads of the run.
struct taxi_lifecycle_view {
    uint32_t lifecycle;     // the smoke's state (source_lifecycle)
    uint8_t start_running;  // the game-start sequence runs
    uint8_t fade_running;
    uint32_t commits;       // source_commits
    uint32_t reset_commits; // the commit count recorded at the reset
};

// The pad of this input read (source_lifecycle_pad).
taxi_xbox_pad taxi_lifecycle_pad(taxi_lifecycle_pad_state *state, const taxi_lifecycle_view *view);
