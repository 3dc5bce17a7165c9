#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/screens/intro.h"
#include "frontend/screens/startup_screens.h"

// What plays before the title: the three bitmap screens of the title
// package's screen table, then the intro, each frame composed on the CPU
// into 240x160 RGB555 (so a plain window can show it as well as the GL
// front end). The host side of the screens' sites is this module's own:
// it counts the VBlank waits (advancing the presentation's counter), the
// input reads, OBJ publishes (clearing the intro's queue), sprite flushes
// and sequence advances, and accepts the skip step.

enum : uint32_t {
    TAXI_STARTUP_SCREEN_COUNT = 3,
    TAXI_STARTUP_SPRITES_BYTES = 602, // an 8-byte header, then 33 sprite records
};

// The intro's files from "startup-animation/": each must supply at least
// its size (only those bytes are used).
struct taxi_startup_animation_assets {
    uint8_t sprites[TAXI_STARTUP_SPRITES_BYTES];      // "sprites.qrs"
    uint16_t obj_palette[256];                        // "sprites.palette.rgb555"
    uint8_t bg0[TAXI_INTRO_BG0_BYTES];                // "background-0.indices"
    uint8_t bg1[240 * 160];                           // "background-1.indices", rows of 240
    uint16_t bg_palette[256];                         // "background-0.palette.rgb555"
    uint8_t tiles[TAXI_INTRO_TILE_BYTES];             // "sprites.tiles"
};

// Reads the six files of a folder; 0, or -1 (a file missing or short, or a
// path of 1,024 characters or more) with the assets untouched.
int taxi_startup_animation_load(taxi_startup_animation_assets *assets, const char *folder);
// The same over the files' bytes in memory, in the order above (sizes as
// given): 0 or -1.
int taxi_startup_animation_from_bytes(taxi_startup_animation_assets *assets, const uint8_t *const files[6],
                                      const size_t sizes[6]);

struct taxi_startup_sequence {
    const uint8_t *image; // the title package's 8 MiB image
    size_t image_size;
    const taxi_startup_animation_assets *assets;
    uint8_t bg1[256 * 160]; // rows of 256, 240 used, the rest 162
    taxi_startup_screens screens;
    taxi_startup_intro intro;
    taxi_registered_fade intro_fade;
    uint32_t screens_done;
    uint32_t frames;
    uint8_t intro_running;
    uint8_t done;
    uint32_t waits, inputs, objects, flushes, stops;
    uint16_t completed_brightness; // the fade's brightness as the last screen completed
};

// Begins with screen 0 (or, with intro_only, the intro at once). Null, or
// "Startup screen table invalid.", "Startup bitmap screen invalid." or
// "Startup intro setup failed.".
const char *taxi_startup_sequence_begin(taxi_startup_sequence *seq, const uint8_t *image, size_t image_size,
                                        const taxi_startup_animation_assets *assets, int intro_only);
// One frame with A and Start, composed into `out` (38,400 words). 0 while
// it runs, 1 once the intro's fade-out is over (nothing more is done), or
// the sentence of the failure in *failure with -1.
int taxi_startup_sequence_frame(taxi_startup_sequence *seq, uint32_t a, uint32_t start, uint16_t *out,
                                const char **failure);
