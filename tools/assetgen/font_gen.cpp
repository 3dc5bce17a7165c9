#include "tools/assetgen/font_gen.h"

namespace {

// 3 x 5 digit shapes, one row of three bits per line, top first.
const uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

struct colour {
    uint8_t r, g, b;
};

void put_pixel(font_gen_font *f, uint32_t variant, uint32_t glyph, uint32_t x, uint32_t y, colour c)
{
    const size_t at = ((size_t{variant} * f->glyph_count + glyph) * f->cell * f->cell + y * f->cell + x) * 4;
    f->sheet[at] = c.r;
    f->sheet[at + 1] = c.g;
    f->sheet[at + 2] = c.b;
    f->sheet[at + 3] = 255;
}

// A 3 x 5 pattern scaled by `scale` from (x0, y0).
void put_pattern(font_gen_font *f, uint32_t variant, uint32_t glyph, const uint8_t rows[5], uint32_t x0, uint32_t y0,
                 uint32_t scale, colour c)
{
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t b = 0; b < 3; ++b)
            if (rows[r] & (4 >> b))
                for (uint32_t dy = 0; dy < scale; ++dy)
                    for (uint32_t dx = 0; dx < scale; ++dx)
                        put_pixel(f, variant, glyph, x0 + b * scale + dx, y0 + r * scale + dy, c);
}

font_gen_font empty_font(uint32_t count, uint32_t cell, uint32_t variants, int16_t bias, bool kerning)
{
    font_gen_font f{count, cell, variants, bias, kerning, {}, {}, {}};
    f.sheet.assign(size_t{cell} * cell * 4 * count * variants, 0);
    f.kerning_table.assign(size_t{count} * count, kerning ? static_cast<uint8_t>(bias) : 0);
    return f;
}

void set_metrics(font_gen_font *f, uint32_t glyph, int16_t width8, int16_t height8)
{
    if (f->metrics.size() < size_t{f->glyph_count} * 9)
        f->metrics.assign(size_t{f->glyph_count} * 9, 0);
    f->metrics[9 * glyph] = width8;
    f->metrics[9 * glyph + 1] = height8;
}

} // namespace

font_gen_font font_gen_clock(bool warning)
{
    font_gen_font f = empty_font(26, 16, 2, 0, false);
    const colour variants[2] = {warning ? colour{248, 64, 32} : colour{248, 248, 248},
                                warning ? colour{248, 200, 0} : colour{120, 200, 248}};
    for (uint32_t g = 0; g < 26; ++g)
        set_metrics(&f, g, 2, 2);
    for (uint32_t v = 0; v < 2; ++v) {
        for (uint32_t d = 0; d < 10; ++d)
            put_pattern(&f, v, 16 + d, kDigits[d], 2, 0, 3, variants[v]);
        // The seconds mark: a short stroke at the top; the separator: a slash.
        for (uint32_t y = 1; y < 6; ++y)
            put_pixel(&f, v, 2, 6, y, variants[v]), put_pixel(&f, v, 2, 7, y, variants[v]);
        for (uint32_t k = 0; k < 14; ++k)
            put_pixel(&f, v, 15, 12 - k * 10 / 14, k, variants[v]);
    }
    return f;
}

font_gen_font font_gen_label()
{
    font_gen_font f = empty_font(96, 32, 4, 1, true);
    const colour variants[4] = {{248, 248, 248}, {248, 224, 64}, {96, 224, 248}, {248, 96, 96}};
    for (uint32_t g = 0; g < 96; ++g) {
        set_metrics(&f, g, 2, 3);
        if (g == 0)
            continue; // the space
        for (uint32_t v = 0; v < 4; ++v) {
            if (g >= 16 && g <= 25) {
                put_pattern(&f, v, g, kDigits[g - 16], 1, 2, 4, variants[v]);
                continue;
            }
            // Other characters: a frame with the code's bits inside, so that
            // each reads differently.
            for (uint32_t k = 0; k < 14; ++k) {
                put_pixel(&f, v, g, 1 + k, 2, variants[v]);
                put_pixel(&f, v, g, 1 + k, 21, variants[v]);
            }
            for (uint32_t k = 0; k < 20; ++k) {
                put_pixel(&f, v, g, 1, 2 + k, variants[v]);
                put_pixel(&f, v, g, 14, 2 + k, variants[v]);
            }
            for (uint32_t bit = 0; bit < 7; ++bit)
                if ((g + 32) & (1u << bit))
                    for (uint32_t dx = 0; dx < 6; ++dx)
                        put_pixel(&f, v, g, 5 + dx, 4 + 2 * bit, variants[v]);
        }
    }
    return f;
}

std::vector<uint8_t> font_gen_metrics_bytes(const font_gen_font &font)
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVF1");
    assetgen_put_u16(&out, static_cast<uint16_t>(font.glyph_count));
    assetgen_put_i16(&out, font.kerning_bias);
    for (int16_t w : font.metrics)
        assetgen_put_i16(&out, w);
    assetgen_put_bytes(&out, font.kerning_table.data(), font.kerning_table.size());
    return out;
}

int font_gen_write(assetgen_output *out)
{
    const font_gen_font clock = font_gen_clock(false);
    const font_gen_font label = font_gen_label();
    if (assetgen_write_file(out, "challenge-flag/flag-clock-metrics.qvf", font_gen_metrics_bytes(clock)) != 0 ||
        assetgen_write_file(out, "hud/clock.rgba", clock.sheet) != 0 ||
        assetgen_write_file(out, "challenge-flag/flag-clock-warning.rgba", font_gen_clock(true).sheet) != 0 ||
        assetgen_write_file(out, "loading/font0-metrics.qvf", font_gen_metrics_bytes(label)) != 0 ||
        assetgen_write_file(out, "loading/font0.rgba", label.sheet) != 0)
        return -1;
    return 0;
}
