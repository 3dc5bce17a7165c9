#pragma once

#include <cstdint>

#include "gpu/frame_compose.h"

// The program's side of the start-up screens and intro that play before the
// title: the title package next to the program ("../assets/title/
// native-startup-title.qvg" after its folder), the intro's files from
// "outputs/quorvane-native/assets/startup-animation" in the working folder,
// one frame per front-end tick, drawn by the frame composer before any
// other screen while it runs.

// Loads and begins (intro_only: the intro alone). Null, or "Startup
// package unavailable.", "Startup animation assets unavailable." or the
// sequence's own sentence.
const char *app_startup_sequence_begin(const char *program_folder, int intro_only);
// 1 while the sequence runs (from its begin until its last fade is over).
int app_startup_sequence_active();
// One frame with the key mask (A bit 0, Start bit 3): null, or the
// sentence that ends the run. Nothing once it is over.
const char *app_startup_sequence_tick(uint32_t keys);
// The sequence's part of the frame composer's view.
void app_startup_sequence_screens(taxi_frame_screens *screens);
void app_startup_sequence_release();
