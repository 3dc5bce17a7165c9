#pragma once

#include <cstdint>

#include "display/raster/span_raster.h"
#include "gpu/scene_mesh.h"
#include "gpu/world_compose.h"

// The shared queue check: a controlled scene of one full-screen flat floor
// and one full-screen sprite, drawn through the render queue and its
// production consumer in four queue orders, must show the nearer of the two,
// resolve equal buckets by insertion order and let the floor through the
// sprite's transparent texels, pixel for pixel at two sample texels of each
// sprite category (traffic, the customer in both facings, the taxi shadow).

enum : uint32_t {
    TAXI_QUEUE_CHECK_ORDERS = 4,
    TAXI_QUEUE_CHECK_CATEGORIES = 4, // traffic, customer, mirrored customer, shadow
};

// One queue order: the two buckets (127 farthest), which node is pushed
// first and whether the sprite then shows in front. The queue draws the
// farther bucket first and, within a bucket, the node pushed last first, so
// that the one pushed first ends on top.
struct taxi_queue_check_order {
    uint32_t floor_bucket, sprite_bucket;
    uint8_t floor_first;
    uint8_t sprite_in_front;
};
extern const taxi_queue_check_order taxi_queue_check_orders[TAXI_QUEUE_CHECK_ORDERS];

// The first transparent (alpha below 128, which the alpha test drops) and
// the first opaque texel of a sprite source in row order, as (x, y): 0, or
// -1 when it lacks either.
int taxi_queue_alpha_samples(const taxi_source_texture *source, uint32_t transparent[2], uint32_t opaque[2]);

// The texel that 160 row records (pixel-pair steps, 14 fraction bits) give a
// w x h image (powers of two) at handheld pixel (x, y): 0 with it in out, -1
// when no span covers the pixel.
int taxi_queue_row_texel(const taxi_indexed_span *rows, uint32_t w, uint32_t h, int32_t x, int32_t y,
                         uint32_t out[2]);

// Where a sample texel shows on a full-screen sprite: the first handheld
// pixel, in row order, whose rows give that texel; without one, the pixel
// over the texel's centre (mirrored horizontally for a mirrored facing).
void taxi_queue_sample_position(const taxi_indexed_span *rows, uint32_t w, uint32_t h, int mirrored,
                                const uint32_t texel[2], int32_t out[2]);

// Over the live drive's loaded city and art after its frame (`frame` the
// frame's world packets), into the bound w x h framebuffer; the consumer's
// state and the GL state go back as they were. Null with the PASS line
// printed, or the sentence (a mismatch's detail line on standard error
// before).
const char *check_queue_occlusion(const taxi_compose_drive *drive, const taxi_world_frame *frame, int32_t width,
                                  int32_t height);
