/*
 * Eases body lean toward a target scaled from lateral acceleration, then shows an optional shared
 * hook the record before and after.
 */
#include "sim/vehicle/vehicle.h"

#include <algorithm>

#include "common/wrap.h"

namespace {

taxi_lean_hook observer = nullptr;

} // namespace

void taxi_vehicle_response_observer(taxi_lean_hook hook) { observer = hook; }

void taxi_vehicle_response_step(taxi_lean_record *record)
{
    if (!record)
        return;
    const taxi_lean_record before = *record;
    const int32_t a = std::clamp<int32_t>(record->lateral, -10240, 10240);
    const int32_t k = (record->flags & TAXI_DRIVER_LEAN) ? 45 : -136;
    const int32_t target = taxi_asr(k * a, 12);
    // Truncation drops gaps under 4, so lean can rest 3 short of the target.
    record->lean = taxi_wrap_add(record->lean, taxi_div_trunc(taxi_wrap_sub(target, record->lean), 4));
    if (observer)
        observer(&before, record);
}
