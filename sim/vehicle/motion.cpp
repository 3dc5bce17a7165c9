/*
 * Advances a vehicle's motion by one tick in fixed point. taxi_vehicle_update runs
 * taxi_motion_prepare for the turn, heading and displacement, then hands the new speed, state and
 * lateral acceleration to the grip test and the lean step. The order matters: the grip test must
 * see this tick's lateral acceleration, and the grip it returns acts on the heading step of the
 * next tick. Both functions change local copies and store them at the end, so a failed step leaves
 * the caller's records as they were.
 */
#include "sim/vehicle/motion.h"

#include "common/wrap.h"
#include "sim/vehicle/orientation.h"
#include "sim/math/rotation.h"
#include "sim/vehicle/steering.h"
#include "sim/vehicle/traction.h"

namespace {

taxi_motion_hook observer = nullptr;

enum {
    kAxleArm = 216, // the turn pivots the body about a point this far along it
};

int32_t sine(const int32_t *trig, int32_t angle) { return trig[angle & TAXI_ANGLE_MASK]; }

taxi_point rotated(int32_t z, const taxi_vehicle_motion &m, int32_t heading, const int32_t *trig)
{
    const taxi_point arm = {0, 0, z};
    taxi_point out{};
    taxi_rotate_point(&out, &arm, m.pitch, taxi_asr(heading, 12), m.roll, trig);
    return out;
}

} // namespace

void taxi_motion_observer(taxi_motion_hook hook) { observer = hook; }

int taxi_motion_prepare(taxi_vehicle_motion *motion, taxi_motion_context *context,
                        const taxi_drive_command *command, const int32_t *trig, taxi_tip_event *heading_events)
{
    if (!motion || !context || !command || !trig || !heading_events)
        return -1;
    taxi_vehicle_motion m = *motion;
    taxi_motion_context c = *context;
    taxi_tip_event e = *heading_events;
    const int32_t delta = c.delta;
    if (delta == 0)
        return -1;

    m.response.speed = m.speed;
    m.response.grip = m.grip;
    m.response.state = m.state;
    m.response.contact = m.contact;
    m.response.flick_state = m.flick_state;
    int32_t response = 0;
    if (taxi_steering_response(&m.response, command, c.rule_byte, trig, &response) != 0)
        return -1;
    m.state = m.response.state;
    m.turn_rate = static_cast<int16_t>(response);

    // Both factors have 12 fraction bits, so 4096 for each leaves the speed unchanged. The turn
    // and the travel use this scaled value; the lateral target below uses the plain speed.
    const int32_t speed = taxi_asr(
        taxi_wrap_mul(taxi_asr(taxi_wrap_mul(m.speed_factor, m.speed), 12), m.boost_factor), 12);

    // Turning: a bicycle model whose radius comes from the wheelbase and the
    // turn rate (as an angle); the heading turns by the arc travelled, and
    // the body pivots about the point kAxleArm ahead (P1 to P2).
    taxi_point p1{0, 0, 0}, p2{0, 0, 0};
    int32_t lateral_target = 0;
    if (m.turn_rate != 0 && m.speed != 0) {
        // Keeps the rate at least 11 away from zero on either side, which bounds the radius. Read
        // as unsigned, -5 is 0xFFFB and becomes 0xFFF5, which is -11; a rate of 4 becomes 11.
        uint16_t rate = static_cast<uint16_t>(m.turn_rate);
        if (rate < 11)
            rate = 11;
        else if (rate >= 0xFFF6)
            rate = 0xFFF5;
        m.turn_rate = static_cast<int16_t>(rate);
        const int32_t s = taxi_wrap_mul(sine(trig, m.turn_rate), 16);
        if (s == 0)
            return -1;
        // The sign of the sine carries into the radius, the circumference and the load, so a
        // negative rate turns the heading the other way and gives a lateral target of the opposite
        // sign.
        const int32_t radius =
            taxi_div_trunc(taxi_wrap_shl(taxi_div_trunc(taxi_wrap_mul(m.wheelbase, 128), 1000), 12), s);
        const int32_t r2 = taxi_wrap_sub(radius, 2);
        const int32_t circumference = taxi_asr(taxi_wrap_mul(r2, 25734), 7); // 2 pi r in 4.12 over 8
        if (circumference == 0)
            return -1;
        const int32_t yaw =
            taxi_div_trunc(taxi_wrap_shl(taxi_div_trunc(taxi_wrap_mul(delta, speed), 60), 12), circumference);
        // p1 must be taken before the heading changes and p2 after it; their difference is how far
        // the pivot point swings.
        p1 = rotated(kAxleArm, m, m.heading, trig);
        m.heading = taxi_wrap_add(m.heading, taxi_wrap_shl(yaw, 12));
        p2 = rotated(kAxleArm, m, m.heading, trig);
        // v^2 / r in 1/4096 g.
        const int32_t load = taxi_div_trunc(taxi_wrap_mul(r2, TAXI_GRAVITY), 32768);
        if (load == 0)
            return -1;
        const int32_t v = taxi_asr(m.speed, 4);
        lateral_target = taxi_div_trunc(taxi_wrap_mul(v, v), load);
    }

    if (taxi_orientation_step(&m, &c, trig, &e) != 0)
        return -1;

    // The travel of this tick along the travel heading, in world units with
    // 12 fraction bits, plus the pivot of the turn.
    const int32_t travel = taxi_div_trunc(taxi_wrap_shl(taxi_wrap_mul(speed, delta), 8), 60);
    // The heading step has already moved the travel heading, so the travel follows its new
    // direction. At delta 1 a speed of 45,519 gives a travel of 194,214, about 47 world units
    // after the shift by 12.
    const taxi_point p3 = rotated(travel, m, m.travel_heading, trig);
    m.displacement.x = taxi_wrap_add(taxi_asr(p3.x, 12), taxi_wrap_sub(p2.x, p1.x));
    m.displacement.y = taxi_wrap_sub(taxi_wrap_sub(p1.y, p2.y), taxi_asr(p3.y, 12));
    m.displacement.z = taxi_wrap_add(taxi_asr(p3.z, 12), taxi_wrap_sub(p2.z, p1.z));

    // The lateral acceleration follows its target over 8 tick units.
    const int32_t q = 8 / delta;
    if (q != 0)
        m.lateral = taxi_wrap_add(m.lateral, taxi_div_trunc(taxi_wrap_sub(lateral_target, m.lateral), q));

    // Called before the commit, while motion and context still hold the old state that the hook
    // receives as its before view.
    if (observer)
        observer(motion, context, command, &m);
    *motion = m;
    *context = c;
    *heading_events = e;
    return 0;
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
    c.traction.rule_byte = c.rule_byte;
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
