#pragma once

#include <cstdint>

#include "frontend/text/font_asset.h"

// Menu text drawing into 240x160 RGBA images with 32-pixel fonts.

enum : uint32_t {
    TAXI_MENU_WIDTH = 240,
    TAXI_MENU_HEIGHT = 160,
    TAXI_MENU_BYTES = TAXI_MENU_WIDTH * TAXI_MENU_HEIGHT * 4,
};

// 1 when the font has metrics, kerning and a sheet, 32-pixel cells and a
// variant, and every character of the text has a glyph; else 0.
int valid_3(const taxi_font_asset *font, const char *text);

// The text's width in 1/256 pixels as text_bank lays it out (the space and
// the end count as no next glyph).
int64_t text_bank_width_q8(const taxi_font_asset *font, const char *text);

// Draws the text with its pen at x (less half the width when centred) and
// its baseline at y: each glyph pixel with non-zero alpha inside the frame
// replaces the one beneath, capped at the level. -1 (nothing drawn) for a
// null argument, a cap above 31, a variant without a sheet cell or a text
// that is not valid_3 with the font; an empty text draws nothing.
int text_bank(uint8_t *frame, const taxi_font_asset *font, const char *text, int32_t x, int32_t y, int centred,
              int16_t cap, uint32_t variant);
