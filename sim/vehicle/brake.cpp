/*
 * Slows the vehicle by energy instead of lowering the speed directly. A force is summed from the
 * brake, the stop and movement against the selected direction, its work is taken off the kinetic
 * energy, and the rest is turned back into a speed. The deceleration and, while shift_timer is 0,
 * the engine speed follow from that new speed. With nothing to brake, the call returns 0 and
 * leaves the drivetrain, events and stop flag as they were.
 */
#include "sim/vehicle/brake.h"

#include <algorithm>

#include "common/wrap.h"
#include "sim/vehicle/acceleration.h"
#include "sim/vehicle/gear.h"
#include "sim/math/integer_sqrt.h"

int taxi_brake_update(taxi_drivetrain *driver, const taxi_brake_record *record, uint8_t *stop,
                      taxi_brake_events *events)
{
    if (!driver || !record || !stop || !events)
        return -1;
    taxi_drivetrain d = *driver;
    taxi_brake_events e = *events;
    const bool stopping = record->finished && (!taxi_rule_challenge(record->rule_byte) || !record->succeeded);
    const bool reverse = (d.flags & TAXI_DRIVER_REVERSE) != 0;
    const bool backwards = reverse ? d.speed > 0 : d.speed < 0;
    const bool braking = record->brake != 0;
    if (!braking && !stopping && !backwards)
        return 0;

    // Kinetic energy, in the units the brake forces are stated in.
    const int32_t s = taxi_asr(d.speed, 4);
    // Mass 2000 at speed 40960 gives s = 2560, t = 10000 and an energy of 100000. With no work
    // taken off, the way back gives n = 25600, root 160 and speed 40960 again, so the scales of
    // both halves must change together.
    const int32_t t = taxi_div_trunc(taxi_wrap_mul(d.mass / 2, s), 256);
    const int32_t energy = taxi_div_trunc(taxi_wrap_mul(t, s), 256);

    const int32_t base = taxi_wrap_add(d.brake_a, d.brake_b);
    int32_t force = 0;
    if (backwards) {
        // Moving against the selected direction brakes too, harder while a
        // boost runs.
        force = taxi_sign_extend(base, 20);
        // The multiples add up: for a base that fits in 20 signed bits, reverse with both
        // conditions met gives 1 + 5 + 3 = 9 times base, and the brake makes it 11.
        if (!reverse) {
            if (d.boost_a != 0)
                force = taxi_wrap_add(force, taxi_wrap_mul(3, base));
        } else {
            if (d.boost_b != 0)
                force = taxi_wrap_add(force, taxi_wrap_mul(5, base));
            if (d.boost_factor > TAXI_BOOST_A_FACTOR)
                force = taxi_wrap_add(force, taxi_wrap_mul(3, base));
        }
    }
    if (braking || stopping) {
        force = taxi_wrap_add(force, taxi_wrap_mul(2, base));
        // Cleared only now because the drag above still reads boost_a and boost_b.
        d.boost_b_armed = 0;
        d.drive_handled = 0;
        d.boost_c = 0;
        d.boost_a = 0;
        d.boost_b = 0;
        d.window_a = 0;
        d.window_b = 0;
        d.window_c = 0;
    }

    const int32_t half_mass = taxi_asr(d.mass, 1);
    if (half_mass == 0 || record->delta == 0)
        return -1;
    // The work of this tick comes off the energy (the quotient unsigned), and
    // the speed is what the energy left gives.
    uint32_t work = taxi_u32(taxi_wrap_mul(force, record->delta)) / 60u;
    int32_t left = std::max(taxi_wrap_sub(energy, taxi_i32(work)), 0);
    uint32_t n = taxi_u32(taxi_wrap_shl(left, 8)) / taxi_u32(half_mass);
    int32_t magnitude = taxi_i32((taxi_isqrt_u32(n) & 0xFFFFu) << 8);
    const int32_t old_speed = d.speed;
    // Energy has no direction, so the sign comes from the old speed.
    const int32_t new_speed = old_speed < 0 ? -magnitude : magnitude;
    d.speed = new_speed;
    if (old_speed != 0 && new_speed == 0 && !record->accelerate && record->gear_sounds) {
        e.stop_count = 1;
        e.stop_id = TAXI_STOP_SOUND;
    }

    int32_t lost = taxi_div_trunc(taxi_wrap_mul(taxi_wrap_sub(old_speed, new_speed), 60), record->delta);
    int32_t target = taxi_div_trunc(taxi_wrap_shl(lost, 12), TAXI_GRAVITY);
    d.deceleration = taxi_wrap_add(d.deceleration, taxi_div_trunc(taxi_wrap_sub(target, d.deceleration), 32));

    if (d.shift_timer == 0) {
        int32_t overall = 0;
        if (taxi_gear_overall(&d, new_speed, &overall) != 0 ||
            taxi_gear_rpm_from_ratio(&d, record->delta, overall, &e.engine) != 0)
            return -1;
    }
    if (braking || stopping)
        d.brake_timer = TAXI_BRAKE_TIMER;
    *driver = d;
    *events = e;
    *stop = stopping ? 1 : 0;
    return 0;
}
