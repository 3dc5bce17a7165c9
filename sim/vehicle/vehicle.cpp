#include "sim/vehicle/vehicle.h"

#include <algorithm>

#include "common/wrap.h"
#include "sim/vehicle/motion.h"
#include "sim/vehicle/traction.h"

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
    record->lean = taxi_wrap_add(record->lean, taxi_div_trunc(taxi_wrap_sub(target, record->lean), 4));
    if (observer)
        observer(&before, record);
}

int taxi_vehicle_update(taxi_vehicle_motion *motion, taxi_motion_context *context, const taxi_drive_command *command,
                        const int32_t *trig, const int16_t *atan, taxi_motion_events *events)
{
    if (!motion || !context || !command || !trig || !atan || !events)
        return -1;
    taxi_vehicle_motion m = *motion;
    taxi_motion_context c = *context;
    taxi_motion_events e{};

    if (taxi_motion_prepare(&m, &c, command, trig, &e.heading) != 0)
        return -1;

    taxi_traction_record traction{};
    traction.longitudinal = m.deceleration;
    traction.lateral = m.lateral;
    traction.grip_longitudinal = m.grip_longitudinal;
    traction.grip_lateral = m.grip_lateral;
    traction.speed = m.speed;
    traction.grip = m.grip;
    traction.flick_state = m.flick_state;
    traction.flick_hold = m.response.flick_hold;
    traction.state = m.state;
    c.traction.start_flag = c.start_flag;
    c.traction.finished = c.finished;
    if (taxi_traction_step(&traction, &c.traction, trig, atan, &e.skid) != 0)
        return -1;
    m.grip = traction.grip;
    m.speed = traction.speed;

    taxi_lean_record lean{};
    lean.lateral = m.lateral;
    lean.lean = m.lean;
    lean.flags = m.flags;
    taxi_vehicle_response_step(&lean);
    m.lean = lean.lean;

    *motion = m;
    *context = c;
    *events = e;
    return 0;
}
