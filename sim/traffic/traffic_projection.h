#pragma once

#include <climits>
#include <cstdint>

#include "common/wrap.h"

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
    TAXI_PROJECTION_FOCAL = 192,        // the focal length of every view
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
// The traffic projects every car of every tick: the projection and the
// bucket are inline, so that a caller's constant view and range fold in.
inline int taxi_traffic_project(const taxi_projection_quad *quad, const taxi_projection *projection,
                                taxi_screen_rect *screen)
{
    if (!quad || !projection || !screen)
        return -1;
    const int32_t z = quad->z0;
    if (quad->z1 != z)
        return -1;
    if (z <= taxi_wrap_add(projection->near_depth, TAXI_PROJECTION_NEAR_MARGIN) || z >= projection->far_depth)
        return 0;
    if (z == 0)
        return -1;
    const int32_t f = projection->focal;
    int32_t corner[4] = {quad->x0, quad->y0, quad->x1, quad->y1};
    if (z > 0 && z <= 65535) {
        // The live depths, in double: a product and the depth are exact
        // there, and the correctly rounded quotient lies within 2^-22 of
        // the true one, nearer than any whole number it is not (1 / z >=
        // 2^-16 away), so its truncation is the integer quotient. The
        // floating-point divider leaves the integer one to the road step
        // and the direction angle.
        const double depth = z;
        for (int32_t &c : corner)
            c = static_cast<int32_t>(taxi_wrap_mul(f, c) / depth);
    } else {
        for (int32_t &c : corner) {
            // f x c / z, refused where the quotient is INT32_MIN / -1.
            const int32_t product = taxi_wrap_mul(f, c);
            if (z == -1 && product == INT32_MIN)
                return -1;
            c = product / z;
        }
    }
    screen->left = taxi_wrap_add(projection->centre_x, corner[0]);
    screen->top = taxi_wrap_sub(projection->centre_y, corner[1]);
    screen->right = taxi_wrap_add(projection->centre_x, corner[2]);
    screen->bottom = taxi_wrap_sub(projection->centre_y, corner[3]);
    return 1;
}

// The render queue bucket of a depth: s = max(0, depth - offset) x 1,024 /
// range, bucket = (sine[min(s, 1,024)] x 127) >> 8, so buckets grow fast
// near the offset and slowly toward the far depth. `sine` is the runtime's
// sine table (8.8); only entries 0..1,024 are read. 0 with *bucket written,
// or -1 (nothing written) for a null argument, a range <= 0, a negative s or
// a bucket outside 0..127.
inline int taxi_traffic_depth_bucket(int32_t depth, int32_t offset, int32_t range, const int32_t *sine,
                                     int32_t *bucket)
{
    if (!sine || !bucket || range <= 0)
        return -1;
    int32_t d = taxi_wrap_sub(depth, offset);
    if (d < 0)
        d = 0;
    const int32_t s = taxi_wrap_mul(d, TAXI_DEPTH_BUCKET_STEPS) / range;
    if (s < 0)
        return -1;
    const int32_t b = taxi_asr(taxi_wrap_mul(sine[s < TAXI_DEPTH_BUCKET_STEPS ? s : TAXI_DEPTH_BUCKET_STEPS], 127), 8);
    // A sound sine table keeps the bucket in 0..127; a bucket outside that
    // would index past the render queue.
    if (b < 0 || b >= TAXI_DEPTH_BUCKETS)
        return -1;
    *bucket = b;
    return 0;
}
