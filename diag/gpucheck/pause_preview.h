#pragma once

#include <cstdint>

#include "frontend/menus/pause_menu.h"

// The pause overlay preview: the pause controller opened with Start and
// walked `dialog` items down, then (for a dialog other than 0) its
// confirmation opened with A; the frame that follows draws the overlay.

enum : uint32_t {
    TAXI_PAUSE_KEY_NONE = 0,
    TAXI_PAUSE_KEY_A = 1,
    TAXI_PAUSE_KEY_B = 2,
    TAXI_PAUSE_KEY_START = 8,
    TAXI_PAUSE_KEY_DOWN = 128,
    TAXI_PAUSE_WIDTH = 240,
};

// Zeroes the menu input and the menu (the runtime's first bytes up to its
// palette state).
void taxi_pause_check_clear(taxi_pause_runtime *runtime);

// One controller frame with a key word, no blocking byte but the first
// (`block`), at the handheld's width. 0, or -1.
int taxi_pause_check_frame(taxi_pause_runtime *runtime, uint32_t keys, uint8_t block, taxi_pause_frame *frame);

// Null, or the sentence.
const char *taxi_pause_preview(taxi_pause_runtime *runtime, uint32_t dialog, taxi_pause_frame *frame);

// After the frame: "PASS diagnostic original pause overlay: ..." when the
// overlay drew requests, else the sentence.
const char *taxi_pause_preview_report(uint32_t dialog, uint32_t drawn, uint32_t requests, int32_t width,
                                      int32_t height);
