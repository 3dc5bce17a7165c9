/*
 * Turns a challenge's clock and counter into plans, then paints the plans as RGBA pixels on a HUD
 * layer. A clock plan is made from the ticks and gets its positions from a file; a count plan
 * holds such a clock plus the counter glyphs and the label's place. The clock painter clears the
 * layer, so it has to run before the indicator and the label, and the counter painter calls it
 * first for that reason. Glyph drawing fills only empty pixels, so what is drawn first stays on
 * top. The text functions work in 256ths of a pixel and share one rule for glyph advance.
 */
#include "rules/challenges/challenge_hud.h"

#include <algorithm>
#include <cstring>

#include "common/le.h"
#include "common/wrap.h"
#include "display/obj/obj.h"

namespace {

// The file's records run opposite to the plan: entry 0, the hundredths units, reads record 4, and
// entry 4, the seconds tens, reads record 0. The two hundredths digits are the affine ones and so
// show at half size.
struct glyph_source {
    uint8_t record; // positions file record
    uint8_t affine;
    uint32_t key;
};

// Entries in plan order: hundredths units, hundredths tens, mark, seconds
// units, seconds tens.
const glyph_source kSources[5] = {
    {4, 1, 0x087EC15C}, {3, 1, 0x087EC150}, {2, 0, 0x087EC144}, {1, 0, 0x087EC138}, {0, 0, 0x087EC12C},
};

// Reads one signed 16-bit word of a glyph's metrics record. Words 0 and 1 are the width and height
// in units of 8 pixels, 2 and 3 the offsets taken off the position, and 4 and 6 go into the
// advance. The glyph number is not checked, so callers must have held it below the font's count.
int16_t metric(const taxi_hud_font *font, uint32_t glyph, uint32_t word)
{
    return static_cast<int16_t>(taxi_le_u16(font->metrics + TAXI_HUD_METRICS_RECORD * glyph + 2 * word));
}

// The glyph count must match exactly, since the painters test glyph numbers against the constant
// and not against the font's own count.
bool clock_font_ok(const taxi_hud_font *font)
{
    return font && font->glyph_count == TAXI_HUD_CLOCK_GLYPHS && font->cell == 16 && font->variants >= 1 &&
           font->metrics && font->sheet;
}

// Cells lie glyph after glyph within a variant, four bytes a pixel. With 16 pixel cells each takes
// 1,024 bytes, so glyph 3 of variant 0 starts at byte 3,072.
const uint8_t *cell_of(const taxi_hud_font *font, uint32_t variant, uint32_t glyph)
{
    return font->sheet + (size_t{variant} * font->glyph_count + glyph) * font->cell * font->cell * 4;
}

// Positions come from a file: the arithmetic is 64-bit, so that no far
// position wraps onto the layer.
void put_texel(uint8_t *layer, int64_t x, int64_t y, const uint8_t *texel)
{
    if (texel[3] == 0 || x < 0 || y < 0 || x >= TAXI_HUD_WIDTH || y >= TAXI_HUD_HEIGHT)
        return;
    uint8_t *px = layer + 4 * (size_t{static_cast<uint32_t>(y)} * TAXI_HUD_WIDTH + static_cast<uint32_t>(x));
    // A pixel that already has alpha is kept. Overlapping glyphs are therefore layered by drawing
    // order, with the first on top.
    if (px[3] == 0)
        std::memcpy(px, texel, 4);
}

// A glyph at its metrics size with its top-left at (x, y).
void draw_plain(uint8_t *layer, const taxi_hud_font *font, uint32_t variant, uint32_t glyph, int64_t x, int64_t y)
{
    const int32_t w = metric(font, glyph, 0) * 8, h = metric(font, glyph, 1) * 8;
    const uint8_t *cell = cell_of(font, variant, glyph);
    // The metrics may give a size larger than the cell, so both loops also stop at the cell's edge
    // to avoid reading into the next glyph.
    for (int32_t v = 0; v < h && v < static_cast<int32_t>(font->cell); ++v)
        for (int32_t u = 0; u < w && u < static_cast<int32_t>(font->cell); ++u)
            put_texel(layer, x + u, y + v, cell + 4 * (v * font->cell + u));
}

// An affine OBJ of the glyph's size centred on (x, y), without double size,
// with the matrix of direction (0, 256) at scale 128, (512, 0, 0, 512): each
// field pixel maps back to the texel twice as far from the centre, so the
// glyph shows at half size in the middle of its field.
void draw_affine(uint8_t *layer, const taxi_hud_font *font, uint32_t glyph, int64_t x, int64_t y)
{
    const int32_t w = metric(font, glyph, 0) * 8, h = metric(font, glyph, 1) * 8;
    int16_t matrix[4];
    taxi_obj_matrix_values(0, 256, 128, matrix);
    const uint8_t *cell = cell_of(font, 0, glyph);
    for (int32_t py = 0; py < h; ++py) {
        for (int32_t px = 0; px < w; ++px) {
            int32_t u = 0, v = 0;
            // For a glyph 16 pixels wide, field pixel 4 maps to texel 0 and pixel 11 to texel 14,
            // while pixel 12 maps to 16 and falls outside. Eight of the sixteen pixels show. The
            // cell limits matter when the metrics give a size beyond the cell.
            if (taxi_obj_affine_point(matrix, w, h, 0, px, py, &u, &v) != 1 || u >= static_cast<int32_t>(font->cell) ||
                v >= static_cast<int32_t>(font->cell))
                continue;
            put_texel(layer, x - w / 2 + px, y - h / 2 + py, cell + 4 * (v * font->cell + u));
        }
    }
}

int count_plan(taxi_challenge_count_plan *plan, int32_t ticks, int32_t count, int32_t width, int32_t height,
               uint8_t vehicle_flags, int variant, const uint8_t *positions, size_t size, uint8_t target_tens,
               uint8_t target_units, uint32_t label)
{
    if (!plan || !positions || size != TAXI_HUD_POSITIONS_SIZE)
        return -1;
    taxi_challenge_count_plan p{};
    // The plan must be made before the positions are read, as making it replaces the whole clock
    // record and would wipe them.
    if (taxi_challenge_flag_hud_plan(&p.clock, ticks, height, vehicle_flags) != 0 ||
        taxi_challenge_flag_hud_positions(&p.clock, positions, size) != 0)
        return -1;
    // The Drift's count is an unbounded spin count: more than two digits
    // would need a tens glyph beyond the font.
    if (count > static_cast<int32_t>(TAXI_HUD_COUNT_SHOWN_MAX))
        count = TAXI_HUD_COUNT_SHOWN_MAX;
    // The counter shares the row of the seconds tens digit, so moving that record in the positions
    // file moves the counter and label too.
    const int32_t y = p.clock.glyphs[4].y;
    auto add = [&](int32_t glyph, int32_t x) {
        taxi_challenge_count_glyph &g = p.extra[p.extra_count++];
        g.glyph = static_cast<uint8_t>(glyph);
        g.x = x;
        g.y = y;
    };
    // With a width of 240 and a count of 37, the 3 goes to x 160, the 7 to 176, the separator to
    // 192 and the target to 208 and 224. A count of 7 leaves out the tens glyph but keeps the
    // units at 176.
    if (count < -9 || count > 9)
        add(TAXI_HUD_DIGIT + count / 10, taxi_wrap_sub(width, 80));
    add(TAXI_HUD_DIGIT + count % 10, taxi_wrap_sub(width, 64));
    add(TAXI_HUD_SEPARATOR, taxi_wrap_sub(width, 48));
    // The targets are finished glyph numbers, not digits, so TAXI_HUD_DIGIT is not added.
    add(target_tens, taxi_wrap_sub(width, 32));
    add(target_units, taxi_wrap_sub(width, 16));
    p.label_code = label;
    p.label_right = taxi_wrap_sub(width, 2);
    p.label_top = taxi_wrap_add(y, 18);
    // The label painter accepts only this size and the scale of 256 set below.
    p.label_size = 2;
    // Any nonzero variant selects font variant 1 and zero selects 2, so the label font needs at
    // least three variants for the second case.
    p.label_variant = variant ? 1 : 2;
    p.label_scale = 256;
    *plan = p;
    return 0;
}

} // namespace

int taxi_challenge_flag_hud_plan(taxi_challenge_clock_plan *plan, int32_t ticks, int32_t height,
                                 uint8_t vehicle_flags)
{
    if (!plan)
        return -1;
    int32_t minutes = 0, seconds = 0, hundredths = 0;
    // A clock at or below zero shows all zeros. For 1,199 ticks the seconds are 19 and 59 ticks
    // remain, giving 5900 / 60 = 98 hundredths, so the text reads 00'19"98.
    if (ticks > 0) {
        minutes = ticks / 3600;
        const int32_t r = ticks % 3600;
        seconds = r / 60;
        hundredths = (r - 60 * seconds) * 100 / 60;
    }
    taxi_challenge_clock_plan p{};
    const char text[8] = {'0', static_cast<char>('0' + minutes % 10), '\'', static_cast<char>('0' + seconds / 10),
                          static_cast<char>('0' + seconds % 10), '"', static_cast<char>('0' + hundredths / 10),
                          static_cast<char>('0' + hundredths % 10)};
    std::memcpy(p.text, text, sizeof text);
    // For a height of 160 the indicator starts at row 137 and its 24 rows reach row 160; the
    // painter skips rows that fall off the layer.
    p.indicator_row = taxi_wrap_sub(height, 23);
    p.indicator_frame = (vehicle_flags & 0x20) ? 2 : 1;
    // The glyphs leave out the minutes, which appear only in the text: at 3,660 ticks the text
    // reads 01'01"00 and the glyphs show 01 and 00.
    const uint8_t glyphs[5] = {static_cast<uint8_t>(TAXI_HUD_DIGIT + hundredths % 10),
                               static_cast<uint8_t>(TAXI_HUD_DIGIT + hundredths / 10), TAXI_HUD_MARK,
                               static_cast<uint8_t>(TAXI_HUD_DIGIT + seconds % 10),
                               static_cast<uint8_t>(TAXI_HUD_DIGIT + seconds / 10)};
    for (int i = 0; i < 5; ++i) {
        p.glyphs[i].glyph = glyphs[i];
        p.glyphs[i].affine = kSources[i].affine;
        p.glyphs[i].key = kSources[i].key;
    }
    *plan = p;
    return 0;
}

int taxi_challenge_flag_hud_positions(taxi_challenge_clock_plan *plan, const uint8_t *positions, size_t size)
{
    if (!plan || !positions || size != TAXI_HUD_POSITIONS_SIZE)
        return -1;
    for (int i = 0; i < 5; ++i) {
        // A record is three 32-bit values, 12 bytes. The highest one used is record 4, bytes 48 to
        // 59, and the size check above covers it.
        const uint8_t *r = positions + 12 * kSources[i].record;
        plan->glyphs[i].x = taxi_le_i32(r);
        plan->glyphs[i].y = taxi_le_i32(r + 4);
        plan->glyphs[i].third = taxi_le_i32(r + 8);
    }
    return 0;
}

int taxi_challenge_ball_hud_plan(taxi_challenge_count_plan *plan, int32_t ticks, int32_t count, int32_t width,
                                 int32_t height, uint8_t vehicle_flags, int variant, const uint8_t *positions,
                                 size_t size)
{
    return count_plan(plan, ticks, count, width, height, vehicle_flags, variant, positions, size, 18, 16,
                      TAXI_HUD_LABEL_BALL);
}

int taxi_challenge_drift_hud_plan(taxi_challenge_count_plan *plan, int32_t ticks, int32_t count, int32_t width,
                                  int32_t height, uint8_t vehicle_flags, int variant, const uint8_t *positions,
                                  size_t size)
{
    return count_plan(plan, ticks, count, width, height, vehicle_flags, variant, positions, size, 17, 21,
                      TAXI_HUD_LABEL_DRIFT);
}

int taxi_challenge_flag_hud_pixels(uint8_t *layer, const taxi_challenge_clock_plan *plan, const taxi_hud_font *font)
{
    if (!layer || !plan || !clock_font_ok(font))
        return -1;
    // All glyphs are checked before the layer is cleared, so a refused plan leaves the old picture
    // in place.
    for (const taxi_challenge_hud_glyph &g : plan->glyphs)
        if (g.glyph >= TAXI_HUD_CLOCK_GLYPHS)
            return -1;
    std::memset(layer, 0, size_t{TAXI_HUD_WIDTH} * TAXI_HUD_HEIGHT * 4);
    for (const taxi_challenge_hud_glyph &g : plan->glyphs) {
        // An affine glyph is centred on its position and ignores the metrics offsets; a plain one
        // has them subtracted to find its top-left corner.
        if (g.affine)
            draw_affine(layer, font, g.glyph, g.x, g.y);
        else
            draw_plain(layer, font, 0, g.glyph, int64_t{g.x} - metric(font, g.glyph, 2),
                       int64_t{g.y} - metric(font, g.glyph, 3));
    }
    return 0;
}

int taxi_challenge_ball_hud_pixels(uint8_t *layer, const taxi_challenge_count_plan *plan, const taxi_hud_font *font)
{
    if (!layer || !plan || plan->extra_count > 5 || !clock_font_ok(font))
        return -1;
    for (uint32_t i = 0; i < plan->extra_count; ++i)
        if (plan->extra[i].glyph >= TAXI_HUD_CLOCK_GLYPHS)
            return -1;
    // This clears the layer, so it must come before the counter glyphs. The checks above it keep a
    // bad counter from wiping the layer.
    if (taxi_challenge_flag_hud_pixels(layer, &plan->clock, font) != 0)
        return -1;
    for (uint32_t i = 0; i < plan->extra_count; ++i) {
        const taxi_challenge_count_glyph &g = plan->extra[i];
        draw_plain(layer, font, 0, g.glyph, int64_t{g.x} - metric(font, g.glyph, 2),
                   int64_t{g.y} - metric(font, g.glyph, 3));
    }
    return 0;
}

int taxi_challenge_flag_indicator_pixels(uint8_t *layer, const taxi_challenge_clock_plan *plan,
                                         const uint8_t *indices, size_t size, const uint16_t *palette)
{
    if (!layer || !plan || !indices || !palette || size != TAXI_HUD_INDICATOR_SIZE ||
        (plan->indicator_frame != 1 && plan->indicator_frame != 2))
        return -1;
    // A frame is 20 by 24 indices, 480 bytes, so frame 1 starts at byte 480 and frame 2 at 960.
    const uint8_t *frame = indices + 480 * plan->indicator_frame;
    for (int32_t r = 0; r < 24; ++r) {
        const int64_t y = int64_t{plan->indicator_row} + r;
        if (y < 0 || y >= TAXI_HUD_HEIGHT)
            continue;
        for (int32_t c = 0; c < 20; ++c) {
            // Indices are whole bytes, so the palette needs 256 entries. No index counts as
            // transparent: each pixel is written opaque, over anything drawn before.
            const uint16_t colour = palette[frame[r * 20 + c]];
            uint8_t *px = layer + 4 * (static_cast<size_t>(y) * TAXI_HUD_WIDTH + 4 + c);
            // Stretches 5 bits to 8: 31 becomes 255 and 16 becomes 131. Red sits in the lowest
            // five bits, blue in the highest.
            px[0] = static_cast<uint8_t>((colour & 31) * 255 / 31);
            px[1] = static_cast<uint8_t>(((colour >> 5) & 31) * 255 / 31);
            px[2] = static_cast<uint8_t>(((colour >> 10) & 31) * 255 / 31);
            px[3] = 255;
        }
    }
    return 0;
}

int32_t taxi_text_correction_q8(const uint8_t *metrics, uint32_t count, uint32_t glyph, uint32_t next,
                                const uint8_t *kerning, int32_t bias, int32_t scale)
{
    if (!metrics || glyph >= count)
        return 0;
    // A next of 0 means the end of the text, but a space is also glyph 0, so a glyph before a
    // space takes the metrics path below and not the kerning table.
    if (next != 0 && kerning) {
        if (next >= count)
            return 0;
        // Kerning bytes are signed: a pair may move apart or together.
        return (int32_t{static_cast<int8_t>(kerning[size_t{glyph} * count + next])} - bias) * scale;
    }
    auto word = [&](uint32_t k) {
        return int32_t{static_cast<int16_t>(taxi_le_u16(metrics + TAXI_HUD_METRICS_RECORD * glyph + 2 * k))};
    };
    // The correction is subtracted from the glyph's width, so the width cancels out here and the
    // advance becomes word 4 + word 6 + bias. With 4, 6 and 1 that is 11 pixels.
    return (word(0) * 8 - bias - word(4) - word(6)) * scale;
}

uint32_t taxi_text_measure(const uint8_t *metrics, uint32_t count, const char *text, const uint8_t *kerning,
                           int32_t bias)
{
    if (!metrics || !text)
        return 0;
    auto word = [&](uint32_t glyph, uint32_t k) {
        return int64_t{static_cast<int16_t>(taxi_le_u16(metrics + TAXI_HUD_METRICS_RECORD * glyph + 2 * k))};
    };
    int64_t width = 0, height = 0;
    for (const char *p = text; *p; ++p) {
        // Characters below the space wrap to glyphs that do not exist.
        const uint32_t glyph = static_cast<uint32_t>(static_cast<uint8_t>(*p)) - 32u;
        if (glyph >= count)
            continue;
        const uint32_t next = p[1] ? static_cast<uint32_t>(static_cast<uint8_t>(p[1])) - 32u : 0;
        const int64_t w = word(glyph, 0);
        height = std::max(height, word(glyph, 1) * 8);
        width += w * 2048;
        // The same advance that the label painter uses. For a width of 16 pixels, a kerning byte
        // of 3 and a bias of 1, it is 16 + 1 - 3 = 14 pixels. A next character outside the font
        // adds no correction.
        if (kerning && next != 0)
            width += next < count
                         ? (bias - int64_t{static_cast<int8_t>(kerning[size_t{glyph} * count + next])}) * 256
                         : 0;
        else
            width += (word(glyph, 4) + bias + word(glyph, 6) - w * 8) * 256;
    }
    const int64_t pixels = width / 256;
    // Width sits in the upper half and height in the lower: 11 by 16 pixels gives 0x000B0010. Each
    // is cut to 16 bits, so a width of 65,536 comes out as 0.
    return (static_cast<uint32_t>(pixels) & 0xFFFFu) << 16 | (static_cast<uint32_t>(height) & 0xFFFFu);
}

// The division drops the fraction toward zero, so a pen of -300 gives -1 and not -2 before the
// offset is taken off.
int32_t taxi_text_glyph_coordinate(int32_t pen, int16_t offset) { return pen / 256 - offset; }

int taxi_challenge_ball_label_pixels(uint8_t *layer, const taxi_challenge_count_plan *plan, const taxi_hud_font *font,
                                     const char *text)
{
    if (!layer || !plan || !font || !text || font->cell != 32 || !font->metrics || !font->sheet || !font->kerning ||
        plan->label_size != 2 || plan->label_scale != 256 || plan->label_variant >= font->variants)
        return -1;
    // The scan stops after 4,097 bytes, so a text without a terminator is not followed further;
    // 4,096 characters are still accepted.
    const size_t n = strnlen(text, 4097);
    if (n > 4096)
        return -1;
    // Unlike the measuring function, which skips characters the font lacks, this refuses the whole
    // text before drawing. The loops below index metrics and cells without another check.
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (c < 32 || c - 32u >= font->glyph_count)
            return -1;
    }
    auto advance = [&](size_t i) {
        const uint32_t glyph = static_cast<uint8_t>(text[i]) - 32u;
        const uint32_t next = i + 1 < n ? static_cast<uint8_t>(text[i + 1]) - 32u : 0;
        return int64_t{metric(font, glyph, 0)} * 2048 -
               taxi_text_correction_q8(font->metrics, font->glyph_count, glyph, next, font->kerning,
                                       font->kerning_bias, 256);
    };
    int64_t width = 0;
    for (size_t i = 0; i < n; ++i)
        width += advance(i);
    // The label is right-aligned, so the full width has to be known before the first glyph. With a
    // right edge of 238 and a width of 40 pixels the pen starts at 60928 - 10240 = 50688, which is
    // pixel 198.
    int64_t pen = int64_t{plan->label_right} * 256 - width;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t glyph = static_cast<uint8_t>(text[i]) - 32u;
        const int64_t x = pen / 256 - metric(font, glyph, 2);
        const int64_t y = int64_t{plan->label_top} - metric(font, glyph, 3);
        const uint8_t *cell = cell_of(font, plan->label_variant, glyph);
        // The whole cell is drawn, not just the metrics size; transparent texels are skipped, and
        // pixels already set by the clock or an earlier letter stay.
        for (int32_t v = 0; v < 32; ++v)
            for (int32_t u = 0; u < 32; ++u)
                put_texel(layer, x + u, y + v, cell + 4 * (v * 32 + u));
        pen += advance(i);
    }
    return 0;
}
