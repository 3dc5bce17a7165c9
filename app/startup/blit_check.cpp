/*
 * Computes where a 16:9 picture lands in a client area and checks read-back pixels against that
 * placement. The check takes the rectangle as an argument, so it can judge any placement, not just
 * the computed one.
 */
#include "app/startup/blit_check.h"

#include <cstddef>

app_blit_rect app_blit_expected(int32_t client_width, int32_t client_height)
{
    app_blit_rect r{};
    r.width = client_width;
    // A 1920x1200 client gives 1080 lines and y0 60. At 2560x1080 the 1440 lines are too tall, so
    // the height becomes 1080, the width 1920 and x0 320. The 64-bit products avoid overflow.
    r.height = static_cast<int32_t>(static_cast<int64_t>(client_width) * 9 / 16);
    if (r.height > client_height) {
        r.height = client_height;
        r.width = static_cast<int32_t>(static_cast<int64_t>(client_height) * 16 / 9);
    }
    r.x0 = (client_width - r.width) / 2;
    r.y0 = (client_height - r.height) / 2;
    return r;
}

const char *app_blit_check_pixels(const uint8_t *rgba, int32_t client_width, int32_t client_height,
                                  app_blit_rect rect, uint32_t *interior, uint32_t *black_bars)
{
    if (!rgba || client_width < 1 || client_height < 1)
        return "Blit fixture coverage empty.";
    const int32_t cx = rect.x0 + rect.width / 2;
    const int32_t cy = rect.y0 + rect.height / 2;
    uint32_t inside_count = 0, bar_count = 0;
    for (int32_t y = 0; y < client_height; ++y) {
        for (int32_t x = 0; x < client_width; ++x) {
            const uint8_t *p = rgba + (static_cast<size_t>(y) * static_cast<size_t>(client_width) + x) * 4u;
            const bool inside = x >= rect.x0 && x < rect.x0 + rect.width && y >= rect.y0 && y < rect.y0 + rect.height;
            if (!inside) {
                if (p[0] || p[1] || p[2])
                    return "Blit letterbox pixel differs from black.";
                ++bar_count;
                continue;
            }
            // Leaves a margin where scaling may blend neighbouring colours. With x0 0 and width
            // 16, cx is 8 and the compared columns are 3 to 5, 11 and 12.
            const bool deep = x > rect.x0 + 2 && x < rect.x0 + rect.width - 3 && y > rect.y0 + 2 &&
                              y < rect.y0 + rect.height - 3 && (x - cx > 2 || cx - x > 2) &&
                              (y - cy > 2 || cy - y > 2);
            if (!deep)
                continue;
            const bool left = x < cx, bottom = y < cy;
            // Red bottom-left, green bottom-right, blue top-left, yellow
            // top-right.
            const uint8_t r = left == bottom ? 255 : 0;
            const uint8_t g = left ? 0 : 255;
            const uint8_t b = left && !bottom ? 255 : 0;
            if (p[0] != r || p[1] != g || p[2] != b)
                return "Blit quadrant pixel mismatch.";
            ++inside_count;
        }
    }
    // Both kinds are required, so a client that is exactly 16:9, such as 1280x720, has no bars and
    // fails here.
    if (inside_count == 0 || bar_count == 0)
        return "Blit fixture coverage empty.";
    // Either count pointer may be null, and both targets stay untouched on failure.
    if (interior)
        *interior = inside_count;
    if (black_bars)
        *black_bars = bar_count;
    return nullptr;
}
