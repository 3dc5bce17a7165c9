#pragma once

#include <cstdint>
#include <vector>

#include "diag/gpucheck/check_files.h"
#include "display/raster/span_raster.h"
#include "gpu/queue_draw.h"

// The Ball GPU check: the balloons drawn by the production queue consumer
// against the indexed CPU drawing of the same entries, in four stages:
// snapped cases (8 frames x 6 poses x caps 0, 7 and 31) compared pixel for
// pixel, four entries that must draw nothing, a continuous full-surface
// stage of colours and bounds, and the real course's 20 balloons through two
// depth-sorted queues. Every stage prints its PASS line.

enum : uint32_t {
    TAXI_BALL_CHECK_POSES = 6,
    TAXI_BALL_CHECK_CAPS = 3,
    TAXI_BALL_CHECK_FRAMES = 8,
    TAXI_BALL_CHECK_SAMPLES = 24, // 20 actors, then actor 0 in four burst frames
};

// The surface's backdrop, (17, 19, 23) / 255; a read-back pixel within 2 of
// it shows no balloon.
extern const uint8_t taxi_ball_backdrop_rgb[3];

// The highest palette index that no byte of the 8,192-byte bitmap uses
// (the CPU frame's pre-fill), or -1 when all 256 are used.
int32_t taxi_ball_backdrop_index(const uint8_t *bitmap);

// The first source-screen pixel of a bottom-up 240x160 read-back that
// disagrees with the CPU frame: where the frame holds the backdrop index
// the pixel must be the backdrop colour, elsewhere the palette colour of
// its index capped at `cap` (floor expansion), both within 2. 0 none (with
// the opaque pixels counted into *opaque), 1 with the place in *m (its
// want the reference: the backdrop channel for a background pixel).
struct taxi_ball_mismatch {
    uint32_t x, y, index, channel, want, got;
};
int taxi_ball_compare(const uint8_t *gpu, const taxi_indexed_frame *cpu, const uint16_t *palette, int16_t cap,
                      uint8_t backdrop, taxi_ball_mismatch *m, uint32_t *opaque);

// The continuous stage's judgement of one frame's width x height bottom-up
// read-back: every pixel exactly the backdrop is a witness; any other,
// reduced to 5 bits a channel, must be a balloon colour (`colours`, 32,768
// flags by RGB555) and map back, at source ((x - offset) / scale, y /
// scale), into the entry's rectangle widened by 2 columns and 1 row. Null
// with the visible pixels added to *visible, or the sentence.
const char *taxi_ball_continuous_judge(const uint8_t *gpu, int32_t width, int32_t height, const uint8_t *colours,
                                       const taxi_queue_ball *entry, float scale, float offset, uint32_t *visible);

// The whole check into the bound surface of width x height (the snapshot
// surface), the balloon and course files read beside the executable and
// the sprite filter of `scenery`. It owns balloon textures of its own while
// it runs and puts the consumer's back. Null, or the sentence.
const char *check_ball_gpu(const taxi_check_files *files, int32_t width, int32_t height, uint8_t scenery);
