/*
 * Draws the clock and text fonts from small bit patterns and writes them as pairs of metrics and
 * RGBA sheet files. A font starts as a transparent sheet from empty_font, gets its glyph metrics
 * and is then stamped pixel by pixel through put_pixel, which alone knows the sheet's layout. In
 * the text fonts the metrics words and the kerning table must agree on the advance, so
 * font_gen_text derives both from the same scale and spacing. font_gen_write stops at the first
 * file that fails.
 */
#include "tools/assetgen/font_gen.h"

#include <string>

#include "tools/assetgen/glyph_gen.h"

namespace {

// 3 x 5 digit shapes, one row of three bits per line, top first.
const uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

struct colour {
    uint8_t r, g, b;
};

// Pixels are ordered by variant, glyph, row and column, four bytes each. With the clock's 26
// glyphs of 16 x 16, glyph 16 of variant 1 starts at pixel (26 + 16) * 256 = 10752, byte 43008.
// Nothing is clipped here: an x past the cell's width lands in the next row, so callers must keep
// their shapes inside the cell.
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
    // Bit 2 of a row is its left column, hence 4 >> b. The clock's digits at scale 3 are 9 x 15
    // pixels and, drawn from (2, 0), end at column 10 and row 14.
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t b = 0; b < 3; ++b)
            if (rows[r] & (4 >> b))
                for (uint32_t dy = 0; dy < scale; ++dy)
                    for (uint32_t dx = 0; dx < scale; ++dx)
                        put_pixel(f, variant, glyph, x0 + b * scale + dx, y0 + r * scale + dy, c);
}

// The zeroed sheet is transparent, so whatever a caller leaves undrawn stays invisible. The
// kerning table gets its count x count bytes even without kerning, because the metrics file
// carries it in either case. The metrics stay empty until the caller sizes them.
font_gen_font empty_font(uint32_t count, uint32_t cell, uint32_t variants, int16_t bias, bool kerning)
{
    font_gen_font f{count, cell, variants, bias, kerning, {}, {}, {}};
    f.sheet.assign(size_t{cell} * cell * 4 * count * variants, 0);
    f.kerning_table.assign(size_t{count} * count, kerning ? static_cast<uint8_t>(bias) : 0);
    return f;
}

void set_metrics(font_gen_font *f, uint32_t glyph, int16_t width8, int16_t height8)
{
    // Sized on the first call, so the seven words not set here stay zero and later calls keep what
    // earlier ones stored.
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
    // Glyphs without a picture need metrics too, since the file's glyph count covers all 26
    // records.
    for (uint32_t g = 0; g < 26; ++g)
        set_metrics(&f, g, 2, 2);
    for (uint32_t v = 0; v < 2; ++v) {
        for (uint32_t d = 0; d < 10; ++d)
            put_pattern(&f, v, 16 + d, kDigits[d], 2, 0, 3, variants[v]);
        // The seconds mark: a short stroke at the top; the separator: a slash.
        for (uint32_t y = 1; y < 6; ++y)
            put_pixel(&f, v, 2, 6, y, variants[v]), put_pixel(&f, v, 2, 7, y, variants[v]);
        // k * 10 / 14 runs from 0 to 9 in whole numbers, so the slash goes from (12, 0) down to
        // (3, 13).
        for (uint32_t k = 0; k < 14; ++k)
            put_pixel(&f, v, 15, 12 - k * 10 / 14, k, variants[v]);
    }
    return f;
}

namespace {

const colour kTextColours[4] = {{248, 248, 248}, {248, 224, 64}, {96, 224, 248}, {248, 96, 96}};
const colour kShadow = {24, 24, 48};

// Letter pairs that sit closer than the rest in the kerned text fonts.
const char *const kKernPairs[] = {"AV", "VA", "AT", "TA", "LT", "AW", "WA", "AY", "YA", "To", "Te", "Vo", "P."};

void put_arrow(font_gen_font *f, uint32_t variant, uint32_t glyph, bool right, uint32_t size, colour c)
{
    // A filled triangle `size` high, pointing left or right.
    for (uint32_t y = 0; y < size; ++y) {
        const uint32_t half = size / 2;
        // For size 7 the rows are 1, 2, 3, 4, 3, 2 and 1 pixels wide. The reach stays at or below
        // half, so half - x cannot wrap below zero for the left arrow.
        const uint32_t reach = y <= half ? y : size - 1 - y;
        for (uint32_t x = 0; x <= reach; ++x)
            put_pixel(f, variant, glyph, right ? x : half - x, y, c);
    }
}

} // namespace

font_gen_font font_gen_text(uint32_t count, uint32_t variants, uint32_t scale, bool kerning, int16_t spacing)
{
    // Glyphs are the 5x7 letters at `scale` with a one-pixel shadow to the
    // lower right, from the cell's top-left. Scale 1 sits in one 8-pixel
    // tile, scale 2 in two; the advance is 6 or 12 pixels, and 5 or 10 for
    // the kerned pairs.
    const int16_t tiles = static_cast<int16_t>(scale == 1 ? 1 : 2);
    const int16_t advance = static_cast<int16_t>(6 * scale);
    // The correction that turns the box width plus spacing into the advance: 8 + 0 - 6 = 2 at
    // scale 1, 16 + 1 - 12 = 5 for the title font. A larger value therefore sets a pair closer.
    const int16_t base = static_cast<int16_t>(tiles * 8 + spacing - advance);
    font_gen_font f = empty_font(count, 32, variants, spacing, kerning);
    f.metrics.assign(size_t{count} * 9, 0);
    for (uint32_t g = 0; g < count; ++g) {
        int16_t *m = &f.metrics[9 * g];
        m[0] = tiles;
        m[1] = tiles;
        // Words 4 and 6 plus the spacing add up to the advance: the title font has 6 + 5 + 1 = 12.
        m[4] = static_cast<int16_t>(advance / 2);
        m[6] = static_cast<int16_t>(advance - advance / 2 - spacing);
    }
    if (kerning) {
        f.kerning_table.assign(size_t{count} * count, static_cast<uint8_t>(base));
        for (const char *pair : kKernPairs) {
            // Glyph numbers are character codes less 32, so 'A' is 33. The first letter picks the
            // table row, which is why both "AV" and "VA" are listed.
            const uint32_t a = static_cast<uint8_t>(pair[0]) - 32u, b = static_cast<uint8_t>(pair[1]) - 32u;
            if (a < count && b < count)
                f.kerning_table[size_t{a} * count + b] = static_cast<uint8_t>(base + static_cast<int16_t>(scale));
        }
    }
    for (uint32_t v = 0; v < variants; ++v) {
        const colour ink = kTextColours[v % 4];
        // Glyph 0, the space, is skipped and its cell stays transparent.
        for (uint32_t g = 1; g < count; ++g) {
            if (g == 99 || g == 100) {
                put_arrow(&f, v, g, g == 100, 7 * scale, ink);
                continue;
            }
            const uint8_t *rows = glyph_gen_rows(static_cast<char>(32 + g));
            // The shadow pass must come first: where the two overlap the later write wins, and the
            // ink has to stay on top.
            for (int pass = 0; pass < 2; ++pass)
                for (uint32_t r = 0; r < 7; ++r)
                    for (uint32_t b = 0; b < 5; ++b)
                        if (rows[r] & (16u >> b))
                            for (uint32_t dy = 0; dy < scale; ++dy)
                                for (uint32_t dx = 0; dx < scale; ++dx)
                                    put_pixel(&f, v, g, b * scale + dx + (pass == 0 ? 1 : 0),
                                              r * scale + dy + (pass == 0 ? 1 : 0), pass == 0 ? kShadow : ink);
        }
    }
    return f;
}

font_gen_font font_gen_label() { return font_gen_text(224, 4, 1, true, 0); }

std::vector<uint8_t> font_gen_metrics_bytes(const font_gen_font &font)
{
    // The table is written whether or not the font is kerned; the kerning flag itself is not
    // stored. The clock's file has 26 * 18 metrics bytes and 26 * 26 table bytes after the head.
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
    // One metrics file serves both clock sheets, because the warning flag changes nothing but the
    // colours.
    if (assetgen_write_file(out, "challenge-flag/flag-clock-metrics.qvf", font_gen_metrics_bytes(clock)) != 0 ||
        assetgen_write_file(out, "hud/clock.rgba", clock.sheet) != 0 ||
        assetgen_write_file(out, "challenge-flag/flag-clock-warning.rgba", font_gen_clock(true).sheet) != 0 ||
        assetgen_write_file(out, "loading/font0-metrics.qvf", font_gen_metrics_bytes(label)) != 0 ||
        assetgen_write_file(out, "loading/font0.rgba", label.sheet) != 0)
        return -1;
    // The menu fonts: the title font (large letters, 2 variants) and the
    // body font (3 variants), both kerned.
    const font_gen_font menu[2] = {font_gen_text(224, 2, 2, true, 1), font_gen_text(224, 3, 1, true, 0)};
    // The results fonts: 0 and 1 with 3 variants (only 1 kerned), 2 with one
    // variant and 170 glyphs.
    const font_gen_font results[3] = {font_gen_text(224, 3, 2, false, 0), font_gen_text(224, 3, 1, true, 0),
                                      font_gen_text(170, 1, 1, false, 0)};
    // k 0 and 1 are the menu fonts, 2 to 4 the results fonts, whose file numbers start again at 0.
    for (uint32_t k = 0; k < 5; ++k) {
        const bool is_menu = k < 2;
        const font_gen_font &font = is_menu ? menu[k] : results[k - 2];
        const std::string base = std::string(is_menu ? "normal-menu/font" : "results/font") +
                                 std::to_string(is_menu ? k : k - 2);
        if (assetgen_write_file(out, (base + "-metrics.qvf").c_str(), font_gen_metrics_bytes(font)) != 0 ||
            assetgen_write_file(out, (base + ".rgba").c_str(), font.sheet) != 0)
            return -1;
    }
    return 0;
}
