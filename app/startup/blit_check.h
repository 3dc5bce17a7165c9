#pragma once

#include <cstdint>

// The letterbox blit fixture's arithmetic: where a 16:9 target presented
// into a client area must land, and the check of the read-back pixels (the
// target cleared to four quadrants: bottom-left red, bottom-right green,
// top-left blue, top-right yellow).

struct app_blit_rect {
    int32_t x0, y0;        // lower-left corner, rows counted from the bottom
    int32_t width, height;
};

// The fitted rectangle: the client's width and width x 9 / 16 lines, or,
// when that is taller than the client, its height and height x 16 / 9
// columns; centred (divisions truncate).
app_blit_rect app_blit_expected(int32_t client_width, int32_t client_height);

// Checks RGBA pixels read from the bottom row up: every pixel outside the
// rectangle black (its black-bar pixels), every pixel more than 2 pixels
// inside the rectangle's edges and away from its centre lines the exact
// colour of its quadrant (its interior pixels); the rest is not compared.
// Null with the counts, else "Blit letterbox pixel differs from black.",
// "Blit quadrant pixel mismatch." or, with no pixel of either kind, "Blit
// fixture coverage empty.".
const char *app_blit_check_pixels(const uint8_t *rgba, int32_t client_width, int32_t client_height,
                                  app_blit_rect rect, uint32_t *interior, uint32_t *black_bars);
