#pragma once

#include <cstdint>
#include <vector>

// The shade lookup boundary check: a 4x1 index image (0, 1, 2, 255) drawn
// through the axis program's shaded lookup in twelve row spans whose shade
// walks from -0.5 to 10.5, so that every bank, both clamps, the texel-0
// key, a texel that only the table maps to 0, index 255 and the fade cap
// show in an 8 x 12 block; then the same in background-coverage mode, and
// with `flat` the two-colour checker and one production dispatch of the
// flat-shaded routine against the CPU rasterizer.

enum : uint32_t {
    TAXI_SHADE_CHECK_W = 8,
    TAXI_SHADE_CHECK_H = 12,
};

// What pixel (column l, row k from the top) must show.
struct taxi_shade_check_pixel {
    uint8_t rgb[3];
    uint8_t mapped;  // the index the shade table gives
    int keyed;       // the clear colour stays
};
taxi_shade_check_pixel taxi_shade_check_expected(int flat, uint32_t k, uint32_t l);

// The comparisons of the two passes over a bottom-up 8 x 12 read-back:
// null, or the sentence.
const char *taxi_shade_check_shaded(const std::vector<uint8_t> &gpu, int flat);
const char *taxi_shade_check_coverage(const std::vector<uint8_t> &gpu, int flat);

// One pass (the shaded one, or the coverage one) drawn at the top-left
// corner of a surface `height` pixels high and read back into *out: null,
// or the sentence of a failed set-up.
const char *taxi_shade_check_draw(int32_t height, int flat, int coverage, std::vector<uint8_t> *out);

// Runs the check on a surface of width x height with the GPU renderer's
// state (the flat dispatch reads its indexed scene, shade table, palette
// and fade cap). Prints its PASS lines; null, or the sentence that ends the
// run.
const char *check_shade_lookup_boundaries(int32_t width, int32_t height, int flat);
