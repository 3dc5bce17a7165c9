#pragma once

// The image record and the pixel loops shared by the canvas back ends.

#include <cstdint>
#include <vector>

#include "platform/canvas.h"

struct canvas_image {
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;   // 0x00RRGGBB, top-down rows
};

canvas_image *canvas_image_of(taxi_platform_image *image);
int canvas_image_create(int32_t width, int32_t height, taxi_platform_image **out);
void canvas_image_destroy(taxi_platform_image *image);
int canvas_image_set_rows(taxi_platform_image *image, const uint8_t *pixels, int32_t width, int32_t rows);
int canvas_image_pixel(taxi_platform_image *image, int32_t x, int32_t y, uint32_t *colour);
// Sets the four image entries of a canvas back end's operations to the
// functions above; the image has no back end of its own.
void canvas_image_ops(taxi_platform_canvas_ops *out);

// 0x00RRGGBB to the 0x00BBGGRR of pixel reads.
inline uint32_t canvas_colour_of_rgb(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
}

// Calls put(x, y, rgb) for each destination pixel of a nearest-neighbour
// stretch that lies inside a client area of client_width x client_height.
// -1 for an empty or out-of-image source; an empty destination draws nothing.
template <typename Put>
int canvas_stretch(const canvas_image *image, int32_t client_width, int32_t client_height, int32_t x, int32_t y,
                   int32_t width, int32_t height, int32_t sx, int32_t sy, int32_t sw, int32_t sh, Put put)
{
    if (!image || sw < 1 || sh < 1 || sx < 0 || sy < 0 || sx > image->width - sw || sy > image->height - sh)
        return -1;
    if (width < 1 || height < 1)
        return 0;
    int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int64_t x1 = static_cast<int64_t>(x) + width, y1 = static_cast<int64_t>(y) + height;
    if (x1 > client_width)
        x1 = client_width;
    if (y1 > client_height)
        y1 = client_height;
    // Each column's source column, worked out once for all the rows.
    std::vector<int64_t> source_x(x1 > x0 ? static_cast<size_t>(x1 - x0) : 0);
    for (int32_t px = x0; px < x1; ++px)
        source_x[static_cast<size_t>(px - x0)] = sx + (static_cast<int64_t>(px - x) * sw) / width;
    for (int32_t py = y0; py < y1; ++py) {
        int64_t source_y = sy + (static_cast<int64_t>(py - y) * sh) / height;
        const uint32_t *row = image->pixels.data() + source_y * image->width;
        for (int32_t px = x0; px < x1; ++px)
            put(px, py, row[source_x[static_cast<size_t>(px - x0)]]);
    }
    return 0;
}
