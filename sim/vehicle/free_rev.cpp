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
    const int32_t r1 = taxi_asr(taxi_wrap_mul(d.final_drive, d.gear_ratio[0]), 12); // first gear overall
    const int wheels = taxi_driven_wheels(&d);
    const int32_t circumference = wheels == 1 ? d.tyre1_circumference : d.tyre2_circumference;
    const int32_t radius = wheels == 1 ? d.tyre1_radius : d.tyre2_radius;

    int32_t torque = 0;
    if (!(command_bits & TAXI_COMMAND_ACCELERATE)) {
        if (d.shift_timer == 0) {
            // Engine friction, growing with the free-revving wheel speed.
            int32_t w = 0;
            if (wheels < 2) {
                if (circumference == 0)
                    return -1;
                w = taxi_div_trunc(taxi_wrap_shl(taxi_div_trunc(taxi_wrap_mul(d.free_speed, delta), 60), 12),
                                   circumference);
            }
            int32_t friction = taxi_wrap_neg(taxi_asr(taxi_wrap_mul(d.friction, r1), 6));
            torque = taxi_asr(taxi_wrap_mul(friction, w), 18);
        }
    } else if (!over_rev) {
        if (taxi_engine_curve_sample(d.torque, d.rpm, 0, d.upshift_rpm, d.torque_scale, &torque) != 0)
            return -1;
    }

    int32_t force = torque;
    if (wheels < 2) {
        if (radius == 0)
            return -1;
        force = taxi_asr(taxi_wrap_mul(taxi_div_trunc(taxi_wrap_mul(torque, r1), radius), 24576), 12);
    }

    if (r1 != 0) {
        if (d.mass == 0 || delta == 0)
            return -1;
        int32_t a = taxi_div_trunc(taxi_wrap_shl(force, 12), d.mass);
        int32_t q = taxi_div_trunc(60, delta);
        if (q < 2)
            q = 1;
        d.free_speed = std::max(taxi_wrap_add(d.free_speed, taxi_div_trunc(a, q)), 0);
        if (d.shift_timer == 0) {
            // The engine follows the free-revving speed through first gear.
            taxi_drivetrain scratch = d;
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
