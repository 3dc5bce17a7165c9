// Canvas over an in-memory client area, for tests.
#include <algorithm>
#include <cstdlib>

#include "platform/canvas_internal.h"

namespace {

// Implements the canvas operations on a plain pixel array, so that tests can draw and read back
// without a window. The fake record serves as both the operations' self and the canvas handle,
// which allows one open canvas at a time. Its client pointer doubles as the open flag: opening
// allocates it, closing frees and clears it, and the drawing and reading calls fail while it is
// null. Counters in the record let a test see which calls succeeded.
taxi_platform_canvas_fake *fake_of(void *self) { return static_cast<taxi_platform_canvas_fake *>(self); }

// Accepts only the handle that open gave out, and only until close.
bool ours(taxi_platform_canvas_fake *fake, taxi_platform_canvas *canvas)
{
    return fake->client && canvas == reinterpret_cast<taxi_platform_canvas *>(fake);
}

int fake_open(void *self, taxi_platform_window *window, taxi_platform_canvas **out)
{
    taxi_platform_canvas_fake *fake = fake_of(self);
    // A second open without a close is refused, which also keeps the first array from being
    // leaked.
    if (!window || !out || fake->client || fake->client_width < 1 || fake->client_height < 1 ||
        fake->client_width > 4096 || fake->client_height > 4096)
        return -1;
    // Zeroed memory is black in 0x00RRGGBB, so a new canvas starts black.
    fake->client = static_cast<uint32_t *>(std::calloc(static_cast<size_t>(fake->client_width) * fake->client_height,
                                                       sizeof(uint32_t)));
    if (!fake->client)
        return -1;
    *out = reinterpret_cast<taxi_platform_canvas *>(fake);
    return 0;
}

int fake_close(void *self, taxi_platform_canvas *canvas)
{
    taxi_platform_canvas_fake *fake = fake_of(self);
    if (!ours(fake, canvas))
        return -1;
    std::free(fake->client);
    // Clearing the pointer makes later calls fail and lets the canvas be opened again.
    fake->client = nullptr;
    return 0;
}

int fake_fill_black(void *self, taxi_platform_canvas *canvas, int32_t x, int32_t y, int32_t width, int32_t height)
{
    taxi_platform_canvas_fake *fake = fake_of(self);
    if (!ours(fake, canvas))
        return -1;
    // Counted before clipping, so a rectangle wholly outside the client area still counts as a
    // fill.
    fake->fills += 1;
    // The right edge is summed in 64 bits so that a large x plus width cannot overflow. For
    // example, x = -3 and width = 5 clip to columns 0 and 1.
    const int64_t x0 = x < 0 ? 0 : x, x1 = std::min<int64_t>(static_cast<int64_t>(x) + width, fake->client_width);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + height, fake->client_height);
    for (int64_t py = y < 0 ? 0 : y; x0 < x1 && py < y1; ++py)
        std::fill_n(fake->client + py * fake->client_width + x0, x1 - x0, 0u);
    return 0;
}

int fake_stretch(void *self, taxi_platform_canvas *canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                 taxi_platform_image *image, int32_t sx, int32_t sy, int32_t sw, int32_t sh)
{
    taxi_platform_canvas_fake *fake = fake_of(self);
    if (!ours(fake, canvas) || fake->fail_stretch)
        return -1;
    uint32_t *client = fake->client;
    int32_t stride = fake->client_width;
    // The lambda needs no bounds check, because canvas_stretch calls it only for pixels inside the
    // client size passed here.
    int r = canvas_stretch(canvas_image_of(image), fake->client_width, fake->client_height, x, y, width, height, sx,
                          sy, sw, sh, [client, stride](int32_t px, int32_t py, uint32_t rgb) {
                              client[static_cast<size_t>(py) * stride + px] = rgb;
                          });
    // An empty destination also answers 0 and is counted, although nothing is drawn.
    if (r == 0)
        fake->stretches += 1;
    return r;
}

int fake_window_pixel(void *self, taxi_platform_canvas *canvas, int32_t x, int32_t y, uint32_t *colour)
{
    taxi_platform_canvas_fake *fake = fake_of(self);
    if (!ours(fake, canvas) || !colour || x < 0 || y < 0 || x >= fake->client_width || y >= fake->client_height)
        return -1;
    *colour = canvas_colour_of_rgb(fake->client[static_cast<size_t>(y) * fake->client_width + x]);
    return 0;
}

} // namespace

void taxi_platform_canvas_ops_fake(taxi_platform_canvas_ops *out, taxi_platform_canvas_fake *fake)
{
    if (!out || !fake)
        return;
    // The record is borrowed, not copied, so it must outlive the use of these operations.
    out->self = fake;
    out->open = fake_open;
    out->close = fake_close;
    canvas_image_ops(out);
    out->fill_black = fake_fill_black;
    out->stretch = fake_stretch;
    out->window_pixel = fake_window_pixel;
}
