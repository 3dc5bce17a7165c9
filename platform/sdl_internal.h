#pragma once

// Shared pieces of the SDL2 back ends, for platform/*.cpp (and the platform
// tests) only. It names SDL's window type without including SDL, so that no
// header of the layer brings SDL in.

#include <cstdint>

#include "platform/window.h"

struct SDL_Window;

// Starts an SDL subsystem (SDL_INIT_* flags) once, with the process-wide
// hints set first; 0 or -1.
int platform_sdl_start(uint32_t subsystem);
// Sets the environment variables SDL's video start-up reads; called by the
// window and canvas records' fillers, before any thread is started.
void platform_sdl_settle_environment();

// The SDL window behind a handle of the SDL window back end, or null.
SDL_Window *platform_sdl_window(taxi_platform_window *window);
// 1 when the window's class asked for a GL-capable window (TAXI_CS_OWNDC).
int platform_sdl_window_gl_capable(taxi_platform_window *window);

// Releases of the back ends, called by taxi_platform_system_shutdown.
void platform_egl_shutdown();
void platform_sdl_audio_shutdown();
void platform_sdl_pads_shutdown();
// Forgets every class, window and queued message.
void platform_sdl_window_shutdown();
