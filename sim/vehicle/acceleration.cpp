#include "sim/vehicle/acceleration.h"

#include <algorithm>

#include "common/wrap.h"
#include "sim/vehicle/engine_curve.h"
#include "sim/vehicle/gear.h"

namespace {

enum {
    kKmh = 1138, // 1 km/h in 1/4096 m/s
};

// Torque through the overall ratio onto the road: speed, engine speed and
// the smoothed deceleration. Works on the caller's copy.
int integrate(taxi_drivetrain *d, int32_t torque, int32_t ratio, int32_t delta, bool throttle, const int32_t *trig,
              taxi_drive_event_list *events)
{
    int32_t force = 0;
    if (taxi_gear_wheel_force(d, torque, ratio, d->efficiency, &force) != 0)
        return -1;
    int32_t target = 0; // the deceleration the smoothed one moves toward
    if (ratio != 0) {
        if (d->mass == 0)
            return -1;
        const int32_t weight = taxi_asr(taxi_wrap_mul(d->mass, TAXI_GRAVITY), 12);
        // Rolling resistance grows with cornering load: sine[22] of the
        // lateral acceleration is added to the rolling factor. The outer
        // shifts are unsigned.
        int32_t cornering = taxi_asr(taxi_wrap_shl(taxi_wrap_mul(taxi_wrap_abs(d->lateral), trig[22]), 4), 12);
        int32_t factor = taxi_wrap_add(taxi_asr(taxi_wrap_mul(d->rolling, 4915), 12), cornering);
        int32_t rolling = taxi_i32(taxi_u32(taxi_wrap_mul(weight, factor)) >> 12);
        int32_t kmh = taxi_div_trunc(d->speed, kKmh);
        int32_t drag_product = taxi_asr(taxi_wrap_mul(d->drag_a, d->drag_b), 12);
        int32_t drag = taxi_i32(taxi_u32(taxi_div_trunc(taxi_wrap_mul(taxi_wrap_mul(kmh, kmh), drag_product), 21)) >> 12);
        // Resistance acts against the direction of the ratio.
        int32_t net = ratio < 0 ? taxi_wrap_add(taxi_wrap_add(force, rolling), drag)
                                : taxi_wrap_sub(taxi_wrap_sub(force, rolling), drag);
        int32_t a = taxi_div_trunc(taxi_wrap_shl(net, 12), d->mass);
        if (!(d->flags & TAXI_DRIVER_OVER_REV))
            a = taxi_wrap_add(a, std::max(d->extra_acceleration, 0));
        if (!(d->flags & TAXI_DRIVER_REVERSE)) {
            if (d->boost_a != 0) {
                a = taxi_wrap_add(a, taxi_asr(taxi_wrap_shl(taxi_div_trunc(taxi_wrap_mul(d->boost_a, a), 100), 13), 12));
                if (d->boost_c != 0)
                    a = taxi_wrap_add(a,
                                      taxi_asr(taxi_wrap_shl(taxi_div_trunc(taxi_wrap_mul(d->boost_c, a), 100), 13), 12));
            }
        } else if (d->boost_b != 0) {
            a = taxi_wrap_add(a, taxi_div_trunc(taxi_wrap_mul(d->boost_b, a), 100));
        }
        if (delta == 0 || 60 / delta == 0)
            return -1;
        d->last_acceleration = a;
        d->speed = taxi_wrap_add(d->speed, taxi_div_trunc(a, 60 / delta));
        if (d->shift_timer == 0 && taxi_gear_rpm_from_ratio(d, delta, ratio, events) != 0)
            return -1;
        target = taxi_div_trunc(taxi_wrap_neg(taxi_wrap_shl(a, 12)), TAXI_GRAVITY);
    }
    d->deceleration = taxi_wrap_add(d->deceleration, taxi_div_trunc(taxi_wrap_sub(target, d->deceleration), 32));
    d->top_speed = std::max(d->top_speed, d->speed);
    if (throttle && d->speed < 0)
        d->reverse_timer = 128;
    return 0;
}

} // namespace

int taxi_acceleration_integrate(taxi_drivetrain *driver, int32_t torque, int32_t ratio, int32_t delta,
                                uint8_t throttle, const int32_t *trig, taxi_drive_event_list *events)
{
    if (!driver || !trig || !events)
        return -1;
    taxi_drivetrain d = *driver;
    taxi_drive_event_list e = *events;
    if (integrate(&d, torque, ratio, delta, throttle != 0, trig, &e) != 0)
        return -1;
    *driver = d;
    *events = e;
    return 0;
}

int taxi_acceleration_update(taxi_drivetrain *driver, const taxi_acceleration_record *record,
                             taxi_acceleration_context *context, const int32_t *trig,
                             taxi_drive_event_list *events)
{
    if (!driver || !record || !context || !trig || !events)
        return -1;
    if (taxi_rule_challenge(record->rule_byte) && record->finished && !record->succeeded)
        return 0;
    taxi_drivetrain d = *driver;
    taxi_acceleration_context c = *context;
    taxi_drive_event_list e = *events;
    const int32_t delta = record->delta;
    const bool accelerating = record->accelerate != 0;

    // A boost restores the full torque scale; otherwise it sinks to 0.875
    // by 4 a tick (compared unsigned).
    if (d.boost_factor != TAXI_BOOST_NONE) {
        d.torque_scale = 4096;
    } else if (d.torque_scale != TAXI_TORQUE_SCALE_FLOOR) {
        uint32_t scale = taxi_u32(taxi_wrap_sub(d.torque_scale, taxi_wrap_mul(4, record->ticks)));
        d.torque_scale = taxi_i32(std::max<uint32_t>(scale, TAXI_TORQUE_SCALE_FLOOR));
    }
    const bool over_rev = d.rpm > d.max_rpm;
    d.flags = static_cast<uint8_t>(over_rev ? d.flags | TAXI_DRIVER_OVER_REV : d.flags & ~TAXI_DRIVER_OVER_REV);

    // The overall ratio: moving, the gear's ratio with the sign of the
    // speed; at rest, the direction selected once the throttle is on.
    int32_t ratio = 0;
    if (d.gear != 0) {
        if (d.speed != 0 || accelerating) {
            if (d.gear > 7)
                return -1;
            int32_t gear_ratio = d.gear_ratio[d.gear - 1];
            bool backwards = d.speed != 0 ? d.speed < 0 : (d.flags & TAXI_DRIVER_REVERSE) != 0;
            ratio = taxi_gear_overall_ratio(backwards ? taxi_wrap_neg(gear_ratio) : gear_ratio, d.final_drive);
        } else {
            ratio = record->idle_ratio;
        }
    }

    int32_t torque = 0;
    if (!accelerating) {
        if (d.shift_timer == 0) {
            d.boost_a = 0;
            d.boost_b = 0;
            if (taxi_gear_friction_torque(&d, ratio, d.speed, delta, &torque) != 0)
                return -1;
        }
    } else {
        // The throttle fires the armed boosts: A forward from its window
        // (cancelling the flick), B in reverse, and C on top of a running A.
        if (d.boost_a == 0) {
            d.boost_a = taxi_sign_extend(d.window_a, 20);
            if (d.boost_a != 0) {
                d.flick_state = TAXI_FLICK_NONE;
                d.boost_factor = TAXI_BOOST_A_FACTOR;
                c.flick_window = 0;
                c.spin_angle = 0;
                c.boost_a_fired = 1;
            }
        }
        if (d.boost_b == 0)
            d.boost_b = taxi_sign_extend(d.window_b, 20);
        if (d.boost_a != 0 && d.window_c != 0) {
            d.boost_c = taxi_sign_extend(d.window_c, 20);
            d.boost_factor = TAXI_BOOST_C_FACTOR;
            c.boost_c_mark = 8192;
        } else {
            d.boost_c = 0;
        }
        if (!over_rev && d.shift_timer == 0 &&
            taxi_engine_curve_sample(d.torque, d.rpm, d.gear, d.upshift_rpm, d.torque_scale, &torque) != 0)
            return -1;
    }

    if (integrate(&d, torque, ratio, delta, accelerating, trig, &e) != 0)
        return -1;
    *driver = d;
    *context = c;
    *events = e;
    return 0;
}
