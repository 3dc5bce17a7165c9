#pragma once

#include <cstdint>

#include "platform/window.h"

// The borderless fullscreen switch of the GL window.

// 1 while the window is a borderless popup over its monitor.
extern int32_t fullscreen;
// The window rectangle saved on entering fullscreen, restored on leaving.
extern taxi_platform_rect saved_rect;

// The PC display settings' Window byte, which always mirrors `fullscreen`;
// the front end points this at it when its settings exist. Null: nothing
// is mirrored.
extern uint8_t *fullscreen_setting_byte;

// Switches between the window and a borderless popup covering the nearest
// monitor (the whole monitor, not its work area) and returns the new
// `fullscreen`. Entering saves the window rectangle first, leaving restores
// it exactly. When the window's rectangle or monitor cannot be read (or the
// arguments are null), nothing changes and the current value is returned.
int32_t fullscreen_toggle(const taxi_platform_window_ops *windows, taxi_platform_window *window);
