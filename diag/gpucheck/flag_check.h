#pragma once

#include <cstdint>

#include "diag/gpucheck/check_files.h"
#include "display/raster/span_raster.h"
#include "rules/challenges/challenge_sprite.h"

// The Flag's two checks. The scene check draws the live scene with and
// without the flag and proves that only the flag's projected area changed,
// and only to colours of the flag's bitmap; the GPU check draws the flag at
// every size of its shrink (timers 16..256) under its own and the course's
// palette through the production queue consumer and compares the inside of
// the sprite with the indexed CPU drawing.

enum : int32_t {
    TAXI_FLAG_CHECK_FIRST_SCALE = 16,
    TAXI_FLAG_CHECK_LAST_SCALE = 256,
};

// The source-screen bounds of a projected flag: the least and greatest x
// and y of its four screen corners, widened by 1 on every side (x0, y0, x1,
// y1, all inclusive).
void taxi_flag_scene_bounds(const taxi_challenge_flag_projection *flag, int32_t bounds[4]);

// The scene check's judgement of two width x height bottom-up read-backs,
// `with` the flag and `without` it: every pixel whose red, green or blue
// differs must lie, at source ((x - edge) / scale, y / scale) with y from
// the top, inside `bounds`, and show in `with` a colour within 2 of the
// floor expansion of palette[i] for some non-zero index i of the 2,048
// flag `indices`. Null with the changed pixels in *changed, or the sentence.
const char *taxi_flag_scene_judge(const uint8_t *with, const uint8_t *without, int32_t width, int32_t height,
                                  const int32_t bounds[4], double scale, double edge, const uint16_t *palette,
                                  const uint8_t *indices, uint32_t *changed);

// The GPU check's comparison of a bottom-up 240x160 read-back with the CPU
// frame: every pixel (1..238, 1..158) whose 3 x 3 neighbourhood holds a
// single index, within 2 of black for index 0 and of the floor expansion of
// palette[index] otherwise. 0 (with the compared and opaque pixels added),
// or 1 with the place.
struct taxi_flag_mismatch {
    int32_t x, y;
    uint32_t index, channel;
};
int taxi_flag_compare(const uint8_t *gpu, const taxi_indexed_frame *cpu, const uint16_t *palette,
                      taxi_flag_mismatch *m, uint32_t *compared, uint32_t *opaque);

// The GPU check into the bound surface of width x height, the flag files
// and the runtime tables read beside the executable, the flag texture of
// its own with the sprite filter of `scenery`. It prints its PASS line.
// Null, or the sentence.
const char *check_flag_gpu(const taxi_check_files *files, int32_t width, int32_t height, uint8_t scenery);
