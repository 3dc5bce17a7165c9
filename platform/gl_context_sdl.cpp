// GL contexts: SDL2 for window contexts, EGL on Mesa's surfaceless platform
// for headless ones (no display server needed; a pbuffer stands in for the
// window's buffers).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include "platform/gl_context.h"
#include "platform/sdl_internal.h"

namespace {

enum context_kind { KIND_WINDOW = 1, KIND_HEADLESS = 2 };

struct sdl_gl_context {
    int kind;
    SDL_Window *window;
    SDL_GLContext sdl;
    EGLSurface surface;
    EGLContext egl;
    int32_t width;
    int32_t height;
};

// One EGL display for the process, made on the first headless context.
EGLDisplay egl_display = EGL_NO_DISPLAY;

// The context current on this thread through this back end.
thread_local sdl_gl_context *current = nullptr;

sdl_gl_context *context_of(taxi_platform_gl_context *c) { return reinterpret_cast<sdl_gl_context *>(c); }

bool has_token(const char *list, const char *token)
{
    if (!list || !token)
        return false;
    size_t n = SDL_strlen(token);
    for (const char *p = list; (p = SDL_strstr(p, token)) != nullptr; p += n) {
        bool starts = p == list || p[-1] == ' ';
        bool ends = p[n] == ' ' || p[n] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

EGLDisplay headless_display()
{
    if (egl_display != EGL_NO_DISPLAY)
        return egl_display;
    const char *client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay d = EGL_NO_DISPLAY;
    if (has_token(client, "EGL_MESA_platform_surfaceless")) {
        auto get_platform_display =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (get_platform_display)
            d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (d == EGL_NO_DISPLAY)
        d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d == EGL_NO_DISPLAY)
        return EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor))
        return EGL_NO_DISPLAY;
    egl_display = d;
    return d;
}

// A pbuffer config for desktop GL with 8 bits a channel and 24-bit depth:
// alpha 8 preferred, then the smallest depth of at least 24.
bool choose_config(EGLDisplay d, EGLConfig *out)
{
    EGLint count = 0;
    if (!eglGetConfigs(d, nullptr, 0, &count) || count < 1)
        return false;
    EGLConfig configs[256];
    if (count > 256)
        count = 256;
    if (!eglGetConfigs(d, configs, count, &count))
        return false;
    int best = -1, best_score = 0;
    for (int i = 0; i < count; ++i) {
        EGLint r = 0, g = 0, b = 0, a = 0, depth = 0, surface = 0, renderable = 0;
        eglGetConfigAttrib(d, configs[i], EGL_RED_SIZE, &r);
        eglGetConfigAttrib(d, configs[i], EGL_GREEN_SIZE, &g);
        eglGetConfigAttrib(d, configs[i], EGL_BLUE_SIZE, &b);
        eglGetConfigAttrib(d, configs[i], EGL_ALPHA_SIZE, &a);
        eglGetConfigAttrib(d, configs[i], EGL_DEPTH_SIZE, &depth);
        eglGetConfigAttrib(d, configs[i], EGL_SURFACE_TYPE, &surface);
        eglGetConfigAttrib(d, configs[i], EGL_RENDERABLE_TYPE, &renderable);
        if (r != 8 || g != 8 || b != 8 || depth < 24 || !(surface & EGL_PBUFFER_BIT) ||
            !(renderable & EGL_OPENGL_BIT))
            continue;
        int score = (a == 8 ? 1000 : 0) + (depth == 24 ? 100 : 0);
        if (best < 0 || score > best_score) {
            best = i;
            best_score = score;
        }
    }
    if (best < 0)
        return false;
    *out = configs[best];
    return true;
}

void release_current()
{
    if (!current)
        return;
    if (current->kind == KIND_WINDOW)
        SDL_GL_MakeCurrent(current->window, nullptr);
    else
        eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    current = nullptr;
}

// Makes a context of this back end current; true on success.
bool bind(sdl_gl_context *ctx)
{
    return ctx->kind == KIND_WINDOW ? SDL_GL_MakeCurrent(ctx->window, ctx->sdl) == 0
                                    : eglMakeCurrent(egl_display, ctx->surface, ctx->surface, ctx->egl) == EGL_TRUE;
}

// After a failed creation: the context that was current before it is current
// again.
void restore_current(sdl_gl_context *previous)
{
    if (previous && bind(previous))
        current = previous;
}

int gl_create_for_window(void *, taxi_platform_window *window, taxi_platform_gl_context **out)
{
    if (!out)
        return -1;
    SDL_Window *w = platform_sdl_window(window);
    if (!w || !platform_sdl_window_gl_capable(window))
        return -1;
    // A thread holds one current context whichever API made it: with an EGL
    // context current, the window system's make-current of the new context
    // is refused, and the creation with it. The old one is released first
    // and made current again if the creation fails.
    sdl_gl_context *previous = current;
    release_current();
    SDL_GLContext c = SDL_GL_CreateContext(w);
    if (!c) {
        restore_current(previous);
        return -1;
    }
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(w, &width, &height);
    sdl_gl_context *ctx = new sdl_gl_context{KIND_WINDOW, w, c, EGL_NO_SURFACE, EGL_NO_CONTEXT, width, height};
    current = ctx;
    *out = reinterpret_cast<taxi_platform_gl_context *>(ctx);
    return 0;
}

int gl_create_headless(void *, int32_t width, int32_t height, taxi_platform_gl_context **out)
{
    if (!out || width < 1 || height < 1)
        return -1;
    EGLDisplay d = headless_display();
    EGLConfig config;
    if (d == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API) || !choose_config(d, &config))
        return -1;
    const EGLint surface_attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(d, config, surface_attributes);
    if (surface == EGL_NO_SURFACE)
        return -1;
    const EGLint context_attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                         EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(d, config, EGL_NO_CONTEXT, context_attributes);
    if (context == EGL_NO_CONTEXT) {
        eglDestroySurface(d, surface);
        return -1;
    }
    // EGL refuses to make a context current over one of the window system's
    // (and the reverse), so whatever is current goes first; see above.
    sdl_gl_context *previous = current;
    release_current();
    if (!eglMakeCurrent(d, surface, surface, context)) {
        eglDestroyContext(d, context);
        eglDestroySurface(d, surface);
        restore_current(previous);
        return -1;
    }
    sdl_gl_context *ctx = new sdl_gl_context{KIND_HEADLESS, nullptr, nullptr, surface, context, width, height};
    current = ctx;
    *out = reinterpret_cast<taxi_platform_gl_context *>(ctx);
    return 0;
}

int gl_make_current(void *, taxi_platform_gl_context *context)
{
    sdl_gl_context *ctx = context_of(context);
    if (!ctx) {
        release_current();
        return 0;
    }
    if (ctx == current)
        return 0;
    release_current();
    if (!bind(ctx))
        return -1;
    current = ctx;
    return 0;
}

void *gl_get_proc(void *, const char *name)
{
    if (!name || !current)
        return nullptr;
    if (current->kind == KIND_WINDOW)
        return SDL_GL_GetProcAddress(name);
    return reinterpret_cast<void *>(eglGetProcAddress(name));
}

int gl_swap_interval(void *, taxi_platform_gl_context *context, int interval)
{
    sdl_gl_context *ctx = context_of(context);
    // A headless context presents nothing, so there is no interval to keep.
    if (!ctx || ctx->kind != KIND_WINDOW || ctx != current)
        return 0;
    return SDL_GL_SetSwapInterval(interval) == 0 ? 1 : 0;
}

int gl_swap(void *, taxi_platform_gl_context *context)
{
    sdl_gl_context *ctx = context_of(context);
    if (!ctx)
        return -1;
    if (ctx->kind == KIND_WINDOW) {
        SDL_GL_SwapWindow(ctx->window);
        return 0;
    }
    return eglSwapBuffers(egl_display, ctx->surface) == EGL_TRUE ? 0 : -1;
}

int gl_drawable_size(void *, taxi_platform_gl_context *context, int32_t *width, int32_t *height)
{
    sdl_gl_context *ctx = context_of(context);
    if (!ctx || !width || !height)
        return -1;
    if (ctx->kind == KIND_WINDOW) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(ctx->window, &w, &h);
        ctx->width = w;
        ctx->height = h;
    }
    *width = ctx->width;
    *height = ctx->height;
    return 0;
}

int gl_destroy(void *, taxi_platform_gl_context *context)
{
    sdl_gl_context *ctx = context_of(context);
    if (!ctx)
        return -1;
    if (ctx == current)
        release_current();
    if (ctx->kind == KIND_WINDOW) {
        SDL_GL_DeleteContext(ctx->sdl);
    } else {
        eglDestroyContext(egl_display, ctx->egl);
        eglDestroySurface(egl_display, ctx->surface);
    }
    delete ctx;
    return 0;
}

} // namespace

void platform_egl_shutdown()
{
    if (egl_display == EGL_NO_DISPLAY)
        return;
    // The display is released but not terminated: terminating unloads Mesa's
    // driver, which leaves a few blocks behind that no leak report can name,
    // and the process ends right after this anyway. A later headless context
    // gets the same display again.
    eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglReleaseThread();
    egl_display = EGL_NO_DISPLAY;
}

void taxi_platform_gl_ops_sdl(taxi_platform_gl_ops *out)
{
    if (!out)
        return;
    out->self = nullptr;
    out->create_for_window = gl_create_for_window;
    out->create_headless = gl_create_headless;
    out->make_current = gl_make_current;
    out->get_proc = gl_get_proc;
    out->swap_interval = gl_swap_interval;
    out->swap = gl_swap;
    out->drawable_size = gl_drawable_size;
    out->destroy = gl_destroy;
}
