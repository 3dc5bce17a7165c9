#pragma once

#include <cstdint>

#include "frontend/menus/pc_display_settings.h"
#include "platform/window.h"

// Binds the PC Display menu to the live state the program reads: the
// presentation rate of the pacer and the fullscreen switch, whose Window
// byte mirrors `pc_display_settings`. The render target's resize and the
// "4K Test" scene textures are left to their owners' hooks.

struct pc_display_live {
    const taxi_platform_window_ops *windows; // null until the window exists
    taxi_platform_window *window;
};

// Points the fullscreen mirror at the Window byte and derives
// `presentation_frame_rate` from the Frame Rate row. -1 (nothing changed)
// for a Frame Rate value out of range.
int pc_display_live_bind();

// The hooks of taxi_pc_display_menu_step over `live`: a Frame Rate change
// sets `presentation_frame_rate`, a Window change toggles fullscreen when the
// window exists and its state differs.
void pc_display_live_hooks(taxi_pc_display_hooks *out, pc_display_live *live);
