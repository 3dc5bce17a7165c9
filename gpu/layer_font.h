#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu/drive_art.h"
#include "gpu/gl_overlay.h"
#include "rules/challenges/challenge_hud.h"

// The bitmap fonts of the text layers and their GL drawing: a font is a
// metrics file ("QVF1": u16 glyph count 1..224, i16 kerning bias, one 18-byte
// record of nine words per glyph whose width and height in 8-pixel units fit
// the cell, then count x count kerning bytes, which must be zero when the
// font has no kerning, then the end of the file) and a sheet of cell x cell
// RGBA glyphs, variant by variant. Glyph g is the character 32 + g.

enum : uint32_t {
    TAXI_LAYER_FONT_HEAD = 8,
    TAXI_LAYER_FONT_RECORD = 18,
    TAXI_LAYER_FONT_MAX_GLYPHS = 224,
    TAXI_LAYER_FONT_MAX_VARIANTS = 16,
};

struct taxi_layer_font {
    uint32_t glyph_count;
    uint32_t variants;
    uint32_t cell;
    int32_t kerning_bias;          // the head's signed 16-bit word
    std::vector<uint8_t> metrics;  // glyph_count x 18
    std::vector<uint8_t> kerning;  // glyph_count x glyph_count; empty without kerning
    std::vector<uint8_t> sheet;    // variants x glyph_count x cell x cell x 4
};

// Decodes the two file images into *font (replaced only on success). 0, or
// -1 for variants outside 1..16, a cell other than 16 or 32, or a file that
// breaks the format above.
int taxi_layer_font_decode(taxi_layer_font *font, const uint8_t *metrics, size_t metrics_size, const uint8_t *sheet,
                           size_t sheet_size, uint32_t variants, uint32_t cell, int kerning);

// Reads both files (below "../assets/" beside the executable's folder) and
// decodes them: null, `path_sentence` when the path cannot be formed, or
// `font_sentence` when a file is missing or does not decode.
const char *taxi_layer_font_read(taxi_layer_font *font, const char *executable_path, const taxi_drive_art_files *files,
                                 const char *metrics_relative, const char *sheet_relative, uint32_t variants,
                                 uint32_t cell, int kerning, const char *path_sentence, const char *font_sentence);

// At most `limit` bytes of the file at `relative` below "../assets/": 0
// read, 1 missing or unreadable, -1 when the path cannot be formed.
int taxi_layer_file_fetch(const char *executable_path, const taxi_drive_art_files *files, const char *relative,
                          size_t limit, std::vector<uint8_t> *out);

// A file of exactly `size` bytes below "../assets/": null, `path_sentence`
// or `file_sentence` (missing, short or long).
const char *taxi_layer_file_read(const char *executable_path, const taxi_drive_art_files *files,
                                 const char *relative, size_t size, std::vector<uint8_t> *out,
                                 const char *path_sentence, const char *file_sentence);

// A distance-field expansion of RGBA art (the front end's): source, width
// and height 1..256, factor, range, destination and its capacity in bytes,
// the expanded size out; 0, or -1.
typedef int (*taxi_sdf_expand_fn)(const uint8_t *source, uint32_t width, uint32_t height, uint32_t scale,
                                  uint32_t spread, uint8_t *destination, size_t capacity, uint32_t *width_out,
                                  uint32_t *height_out);
// 1 when an expansion by `factor` keeps every source pixel at the centre
// texel (factor x + factor / 2, factor y + factor / 2) of its block: its
// alpha, and its colour where the alpha is not 0.
int taxi_layer_sdf_keeps_centres(const uint8_t *source, uint32_t width, uint32_t height, const uint8_t *expanded,
                                 uint32_t factor);

// The glyph's cell x cell RGBA pixels in a variant, or null.
const uint8_t *taxi_layer_font_glyph(const taxi_layer_font *font, uint32_t variant, uint32_t glyph);
// The font as the challenge HUD composition reads it.
taxi_hud_font taxi_layer_font_view(const taxi_layer_font *font);

// Signed word k (0..8) of a glyph record.
int32_t taxi_layer_font_word(const uint8_t *metrics, uint32_t glyph, uint32_t word);

// The advance of character text[i] in 1/256 pixels: its width x 2,048 less
// the pair correction with the next character (none after the last); 0 for
// a character without a glyph.
int64_t taxi_layer_text_advance_q8(const uint8_t *metrics, uint32_t count, const uint8_t *kerning, int32_t bias,
                                   const char *text, size_t i);
// The text's width: the advances summed, in 1/256 pixels.
int64_t taxi_layer_text_width_q8(const uint8_t *metrics, uint32_t count, const uint8_t *kerning, int32_t bias,
                                 const char *text);

// Defines the bound texture from RGBA pixels capped at the fade level (31
// leaves them); `scratch` holds the capped copy.
void taxi_layer_upload_capped(const uint8_t *rgba, int32_t width, int32_t height, int16_t cap,
                              std::vector<uint8_t> *scratch);

// One textured quad from (x, y) to (x + width, y + height), texture (0, 0) at
// (x, y); the texture bound with the filter rule when the id is not 0.
void taxi_layer_quad(uint32_t texture, double x, double y, double width, double height, uint8_t scenery);
// The same quad over a whole texture of texels_w x texels_h texels drawn
// only within what of it can show (`shown`, null: all of it) where the state
// allows (taxi_gl_clip_boxes_draw).
void taxi_layer_quad_shown(uint32_t texture, double x, double y, double width, double height, uint8_t scenery,
                           const taxi_gl_shown *shown, int32_t texels_w, int32_t texels_h);

// A font variant's glyphs in one texture, so that a text draws as one batch
// of quads: 16 cells a row from the top-left, 512 pixels square for 32-pixel
// cells (224 glyphs fill 14 rows), the rest transparent.
enum : uint32_t {
    TAXI_LAYER_ATLAS_COLUMNS = 16,
    TAXI_LAYER_ATLAS_SIZE = 512,
};
static_assert(TAXI_LAYER_ATLAS_COLUMNS * TAXI_LAYER_ATLAS_COLUMNS * 32 * 32 ==
              TAXI_LAYER_ATLAS_SIZE * TAXI_LAYER_ATLAS_SIZE);
// Defines the bound texture as the atlas of a 32-pixel font's variant capped
// at the fade level; `scratch` holds the image. With `shown`, what of each
// glyph's cell can show goes there too (the cap keeps every alpha).
void taxi_layer_atlas_upload(const taxi_layer_font *font, uint32_t variant, int16_t cap,
                             std::vector<uint8_t> *scratch, taxi_gl_shown *shown = nullptr);

// Lays a text out as the layer texts place it (alignment as below): `emit`
// gets each glyph with the top-left and side of its square. Null, or
// "Invalid results font palette." for a variant the font does not have.
template <class Emit>
const char *taxi_layer_text_each(const taxi_layer_font *font, uint32_t variant, int32_t flags, const char *text,
                                 double x, double y, double s, Emit emit)
{
    if (!font || variant >= font->variants)
        return "Invalid results font palette.";
    if (!text)
        return nullptr;
    const uint8_t *metrics = font->metrics.data();
    const uint8_t *kerning = font->kerning.empty() ? nullptr : font->kerning.data();
    const uint32_t count = font->glyph_count;
    const double width =
        static_cast<double>(taxi_layer_text_width_q8(metrics, count, kerning, font->kerning_bias, text)) / 256.0;
    if (flags != 0 && !(flags & 1))
        x -= (flags & 2) ? width * s : width * s / 2;
    const double size = font->cell * s;
    for (size_t i = 0; text[i]; ++i) {
        const uint32_t glyph = static_cast<uint8_t>(text[i]) - 32u;
        if (glyph >= count)
            continue;
        emit(glyph, x - s * taxi_layer_font_word(metrics, glyph, 2), y - s * taxi_layer_font_word(metrics, glyph, 3),
             size);
        x += static_cast<double>(taxi_layer_text_advance_q8(metrics, count, kerning, font->kerning_bias, text, i)) /
             256.0 * s;
    }
    return nullptr;
}

// Draws a text with one texture a glyph (ids[variant x count + glyph]), the
// glyph tops at y, in handheld pixels scaled by s. Alignment: flags 0 or bit
// 0 left at x; else bit 1 right, ending at x; else centred on x. Null, or
// "Invalid results font palette." for a variant the font does not have.
const char *taxi_layer_text(const taxi_layer_font *font, const uint32_t *ids, uint32_t variant, int32_t flags,
                            const char *text, double x, double y, double s, uint8_t scenery);
// The same text from the atlas of the variant: one bind, one batch; with
// the atlas's shown records (TAXI_LAYER_FONT_MAX_GLYPHS of them), the batch
// is drawn only within what of its glyphs can show where the state allows
// (taxi_gl_clip_boxes_draw).
const char *taxi_layer_text_atlas(const taxi_layer_font *font, uint32_t atlas, uint32_t variant, int32_t flags,
                                  const char *text, double x, double y, double s, uint8_t scenery,
                                  const taxi_gl_shown *shown = nullptr);
