#include "sim/vehicle/steering.h"

#include <algorithm>
#include <climits>

#include "common/wrap.h"

namespace {

enum {
    kMaxSpeed = 426749, // the response curve ends here (about 375 km/h)
    kBand = 28450,      // 25 km/h: one entry of the response curve
    kKmh = 1138,
};

// The steering response curve by 25 km/h band, falling with speed.
const int32_t curve[16] = {682, 398, 227, 170, 113, 68, 45, 34, 34, 34, 34, 34, 34, 34, 34, 34};

int32_t sine(const int32_t *trig, int32_t angle) { return trig[angle & TAXI_ANGLE_MASK]; }

// The gain by speed band when no armed flick overrides it. The bands are
// judged on the signed speed, not its magnitude: backing up, the vehicle
// always has the gain of the slowest band.
int32_t speed_gain(int32_t speed)
{
    if (speed < 28450)
        return 5570;
    if (speed < 85350)
        return 5488;
    if (speed < 142250)
        return 5406;
    if (speed < 199150)
        return 5324;
    if (speed < 256050)
        return 5242;
    return 5160;
}

} // namespace

int taxi_steering_input(taxi_drivetrain *driver, taxi_drive_command *command, uint16_t rate, int32_t delta,
                        uint8_t hold, int32_t window)
{
    if (!driver || !command)
        return -1;
    const int32_t analogue = command->steering;
    if (static_cast<uint16_t>(analogue + 7) >= 15) {
        // The stick beyond its dead zone of +-7 sets the wheel directly.
        command->bits = static_cast<uint8_t>((command->bits & ~TAXI_COMMAND_STEER_MASK) |
                                             (analogue < 0 ? TAXI_COMMAND_LEFT : TAXI_COMMAND_RIGHT));
        int32_t position = static_cast<int16_t>(analogue * 8);
        driver->steering = static_cast<int16_t>(std::clamp<int32_t>(position, -TAXI_STEERING_LOCK, TAXI_STEERING_LOCK));
        return 0;
    }
    if (hold)
        return 0;
    // rate x delta saturates at the 16-bit range: a product of 32,768 or
    // more taken as 16 bits would turn negative and steer the wrong way.
    const int32_t step =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{rate} * delta, INT16_MIN, INT16_MAX));
    int32_t position = driver->steering;
    const uint8_t bits = command->bits;
    if (bits & (TAXI_COMMAND_LEFT | TAXI_COMMAND_RIGHT)) {
        if (bits & TAXI_COMMAND_LEFT)
            position = std::min(position + step, int32_t{TAXI_STEERING_LOCK});
        else
            position = std::max(position - step, int32_t{-TAXI_STEERING_LOCK});
        // Steering while the flick window is open arms the flick.
        if (window != 0 && driver->flick_state == TAXI_FLICK_REVERSE) {
            driver->flick_state = TAXI_FLICK_ARMED;
            driver->flick_hold = 0;
        }
    } else if (position > 0) {
        position = std::max(position - step, 0);
    } else if (position < 0) {
        position = std::min(position + step, 0);
    }
    driver->steering = static_cast<int16_t>(position);
    return 0;
}

int taxi_steering_response(taxi_steering_state *record, const taxi_drive_command *command, uint8_t rule_byte,
                           const int32_t *trig, int32_t *turn_rate)
{
    if (!record || !command || !trig || !turn_rate)
        return -1;
    taxi_steering_state r = *record;
    // The magnitude is compared unsigned, so that the most negative speed
    // (whose negation stays negative) is refused with the others instead of
    // indexing the curve below its start.
    const uint32_t d = taxi_u32(taxi_wrap_abs(r.speed));
    if (d > kMaxSpeed)
        return -1;
    const int32_t kmh = static_cast<int32_t>(d / kKmh);
    const int32_t k = static_cast<int32_t>(d / kBand);

    int32_t gain;
    if (r.flick_state == TAXI_FLICK_ARMED && !(r.state & TAXI_STATE_DISENGAGED))
        gain = taxi_rule_challenge(rule_byte) ? 8192 : 12288;
    else
        gain = speed_gain(r.speed);
    int32_t g0 = taxi_asr(gain * curve[k], 12);
    int32_t g1 = taxi_asr(gain * curve[k + 1], 12);
    int32_t response = g0 + taxi_asr((g1 - g0) * (((kmh - 25 * k) << 12) / 25), 12);

    // The load factor: how the throttle, the grip and an armed flick weigh
    // on the response; bits 5 and 6 of the state tell which applied.
    r.state = static_cast<uint8_t>(r.state & 0x9F);
    int32_t load;
    if ((command->bits & (TAXI_COMMAND_ACCELERATE | TAXI_COMMAND_BRAKE)) == TAXI_COMMAND_ACCELERATE) {
        if (r.grip != 0) {
            load = 2048;
        } else if (r.flick_state == TAXI_FLICK_ARMED) {
            r.state = static_cast<uint8_t>(r.state | TAXI_STATE_RESPONSE_A);
            load = 1843;
            if (r.speed <= TAXI_FLICK_SLOW_SPEED - 1 && static_cast<int8_t>(r.flick_hold) <= TAXI_FLICK_HOLD_MAX - 1)
                load = taxi_wrap_add(taxi_div_trunc(taxi_wrap_mul(r.speed, 5529), -34140), 7372);
        } else {
            r.state = static_cast<uint8_t>(r.state | TAXI_STATE_RESPONSE_B);
            load = 1843;
        }
    } else {
        r.state = static_cast<uint8_t>(r.state | TAXI_STATE_RESPONSE_A);
        load = r.grip != 0 ? 2048 : 2662;
    }

    int32_t out;
    if (r.contact & TAXI_MOTION_DYNAMICS) {
        out = taxi_asr(taxi_wrap_mul(load, response), 12);
    } else {
        int32_t limit = taxi_asr(
            taxi_wrap_mul(taxi_i32(taxi_u32(taxi_wrap_mul(load, 4710)) >> 12), response), 12);
        if (r.limit < limit) {
            out = r.limit;
            r.limit_reached = 0;
        } else {
            out = limit;
            r.limit_reached = 1;
        }
    }
    int32_t t = taxi_wrap_shl(taxi_wrap_mul(out, sine(trig, r.steering)), 4);
    *turn_rate = (r.state & TAXI_STATE_DISENGAGED) ? t / 16384 : taxi_asr(t, 12);
    *record = r;
    return 0;
}
