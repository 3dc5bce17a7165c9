// Off-screen 32-bit images of the canvas, shared by its back ends.
#include "platform/canvas_internal.h"

// Creates, fills, reads and frees the off-screen pictures that the canvas back ends draw from. The
// opaque image handle is a cast pointer to a canvas_image, whose vector holds 0x00RRGGBB pixels
// without row padding. The small wrappers at the end drop the unused self argument, so one set of
// functions fits the operation table of any back end.
canvas_image *canvas_image_of(taxi_platform_image *image) { return reinterpret_cast<canvas_image *>(image); }

int canvas_image_create(int32_t width, int32_t height, taxi_platform_image **out)
{
    // The limit of 16384 a side bounds one image to 268,435,456 pixels, or 1 GiB.
    if (!out || width < 1 || height < 1 || width > 16384 || height > 16384)
        return -1;
    // The caller owns the image and gives it back through canvas_image_destroy.
    canvas_image *image = new canvas_image{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0u)};
    *out = reinterpret_cast<taxi_platform_image *>(image);
    return 0;
}

// A null image is harmless here, as deleting a null pointer does nothing.
void canvas_image_destroy(taxi_platform_image *image) { delete canvas_image_of(image); }

int canvas_image_set_rows(taxi_platform_image *image, const uint8_t *pixels, int32_t width, int32_t rows)
{
    canvas_image *img = canvas_image_of(image);
    if (!img || !pixels || width != img->width || rows < 0)
        return -1;
    // Surplus rows are ignored. With fewer rows than the image has, the rest keep their contents:
    // 4 rows into a height of 10 leave rows 4 to 9 alone.
    int32_t n = rows < img->height ? rows : img->height;
    for (int32_t y = 0; y < n; ++y) {
        const uint8_t *src = pixels + static_cast<size_t>(y) * width * 4;
        uint32_t *dst = img->pixels.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t *p = src + x * 4;   // blue, green, red, unused
            // Bytes 0x10, 0x20, 0x30 become 0x00302010; the fourth byte is dropped, so the top
            // byte stays zero.
            dst[x] = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
        }
    }
    return n;
}

int canvas_image_pixel(taxi_platform_image *image, int32_t x, int32_t y, uint32_t *colour)
{
    canvas_image *img = canvas_image_of(image);
    if (!img || !colour || x < 0 || y < 0 || x >= img->width || y >= img->height)
        return -1;
    *colour = canvas_colour_of_rgb(img->pixels[static_cast<size_t>(y) * img->width + x]);
    return 0;
}

namespace {

int op_create(void *, int32_t width, int32_t height, taxi_platform_image **out)
{
    return canvas_image_create(width, height, out);
}

void op_destroy(void *, taxi_platform_image *image) { canvas_image_destroy(image); }

int op_set_rows(void *, taxi_platform_image *image, const uint8_t *pixels, int32_t width, int32_t rows)
{
    return canvas_image_set_rows(image, pixels, width, rows);
}

int op_pixel(void *, taxi_platform_image *image, int32_t x, int32_t y, uint32_t *colour)
{
    return canvas_image_pixel(image, x, y, colour);
}

} // namespace

// Leaves the other entries alone; the back end fills in self and the window operations itself.
void canvas_image_ops(taxi_platform_canvas_ops *out)
{
    out->image_create = op_create;
    out->image_destroy = op_destroy;
    out->image_set_rows = op_set_rows;
    out->image_pixel = op_pixel;
}
