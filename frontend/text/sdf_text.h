#pragma once

#include <cstddef>
#include <cstdint>

// Exact squared Euclidean distance from every cell of the mask, padded with
// a one-cell border of class 0 ((width + 2) x (height + 2) cells), to the
// nearest cell of `cls`, with that cell's padded x and y. With no such cell
// every distance is 1e30 and every coordinate 0. 0, or -1 for a bad argument
// or a failed allocation.
int distance_to_class(const uint8_t *mask, uint32_t width, uint32_t height, uint8_t cls, double *squared,
                      int32_t *nearest_x, int32_t *nearest_y);

// Expands RGBA art (width, height 1..256) by `scale` (2..16) into a
// smooth-edged image through its signed distance field: a source pixel is
// inside at alpha 128 or more; coverage is the bilinear signed distance over
// spread / 256 plus 0.5; each covered pixel takes the colour of the nearest
// inside source pixel and that pixel's alpha times the coverage. 0 with the
// output size written, -1 for a bad argument, a destination below
// (width x scale) x (height x scale) x 4 bytes or a failed allocation.
int taxi_font_sdf_expand_rgba(const uint8_t *source, uint32_t width, uint32_t height, uint32_t scale, uint32_t spread,
                              uint8_t *destination, size_t capacity, uint32_t *width_out, uint32_t *height_out);
