#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

// The stand-alone start-up preview: the bitmap screens and the intro (or the
// intro alone, or all of them and then the title) composed on the CPU at 240x160 and stretched into a plain
// window through the canvas, with read-backs of the picture from the
// off-screen image and from the window. The run ends at its frame limit, at
// the end of the sequence, when the window is closed, or at the first
// failure, and answers its result code.

enum : uint32_t {
    TAXI_VIEWER_INTRO_FRAMES = 584,
    TAXI_VIEWER_SCREENS_FRAMES = 1559,
    TAXI_VIEWER_TITLE_FRAMES = 2600,
};

enum taxi_viewer_form {
    TAXI_VIEWER_INTRO = 0,   // the intro alone
    TAXI_VIEWER_SCREENS = 1, // the bitmap screens, then the intro
    TAXI_VIEWER_TITLE = 2,   // the bitmap screens, the intro and the title
};

// Result codes.
enum : int {
    TAXI_VIEWER_DONE = 0,
    TAXI_VIEWER_ASSETS = 2,          // an intro file missing or short
    TAXI_VIEWER_INTRO_SETUP = 3,
    TAXI_VIEWER_CLASS = 4,           // window class refused
    TAXI_VIEWER_WINDOW = 5,
    TAXI_VIEWER_CANVAS = 6,
    TAXI_VIEWER_INTRO_FRAME = 7,
    TAXI_VIEWER_STRETCH = 8,
    TAXI_VIEWER_IMAGE = 9,
    TAXI_VIEWER_ROWS = 10,           // the image did not take 160 rows
    TAXI_VIEWER_IMAGE_READBACK = 11, // the image's centre pixel differs
    TAXI_VIEWER_PACKAGE = 12,        // title package path, load or size
    TAXI_VIEWER_FIRST_SCREEN = 13,
    TAXI_VIEWER_SCREEN_FRAME = 14,
    TAXI_VIEWER_ADVANCE = 15,
    TAXI_VIEWER_NEXT_SCREEN = 16,
    TAXI_VIEWER_HANDOFF = 17,
    TAXI_VIEWER_HANDOFF_SETUP = 18,
    TAXI_VIEWER_TITLE_FRAME = 20,    // title frame, queue, publish or composition
    TAXI_VIEWER_TITLE_HANDOFF = 21,  // the records after the intro are not empty, then the title's
    TAXI_VIEWER_TITLE_ENTRY = 22,
};

// What the viewer runs on. The title package is "../assets/title/
// native-startup-title.qvg" after `program_folder` (null: the executable's
// folder); the intro's files come from "outputs/quorvane-native/assets/
// startup-animation" in the working folder. Report lines go to `out`.
struct taxi_viewer_env {
    const taxi_platform *platform;
    const char *program_folder;
    FILE *out;
};

// The frame limit: `frames` when it lies in 1..cap, else the cap.
uint32_t taxi_viewer_frame_limit(uint32_t frames, uint32_t cap);

// The picture's place in a client area: as wide as the client at 3:2, or,
// when that is taller than the client, as high as it; centred.
taxi_platform_rect taxi_viewer_fit(int32_t client_width, int32_t client_height);

int taxi_viewer_run(const taxi_viewer_env *env, uint32_t frames, taxi_viewer_form form);

// The entries on the system platform, the report on standard output.
int taxi_startup_intro_viewer(uint32_t frames);
int taxi_startup_screens_viewer(uint32_t frames);
int taxi_startup_title_viewer(uint32_t frames);
