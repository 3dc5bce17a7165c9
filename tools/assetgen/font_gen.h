#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// Fonts: a "QVF1" metrics file (tag, u16 glyph count, u16 kerning bias,
// 18-byte glyph records of nine i16 words: width and height in 8-pixel
// units, x and y offset, then the pair-correction words; then count x count
// kerning bytes, zero without kerning) and a glyph sheet of cell x cell RGBA
// per glyph, variant by variant.
//
// Written: the challenge clock font ("challenge-flag/flag-clock-metrics.qvf"
// with its sheet "hud/clock.rgba" and the warning sheet
// "challenge-flag/flag-clock-warning.rgba": 26 glyphs, 2 variants, 16-pixel
// cells; glyphs 16..25 the digits, 2 the seconds mark, 15 the separator) and
// the text fonts, 5x7 letters and digits with a shadow in 32-pixel cells,
// glyphs 99 and 100 the left and right arrows: the loading font
// ("loading/font0-metrics.qvf", "loading/font0.rgba": 224 glyphs, 4
// variants, kerning), the menu fonts ("normal-menu/font0" title, 2 variants;
// "normal-menu/font1" body, 3 variants; 224 glyphs, kerning) and the results
// fonts ("results/font0" 224 glyphs, 3 variants; "results/font1" the same,
// kerned; "results/font2" 170 glyphs, 1 variant).

struct font_gen_font {
    uint32_t glyph_count;
    uint32_t cell;
    uint32_t variants;
    int16_t kerning_bias;
    bool kerning;
    std::vector<int16_t> metrics;  // 9 words per glyph
    std::vector<uint8_t> kerning_table;
    std::vector<uint8_t> sheet;    // RGBA
};

// The clock font in its ordinary (warning = false) or warning colours.
font_gen_font font_gen_clock(bool warning);
// The loading font.
font_gen_font font_gen_label();
// A text font of `count` glyphs: letters at scale 1 (one 8-pixel tile,
// advance 6) or 2 (two tiles, advance 12); with kerning the table holds each
// pair's correction (tighter by the scale for a few letter pairs), else
// zeros. The spacing goes into the file's head.
font_gen_font font_gen_text(uint32_t count, uint32_t variants, uint32_t scale, bool kerning, int16_t spacing);

std::vector<uint8_t> font_gen_metrics_bytes(const font_gen_font &font);

int font_gen_write(assetgen_output *out);
