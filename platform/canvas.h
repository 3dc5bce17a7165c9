#pragma once

#include <cstdint>

#include "platform/window.h"

// 2D canvas for the start-up preview viewer: drawing into a window without
// OpenGL. An image is a top-down 32-bit picture (bytes blue, green, red,
// unused per pixel); its rows are copied in, it is stretched into the window
// by nearest neighbour, and single pixels can be read back from the image and
// from the window. Window drawing shows at once.
//
// Colours read back are 0x00BBGGRR (red in the low byte).

struct taxi_platform_canvas;    // drawing surface of one window
struct taxi_platform_image;     // off-screen 32-bit picture

inline uint32_t taxi_platform_colour(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) | (static_cast<uint32_t>(blue) << 16);
}

struct taxi_platform_canvas_ops {
    void *self;
    // The drawing surface of a window of a class without TAXI_CS_OWNDC.
    int (*open)(void *self, taxi_platform_window *window, taxi_platform_canvas **out);
    int (*close)(void *self, taxi_platform_canvas *canvas);
    // A width x height image (each at least 1), all black.
    int (*image_create)(void *self, int32_t width, int32_t height, taxi_platform_image **out);
    void (*image_destroy)(void *self, taxi_platform_image *image);
    // Copies `rows` top-down rows of `width` pixels (4 bytes each, blue,
    // green, red, unused) into the image from its top; answers the number of
    // rows copied (at most the image height), -1 for bad arguments or a width
    // other than the image's.
    int (*image_set_rows)(void *self, taxi_platform_image *image, const uint8_t *pixels, int32_t width, int32_t rows);
    // Colour of an image pixel; -1 outside the image.
    int (*image_pixel)(void *self, taxi_platform_image *image, int32_t x, int32_t y, uint32_t *colour);
    // Fills a rectangle of the window's client area with black.
    int (*fill_black)(void *self, taxi_platform_canvas *canvas, int32_t x, int32_t y, int32_t width, int32_t height);
    // Stretches the source rectangle of the image onto the destination
    // rectangle of the client area, nearest neighbour (each destination pixel
    // takes the source pixel under its top-left corner). -1 for an empty or
    // out-of-image source.
    int (*stretch)(void *self, taxi_platform_canvas *canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                   taxi_platform_image *image, int32_t source_x, int32_t source_y, int32_t source_width,
                   int32_t source_height);
    // Colour of a client-area pixel of the window; -1 outside it.
    int (*window_pixel)(void *self, taxi_platform_canvas *canvas, int32_t x, int32_t y, uint32_t *colour);
};

// System back end: SDL2 window surfaces.
void taxi_platform_canvas_ops_sdl(taxi_platform_canvas_ops *out);

// ---- Test back end ----------------------------------------------------------

// Canvas over an in-memory client area of a fixed size. Plain record;
// zero-initialise and set the size (at most 4096x4096).
struct taxi_platform_canvas_fake {
    int32_t client_width;
    int32_t client_height;
    int fail_stretch;       // 1: stretch fails
    uint32_t stretches;
    uint32_t fills;
    uint32_t *client;       // the client area, 0x00RRGGBB per pixel, allocated by open
};

void taxi_platform_canvas_ops_fake(taxi_platform_canvas_ops *out, taxi_platform_canvas_fake *fake);
