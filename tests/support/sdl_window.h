#pragma once

#include <gtest/gtest.h>

#include "platform/platform.h"

// The SDL window and GL services with one 3D-capable popup window of the
// "TaxiNativeScene" class, whose messages all go unanswered.
struct sdl_scene_window {
    taxi_platform_window_ops win{};
    taxi_platform_gl_ops gl{};
    taxi_platform_window *w = nullptr;
};

inline intptr_t sdl_scene_window_quiet(void *, taxi_platform_window *, uint32_t, uintptr_t, intptr_t) { return 0; }

// Opens the window with its client area `width` x `height`; call under
// ASSERT_NO_FATAL_FAILURE.
inline void open_sdl_scene_window(sdl_scene_window *out, const char *title, int32_t width, int32_t height)
{
    taxi_platform_window_ops_sdl(&out->win);
    taxi_platform_gl_ops_sdl(&out->gl);
    ASSERT_EQ(out->win.register_class(out->win.self, "TaxiNativeScene", TAXI_CS_OWNDC, sdl_scene_window_quiet, nullptr),
              0);
    ASSERT_EQ(out->win.create(out->win.self, "TaxiNativeScene", title, TAXI_WS_POPUP, width, height, &out->w), 0);
}
