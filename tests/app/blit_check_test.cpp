/*
 * Tests the letterbox rectangle worked out for a client size and the check that compares a
 * client's pixels with it. The images are built in memory: a correct one must pass, then copies
 * with a single byte changed show which pixels are compared and which message a mismatch gives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup/blit_check.h"

namespace {

TEST(BlitCheck, ExpectedRectanglesOfTheThreeClients)
{
    struct rect_case {
        int32_t w, h, x0, y0, width, height;
    };
    // The first two clients are limited by width, the third by height. For 600x240, 240 * 16 / 9
    // is 426.67, cut to 426, and the 174 columns left over split into 87 on each side.
    for (const rect_case &c : {rect_case{480, 320, 0, 25, 480, 270}, rect_case{320, 400, 0, 110, 320, 180},
                               rect_case{600, 240, 87, 0, 426, 240}}) {
        const app_blit_rect r = app_blit_expected(c.w, c.h);
        EXPECT_EQ(r.x0, c.x0) << c.w << "x" << c.h;
        EXPECT_EQ(r.y0, c.y0) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.height) << c.w << "x" << c.h;
    }
}

// What a correct blit leaves: black bars, the four quadrant colours inside.
std::vector<uint8_t> letterboxed(int32_t w, int32_t h, app_blit_rect r)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
    for (int32_t y = r.y0; y < r.y0 + r.height; ++y)
        for (int32_t x = r.x0; x < r.x0 + r.width; ++x) {
            uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * 4];
            // Row 0 is the bottom row, so the lower half of the buffer's rows is the bottom of the
            // picture.
            const bool left = x < r.x0 + r.width / 2, bottom = y < r.y0 + r.height / 2;
            // The colours come out as red bottom left, green bottom right, blue top left and
            // yellow top right.
            p[0] = left == bottom ? 255 : 0;
            p[1] = left ? 0 : 255;
            p[2] = left && !bottom ? 255 : 0;
            p[3] = 255;
        }
    return px;
}

TEST(BlitCheck, PixelsOfTheLetterbox)
{
    const int32_t w = 600, h = 240;
    const app_blit_rect r = app_blit_expected(w, h);
    std::vector<uint8_t> px = letterboxed(w, h, r);
    uint32_t interior = 0, bars = 0;
    EXPECT_EQ(app_blit_check_pixels(px.data(), w, h, r, &interior, &bars), nullptr);
    // Interior: columns 90..509 without 298..302 (415), rows 3..236 without
    // 118..122 (229); bars: 87 columns on each side, all rows.
    EXPECT_EQ(interior, 415u * 229u);
    EXPECT_EQ(bars, (87u + 87u) * 240u);

    // A blended edge pixel is not compared; a bar pixel or a deep one is.
    std::vector<uint8_t> edge = px;
    // Column 88 lies within the three columns inside the left edge at 87, which the check skips.
    edge[(static_cast<size_t>(0) * w + 88) * 4 + 0] = 17;
    EXPECT_EQ(app_blit_check_pixels(edge.data(), w, h, r, &interior, &bars), nullptr);
    std::vector<uint8_t> bar = px;
    bar[(static_cast<size_t>(100) * w + 10) * 4 + 2] = 1;
    EXPECT_STREQ(app_blit_check_pixels(bar.data(), w, h, r, &interior, &bars),
                 "Blit letterbox pixel differs from black.");
    std::vector<uint8_t> deep = px;
    // Column 400, row 200 is in the yellow quadrant, clear of the edges and centre lines; being
    // off by one is already a mismatch.
    deep[(static_cast<size_t>(200) * w + 400) * 4 + 0] = 254;
    EXPECT_STREQ(app_blit_check_pixels(deep.data(), w, h, r, &interior, &bars), "Blit quadrant pixel mismatch.");
    // A target that fills the client leaves no black bar.
    const app_blit_rect full{0, 0, w, h};
    // The quadrants are right here, so the failure comes from the bar count of zero.
    std::vector<uint8_t> filled = letterboxed(w, h, full);
    EXPECT_STREQ(app_blit_check_pixels(filled.data(), w, h, full, &interior, &bars), "Blit fixture coverage empty.");
}

} // namespace
