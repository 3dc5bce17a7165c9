/*
 * Loads the bitmap fonts and draws text with them in immediate-mode OpenGL. A read fetches both
 * files and passes them to the decoder, which checks sizes and ranges before it replaces the font;
 * the later lookups and the text layout rely on those checks. Text is drawn either with one
 * texture a glyph or from an atlas, which must be uploaded first for the same variant. Both ways
 * use the same layout template, so glyph positions agree. Advances and widths are summed as
 * integers in 1/256 pixels and become floating point only at layout.
 */
#include "gpu/layer_font.h"

#include <GL/gl.h>

#include <cstring>

#include "common/le.h"
#include "display/palette/palette.h"
#include "platform/files.h"

int taxi_layer_font_decode(taxi_layer_font *font, const uint8_t *metrics, size_t metrics_size, const uint8_t *sheet,
                           size_t sheet_size, uint32_t variants, uint32_t cell, int kerning)
{
    // The size test comes before the memcmp and the 16-bit reads, so a file shorter than its head
    // is refused before any of its bytes are read.
    if (!font || !metrics || !sheet || variants < 1 || variants > TAXI_LAYER_FONT_MAX_VARIANTS ||
        (cell != 16 && cell != 32) || metrics_size < TAXI_LAYER_FONT_HEAD || std::memcmp(metrics, "QVF1", 4) != 0)
        return -1;
    const uint32_t count = taxi_le_u16(metrics + 4);
    if (count < 1 || count > TAXI_LAYER_FONT_MAX_GLYPHS)
        return -1;
    const size_t records = size_t{count} * TAXI_LAYER_FONT_RECORD;
    const size_t pairs = size_t{count} * count;
    // The size must match exactly, which keeps the record and kerning reads below in bounds. Two
    // glyphs need 8 + 2 x 18 + 2 x 2 = 48 bytes.
    if (metrics_size != TAXI_LAYER_FONT_HEAD + records + pairs)
        return -1;
    const uint8_t *record = metrics + TAXI_LAYER_FONT_HEAD;
    // The words are read unsigned here, so a negative width or height counts as a large one and
    // fails too. A 32-pixel cell allows at most 4 units, a 16-pixel cell 2.
    for (uint32_t g = 0; g < count; ++g)
        if (taxi_le_u16(record + g * TAXI_LAYER_FONT_RECORD) > cell / 8 ||
            taxi_le_u16(record + g * TAXI_LAYER_FONT_RECORD + 2) > cell / 8)
            return -1;
    const uint8_t *table = record + records;
    if (!kerning)
        for (size_t i = 0; i < pairs; ++i)
            if (table[i] != 0)
                return -1;
    // With 32-pixel cells a glyph takes 4,096 bytes, so 96 glyphs in 2 variants need 786,432
    // bytes. The glyph lookup depends on this equality to stay inside the sheet.
    if (sheet_size != size_t{cell} * cell * 4 * count * variants)
        return -1;
    // The font is built aside and moved in last, so an allocation that throws while copying leaves
    // the old font whole.
    taxi_layer_font next;
    next.glyph_count = count;
    next.variants = variants;
    next.cell = cell;
    next.kerning_bias = static_cast<int16_t>(taxi_le_u16(metrics + 6));
    next.metrics.assign(record, record + records);
    // An empty vector is the mark of a font without kerning; the view and the text layout turn it
    // into a null table.
    if (kerning)
        next.kerning.assign(table, table + pairs);
    next.sheet.assign(sheet, sheet + sheet_size);
    *font = std::move(next);
    return 0;
}

// Keeps path trouble apart from file trouble so that callers can choose their sentence. An absent
// reader counts as -1 as well, and any non-zero result of the read becomes 1.
int taxi_layer_file_fetch(const char *executable_path, const taxi_drive_art_files *files, const char *relative,
                          size_t limit, std::vector<uint8_t> *out)
{
    char path[TAXI_PLATFORM_PATH_CAPACITY];
    if (!files || !files->read || taxi_drive_art_path(executable_path, relative, path, sizeof path))
        return -1;
    return files->read(files->user, path, limit, out) == 0 ? 0 : 1;
}

const char *taxi_layer_file_read(const char *executable_path, const taxi_drive_art_files *files,
                                 const char *relative, size_t size, std::vector<uint8_t> *out,
                                 const char *path_sentence, const char *file_sentence)
{
    // Asking for one byte more than wanted lets a longer file show itself by its size; with a
    // limit of exactly `size` it could pass for a complete one.
    const int got = taxi_layer_file_fetch(executable_path, files, relative, size + 1, out);
    if (got < 0)
        return path_sentence;
    return got > 0 || out->size() != size ? file_sentence : nullptr;
}

const char *taxi_layer_font_read(taxi_layer_font *font, const char *executable_path, const taxi_drive_art_files *files,
                                 const char *metrics_relative, const char *sheet_relative, uint32_t variants,
                                 uint32_t cell, int kerning, const char *path_sentence, const char *font_sentence)
{
    // The largest files the format allows, plus one byte to see a long one.
    const size_t metrics_limit = TAXI_LAYER_FONT_HEAD + size_t{TAXI_LAYER_FONT_MAX_GLYPHS} * TAXI_LAYER_FONT_RECORD +
                                 size_t{TAXI_LAYER_FONT_MAX_GLYPHS} * TAXI_LAYER_FONT_MAX_GLYPHS + 1;
    // The limit assumes the larger cell, 32 x 32 x 4 x 224 x 16 + 1 = 14,680,065 bytes. The
    // decoder then checks the size for the real cell, count and variants.
    const size_t sheet_limit = size_t{32} * 32 * 4 * TAXI_LAYER_FONT_MAX_GLYPHS * TAXI_LAYER_FONT_MAX_VARIANTS + 1;
    std::vector<uint8_t> metrics, sheet;
    int got = taxi_layer_file_fetch(executable_path, files, metrics_relative, metrics_limit, &metrics);
    // The sheet is fetched only after the metrics arrived, so `got` holds the first failure.
    if (got == 0)
        got = taxi_layer_file_fetch(executable_path, files, sheet_relative, sheet_limit, &sheet);
    if (got < 0)
        return path_sentence;
    if (got > 0 || taxi_layer_font_decode(font, metrics.data(), metrics.size(), sheet.data(), sheet.size(), variants,
                                          cell, kerning) != 0)
        return font_sentence;
    return nullptr;
}

int taxi_layer_sdf_keeps_centres(const uint8_t *source, uint32_t width, uint32_t height, const uint8_t *expanded,
                                 uint32_t factor)
{
    const size_t row = size_t{width} * factor;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *a = source + (size_t{y} * width + x) * 4;
            // With width 2 and factor 4 a row has 8 texels, and source pixel (1, 0) is compared
            // with texel (6, 2), which is texel 2 x 8 + 6 = 22 of the expansion.
            const uint8_t *b =
                expanded + ((size_t{y} * factor + factor / 2) * row + size_t{x} * factor + factor / 2) * 4;
            // Alpha must match everywhere, but colour under zero alpha is not compared, so the
            // expansion may change it there.
            if (a[3] != b[3] || (a[3] != 0 && std::memcmp(a, b, 3) != 0))
                return 0;
        }
    return 1;
}

const uint8_t *taxi_layer_font_glyph(const taxi_layer_font *font, uint32_t variant, uint32_t glyph)
{
    if (!font || variant >= font->variants || glyph >= font->glyph_count || font->sheet.empty())
        return nullptr;
    const size_t cell_bytes = size_t{font->cell} * font->cell * 4;
    // Glyphs lie one after another within a variant. With 96 glyphs of 16 pixels, glyph 3 of
    // variant 1 is cell 99 and starts at byte 99 x 1,024 = 101,376.
    return font->sheet.data() + (size_t{variant} * font->glyph_count + glyph) * cell_bytes;
}

// The view points into the font's own vectors, so it must not be used after the font is replaced
// or destroyed. The font must not be null.
taxi_hud_font taxi_layer_font_view(const taxi_layer_font *font)
{
    return {font->glyph_count,
            font->cell,
            font->variants,
            font->metrics.data(),
            font->sheet.data(),
            font->kerning.empty() ? nullptr : font->kerning.data(),
            font->kerning_bias};
}

// The glyph and word are not checked, so the caller must have compared the glyph with the count.
// Word 2 of glyph 1 is at byte 18 + 4 = 22. The cast brings back the sign, which the placing
// offsets in words 2 and 3 may need.
int32_t taxi_layer_font_word(const uint8_t *metrics, uint32_t glyph, uint32_t word)
{
    return static_cast<int16_t>(taxi_le_u16(metrics + glyph * TAXI_LAYER_FONT_RECORD + 2 * word));
}

int64_t taxi_layer_text_advance_q8(const uint8_t *metrics, uint32_t count, const uint8_t *kerning, int32_t bias,
                                   const char *text, size_t i)
{
    // A character below 32 wraps to a huge number, so the one comparison with `count` refuses both
    // ends. The terminator wraps too and returns before text[i + 1] would be read past the end.
    const uint32_t glyph = static_cast<uint8_t>(text[i]) - 32u;
    if (!metrics || glyph >= count)
        return 0;
    const uint8_t next_char = static_cast<uint8_t>(text[i + 1]);
    // The end of the text counts as no next glyph, as does the space.
    const uint32_t next = next_char ? next_char - 32u : 0;
    // A width unit is 8 pixels and a pixel is 256 steps, hence 2,048: a width of 2 gives 4,096, or
    // 16 pixels, before the correction.
    return int64_t{taxi_layer_font_word(metrics, glyph, 0)} * 2048 -
           taxi_text_correction_q8(metrics, count, glyph, next, kerning, bias, 256);
}

// Sums the same advances that the layout steps by, so aligned text ends where its measured width
// says. A null text has width 0.
int64_t taxi_layer_text_width_q8(const uint8_t *metrics, uint32_t count, const uint8_t *kerning, int32_t bias,
                                 const char *text)
{
    int64_t width = 0;
    for (size_t i = 0; text && text[i]; ++i)
        width += taxi_layer_text_advance_q8(metrics, count, kerning, bias, text, i);
    return width;
}

// The caller must have bound the destination texture. OpenGL copies the pixels before glTexImage2D
// returns, so the scratch vector can be used again at once and keeps its memory between uploads.
void taxi_layer_upload_capped(const uint8_t *rgba, int32_t width, int32_t height, int16_t cap,
                              std::vector<uint8_t> *scratch)
{
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    scratch->resize(pixels * 4);
    taxi_palette_fade_cap_rgba(rgba, scratch->data(), pixels, cap);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, scratch->data());
}

namespace {

void quad_vertices(double x, double y, double width, double height)
{
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2d(x, y);
    glTexCoord2d(1, 0);
    glVertex2d(x + width, y);
    glTexCoord2d(1, 1);
    glVertex2d(x + width, y + height);
    glTexCoord2d(0, 1);
    glVertex2d(x, y + height);
    glEnd();
}

} // namespace

void taxi_layer_quad(uint32_t texture, double x, double y, double width, double height, uint8_t scenery)
{
    if (texture)
        texture_mode_bind(texture, scenery);
    else
        glBindTexture(GL_TEXTURE_2D, 0);
    quad_vertices(x, y, width, height);
}

void taxi_layer_quad_shown(uint32_t texture, double x, double y, double width, double height, uint8_t scenery,
                           const taxi_gl_shown *shown, int32_t texels_w, int32_t texels_h)
{
    // Without a record, a texture or a texel size there is nothing to clip by, so the whole quad
    // is drawn. The size tests also keep the divisions below from dividing by zero.
    if (!shown || !texture || texels_w < 1 || texels_h < 1)
        return taxi_layer_quad(texture, x, y, width, height, scenery);
    texture_mode_bind(texture, scenery);
    taxi_gl_clip clip{};
    taxi_gl_clip_begin(&clip);
    taxi_gl_clip_boxes boxes;
    taxi_gl_clip_boxes_init(&boxes);
    // The last two values are the screen size of one texel: 64 texels drawn 128 wide give 2.
    taxi_gl_clip_boxes_add(&boxes, &clip, shown, x, y, width / texels_w, height / texels_h);
    taxi_gl_clip_boxes_draw(&clip, &boxes, [&] { quad_vertices(x, y, width, height); });
    taxi_gl_clip_end(&clip);
}

const char *taxi_layer_text(const taxi_layer_font *font, const uint32_t *ids, uint32_t variant, int32_t flags,
                            const char *text, double x, double y, double s, uint8_t scenery)
{
    // Absent ids are passed on as an absent text, so the callback never indexes them, yet a wrong
    // variant is still reported.
    return taxi_layer_text_each(font, variant, flags, ids ? text : nullptr, x, y, s,
                  [&](uint32_t glyph, double gx, double gy, double size) {
                      taxi_layer_quad(ids[variant * font->glyph_count + glyph], gx, gy, size, size, scenery);
                  });
}

void taxi_layer_atlas_upload(const taxi_layer_font *font, uint32_t variant, int16_t cap,
                             std::vector<uint8_t> *scratch, taxi_gl_shown *shown)
{
    const size_t row = size_t{TAXI_LAYER_ATLAS_SIZE} * 4;
    std::vector<uint8_t> atlas(row * TAXI_LAYER_ATLAS_SIZE, 0);
    // A font of another cell size skips the loop and leaves the atlas transparent. A variant out
    // of range stops at its first glyph with the same result.
    for (uint32_t g = 0; font->cell == 32 && g < font->glyph_count; ++g) {
        const uint8_t *cell = taxi_layer_font_glyph(font, variant, g);
        if (!cell)
            break;
        // Glyph 33 goes to column 1 of row 2, so its corner is at (32, 64).
        const size_t x = (g % TAXI_LAYER_ATLAS_COLUMNS) * 32, y = (g / TAXI_LAYER_ATLAS_COLUMNS) * 32;
        // The cell is copied a row at a time because its rows are 128 bytes apart and those of the
        // atlas 2,048.
        for (size_t r = 0; r < 32; ++r)
            std::memcpy(&atlas[(y + r) * row + x * 4], cell + r * 32 * 4, 32 * 4);
    }
    // All 224 records are filled, also for places without a glyph, so none keeps what an earlier
    // font left there.
    for (uint32_t g = 0; shown && g < TAXI_LAYER_FONT_MAX_GLYPHS; ++g)
        taxi_gl_shown_of(atlas.data(), TAXI_LAYER_ATLAS_SIZE, TAXI_LAYER_ATLAS_SIZE,
                         static_cast<int32_t>(g % TAXI_LAYER_ATLAS_COLUMNS) * 32,
                         static_cast<int32_t>(g / TAXI_LAYER_ATLAS_COLUMNS) * 32, 32, 32, &shown[g]);
    taxi_layer_upload_capped(atlas.data(), TAXI_LAYER_ATLAS_SIZE, TAXI_LAYER_ATLAS_SIZE, cap, scratch);
}

const char *taxi_layer_text_atlas(const taxi_layer_font *font, uint32_t atlas, uint32_t variant, int32_t flags,
                                  const char *text, double x, double y, double s, uint8_t scenery,
                                  const taxi_gl_shown *shown)
{
    texture_mode_bind(atlas, scenery);
    // The clip starts zeroed, so without `shown` it stays unusable and the box pass below, which
    // indexes `shown`, is skipped.
    taxi_gl_clip clip{};
    if (shown)
        taxi_gl_clip_begin(&clip);
    taxi_gl_clip_boxes boxes;
    taxi_gl_clip_boxes_init(&boxes);
    // A cell is 1/16 of the atlas: exact binary fractions, so each glyph
    // samples the texels its own texture would.
    const double cell = 1.0 / double{TAXI_LAYER_ATLAS_COLUMNS};
    // Both passes run this one layout, so each box is computed from the same position and size as
    // the quad it limits.
    auto quads = [&](auto each) {
        return taxi_layer_text_each(font, variant, flags, text, x, y, s, each);
    };
    if (clip.usable)
        quads([&](uint32_t glyph, double gx, double gy, double size) {
            taxi_gl_clip_boxes_add(&boxes, &clip, &shown[glyph], gx, gy, size / 32, size / 32);
        });
    const char *problem = nullptr;
    // `problem` is set only inside the callback and stays null if the callback does not run, hence
    // the extra layout at the end.
    taxi_gl_clip_boxes_draw(&clip, &boxes, [&] {
        glBegin(GL_QUADS);
        problem = quads([&](uint32_t glyph, double gx, double gy, double size) {
            // Glyph 33 starts at u = 1/16, v = 2/16.
            const double u = (glyph % TAXI_LAYER_ATLAS_COLUMNS) * cell, v = (glyph / TAXI_LAYER_ATLAS_COLUMNS) * cell;
            glTexCoord2d(u, v);
            glVertex2d(gx, gy);
            glTexCoord2d(u + cell, v);
            glVertex2d(gx + size, gy);
            glTexCoord2d(u + cell, v + cell);
            glVertex2d(gx + size, gy + size);
            glTexCoord2d(u, v + cell);
            glVertex2d(gx, gy + size);
        });
        glEnd();
    });
    taxi_gl_clip_end(&clip);
    // A text that shows nothing still reports a variant the font lacks.
    if (!problem && clip.usable && !boxes.any && !boxes.no_box)
        problem = quads([](uint32_t, double, double, double) {});
    return problem;
}
