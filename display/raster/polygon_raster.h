#pragma once

#include <cstdint>

#include "display/palette/shade_table.h"
#include "display/raster/span_raster.h"

// The polygon routines behind the raster routine identifiers. Each has a
// drawing form (into a 240x160 indexed frame; 1 drawn or nothing to draw, 0
// failure) and, where the GPU draws it, a span-only form that fills 160 row
// records (or one record per two-pixel column) with the same spans and
// draws nothing (1, or 0 with the output unchanged). Span-only forms need
// -1024 <= left < right <= 1024, both even.

// Textured, crossing a side plane, no slope class: affine rows clipped by
// the bounds set-up.
int taxi_indexed_unshaded_clipped_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices,
                                              uint32_t count, int32_t left, int32_t right);
int taxi_indexed_unshaded_clipped_polygon_work(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                               uint32_t count, const uint8_t *texture, uint64_t size,
                                               const taxi_sampling *sampling, taxi_texture_counts *counts);

// Textured, inside the screen, no slope class (the span-only form is
// taxi_indexed_affine_rows_bounds unclipped).
int taxi_indexed_unshaded_polygon_work(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                       uint32_t count, const uint8_t *texture, uint64_t size,
                                       const taxi_sampling *sampling, taxi_texture_counts *counts);
int taxi_indexed_unshaded_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices, uint32_t count,
                                  const uint8_t *texture, uint64_t size, const taxi_sampling *sampling);

// Textured, steep slope class: perspective-correct at the ends of two-pixel
// columns. `capacity` is the output's room in columns.
int taxi_indexed_perspective_columns_bounds(taxi_indexed_span *out, uint32_t capacity,
                                            const taxi_raster_vertex *vertices, uint32_t count, int32_t left,
                                            int32_t right);
int taxi_indexed_perspective_columns_spans(taxi_indexed_span *out, const taxi_raster_vertex *vertices,
                                           uint32_t count);
int taxi_indexed_perspective_columns_polygon_work(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                                  uint32_t count, const uint8_t *texture, uint64_t size,
                                                  const taxi_sampling *sampling, taxi_texture_counts *counts);
int taxi_indexed_perspective_columns_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                             uint32_t count, const uint8_t *texture, uint64_t size,
                                             const taxi_sampling *sampling);

// Textured, beyond the far margin: shaded, colour-keyed rows through the
// shade table over the rectangle (writes as it goes).
int taxi_indexed_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices, uint32_t count,
                         const uint8_t *texture, uint64_t size, const taxi_sampling *sampling,
                         const taxi_shade_table *shades, int32_t left, int32_t right, int32_t top, int32_t bottom,
                         int32_t far_depth, int32_t margin);

// Untextured flat: the two-colour dither (pixel (x, y) takes the colour
// word's low byte when x + y is even).
int taxi_indexed_flat_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices, uint32_t count,
                                  int32_t left, int32_t right);
int taxi_indexed_flat_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices, uint32_t count,
                              uint16_t colour, int clipped);
int taxi_indexed_clipped_flat_polygon_work(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                           uint32_t count, uint16_t colour, taxi_flat_counts *counts);

// Untextured flat beyond the far margin: the dither through the depth shade
// banks.
int taxi_indexed_shaded_flat_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices,
                                         uint32_t count, int32_t left, int32_t right, int32_t far_depth,
                                         int32_t margin);
int taxi_indexed_shaded_flat_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices, uint32_t count,
                                     uint16_t colour, const taxi_shade_table *shades, int32_t far_depth,
                                     int32_t margin);

// Untextured attribute polygons: per-vertex shade words choose the
// material's dither pair (level 0 below 2^24, else min(s >> 24, 7)); with a
// shade table the pair also goes through the depth shade bank.
int taxi_indexed_attribute_flat_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                        const int32_t *shade_words, uint32_t count, const uint8_t *material,
                                        const taxi_shade_table *shades, int32_t far_depth, int32_t margin);
