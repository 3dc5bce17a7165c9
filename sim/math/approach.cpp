/*
 * Moves a value toward a target, stopping there: 7 toward 10 by 5 gives 10.
 */
#include "sim/math/approach.h"

#include <algorithm>

#include "common/wrap.h"

int32_t taxi_approach_s32(int32_t value, int32_t target, int32_t step)
{
    if (value < target)
        return std::min(taxi_wrap_add(value, step), target);
    if (value > target)
        return std::max(taxi_wrap_sub(value, step), target);
    return value;
}
