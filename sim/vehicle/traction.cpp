#include "sim/vehicle/traction.h"

#include <algorithm>

#include "common/wrap.h"
#include "sim/math/integer_sqrt.h"
#include "sim/math/rotation.h"

namespace {

taxi_traction_hook observer = nullptr;

enum {
    kSkidSpeed25 = 45520,  // 40 km/h
    kSkidSpeed50 = 91040,  // 80 km/h
    kSkidSpeed75 = 136560, // 120 km/h
};

// The direction of the demand (L, A) as an angle: the arctangent of the
// smaller over the larger magnitude, placed in its quadrant.
int demand_angle(int32_t longitudinal, int32_t lateral, const int16_t *atan, int32_t *angle)
{
    int32_t l = taxi_wrap_abs(longitudinal), a = taxi_wrap_abs(lateral);
    int32_t hi = std::max(l, a), lo = std::min(l, a);
    if (hi == 0)
        hi = 1;
    int32_t index = taxi_div_trunc(taxi_wrap_mul(lo, 256), hi);
    if (taxi_u32(index) > 256)
        return -1;
    int32_t v = static_cast<uint16_t>(atan[index]);
    int32_t t = a > l ? v : 1024 - v;
    if (longitudinal > 0)
        *angle = lateral >= 0 ? 4096 - t : t + 2048;
    else
        *angle = lateral >= 0 ? t : 2048 - t;
    return 0;
}

} // namespace

void taxi_traction_observer(taxi_traction_hook hook) { observer = hook; }

int taxi_traction_step(taxi_traction_record *traction, taxi_traction_state *state, const int32_t *trig,
                       const int16_t *atan, taxi_tip_event *events)
{
    if (!traction || !state || !trig || !atan || !events)
        return -1;
    taxi_traction_record r = *traction;
    taxi_traction_state s = *state;
    taxi_tip_event e{};

    int32_t angle = 0;
    if (demand_angle(r.longitudinal, r.lateral, atan, &angle) != 0)
        return -1;

    // The grip ellipse: normally 1.5 times the tyres' grip, a fraction of it
    // while an armed flick slides.
    int32_t grip_l, grip_a;
    if (r.flick_state == TAXI_FLICK_ARMED && s.no_reduced_grip == 0 && s.finished == 0) {
        int32_t k;
        if (taxi_rule_challenge(s.rule_byte))
            k = 8;
        else if (static_cast<int8_t>(r.flick_hold) < TAXI_FLICK_HOLD_MAX)
            k = 32;
        else
            k = r.speed < TAXI_FLICK_SLOW_SPEED ? 32 : 8;
        grip_l = r.grip_longitudinal / k;
        grip_a = r.grip_lateral / k;
        s.reduced_grip = 1;
    } else {
        grip_l = taxi_wrap_mul(r.grip_longitudinal, 6144) / 4096;
        grip_a = taxi_wrap_mul(r.grip_lateral, 6144) / 4096;
        if (s.flick_window == 0)
            s.reduced_grip = 0;
    }

    // Demand against the ellipse along the demand's direction; both sums of
    // squares are taken as unsigned 32-bit values.
    const int32_t *sine = trig, *cosine = trig + TAXI_TRIG_STEPS;
    const int32_t a = angle & TAXI_ANGLE_MASK;
    uint32_t demand = taxi_isqrt_squares(r.longitudinal, r.lateral);
    int32_t gx = taxi_asr(taxi_wrap_shl(taxi_wrap_mul(cosine[a], grip_l), 4), 12);
    int32_t gy = taxi_asr(taxi_wrap_shl(taxi_wrap_mul(sine[a], grip_a), 4), 12);
    uint32_t grip = taxi_isqrt_squares(gx, gy);

    if (demand > grip) {
        r.grip = 0;
        if (s.skid_latch == 0) {
            // The start of a skid earns a tip by speed (the first comparison
            // signed, the others unsigned).
            s.skid_latch = 1;
            e.flag = 1;
            if (r.speed <= kSkidSpeed25)
                e.percent = 25;
            else if (taxi_u32(r.speed) <= kSkidSpeed50)
                e.percent = 50;
            else if (taxi_u32(r.speed) <= kSkidSpeed75)
                e.percent = 75;
            else
                e.base_dollars = 1;
        }
    } else {
        r.grip = 1;
        s.skid_latch = 0;
    }
    if (r.state & TAXI_STATE_DISENGAGED)
        r.speed = taxi_asr(taxi_wrap_mul(r.speed, 4075), 12);

    if (observer)
        observer(traction, state, &r, &s, &e);
    *traction = r;
    *state = s;
    *events = e;
    return 0;
}
