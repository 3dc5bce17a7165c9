/*
 * Turns throttle or engine friction into a force through first gear, integrates that into a
 * free-revving speed, and derives the engine speed back from it. The vehicle's real speed stays as
 * it is, and the copies are stored only when every step succeeds.
 */
#include "sim/vehicle/free_rev.h"

#include <algorithm>

#include "common/wrap.h"
#include "sim/vehicle/command.h"
#include "sim/vehicle/engine_curve.h"
#include "sim/vehicle/gear.h"

int taxi_free_rev(taxi_drivetrain *driver, int32_t delta, uint8_t command_bits, taxi_drive_event_list *events)
{
    if (!driver || !events)
        return -1;
    taxi_drivetrain d = *driver;
    taxi_drive_event_list e = *events;
    const bool over_rev = d.rpm > d.max_rpm;
    d.flags = static_cast<uint8_t>(over_rev ? d.flags | TAXI_DRIVER_OVER_REV : d.flags & ~TAXI_DRIVER_OVER_REV);
    const int32_t r1 = taxi_gear_overall_ratio(d.gear_ratio[0], d.final_drive); // first gear overall

    int32_t torque = 0;
    if (!(command_bits & TAXI_COMMAND_ACCELERATE)) {
        // Engine friction, growing with the free-revving wheel speed.
        if (d.shift_timer == 0 && taxi_gear_friction_torque(&d, r1, d.free_speed, delta, &torque) != 0)
            return -1;
    } else if (!over_rev) {
        // Flag 0 picks the curve segment from the engine speed itself, so the upshift speed passed
        // here has no effect.
        if (taxi_engine_curve_sample(d.torque, d.rpm, 0, d.upshift_rpm, d.torque_scale, &torque) != 0)
            return -1;
    }

    // Free revving puts the torque through a fixed 6.0 (4.12) in place of
    // the drivetrain efficiency.
    int32_t force = 0;
    if (taxi_gear_wheel_force(&d, torque, r1, 24576, &force) != 0)
        return -1;

    if (r1 != 0) {
        if (d.mass == 0 || delta == 0)
            return -1;
        int32_t a = taxi_div_trunc(taxi_wrap_shl(force, 12), d.mass);
        // The steps in a second: delta 2 gives 30, so an acceleration of 3,000 adds 100. A delta
        // above 60 would give 0, and the next lines make that 1.
        int32_t q = taxi_div_trunc(60, delta);
        if (q < 2)
            q = 1;
        d.free_speed = std::max(taxi_wrap_add(d.free_speed, taxi_div_trunc(a, q)), 0);
        if (d.shift_timer == 0) {
            // The engine follows the free-revving speed through first gear.
            taxi_drivetrain scratch = d;
            // The ratio helper reads the speed field, so a scratch copy lends it the free-revving
            // speed.
            scratch.speed = d.free_speed;
            if (taxi_gear_rpm_from_ratio(&scratch, delta, r1, &e) != 0)
                return -1;
            d.rpm = scratch.rpm;
            d.rpm_floor = scratch.rpm_floor;
        }
    }
    d.deceleration = 0;
    *driver = d;
    *events = e;
    return 0;
}
