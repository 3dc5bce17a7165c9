#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/shade_table.h"

// The row machinery of the indexed rasterizer. A polygon of 3 to 8 screen
// vertices is walked into an edge table (per row, or per two-pixel column,
// the left and right crossing with texture coordinates and a shade), from
// which either span records are made (the form the GPU draws) or pixels are
// written into a 240x160 indexed frame. Every sample and every flat colour
// covers two horizontally adjacent pixels starting at even x; texel 0 is
// transparent. Arithmetic is 32-bit with wrap, shifts arithmetic, divisions
// truncating; "pdiv" below is taxi_projection_divide.

enum {
    TAXI_FRAME_WIDTH = 240,
    TAXI_FRAME_HEIGHT = 160,
    TAXI_FRAME_PIXELS = TAXI_FRAME_WIDTH * TAXI_FRAME_HEIGHT,
    TAXI_FRAME_COLUMNS = TAXI_FRAME_WIDTH / 2, // two-pixel columns
    TAXI_RASTER_MAX_VERTICES = 8,
};

// 240x160 palette indices, row-major.
struct taxi_indexed_frame {
    uint8_t pixels[TAXI_FRAME_PIXELS];
};

// A screen vertex: u and v are texels with 14 fraction bits; the fifth field
// is the depth (or, for the attribute routines, a shade value).
struct taxi_raster_vertex {
    int32_t x, y, u, v, depth;
};

struct taxi_indexed_edge_point {
    int32_t x, u, v, w;
};
// half[0] is the left end of a row, half[1] the right end.
struct taxi_indexed_edge_row {
    taxi_indexed_edge_point half[2];
};

struct taxi_sampling {
    uint32_t u_mask, v_mask, u_shift, v_shift;
};

// A row span (start = first even pixel x, length = pixel pairs, steps per
// pair) or a column span (start = first row, length = rows, steps per row).
// u and v keep 14 fraction bits, shade 12. Length 0 means no span.
struct taxi_indexed_span {
    int32_t start;
    uint64_t length;
    int32_t u, v, shade;
    int32_t du, dv, dshade;
};
static_assert(sizeof(taxi_indexed_span) == 40);

// Texture reads and textured pixel-pair writes (steps whose texel was not 0).
struct taxi_texture_counts {
    int32_t reads;
    int32_t writes;
};

// Flat fills: pairs written alone (halfwords) and four-pixel groups (words).
struct taxi_flat_counts {
    int32_t pairs;
    int32_t groups;
};

// The rows an edge walk reached: first..end - 1.
struct taxi_edge_range {
    int32_t first, end;
};

// A row of the two-colour dither of a colour word (low byte, high byte):
// pixel x of row y takes the low byte when x + y is even. rows[y & 1] is the
// row of y's parity, so a run is a copy from it.
struct taxi_dither_rows {
    uint8_t rows[2][TAXI_FRAME_WIDTH];
};
void taxi_dither_rows_of(taxi_dither_rows *out, uint16_t colour);

// The plain reading of the rasterizers: every sample of a run checked
// against the texture one at a time and every run drawn by the general
// loop, with no shortcut. The frames are the same either way; tests hold the
// shortcuts to this reading. Off unless a test turns it on (1).
void taxi_raster_plain_reading(int on);

// The depth shade rule: w of a vertex depth against the far depth and margin.
int32_t taxi_indexed_depth_shade(int32_t depth, int32_t far_depth, int32_t margin);
// The shade bank of a 12-bit-fraction shade value: min(max(s, 0) >> 12, 9).
uint32_t taxi_indexed_shade_bank(int32_t shade);

int taxi_indexed_sampling(taxi_sampling *out, uint32_t width, uint32_t height, uint32_t log2_width,
                          uint32_t level);

// The edge walk over rows first_row..end_row - 1 of a table of `rows` rows.
// 1, or 0 for bad arguments or a row beyond the table.
int indexed_edges(taxi_indexed_edge_row *table, uint32_t rows, const taxi_raster_vertex *vertices, uint32_t count,
                  int32_t first_row, int32_t end_row, int32_t far_depth, int32_t margin, int32_t *out_first,
                  int32_t *out_end, int shade_from_vertices);
int taxi_indexed_edges(taxi_indexed_edge_row *table, uint32_t rows, const taxi_raster_vertex *vertices,
                       uint32_t count, int32_t first_row, int32_t end_row, int32_t far_depth, int32_t margin,
                       int32_t *out_first, int32_t *out_end);

// Span-only forms: 160 row records, 1 or 0 (out written only on success).
int taxi_indexed_perspective_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices, uint32_t count,
                                         int32_t left, int32_t right);
int taxi_indexed_perspective_rows_spans(taxi_indexed_span *out, const taxi_raster_vertex *vertices, uint32_t count);
int affine_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices, uint32_t count, int32_t left,
                       int32_t right, int clipped, int32_t far_depth, int32_t margin, int shaded);
int taxi_indexed_affine_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices, uint32_t count,
                                    int32_t left, int32_t right, int clipped);
int taxi_indexed_shaded_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices, uint32_t count,
                                    int32_t left, int32_t right, int32_t far_depth, int32_t margin);

// A perspective-textured polygon drawn over the whole frame: 1 or 0 (the
// frame unchanged on failure).
int taxi_indexed_perspective_rows_polygon_work(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                               uint32_t count, const uint8_t *texture, uint64_t size,
                                               const taxi_sampling *sampling, taxi_texture_counts *counts);
int taxi_indexed_perspective_rows_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                          uint32_t count, const uint8_t *texture, uint64_t size,
                                          const taxi_sampling *sampling);

// One shaded, colour-keyed row span at `position` (a pointer into a frame
// row). 1, or 0 writing nothing when a pointer is null or a sample lies
// outside the texture; 0 pairs is 1.
int taxi_indexed_keyed_span(uint8_t *position, uint32_t pairs, const uint8_t *texture, uint64_t size,
                            const taxi_shade_table *shades, int32_t u, int32_t v, int32_t shade, int32_t du,
                            int32_t dv, int32_t dshade, uint32_t u_mask, uint32_t v_mask, uint32_t u_shift,
                            uint32_t v_shift);
int taxi_indexed_keyed_pair(uint8_t *position, uint8_t texel, int32_t shade, const taxi_shade_table *shades);

// Pixel-pair runs along a row (two pixels right per step) or down a column
// (one row down per step). 0, or -1 writing nothing. *u and *v come back
// advanced past the last step.
int taxi_pair_row_raster(taxi_indexed_frame *frame, uint32_t offset, const uint8_t *texture, uint64_t size,
                         uint32_t u_mask, uint32_t v_mask, uint32_t u_shift, uint32_t v_shift, int32_t *u,
                         int32_t *v, int32_t du, int32_t dv, uint32_t pairs, taxi_texture_counts *counts);
int taxi_pair_column_raster_work(taxi_indexed_frame *frame, uint32_t offset, const uint8_t *texture, uint64_t size,
                                 uint32_t u_mask, uint32_t v_mask, uint32_t u_shift, uint32_t v_shift, int32_t *u,
                                 int32_t *v, int32_t du, int32_t dv, uint32_t rows, taxi_texture_counts *counts);
int taxi_pair_column_raster(taxi_indexed_frame *frame, uint32_t offset, const uint8_t *texture, uint64_t size,
                            uint32_t u_mask, uint32_t v_mask, uint32_t u_shift, uint32_t v_shift, int32_t *u,
                            int32_t *v, int32_t du, int32_t dv, uint32_t rows);

// Per-row and per-column span set-up: 1 span, 0 none, -1 bad arguments.
int taxi_pair_row_prepare_bounds(taxi_indexed_span *out, const taxi_indexed_edge_row *row, int32_t left,
                                 int32_t right);
int taxi_pair_row_prepare_perspective(taxi_indexed_span *out, const taxi_indexed_edge_row *row, int32_t left,
                                      int32_t right);
int taxi_pair_row_prepare_clipped(taxi_indexed_span *out, const taxi_indexed_edge_row *row, int32_t left,
                                  int32_t right);
int taxi_pair_column_setup(const taxi_indexed_edge_row *column, int32_t top, int32_t bottom,
                           taxi_indexed_span *out);

// Batches over `rows` consecutive edge rows (edge_rows[0] is frame row
// first_row): 0, or -1 with the frame unchanged.
int taxi_pair_row_batch(taxi_indexed_frame *frame, int32_t first_row, int32_t rows,
                        const taxi_indexed_edge_row *edge_rows, const uint8_t *texture, uint64_t size,
                        uint32_t u_mask, uint32_t v_mask, uint32_t u_shift, uint32_t v_shift,
                        taxi_texture_counts *counts);
int taxi_pair_row_batch_clipped(taxi_indexed_frame *frame, int32_t first_row, int32_t rows,
                                const taxi_indexed_edge_row *edge_rows, int32_t left, int32_t right,
                                const uint8_t *texture, uint64_t size, uint32_t u_mask, uint32_t v_mask,
                                uint32_t u_shift, uint32_t v_shift, taxi_texture_counts *counts);
int taxi_pair_row_batch_perspective(taxi_indexed_frame *frame, int32_t first_row, int32_t rows,
                                    const taxi_indexed_edge_row *edge_rows, int32_t left, int32_t right,
                                    const uint8_t *texture, uint64_t size, uint32_t u_mask, uint32_t v_mask,
                                    uint32_t u_shift, uint32_t v_shift, taxi_texture_counts *counts);
int taxi_flat_row_batch(taxi_indexed_frame *frame, int32_t first_row, int32_t rows,
                        const taxi_indexed_edge_row *edge_rows, int32_t left, int32_t right, uint16_t colour,
                        taxi_flat_counts *counts);

// One row span from two edge points clipped to [left, right): 1, 0 none, -1
// bad arguments.
int taxi_indexed_span_prepare(taxi_indexed_span *out, const taxi_indexed_edge_point *left_point,
                              const taxi_indexed_edge_point *right_point, int32_t left, int32_t right);

// Textured row spans of a whole frame (160 records, a span's pairs at row y)
// drawn through a sampling: 0, or -1 writing nothing when any span leaves
// the frame or samples outside the texture. Used by the row drawing forms.
int taxi_indexed_draw_row_spans(taxi_indexed_frame *frame, const taxi_indexed_span *spans, const uint8_t *texture,
                                uint64_t size, const taxi_sampling *sampling, taxi_texture_counts *counts);
