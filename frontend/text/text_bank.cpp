/*
 * Checks, measures and draws menu text into an RGBA frame. text_bank validates the font and text
 * through valid_3 before reading any glyph, and moves its pen by the same advances that
 * text_bank_width_q8 sums, so centred text is placed by the width it really takes. The pen is kept
 * in 1/256 pixels and becomes whole pixels only when a glyph is placed.
 */
#include "frontend/text/text_bank.h"

#include <cstring>

#include "display/palette/palette.h"
#include "frontend/text/text_metrics.h"

int valid_3(const taxi_font_asset *font, const char *text)
{
    if (!font || !text || !font->metrics || !font->kerning || !font->sheet || font->cell != 32 ||
        font->variants < 1)
        return 0;
    for (const char *p = text; *p; ++p) {
        // Unsigned, so characters above 127 index glyphs too; 'A' (65) is glyph 33.
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c < 32 || c - 32u >= font->glyph_count)
            return 0;
    }
    return 1;
}

int64_t text_bank_width_q8(const taxi_font_asset *font, const char *text)
{
    if (!font || !text)
        return 0;
    int64_t width = 0;
    const auto *kerning = reinterpret_cast<const uint8_t *>(font->kerning);
    // At the last character p[1] is the terminator, which the advance takes as no next glyph.
    for (const char *p = text; *p; ++p)
        width += taxi_text_advance_q8(font->metrics, font->glyph_count, static_cast<uint8_t>(p[0]),
                                      static_cast<uint8_t>(p[1]), kerning, font->spacing);
    return width;
}

int text_bank(uint8_t *frame, const taxi_font_asset *font, const char *text, int32_t x, int32_t y, int centred,
              int16_t cap, uint32_t variant)
{
    if (!frame || cap < 0 || cap > 31 || !valid_3(font, text) || variant >= font->variants)
        return -1;
    const auto *kerning = reinterpret_cast<const uint8_t *>(font->kerning);
    // Each 8-bit channel value as the fade cap leaves it.
    uint8_t capped[256];
    // Worked out once per call; the red result serves all three colour channels.
    for (uint32_t c = 0; c < 256; ++c) {
        uint8_t texel[4] = {uint8_t(c), 0, 0, 255}, out[4];
        taxi_palette_fade_cap_rgba(texel, out, 1, cap);
        capped[c] = out[0];
    }
    // 64 bits keep x times 256 from overflowing.
    int64_t pen = int64_t{x} * 256;
    if (centred)
        pen -= text_bank_width_q8(font, text) / 2;
    for (const char *p = text; *p; ++p) {
        const uint32_t glyph = static_cast<uint8_t>(*p) - 32u;
        const uint8_t *cell = taxi_font_asset_glyph(font, variant, glyph);
        const int64_t left = pen / 256 - taxi_glyph_metric(font->metrics, font->glyph_count, glyph, 2);
        const int64_t top = int64_t{y} - taxi_glyph_metric(font->metrics, font->glyph_count, glyph, 3);
        // The cell's columns that hold pixels and land inside the frame.
        const uint8_t full[4] = {0, 32, 0, 32};
        const uint8_t *box = font->extents ? font->extents + 4 * size_t{glyph} : full;
        // Clips to the frame: left = -5 starts at column 5, and left = 230 ends before column 10.
        // When nothing is visible, first reaches last and the loop is empty.
        const int64_t first = left < -int64_t{box[0]} ? -left : box[0];
        const int64_t last = left + box[1] > TAXI_MENU_WIDTH ? TAXI_MENU_WIDTH - left : box[1];
        for (int32_t row = box[2]; row < box[3]; ++row) {
            const int64_t py = top + row;
            if (py < 0 || py >= TAXI_MENU_HEIGHT)
                continue;
            const uint8_t *texels = cell + 4 * row * 32;
            uint8_t *line = frame + 4 * (size_t(py) * TAXI_MENU_WIDTH);
            for (int64_t col = first; col < last; ++col) {
                const uint8_t *texel = texels + 4 * col;
                uint8_t *to = line + 4 * size_t(left + col);
                // Other pixels overwrite the frame without blending, and their alpha is copied
                // uncapped.
                if (texel[3] == 0)
                    continue;
                to[0] = capped[texel[0]], to[1] = capped[texel[1]], to[2] = capped[texel[2]], to[3] = texel[3];
            }
        }
        pen += taxi_text_advance_q8(font->metrics, font->glyph_count, static_cast<uint8_t>(p[0]),
                                    static_cast<uint8_t>(p[1]), kerning, font->spacing);
    }
    return 0;
}
