#pragma once

#include <cstdint>

#include "platform/window.h"

// OpenGL contexts: a double-buffered context with 32-bit colour and 24-bit
// depth in the compatibility profile, either for a window (whose class was
// registered with TAXI_CS_OWNDC) or headless (no display server needed: an
// off-screen surface of the given size stands in for the window's buffers),
// entry-point lookup, the swap interval and buffer swaps. GL itself is called
// through the system GL headers.

// A GL context with its drawable. Opaque; each back end has its own.
struct taxi_platform_gl_context;

struct taxi_platform_gl_ops {
    void *self;
    // Creates a context for the window and makes it current on this thread.
    int (*create_for_window)(void *self, taxi_platform_window *window, taxi_platform_gl_context **out);
    // Creates a context over an off-screen default framebuffer of the given
    // size (at least 1x1) and makes it current.
    int (*create_headless)(void *self, int32_t width, int32_t height, taxi_platform_gl_context **out);
    // Makes the context current on this thread; null releases the current
    // one.
    int (*make_current)(void *self, taxi_platform_gl_context *context);
    // Raw entry-point lookup. Like the system loaders it may answer non-null
    // for a name the driver does not have; use taxi_platform_gl_lookup to
    // know whether the function really exists.
    void *(*get_proc)(void *self, const char *name);
    // Requests a swap interval: 1 when the driver accepted it, 0 when it was
    // refused or is not supported (as under a virtual X server). Pacing must
    // not depend on it.
    int (*swap_interval)(void *self, taxi_platform_gl_context *context, int interval);
    // Presents the back buffer (nothing to show for a headless context).
    int (*swap)(void *self, taxi_platform_gl_context *context);
    // Size of the default framebuffer in pixels.
    int (*drawable_size)(void *self, taxi_platform_gl_context *context, int32_t *width, int32_t *height);
    // Releases the context (made not current first when it is current).
    int (*destroy)(void *self, taxi_platform_gl_context *context);
};

// System back end: window contexts through SDL2, headless ones through EGL
// on Mesa's surfaceless platform.
void taxi_platform_gl_ops_sdl(taxi_platform_gl_ops *out);

// Version of the current context from GL_VERSION ("4.5 (Compatibility
// Profile) Mesa ..." gives 4 and 5). -1 with no current context.
int taxi_platform_gl_version(int *major, int *minor);
// 1 when the current context lists the extension, else 0.
int taxi_platform_gl_has_extension(const char *name);
// Entry point of a function that the current context really provides: the
// raw lookup, kept only when the context's version or one of its extensions
// brings the function. Null for a missing function and for a name that the
// layer does not know (the names the program uses, from GL 1.2 to 4.5).
void *taxi_platform_gl_lookup(const taxi_platform_gl_ops *gl, const char *name);

// ---- Test back end ----------------------------------------------------------

// A GL back end without GL: contexts are counted, swaps counted, the swap
// interval answered as told; lookups answer null. For code paths that set up
// and present but draw nothing. Plain record; zero-initialise.
struct taxi_platform_gl_fake {
    int fail_create;            // 1: creating a context fails
    int swap_interval_answer;   // answer of swap_interval
    int fail_swap;              // 1: swap fails
    int32_t width, height;      // drawable size (a window context reports these too)
    uint32_t contexts;          // live contexts
    uint32_t swaps;
    int last_interval;          // last interval requested
    int current;                // 1 while a context is current
};

void taxi_platform_gl_ops_fake(taxi_platform_gl_ops *out, taxi_platform_gl_fake *fake);
