#include "sim/vehicle/orientation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/wrap.h"
#include "sim/math/rotation.h"

namespace {

taxi_orientation_hook observer = nullptr;

enum {
    kAxleArm = 216,
    kSpinTipSpeed = 45519,   // spins earn tips above 40 km/h
    kSpinSpeed25 = 68280,    // 60 km/h
    kSpinSpeed50 = 102420,   // 90 km/h
    kSpinSpeed75 = 136560,   // 120 km/h
    kDriftChallenge = 3,
};

int32_t angle_of(int32_t heading) { return taxi_asr(heading, 12); }

taxi_point rotated(int32_t z, const taxi_vehicle_motion &m, int32_t heading, const int32_t *trig)
{
    const taxi_point arm = {0, 0, z};
    taxi_point out{};
    taxi_rotate_point(&out, &arm, m.pitch, angle_of(heading), m.roll, trig);
    return out;
}

// Spins of an armed flick: each tick adds the angle turned since the
// reference; past the limit a spin counts and the reference moves on.
void count_spins(taxi_vehicle_motion *m, taxi_motion_context *c, taxi_tip_event *e)
{
    const bool challenge = taxi_rule_challenge(c->rule_byte);
    int32_t limit, turn;
    if (challenge) {
        if (c->challenge != kDriftChallenge || c->finished || c->spin_block[0] || c->spin_block[1])
            return;
        limit = 909;
        turn = 910;
    } else {
        if (!c->spin_events)
            return;
        limit = 1023;
        turn = 1024;
    }
    int32_t turned = taxi_angle_difference(angle_of(c->spin_reference), angle_of(m->heading));
    c->spin_angle = taxi_wrap_add(c->spin_angle, taxi_wrap_abs(turned));
    if (c->spin_angle <= limit)
        return;
    c->spin_reference = m->heading;
    c->spin_angle = taxi_wrap_sub(c->spin_angle, turn);
    if (challenge) {
        // Two half spins make a spin.
        bool odd = (c->half_spins & 1) != 0;
        c->half_spins = static_cast<uint16_t>(c->half_spins + 1);
        if (odd)
            c->spins = static_cast<int16_t>(c->spins + 1);
    } else if (m->speed > kSpinTipSpeed) {
        e->flag = 1;
        e->combo = 1;
        if (m->speed <= kSpinSpeed25)
            e->percent = 25;
        else if (m->speed <= kSpinSpeed50)
            e->percent = 50;
        else if (m->speed <= kSpinSpeed75)
            e->percent = 75;
        else
            e->base_dollars = 1;
    }
}

void orientation_step_impl(taxi_vehicle_motion *m, taxi_motion_context *c, const int32_t *trig, taxi_tip_event *e)
{
    const int32_t delta = c->delta;
    const bool armed = m->flick_state == TAXI_FLICK_ARMED;

    // The accumulated yaw is released into the heading: all at once while
    // gripping with no slide left, more slowly the longer the slide.
    int32_t share;
    if (m->grip == 0) {
        m->yaw = taxi_wrap_add(m->yaw, taxi_wrap_mul(m->lateral, delta));
        m->slide = static_cast<int16_t>(std::min(taxi_wrap_add(m->slide, taxi_wrap_mul(2, delta)), 128));
        share = m->slide / 16;
    } else {
        m->slide = static_cast<int16_t>(std::max(taxi_wrap_sub(m->slide, taxi_wrap_mul(4, delta)), 0));
        share = taxi_asr(m->slide, 2);
    }
    int32_t release = share > 0 ? taxi_div_trunc(m->yaw, share) : m->yaw;
    m->yaw = taxi_wrap_sub(m->yaw, release);
    m->heading = taxi_wrap_add(m->heading, release);

    if (armed)
        count_spins(m, c, e);

    // The travel heading lags behind the heading while sliding.
    if (!(armed && (m->state & TAXI_STATE_DISENGAGED))) {
        int32_t d = taxi_angle_difference(angle_of(m->travel_heading), angle_of(m->heading));
        int32_t lag = m->slide / (armed ? 4 : 8);
        m->travel_heading =
            taxi_wrap_add(m->travel_heading, lag > 0 ? taxi_div_trunc(taxi_wrap_shl(d, 12), lag) : taxi_wrap_shl(d, 12));
    }

    // Scrub: travelling well sideways of where the body points costs speed.
    const int32_t bound = armed ? 796 : 512;
    int32_t slip = std::clamp(taxi_angle_difference(angle_of(m->travel_heading), angle_of(taxi_wrap_add(m->heading, m->yaw))),
                              -bound, bound);
    if (std::abs(slip) > (armed ? 512 : 250))
        m->speed = taxi_asr(taxi_wrap_mul(m->speed, 3809), 12);

    // The body pivots about its rear axle as the yaw still to come turns it.
    const taxi_point p4 = rotated(-kAxleArm, *m, m->heading, trig);
    const taxi_point p5 = rotated(-kAxleArm, *m, taxi_wrap_add(m->yaw, m->heading), trig);
    m->position.x = taxi_wrap_add(m->position.x, taxi_wrap_sub(p5.x, p4.x));
    m->position.z = taxi_wrap_add(m->position.z, taxi_wrap_sub(p5.z, p4.z));
}

} // namespace

void taxi_orientation_observer(taxi_orientation_hook hook) { observer = hook; }

int taxi_orientation_step(taxi_vehicle_motion *motion, taxi_motion_context *context, const int32_t *trig,
                          taxi_tip_event *events)
{
    if (!motion || !context || !trig || !events)
        return -1;
    taxi_vehicle_motion m = *motion;
    taxi_motion_context c = *context;
    taxi_tip_event e{};
    if (!(m.contact & TAXI_MOTION_DYNAMICS)) {
        m.travel_heading = m.heading;
        m.yaw = 0;
    } else {
        orientation_step_impl(&m, &c, trig, &e);
        if (observer) {
            taxi_orientation_before before;
            std::memcpy(before.motion, motion, sizeof before.motion);
            std::memcpy(before.context, context, sizeof before.context);
            observer(&before, &m, &e);
        }
    }
    *motion = m;
    *context = c;
    *events = e;
    return 0;
}
