#pragma once

#include <cstdint>

#include "sim/math/rotation.h"

// The handheld engine's rotation of a point, as the follow camera uses it:
// three 4 x 4 rotation matrices in 8.8 built from the trigonometric block
// (4,096 sine values, then 4,096 cosine values), chained by the engine's
// matrix multiply (each element's four products summed in 32 bits, then
// shifted right by 8), and the point taken as a row vector through the
// product. Order 0 forms Z (X Y): roll, then pitch, then yaw; order 1 forms
// Y (X Z): yaw, then pitch, then roll. Angles count modulo 4,096.

enum {
    TAXI_ENGINE_MATRIX_SLOT = 0x03006A98, // the engine's matrix multiply call slot
    TAXI_ENGINE_ORDER_YAW_LAST = 0,       // R = Z (X Y)
    TAXI_ENGINE_ORDER_YAW_FIRST = 1,      // R = Y (X Z)
};

// Rotates the point into out (which may be the point). 0, or -1 with out
// untouched for a null argument or an order above 1.
int taxi_engine_rotate_owned(const taxi_point *point, int32_t angle_x, int32_t angle_y, int32_t angle_z,
                             const int32_t *sine_table, int order, taxi_point *out);
