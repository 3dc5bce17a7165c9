/*
 * Advances the body's pitch and roll by one tick in integer arithmetic. One function pulls the
 * spring offsets toward rest, the other moves the slope angles toward those of the ground normal;
 * they share a record but change separate fields of it. Each works on a copy that is stored last.
 */
#include "sim/vehicle/body_spring.h"

#include "common/wrap.h"

namespace {

// A rate moved toward 0 by delta without crossing it, in 16-bit arithmetic.
int16_t rate_decay(int16_t rate, int32_t delta)
{
    if (rate > 0) {
        int16_t r = static_cast<int16_t>(taxi_wrap_sub(rate, delta));
        return r > 0 ? r : 0;
    }
    if (rate < 0) {
        int16_t r = static_cast<int16_t>(taxi_wrap_add(rate, delta));
        return r < 0 ? r : 0;
    }
    return rate;
}

// The velocity's dead band: a velocity of -1, 0 or 1 is rest.
int32_t dead_band(int32_t v) { return (v >= -1 && v <= 1) ? 0 : v; }

} // namespace

int taxi_body_springs(taxi_body_spring *spring)
{
    if (!spring || spring->stiffness == 0 || spring->damping == 0)
        return -1;
    taxi_body_spring s = *spring;

    // Pitch: the same P << 12 (32 bits) feeds both divisions. A pitch that
    // would swing through zero stops dead instead.
    int32_t p = s.pitch_position;
    // With the start divisors, 57344 and 28672, a pitch of 1000 at rest gives 4096000, so the
    // velocity becomes -71 and the damping takes a further 142: the next pitch is 787. Only the
    // -71 is carried into the next tick.
    int32_t p12 = taxi_wrap_shl(p, 12);
    int32_t v = dead_band(taxi_wrap_sub(s.pitch_velocity, taxi_div_trunc(p12, s.stiffness)));
    int32_t next = taxi_wrap_sub(taxi_wrap_add(p, v), taxi_div_trunc(p12, s.damping));
    // Zero counts as positive in this test, so a negative pitch that lands on 0 also loses its
    // velocity.
    if ((next < 0) != (p < 0)) {
        v = 0;
        next = 0;
    }
    s.pitch_velocity = v;
    s.pitch_position = next;
    s.pitch_offset = next;

    // Roll: no reset on a change of sign.
    int32_t q = s.roll_position;
    int32_t q12 = taxi_wrap_shl(q, 12);
    int32_t w = dead_band(taxi_wrap_sub(s.roll_velocity, taxi_div_trunc(q12, s.stiffness)));
    int32_t qnext = taxi_wrap_sub(taxi_wrap_add(q, w), taxi_div_trunc(q12, s.damping));
    s.roll_velocity = w;
    s.roll_position = qnext;
    s.roll_offset = qnext;

    *spring = s;
    return 0;
}

int taxi_body_align(taxi_body_spring *spring, const int32_t normal[3], int32_t delta, const int16_t *normal_angles)
{
    if (!spring || !normal || !normal_angles)
        return -1;
    int32_t nx = normal[0], nz = normal[2];
    if (nx < -TAXI_NORMAL_COMPONENT_LIMIT || nx > TAXI_NORMAL_COMPONENT_LIMIT || nz < -TAXI_NORMAL_COMPONENT_LIMIT ||
        nz > TAXI_NORMAL_COMPONENT_LIMIT)
        return -1;
    taxi_body_spring s = *spring;

    // Adding the limit maps -4096..4096 to table entries 0..8192. A gap of 400 gives a step of
    // 100; with a rate of 0 and a delta of 10 the rate becomes 90, and the slope moves by 190.
    int32_t d = taxi_div_trunc(taxi_wrap_sub(normal_angles[nz + TAXI_NORMAL_COMPONENT_LIMIT], s.slope_pitch), 4);
    s.pitch_rate = rate_decay(static_cast<int16_t>(taxi_wrap_add(s.pitch_rate, d)), delta);
    s.slope_pitch = taxi_wrap_add(taxi_wrap_add(s.slope_pitch, d), s.pitch_rate);

    int32_t e = taxi_div_trunc(
        taxi_wrap_sub(taxi_wrap_neg(normal_angles[nx + TAXI_NORMAL_COMPONENT_LIMIT]), s.slope_roll), 4);
    s.roll_rate = rate_decay(static_cast<int16_t>(taxi_wrap_add(s.roll_rate, e)), delta);
    s.slope_roll = taxi_wrap_add(taxi_wrap_add(s.slope_roll, e), s.roll_rate);

    *spring = s;
    return 0;
}
