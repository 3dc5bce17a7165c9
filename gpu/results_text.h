#pragma once

#include <cstdint>

#include "gpu/layer_font.h"

// The results screen's text: one string in one of its three fonts (rows
// 0..2, 32-pixel cells), drawn from the plain glyph textures, or, with the
// Text setting on, from signed-distance glyphs (128x128, four times the
// cell) made on first request and blended.

enum : uint32_t {
    TAXI_RESULTS_FONT_ROWS = 3,
    TAXI_RESULTS_FONT_IDS = 3 * 224, // colour variant x 224 + glyph
    TAXI_RESULTS_SDF_SIZE = 128,
    TAXI_RESULTS_SDF_BYTES = TAXI_RESULTS_SDF_SIZE * TAXI_RESULTS_SDF_SIZE * 4, // 65,536
};
static_assert(TAXI_RESULTS_SDF_BYTES == 65536);

struct taxi_results_text {
    // The results screen's fonts and plain glyph textures.
    const taxi_layer_font *fonts[TAXI_RESULTS_FONT_ROWS];
    uint32_t font_ids[TAXI_RESULTS_FONT_ROWS][TAXI_RESULTS_FONT_IDS];
    // The distance-field glyphs, 0 until made.
    uint32_t sdf_ids[TAXI_RESULTS_FONT_ROWS][TAXI_RESULTS_FONT_IDS];
    int16_t palette_cap;  // the fade cap the results glyphs are derived at
    uint8_t text_setting; // the Text display setting
    uint8_t scenery;
    taxi_sdf_expand_fn sdf_expand;
};

// result_sdf_upload: defines texture `id` as the 128x128 distance field of
// the glyph's cell capped at `cap` (expanded 4 times, range 64); with
// `verify`, every source pixel must stay at the centre of its 4x4 block.
// Null, or "Results font SDF expansion failed.", "Results font SDF changed
// source-center pixels.".
const char *result_sdf_upload(const taxi_results_text *r, uint32_t row, uint32_t variant, uint32_t glyph, uint32_t id,
                              int16_t cap, int verify);

// result_text_texture: the glyph's distance-field texture, made (a text
// texture) and filled on first request. Null with *id, or "Results font SDF
// request outside source bank.", "Results font SDF texture allocation
// failed.", "Results text filter registration failed." or an upload's.
const char *result_text_texture(taxi_results_text *r, uint32_t row, uint32_t variant, uint32_t glyph, uint32_t *id);

// result_text: the text with its glyph tops at y, aligned as the layer texts
// are (flags 0 or bit 0 left at x, else bit 1 right, else centred). Null, or
// the fatal sentence ("Invalid results font palette." and the above).
const char *result_text(taxi_results_text *r, uint32_t row, uint32_t variant, int32_t flags, const char *text,
                        double x, double y, double s);
