#pragma once

#include "sim/world/world_query.h"

// A ground query over level ground everywhere, at height 0, for harnesses
// that start a vehicle without a world.
inline int fuzz_flat_ground(const void *, const taxi_point *, void *result)
{
    taxi_ground_result *ground = static_cast<taxi_ground_result *>(result);
    *ground = taxi_ground_result{};
    ground->normal_y = 4096;
    return 1;
}
