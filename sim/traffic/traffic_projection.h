#pragma once

#include <cstdint>

// Projection of upright view-space quads into the 240x160 handheld frame, and
// the depth bucket of the render queue. View space: x right, y up, z the
// depth away from the eye, in world units. Every product is formed in 32 bits
// and wraps; every quotient truncates toward zero.

// Screen centre, focal length and the depth range.
struct taxi_projection {
    int32_t centre_x;
    int32_t centre_y;
    int32_t focal;
    int32_t near_depth;
    int32_t far_depth;
};
static_assert(sizeof(taxi_projection) == 20);

// Two view-space corners of an upright quad: (x0, y0, z0) top-left and
// (x1, y1, z1) bottom-right.
struct taxi_projection_quad {
    int32_t x0, y0, z0;
    int32_t x1, y1, z1;
};
static_assert(sizeof(taxi_projection_quad) == 24);

// A screen rectangle in handheld pixels.
struct taxi_screen_rect {
    int32_t left, top, right, bottom;
};
static_assert(sizeof(taxi_screen_rect) == 16);

enum {
    TAXI_PROJECTION_NEAR_MARGIN = 768,  // a quad is projected only beyond near + 768
    TAXI_DEPTH_BUCKETS = 128,           // 0 nearest .. 127 farthest
    TAXI_DEPTH_BUCKET_STEPS = 1024,     // the quarter turn of the sine table
};

// The live view of the handheld frame: centre (120, 80), focal length 192,
// depths 256..38,400. Returns out (null for a null out).
taxi_projection *taxi_traffic_projection_normal(taxi_projection *out);

// Centres the projection on a viewport ((left + right) / 2, (top + bottom) /
// 2, truncating) with focal length 192; near and far are left as they are.
// Returns out (null for a null out).
taxi_projection *taxi_traffic_projection_viewport(taxi_projection *out, int32_t left, int32_t top, int32_t right,
                                                  int32_t bottom);

// Projects a quad whose corners share one depth z: 1 with the rectangle
// written, 0 (nothing written) when z <= near + 768 or z >= far, -1 (nothing
// written) for a null argument, corners at different depths, or a division
// that cannot be made (a depth of 0, or INT32_MIN / -1).
int taxi_traffic_project(const taxi_projection_quad *quad, const taxi_projection *projection,
                         taxi_screen_rect *screen);

// The render queue bucket of a depth: s = max(0, depth - offset) x 1,024 /
// range, bucket = (sine[min(s, 1,024)] x 127) >> 8, so buckets grow fast
// near the offset and slowly toward the far depth. `sine` is the runtime's
// sine table (8.8); only entries 0..1,024 are read. 0 with *bucket written,
// or -1 (nothing written) for a null argument, a range <= 0, a negative s or
// a bucket outside 0..127.
int taxi_traffic_depth_bucket(int32_t depth, int32_t offset, int32_t range, const int32_t *sine, int32_t *bucket);
