#include "sim/traffic/traffic_projection.h"

#include <climits>

#include "common/reciprocal.h"
#include "common/wrap.h"

namespace {

constexpr int32_t kFocal = 192;
constexpr int32_t kReciprocalLimit = 65535; // the largest divisor of common/reciprocal.h

// f x v / z, or false when the quotient is INT32_MIN / -1.
bool scaled(int32_t f, int32_t v, int32_t z, int32_t *out)
{
    const int32_t product = taxi_wrap_mul(f, v);
    if (z == -1 && product == INT32_MIN)
        return false;
    *out = product / z;
    return true;
}

} // namespace

taxi_projection *taxi_traffic_projection_normal(taxi_projection *out)
{
    if (!out)
        return nullptr;
    *out = {120, 80, kFocal, 256, 38400};
    return out;
}

taxi_projection *taxi_traffic_projection_viewport(taxi_projection *out, int32_t left, int32_t top, int32_t right,
                                                  int32_t bottom)
{
    if (!out)
        return nullptr;
    out->centre_x = taxi_div_trunc(taxi_wrap_add(left, right), 2);
    out->centre_y = taxi_div_trunc(taxi_wrap_add(top, bottom), 2);
    out->focal = kFocal;
    return out;
}

int taxi_traffic_project(const taxi_projection_quad *quad, const taxi_projection *projection,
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
    int32_t x0, y0, x1, y1;
    if (z > 0 && z <= kReciprocalLimit) {
        // The live depths: one reciprocal serves the four quotients.
        const uint64_t m = taxi_reciprocal_of(static_cast<uint32_t>(z));
        x0 = taxi_div_reciprocal(taxi_wrap_mul(f, quad->x0), m);
        y0 = taxi_div_reciprocal(taxi_wrap_mul(f, quad->y0), m);
        x1 = taxi_div_reciprocal(taxi_wrap_mul(f, quad->x1), m);
        y1 = taxi_div_reciprocal(taxi_wrap_mul(f, quad->y1), m);
    } else if (!scaled(f, quad->x0, z, &x0) || !scaled(f, quad->y0, z, &y0) || !scaled(f, quad->x1, z, &x1) ||
        !scaled(f, quad->y1, z, &y1))
        return -1;
    screen->left = taxi_wrap_add(projection->centre_x, x0);
    screen->top = taxi_wrap_sub(projection->centre_y, y0);
    screen->right = taxi_wrap_add(projection->centre_x, x1);
    screen->bottom = taxi_wrap_sub(projection->centre_y, y1);
    return 1;
}

int taxi_traffic_depth_bucket(int32_t depth, int32_t offset, int32_t range, const int32_t *sine, int32_t *bucket)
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
