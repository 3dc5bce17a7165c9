// SDL start-up shared by the SDL back ends, and the system platform record.
#include <cstdlib>
#include <cstring>

#include <SDL2/SDL.h>

#include "platform/platform.h"
#include "platform/sdl_internal.h"

namespace {

void set_hints_once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // SIGINT (Ctrl+C) and SIGTERM become SDL's quit event once the video
    // subsystem runs, which the window services hand out as the quit
    // message: a window run ends through its closing reports, as a close
    // of its window does.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
    // Pads are read whether or not the window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The 2D canvas draws into the window system's own framebuffer, not into
    // a texture of a GL renderer: it is the one path that does not use GL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The screen saver is not the program's business.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

} // namespace

// The environment SDL's video reads, set when a back end record is filled,
// while the program has one thread: a setenv races a getenv on any other
// thread, and the first window is made while a worker loads.
void platform_sdl_settle_environment()
{
    // The windows read keys, never composed text, yet the X input method
    // that SDL opens parses the locale's whole compose table first (some
    // thousand lines, a tenth of the video start-up). An empty table is
    // read instead, unless the user named one.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
}

int platform_sdl_start(uint32_t subsystem)
{
    set_hints_once();
    if (SDL_WasInit(subsystem) == subsystem)
        return 0;
    return SDL_InitSubSystem(subsystem) == 0 ? 0 : -1;
}

void taxi_platform_system(taxi_platform *out)
{
    if (!out)
        return;
    std::memset(out, 0, sizeof *out);
    taxi_platform_file_ops_posix(&out->files);
    taxi_platform_clock_ops_posix(&out->clock);
    taxi_platform_window_ops_sdl(&out->window);
    taxi_platform_gl_ops_sdl(&out->gl);
    taxi_platform_audio_ops_sdl(&out->audio);
    taxi_platform_pad_ops_sdl(&out->pads);
    taxi_platform_canvas_ops_sdl(&out->canvas);
}

void taxi_platform_system_shutdown()
{
    platform_sdl_pads_shutdown();
    platform_sdl_audio_shutdown();
    platform_egl_shutdown();
    platform_sdl_window_shutdown();
    SDL_Quit();
}
