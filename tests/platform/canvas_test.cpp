/*
 * Checks that a picture copied into an image and stretched onto a window's client area lands on
 * the expected pixels. The same drawing routine runs against a fake canvas and against an SDL
 * window surface, so both have to agree on colours, scaling and refusals. The source picture
 * encodes its coordinates in its colours, so one pixel read back tells which source pixel was
 * taken. A canvas is opened on a window, drawn to, read back and closed before that window is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/canvas.h"
#include "platform/platform.h"

namespace {

// A 240x160 picture in blue, green, red, unused byte order whose colour
// tells where a pixel came from: red = x, green = y (both capped at 255),
// blue = 7.
std::vector<uint8_t> picture()
{
    std::vector<uint8_t> bytes(240 * 160 * 4);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) {
            // Rows run from the top with no padding, 4 bytes a pixel: pixel (120, 80) starts at
            // byte (80 * 240 + 120) * 4 = 77,280.
            uint8_t *p = &bytes[(y * 240 + x) * 4];
            p[0] = 7;
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x);
            p[3] = 0;
        }
    return bytes;
}

// The colour picture() gives to source pixel (x, y), in the form the read-backs return. Its
// arguments are source coordinates, so callers scale window positions first.
uint32_t expected_at(int x, int y) { return taxi_platform_colour(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7); }

// Fills black, stretches the picture into the centred 3:2 rectangle of the
// client area and checks the image and the window read-backs.
void draw_and_read(const taxi_platform_canvas_ops *ops, taxi_platform_canvas *canvas, int32_t client_w,
                   int32_t client_h)
{
    taxi_platform_image *image = nullptr;
    ASSERT_EQ(ops->image_create(ops->self, 240, 160, &image), 0);
    // Starts at 1 so that the 0 read below must have been written by the call.
    uint32_t c = 1;
    ASSERT_EQ(ops->image_pixel(ops->self, image, 0, 0, &c), 0);
    EXPECT_EQ(c, 0u) << "a new image is black";
    std::vector<uint8_t> bytes = picture();
    EXPECT_EQ(ops->image_set_rows(ops->self, image, bytes.data(), 240, 160), 160);
    EXPECT_EQ(ops->image_set_rows(ops->self, image, bytes.data(), 240, 500), 160) << "no more rows than the image has";
    // A row width other than the image's 240 is refused outright, while too many rows are only cut
    // down to 160.
    EXPECT_EQ(ops->image_set_rows(ops->self, image, bytes.data(), 239, 160), -1);
    ASSERT_EQ(ops->image_pixel(ops->self, image, 120, 80, &c), 0);
    // 120 is 0x78 in the low byte, 80 is 0x50 above it and 7 is the blue byte.
    EXPECT_EQ(c, 0x00075078u) << "0x00BBGGRR of red 120, green 80, blue 7";
    EXPECT_EQ(ops->image_pixel(ops->self, image, 240, 0, &c), -1);

    // 1000x400 takes a 600x400 picture at x = 200.
    int32_t w = client_w, h = 2 * client_w / 3;
    // The full width is tried first. At 1000x400 it would need 666 rows, so the height becomes 400
    // and the width 600. At 1264x721 it would need 842, so the result is 1081x721 at x = 91 after
    // integer division.
    if (h > client_h) {
        h = client_h;
        w = 3 * h / 2;
    }
    int32_t x0 = (client_w - w) / 2, y0 = (client_h - h) / 2;
    ASSERT_EQ(ops->fill_black(ops->self, canvas, 0, 0, client_w, client_h), 0);
    ASSERT_EQ(ops->stretch(ops->self, canvas, x0, y0, w, h, image, 0, 0, 240, 160), 0);
    EXPECT_EQ(ops->stretch(ops->self, canvas, x0, y0, w, h, image, 0, 0, 241, 160), -1) << "source outside the image";

    // Window positions with the colours due there. Multiplying before dividing matches the
    // truncating scale: the centre of a 600x400 picture is 300 * 240 / 600 = 120 across and 200 *
    // 160 / 400 = 80 down. The last probe reads the black bar, or the corner pixel when there is
    // no bar.
    struct probe {
        int32_t x, y;
        uint32_t colour;
    } probes[] = {
        {x0 + w / 2, y0 + h / 2, expected_at(w / 2 * 240 / w, h / 2 * 160 / h)}, // the centre
        {x0, y0, expected_at(0, 0)},                                    // top-left corner
        {x0 + w - 1, y0 + h - 1, expected_at(239, 159)},                // bottom-right corner
        {x0 + 5, y0 + 7, expected_at(5 * 240 / w, 7 * 160 / h)},        // nearest neighbour
        {x0 - 1 >= 0 ? x0 - 1 : 0, y0, x0 > 0 ? 0u : expected_at(0, 0)}, // the black bar
    };
    for (const probe &p : probes) {
        ASSERT_EQ(ops->window_pixel(ops->self, canvas, p.x, p.y, &c), 0);
        EXPECT_EQ(c, p.colour) << "window pixel " << p.x << "," << p.y;
    }
    // Valid columns end at client_w - 1, so this first one past the edge is refused.
    EXPECT_EQ(ops->window_pixel(ops->self, canvas, client_w, 0, &c), -1);
    ops->image_destroy(ops->self, image);
}

TEST(PlatformCanvas, FakeStretchAndReadBack)
{
    taxi_platform_canvas_fake fake{};
    fake.client_width = 1000;
    fake.client_height = 400;
    taxi_platform_canvas_ops ops{};
    taxi_platform_canvas_ops_fake(&ops, &fake);
    // The fake gets its client size from the fields set above, so the address of an int serves as
    // the window handle.
    int window_stand_in = 0;
    taxi_platform_canvas *canvas = nullptr;
    ASSERT_EQ(ops.open(ops.self, reinterpret_cast<taxi_platform_window *>(&window_stand_in), &canvas), 0);
    draw_and_read(&ops, canvas, 1000, 400);
    // draw_and_read asks for two stretches, and the one with a source outside the image is refused
    // and not counted.
    EXPECT_EQ(fake.stretches, 1u);
    EXPECT_EQ(ops.close(ops.self, canvas), 0);
    EXPECT_EQ(fake.client, nullptr);
}

TEST(PlatformCanvas, FakeStretchIsExactNearestNeighbour)
{
    taxi_platform_canvas_fake fake{};
    fake.client_width = 6;
    fake.client_height = 2;
    taxi_platform_canvas_ops ops{};
    taxi_platform_canvas_ops_fake(&ops, &fake);
    int window_stand_in = 0;
    taxi_platform_canvas *canvas = nullptr;
    ASSERT_EQ(ops.open(ops.self, reinterpret_cast<taxi_platform_window *>(&window_stand_in), &canvas), 0);
    taxi_platform_image *image = nullptr;
    ASSERT_EQ(ops.image_create(ops.self, 4, 1, &image), 0);
    const uint8_t row[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};   // blue 1..4
    ASSERT_EQ(ops.image_set_rows(ops.self, image, row, 4, 1), 1);
    // Four source pixels onto six: each destination pixel takes the source
    // pixel under its left edge, x * 4 / 6.
    ASSERT_EQ(ops.stretch(ops.self, canvas, 0, 0, 6, 2, image, 0, 0, 4, 1), 0);
    std::vector<uint32_t> blues;
    for (int x = 0; x < 6; ++x) {
        uint32_t c = 0;
        ASSERT_EQ(ops.window_pixel(ops.self, canvas, x, 1, &c), 0);
        // The colour is 0x00BBGGRR, so shifting out green and red leaves the blue value that
        // identifies the source pixel.
        blues.push_back(c >> 16);
    }
    // x * 4 / 6 for x from 0 to 5 gives the source columns 0, 0, 1, 2, 2, 3, whose blues are one
    // higher.
    EXPECT_EQ(blues, (std::vector<uint32_t>{1, 1, 2, 3, 3, 4}));
    // Drawing past the client area is clipped, not written out of bounds.
    EXPECT_EQ(ops.stretch(ops.self, canvas, -3, -1, 12, 4, image, 0, 0, 4, 1), 0);
    ops.image_destroy(ops.self, image);
    EXPECT_EQ(ops.close(ops.self, canvas), 0);
}

// Answers 0 to whatever message arrives, since these tests look only at the pixels.
intptr_t quiet_proc(void *, taxi_platform_window *, uint32_t, uintptr_t, intptr_t) { return 0; }

TEST(PlatformCanvas, SdlWindowSurfaceUnderX)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server (scripts/check runs the tests under Xvfb)";
    taxi_platform_window_ops win{};
    taxi_platform_window_ops_sdl(&win);
    taxi_platform_canvas_ops ops{};
    taxi_platform_canvas_ops_sdl(&ops);
    ASSERT_EQ(win.register_class(win.self, "TaxiNativeIntroPreview", 0, quiet_proc, nullptr), 0);
    // This class differs from the first in its style flag, and a window made from it must be
    // refused a canvas.
    ASSERT_EQ(win.register_class(win.self, "TaxiNativeScene", TAXI_CS_OWNDC, quiet_proc, nullptr), 0);
    taxi_platform_window *w = nullptr, *gl_window = nullptr;
    // The client size is the one passed to draw_and_read below. Its odd height makes the scaled
    // width and the left margin round down.
    ASSERT_EQ(win.create(win.self, "TaxiNativeIntroPreview", "preview", TAXI_WS_OVERLAPPEDWINDOW, 1264, 721, &w), 0);
    ASSERT_EQ(win.create(win.self, "TaxiNativeScene", "gl", TAXI_WS_OVERLAPPEDWINDOW, 64, 64, &gl_window), 0);
    taxi_platform_canvas *canvas = nullptr;
    EXPECT_EQ(ops.open(ops.self, gl_window, &canvas), -1) << "a GL window has no canvas";
    ASSERT_EQ(ops.open(ops.self, w, &canvas), 0);
    draw_and_read(&ops, canvas, 1264, 721);
    // The canvas is closed before its window is destroyed, and both windows are gone before the
    // platform shuts down.
    EXPECT_EQ(ops.close(ops.self, canvas), 0);
    EXPECT_EQ(win.destroy(win.self, w), 0);
    EXPECT_EQ(win.destroy(win.self, gl_window), 0);
    taxi_platform_system_shutdown();
}

} // namespace
