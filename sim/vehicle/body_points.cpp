/*
 * Turns two constant tables of six points by the body's angles. One table gives positions, which
 * are then shifted by the vehicle position; the other gives directions, which are only rotated.
 * Both take the same angles, so a position and its direction keep the same index.
 */
#include "sim/vehicle/body_points.h"

#include "common/wrap.h"

namespace {

// Vehicle space, world units: x to the right, y up, z forward.
const taxi_point body_point_local[TAXI_BODY_POINTS] = {
    {-179, 256, -358}, {179, 256, -358}, {-179, 64, -358}, {179, 64, -358}, {0, 64, -358}, {0, 64, 358},
};
const taxi_point body_point_vectors[TAXI_BODY_POINTS] = {
    {-768, 256, -2048}, {768, 256, -2048}, {-256, 256, -3072}, {256, 256, -3072}, {0, 256, -2048}, {0, 256, 2048},
};

} // namespace

int taxi_body_points(taxi_body_point_set *out, const taxi_point *vehicle_position, uint16_t pitch, uint16_t roll,
                     int32_t heading_a, int32_t heading_b, const int32_t *sine_table)
{
    if (!out || !vehicle_position || !sine_table)
        return -1;
    const int32_t a = taxi_wrap_neg(pitch);
    // The accumulators are added before their 12 fraction bits go, so two fractions can still
    // carry: 6144 + 6144 = 12288 gives 3, not 1 + 1.
    const int32_t b = taxi_asr(taxi_wrap_add(heading_a, heading_b), 12);
    const int32_t c = roll;
    taxi_body_point_set set;
    taxi_point p[TAXI_BODY_POINTS];
    taxi_rotate_points(p, body_point_local, TAXI_BODY_POINTS, a, b, c, sine_table);
    taxi_rotate_points(set.direction, body_point_vectors, TAXI_BODY_POINTS, a, b, c, sine_table);
    for (int k = 0; k < TAXI_BODY_POINTS; ++k)
        set.position[k] = {taxi_wrap_add(vehicle_position->x, p[k].x), taxi_wrap_add(vehicle_position->y, p[k].y),
                           taxi_wrap_add(vehicle_position->z, p[k].z)};
    *out = set;
    return 1;
}
