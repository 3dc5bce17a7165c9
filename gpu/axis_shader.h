#pragma once

#include <cstdint>

#include "display/scene/indexed_asset.h"
#include "display/palette/shade_table.h"
#include "display/raster/span_raster.h"

// The axis-span program: draws a polygon or billboard that the span-only
// raster operations reduced to one span record per row (or per two-pixel
// column), sampling an RGBA image (unit 0), an 8-bit index image through a
// 512x10 palette lookup with ten shade banks, a flat two-colour checker, or
// the odd-column palette half.

enum {
    TAXI_AXIS_MAX_SPANS = 1024,
    TAXI_AXIS_LOOKUP_WIDTH = 512,
    TAXI_AXIS_LOOKUP_ROWS = 10,
    // Span and index images rotate through this many textures, so that an
    // upload never lands on a texture a queued draw still samples (which
    // makes llvmpipe finish every queued draw first).
    TAXI_AXIS_TEXTURE_RING = 256,
};

struct taxi_axis_shader {
    uint32_t program;              // the one program with run-time switches
    // Programs made for one combination of snapped, columns and shaded
    // (0..3), built on first use; they draw what `program` draws.
    uint32_t variants[2][2][4];
    int generic;                   // set: draw through `program` instead
    // The widest span line the GL takes (its GL_MAX_TEXTURE_SIZE, read when
    // the program is built): a draw of more than a third of it as many
    // records reads the span texture through `program` instead.
    int32_t line_limit;
    int line;                      // the current draw reads the span line
    // The switches of the current draw.
    int32_t count, columns, snapped, shaded, coverage, flat_low, flat_high;
    float left;
    int32_t saved_active;          // active texture unit at begin
    int32_t saved_binding;         // unit 1's 2D binding at begin
    int32_t saved_line_binding;    // unit 1's 1D binding at begin
    uint32_t span_textures[TAXI_AXIS_TEXTURE_RING]; // read by `program`
    uint32_t span_lines[TAXI_AXIS_TEXTURE_RING];    // 1D, read by the made programs
    uint32_t index_textures[TAXI_AXIS_TEXTURE_RING];
    // The size each ring texture was last given (width | height << 16), so
    // that an upload of the same size replaces the texels in place.
    uint32_t span_sizes[TAXI_AXIS_TEXTURE_RING];
    uint32_t span_line_sizes[TAXI_AXIS_TEXTURE_RING];
    uint32_t index_sizes[TAXI_AXIS_TEXTURE_RING];
    uint32_t ring;                 // slot of the current draw
    int lookup_active;             // index and lookup textures bound on units 2 and 3
    int lookup_cache_valid;
    int16_t cap_cache;
    uint8_t lookup_cache[TAXI_SHADE_TABLE_SIZE];
    uint16_t palette_cache[256];
    int32_t saved_index_binding;
    int32_t saved_lookup_binding;
    uint32_t lookup_texture;
    uint32_t lookup_uploads;       // times the 512x10 image was uploaded
};
extern taxi_axis_shader axis_shader;

// 1, or 0 for absent spans, a count outside 1..1,024, a zero image side, a
// program that cannot be built or a failed span upload. The caller binds the
// RGBA image (or none) on the active unit first.
int taxi_axis_shader_begin(const taxi_indexed_span *spans, uint32_t count, int columns, int32_t left,
                           uint32_t image_width, uint32_t image_height, int snapped);
int taxi_axis_shader_lookup(const taxi_indexed_texture *image, const uint8_t *shade_table, const uint16_t *palette,
                            int16_t cap);
int taxi_axis_shader_flat(uint32_t low, uint32_t high);
int taxi_axis_shader_special();
int taxi_axis_shader_bitmap_coverage(uint32_t mode);
void taxi_axis_shader_end();
void taxi_axis_shader_free();

// The span texels for `count` records against an image of w x h: row 0
// (start, u, v, length), row 1 (du, dv, shade, dshade), count texels each;
// `out` holds 2 x 1,024 x 4 floats, zeroed first. -1 on a bad argument.
int taxi_axis_span_texels(const taxi_indexed_span *spans, uint32_t count, int columns, uint32_t w, uint32_t h,
                          float *out);
// The 512x10 RGBA lookup image of a shade table and palette at a fade level.
int taxi_axis_lookup_image(const uint8_t *shade_table, const uint16_t *palette, int16_t cap, uint8_t *out);

extern const char *const taxi_axis_fragment_source;
