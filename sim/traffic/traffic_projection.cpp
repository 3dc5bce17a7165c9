/*
 * Fills the view records that taxi_traffic_project reads, either with the fixed full-frame view or
 * centred on a given viewport.
 */
#include "sim/traffic/traffic_projection.h"

#include "common/wrap.h"

taxi_projection *taxi_traffic_projection_normal(taxi_projection *out)
{
    if (!out)
        return nullptr;
    *out = {120, 80, TAXI_PROJECTION_FOCAL, 256, 38400};
    return out;
}

taxi_projection *taxi_traffic_projection_viewport(taxi_projection *out, int32_t left, int32_t top, int32_t right,
                                                  int32_t bottom)
{
    if (!out)
        return nullptr;
    // Near and far must already be set before projecting; edges 0 and 240 give centre 120.
    out->centre_x = taxi_div_trunc(taxi_wrap_add(left, right), 2);
    out->centre_y = taxi_div_trunc(taxi_wrap_add(top, bottom), 2);
    out->focal = TAXI_PROJECTION_FOCAL;
    return out;
}
