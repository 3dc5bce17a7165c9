#pragma once

#include <cstdint>
#include <vector>

// A 5x7 capital letter, digit and sign set for the synthetic art that shows
// words and numbers (HUD font, banners, labels), stamped into RGBA images or
// into palette index images. Lower case shows as upper case; a character
// without a shape shows as a small box.

// The seven rows of a character, five bits each, the leftmost pixel in bit 4.
const uint8_t *glyph_gen_rows(char c);

// An image being drawn: RGBA (4 bytes a pixel) or indices (1 byte a pixel).
struct glyph_gen_canvas {
    uint8_t *pixels;
    uint32_t width, height;
    uint32_t bytes_per_pixel; // 4 or 1
};

// One pixel of `value` (4 or 1 bytes) at (x, y); outside the image nothing.
void glyph_gen_put(const glyph_gen_canvas &canvas, int32_t x, int32_t y, const uint8_t *value);
// Fills the rectangle [x0, x1) x [y0, y1), clipped.
void glyph_gen_fill(const glyph_gen_canvas &canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    const uint8_t *value);
// The text with its top-left at (x, y), each glyph pixel a scale x scale
// square, glyphs 6 x scale apart; with an outline value, each lit pixel is
// first ringed by one outline pixel (of the scaled size) on every side.
void glyph_gen_text(const glyph_gen_canvas &canvas, int32_t x, int32_t y, const char *text, int32_t scale,
                    const uint8_t *value, const uint8_t *outline);
// Width in pixels of the text as glyph_gen_text draws it (no outline).
int32_t glyph_gen_text_width(const char *text, int32_t scale);
