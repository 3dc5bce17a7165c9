#include "sim/math/engine_rotate.h"

int taxi_engine_rotate_owned(const taxi_point *point, int32_t angle_x, int32_t angle_y, int32_t angle_z,
                             const int32_t *sine_table, int order, taxi_point *out)
{
    if (!point || !sine_table || !out || order < 0 || order > 1)
        return -1;
    // The rotation module's two chains are the engine's: X times Y then Z
    // times that, or X times Z then Y times that, each product rounded by its
    // own shift, so the 8.8 rounding matches step by step.
    taxi_point p = *point;
    if (order == TAXI_ENGINE_ORDER_YAW_LAST)
        taxi_rotate_point(out, &p, angle_x, angle_y, angle_z, sine_table);
    else
        taxi_rotate_camera(out, &p, angle_x, angle_y, angle_z, sine_table);
    return 0;
}
