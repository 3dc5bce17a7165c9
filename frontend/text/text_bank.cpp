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
    int64_t pen = int64_t{x} * 256;
    if (centred)
        pen -= text_bank_width_q8(font, text) / 2;
    for (const char *p = text; *p; ++p) {
        const uint32_t glyph = static_cast<uint8_t>(*p) - 32u;
        const uint8_t *cell = taxi_font_asset_glyph(font, variant, glyph);
        const int64_t left = pen / 256 - taxi_glyph_metric(font->metrics, font->glyph_count, glyph, 2);
        const int64_t top = int64_t{y} - taxi_glyph_metric(font->metrics, font->glyph_count, glyph, 3);
        for (int32_t row = 0; row < 32; ++row) {
            const int64_t py = top + row;
            if (py < 0 || py >= TAXI_MENU_HEIGHT)
                continue;
            for (int32_t col = 0; col < 32; ++col) {
                const int64_t px = left + col;
                const uint8_t *texel = cell + 4 * (row * 32 + col);
                if (px < 0 || px >= TAXI_MENU_WIDTH || texel[3] == 0)
                    continue;
                taxi_palette_fade_cap_rgba(texel, frame + 4 * (size_t(py) * TAXI_MENU_WIDTH + size_t(px)), 1, cap);
            }
        }
        pen += taxi_text_advance_q8(font->metrics, font->glyph_count, static_cast<uint8_t>(p[0]),
                                    static_cast<uint8_t>(p[1]), kerning, font->spacing);
    }
    return 0;
}
