#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/math/rotation.h"

// The six points on the taxi's body to which its effects are attached, and
// the direction in which each throws its effects off: 0 and 1 high at the
// rear corners, 2 and 3 at the rear wheels, 4 at the rear centre, 5 at the
// front centre. They are given in vehicle space (x to the right, y up, z
// forward) and turned into the world with the body's angles.

enum {
    TAXI_BODY_POINTS = 6,
    TAXI_BODY_POINT_REAR_LEFT = 2,  // the rear wheels: smoke, boost, surface pairs
    TAXI_BODY_POINT_REAR_RIGHT = 3,
    TAXI_BODY_POINT_REAR = 4,
};

// Six world positions, then the six rotated directions (144 bytes).
struct taxi_body_point_set {
    taxi_point position[TAXI_BODY_POINTS];
    taxi_point direction[TAXI_BODY_POINTS];
};
static_assert(sizeof(taxi_body_point_set) == 144);
static_assert(offsetof(taxi_body_point_set, direction) == 72);

// Position k = vehicle position + the local point turned by (-pitch,
// (heading_a + heading_b) >> 12, roll) with taxi_rotate_point; direction k
// = the local direction turned alike. heading_a and heading_b are
// accumulators (angle << 12): the body's heading and its yaw still to be
// released. 1, or -1 with nothing written for a null argument.
int taxi_body_points(taxi_body_point_set *out, const taxi_point *vehicle_position, uint16_t pitch, uint16_t roll,
                     int32_t heading_a, int32_t heading_b, const int32_t *sine_table);
