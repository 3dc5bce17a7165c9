#pragma once

#include <cstdint>

#include "platform/window.h"

// The GL window's procedure: quit, fullscreen, the viewer's orbit camera
// (mouse drags, wheel and keys) and the drive camera's adjustments.

// One face of the scene mesh as detail framing sees it.
struct viewer_scene_face {
    uint32_t material_flags; // flags of the face's material (bits 0 and 3: never drawn)
    uint32_t texture;        // texture index of the material, 255 = none
    uint32_t corner_count;   // corners whose vertex exists, 0..4
    float corners[4][3];     // their x, y, z
};

// What the window procedure reads and calls in modules that are set up
// elsewhere. Each owner fills its entry at start; an empty entry reads as a
// clear flag, a call that does nothing or a scene without faces.
struct window_proc_links {
    const uint8_t *drive_mode;          // the driving prototype runs
    const uint8_t *loading_work_active; // the loading screen's work runs
    // Resets the drive without a destination callback (the R key).
    void (*reset_drive)(void);
    // 1 while the handheld-structured parent, or a Retry whose restart is
    // under way, owns the drive, so that R must leave it alone.
    int (*drive_reset_blocked)(void);
    // Face `index` of the scene mesh: 1 with *out filled, 0 past the last.
    int (*scene_face)(uint32_t index, viewer_scene_face *out);
};
extern window_proc_links window_links;

// Window procedure of the GL window's class (the registration's user
// pointer is the platform's window services). Answers 0 for the messages it
// handles and hands every other one to the default procedure.
intptr_t window_proc(void *user, taxi_platform_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Detail framing (the F key): focus on the first face that is drawn and
// textured, at the mean of its corners (the origin for a face without
// corners), distance 0.22, pitch 32, yaw -32. With no such face nothing
// changes. 1 when it framed a face, else 0.
int viewer_detail_framing(const window_proc_links *links);
