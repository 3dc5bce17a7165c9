#pragma once

#include <cstdint>

#include "display/palette/shade_table.h"
#include "display/raster/span_raster.h"

// Scaled sprite rows for the world's textured specials: the screen rectangle
// (x0, y0)..(x1, y1) filled with a texture of width 1 << log2 width (at most
// 128) and a power-of-two height up to 128.

// 160 row records: 1, or 0 with the output unchanged. bank <= 9 goes into
// each record's shade (bank << 12).
int taxi_indexed_billboard_rows_bounds(taxi_indexed_span *out, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                       uint32_t width, uint32_t height, int32_t left, int32_t right, int clipped,
                                       uint32_t bank);
// 1 drawn, 0 failure (frame unchanged).
int taxi_indexed_billboard_work(taxi_indexed_frame *frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                const uint8_t *texture, uint64_t size, uint32_t width, uint32_t height,
                                uint32_t log2_width, int clipped, taxi_texture_counts *counts);
int taxi_indexed_billboard(taxi_indexed_frame *frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           const uint8_t *texture, uint64_t size, uint32_t width, uint32_t height,
                           uint32_t log2_width, int clipped);
// Beyond the far margin: one shade bank (writes as it goes).
int taxi_indexed_shaded_billboard(taxi_indexed_frame *frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                  const uint8_t *texture, uint64_t size, uint32_t width, uint32_t height,
                                  uint32_t log2_width, const taxi_shade_table *shades, int32_t depth,
                                  int32_t far_depth, int32_t margin);
// bank = ((depth - far + margin) x 8) / margin + 2 (no division for margin
// 0): 1 with *out for banks 0..9, else 0.
int taxi_indexed_billboard_bank(uint32_t *out, int32_t depth, int32_t far_depth, int32_t margin);

// Raster flags of a billboard drawn by the GPU path.
uint16_t taxi_indexed_billboard_packet_flags(uint32_t a, uint32_t b, int clipped);
// The textured-special routine of a packet's flags (0 without the special
// bit).
uint32_t taxi_indexed_textured_billboard_callback(uint16_t flags);
