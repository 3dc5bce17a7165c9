#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/shade_table.h"

// The colour rules, tolerances, read-back orientation and polygon interiors
// that every GPU check of the host program shares. A check draws a known
// input through the production GL path, reads the pixels back and compares
// them with an independent reference through these.

enum : uint32_t {
    TAXI_CHECK_BACKGROUND_INDEX = 111, // the oracle's pre-fill and the GPU clear
    TAXI_CHECK_STRESS_BANKS = 10,
};

// 5-bit channel (0..31) to 8 bits: floor(c x 255 / 31), floor((c x 255 +
// 15) / 31) and (c << 3) | (c >> 2). The floor and the replicated rule part
// at 4 (32 against 33): each check names the rule it compares with.
uint8_t taxi_check_floor_expand(uint32_t c);
uint8_t taxi_check_rounded_expand(uint32_t c);
uint8_t taxi_check_replicated_expand(uint32_t c);
// 8-bit channel to 5 bits: floor((v x 31 + 127) / 255).
uint8_t taxi_check_reduce(uint32_t v);

// An RGB555 colour (red bits 0-4) capped at `cap` (0..31, 31 none) and
// floor-expanded into rgb[3].
void taxi_check_capped_rgb(uint16_t colour, int16_t cap, uint8_t rgb[3]);

// The channel (0..2) of the first of red, green and blue that differs from
// the reference by more than `tolerance`, or -1 when the pixel is within it.
int taxi_check_channel_off(const uint8_t *got, const uint8_t *want, uint32_t tolerance);

// The first pixel of a bottom-up RGBA read-back of width x height that is
// off a top-down RGBA reference by more than `tolerance` (alpha ignored):
// 0 none, 1 with its place, channel and both values (reference row y is
// read-back row height - 1 - y).
struct taxi_check_mismatch {
    uint32_t x, y, channel, got, want;
};
int taxi_check_compare_rgb(const uint8_t *gpu, const uint8_t *want, uint32_t width, uint32_t height,
                           uint32_t tolerance, taxi_check_mismatch *out);

// The rank HUD comparison: within 1, alpha ignored. Null, or the sentence
// after the detail line on standard error.
const char *rank_check_pixels(const uint8_t *gpu, const uint8_t *expected, uint32_t width, uint32_t height);

// 1 when pixel (x, y) of the 240x160 source screen lies inside the polygon
// of `count` vertices (xs, ys) by at least 2 pixels from every edge's line,
// off the screen's outer ring, with every edge non-degenerate and turning
// the same way; the two raster paths then agree on it.
int taxi_check_interior(const int32_t *xs, const int32_t *ys, uint32_t count, int32_t x, int32_t y);

// The stress shade table: bank b maps index k to (k + 19b) mod 256, so that
// every bank draws a different colour.
void taxi_check_stress_shade_table(uint8_t out[TAXI_SHADE_TABLE_SIZE]);
// The same table, built once.
const uint8_t *taxi_check_stress_table();
