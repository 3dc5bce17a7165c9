#pragma once

#include <cstddef>
#include <cstdint>

// Bitmap fonts: a metrics file ("QVF1", little-endian: tag, u16 glyph count
// 1..224, i16 spacing, then one 18-byte record of nine u16 words per glyph,
// then count x count kerning bytes, then the end of the file) and a sheet of
// RGBA cells beside it (count x variants cells of cell x cell pixels,
// variant-major, then the end of the file). Glyph i is the character 32 + i.

enum : uint32_t {
    TAXI_FONT_MAX_GLYPHS = 224,
    TAXI_FONT_MAX_VARIANTS = 16,
    TAXI_FONT_HEAD_BYTES = 8,
    TAXI_GLYPH_METRICS_BYTES = 18,
};

// Nine words: width and height in 8-pixel tiles (at most cell / 8), the x
// and y offset of the glyph's top-left from the pen and the baseline, the
// left advance part, one word unused, the right advance part, two unused.
struct taxi_glyph_metrics {
    uint16_t width_tiles;
    uint16_t height_tiles;
    uint16_t x_offset;
    uint16_t y_offset;
    uint16_t left_part;
    uint16_t unused5;
    uint16_t right_part;
    uint16_t unused7;
    uint16_t unused8;
};
static_assert(sizeof(taxi_glyph_metrics) == TAXI_GLYPH_METRICS_BYTES);

// Owns its three buffers (metrics as the file's bytes, kerning only when
// loaded with kerning, sheet); all zero when empty.
struct taxi_font_asset {
    uint16_t glyph_count;
    int16_t spacing;
    uint32_t variants;
    uint32_t cell;
    uint8_t *metrics;
    int8_t *kerning;
    uint8_t *sheet;
    // Per glyph, the box holding every pixel with non-zero alpha in any
    // variant: first column, end column, first row, end row (all 0 for a
    // blank glyph). Made by the loader so that drawing skips empty cell
    // space.
    uint8_t *extents;
};

// Decodes a metrics file image and a sheet image into an empty font; the
// in-memory layer of the loader. 0, or -1 with the font left empty.
int taxi_font_asset_decode(taxi_font_asset *font, const uint8_t *metrics, size_t metrics_size, const uint8_t *sheet,
                           size_t sheet_size, uint32_t variants, uint32_t cell, int with_kerning);

// Reads both files whole and decodes them. Refused (-1, font left as it was
// when it held anything, else empty) for a null argument, a font that
// already holds anything, variants outside 1..16, a cell other than 16 or 32,
// or a file that does not decode.
int taxi_font_asset_load(taxi_font_asset *font, const char *metrics_path, const char *sheet_path, uint32_t variants,
                         uint32_t cell, int with_kerning);

// The same for the pair "<root>/<base>-metrics.qvf" and "<root>/<base>.rgba"
// (base such as "loading/font0"); -1 also for a path that does not fit.
int taxi_font_asset_load_named(taxi_font_asset *font, const char *root, const char *base, uint32_t variants,
                               uint32_t cell, int with_kerning);

void taxi_font_asset_free(taxi_font_asset *font);

// The cell x cell RGBA pixels of a glyph in a variant, or null.
const uint8_t *taxi_font_asset_glyph(const taxi_font_asset *font, uint32_t variant, uint32_t glyph);

// Word k (0..8) of a glyph's record as a signed value; 0 beyond the count.
int32_t taxi_glyph_metric(const uint8_t *metrics, uint32_t count, uint32_t glyph, uint32_t word);
