// Canvas on SDL2 window surfaces: drawing goes into the window's software
// framebuffer and is shown at once; reads come back from that framebuffer.
#include <SDL2/SDL.h>

#include "platform/canvas_internal.h"
#include "platform/sdl_internal.h"

namespace {

// Draws into the software surface that SDL keeps for a window, and reads pixels back from it. The
// canvas record holds only the window, and each operation fetches the current surface anew. A
// stretch converts the image to the surface's pixel format, runs the shared stretch loop on the
// converted copy and then shows the changed rectangle. Pixels are accessed directly only between
// locking and unlocking, for surfaces that need it.
struct sdl_canvas {
    taxi_platform_window *window;
};

sdl_canvas *canvas_of(taxi_platform_canvas *c) { return reinterpret_cast<sdl_canvas *>(c); }

// The window's surface; SDL makes a new one after a resize, so it is asked
// for on every use.
SDL_Surface *surface_of(sdl_canvas *c, SDL_Window **window_out)
{
    SDL_Window *w = c ? platform_sdl_window(c->window) : nullptr;
    if (!w)
        return nullptr;
    if (window_out)
        *window_out = w;
    return SDL_GetWindowSurface(w);
}

// Cuts the rectangle to the surface before the update. On a surface 640 wide, x = 600 with width
// 100 updates 40 columns; a rectangle wholly outside updates nothing.
void show(SDL_Window *w, SDL_Surface *s, int32_t x, int32_t y, int32_t width, int32_t height)
{
    SDL_Rect r{x, y, width, height};
    SDL_Rect all{0, 0, s->w, s->h};
    SDL_Rect shown;
    if (SDL_IntersectRect(&r, &all, &shown))
        SDL_UpdateWindowSurfaceRects(w, &shown, 1);
}

int sdl_open(void *, taxi_platform_window *window, taxi_platform_canvas **out)
{
    // Windows set up for OpenGL are refused, since SDL does not allow window surfaces to be mixed
    // with OpenGL on one window.
    if (!out || !platform_sdl_window(window) || platform_sdl_window_gl_capable(window))
        return -1;
    sdl_canvas *c = new sdl_canvas{window};
    // A trial fetch, so that a window without a usable surface fails at open and not at the first
    // drawing call.
    if (!surface_of(c, nullptr)) {
        delete c;
        return -1;
    }
    *out = reinterpret_cast<taxi_platform_canvas *>(c);
    return 0;
}

int sdl_close(void *, taxi_platform_canvas *canvas)
{
    if (!canvas)
        return -1;
    // Frees only the record. The surface belongs to SDL and the window to the caller.
    delete canvas_of(canvas);
    return 0;
}

int sdl_fill_black(void *, taxi_platform_canvas *canvas, int32_t x, int32_t y, int32_t width, int32_t height)
{
    SDL_Window *w = nullptr;
    SDL_Surface *s = surface_of(canvas_of(canvas), &w);
    if (!s)
        return -1;
    if (width < 1 || height < 1)
        return 0;
    SDL_Rect r{x, y, width, height};
    // SDL clips the fill to the surface itself, so a rectangle reaching over the edge is fine
    // here.
    if (SDL_FillRect(s, &r, SDL_MapRGB(s->format, 0, 0, 0)) != 0)
        return -1;
    show(w, s, x, y, width, height);
    return 0;
}

int sdl_stretch(void *, taxi_platform_canvas *canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                taxi_platform_image *image, int32_t sx, int32_t sy, int32_t sw, int32_t sh)
{
    SDL_Window *w = nullptr;
    SDL_Surface *s = surface_of(canvas_of(canvas), &w);
    canvas_image *img = canvas_image_of(image);
    // Pixels are written as whole 32-bit values below, so other surface depths are refused.
    if (!s || !img || s->format->BytesPerPixel != 4)
        return -1;
    // The image is mapped to the surface's pixel format once, then copied.
    std::vector<uint32_t> mapped(img->pixels.size());
    for (size_t i = 0; i < mapped.size(); ++i) {
        uint32_t rgb = img->pixels[i];
        // The casts keep the low eight bits of each shift: 0x00302010 gives red 0x30, green 0x20
        // and blue 0x10.
        mapped[i] = SDL_MapRGB(s->format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                               static_cast<Uint8>(rgb));
    }
    // Same size as the original, so the source rectangle applies unchanged. Its pixels are now in
    // surface format, and the loop only copies them without looking inside.
    canvas_image m{img->width, img->height, std::move(mapped)};
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)
        return -1;
    uint8_t *base = static_cast<uint8_t *>(s->pixels);
    int pitch = s->pitch;
    int r = canvas_stretch(&m, s->w, s->h, x, y, width, height, sx, sy, sw, sh,
                           [base, pitch](int32_t px, int32_t py, uint32_t value) {
                               // The pitch is in bytes and may exceed the width times 4, so the
                               // row is found on the byte pointer before the cast to pixels.
                               reinterpret_cast<uint32_t *>(base + static_cast<size_t>(py) * pitch)[px] = value;
                           });
    // Unlocked whether or not the stretch succeeded, and before the update, as SDL should not
    // present a locked surface.
    if (SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
    // An empty destination succeeds without drawing, so there is nothing to show.
    if (r == 0 && width > 0 && height > 0)
        show(w, s, x, y, width, height);
    return r;
}

int sdl_window_pixel(void *, taxi_platform_canvas *canvas, int32_t x, int32_t y, uint32_t *colour)
{
    SDL_Surface *s = surface_of(canvas_of(canvas), nullptr);
    if (!s || !colour || x < 0 || y < 0 || x >= s->w || y >= s->h || s->format->BytesPerPixel != 4)
        return -1;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)
        return -1;
    uint32_t value = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(s->pixels) +
                                                        static_cast<size_t>(y) * s->pitch)[x];
    if (SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
    Uint8 r = 0, g = 0, b = 0;
    // Goes through the surface's format, because its channel order need not match the one that
    // callers expect.
    SDL_GetRGB(value, s->format, &r, &g, &b);
    *colour = taxi_platform_colour(r, g, b);
    return 0;
}

} // namespace

void taxi_platform_canvas_ops_sdl(taxi_platform_canvas_ops *out)
{
    if (!out)
        return;
    platform_sdl_settle_environment();
    out->self = nullptr;
    out->open = sdl_open;
    out->close = sdl_close;
    canvas_image_ops(out);
    out->fill_black = sdl_fill_black;
    out->stretch = sdl_stretch;
    out->window_pixel = sdl_window_pixel;
}
