/*
 * Advances a vehicle's controls, drivetrain and motion by one tick, on local copies that are
 * written back only at the end. Steering runs first, then either the engaged chain of gears,
 * acceleration, brake and clamp, or free revving, and last the motion step. Drivetrain, motion
 * record and context hold their own copies of values such as speed, state and flick window, so the
 * copying between steps is part of the logic and its order matters.
 */
#include "sim/vehicle/driver.h"

#include <algorithm>
#include <cstring>

#include "common/wrap.h"
#include "sim/vehicle/acceleration.h"
#include "sim/math/approach.h"
#include "sim/vehicle/brake.h"
#include "sim/vehicle/free_rev.h"
#include "sim/vehicle/gear.h"
#include "sim/vehicle/motion.h"
#include "sim/vehicle/steering.h"

namespace {

// Calls the sound callback for each listed id; a non-zero answer fails.
int emit(taxi_drive_sound_fn sound, void *context, int kind, const taxi_drive_event_list &list)
{
    if (!sound)
        return 0;
    const uint32_t n = std::min<uint32_t>(list.count, 3);
    for (uint32_t i = 0; i < n; ++i)
        if (sound(context, kind, list.id[i]) != 0)
            return -1;
    return 0;
}

// A timer that counts down to 0 and stays there.
int32_t count_down(int32_t value, int32_t by) { return std::max(taxi_wrap_sub(value, by), 0); }

// The engaged drivetrain: gears, acceleration and brake, each with its
// sounds.
int normal_path(taxi_drivetrain *d, taxi_drive_context *c, const taxi_driver_input *in, uint8_t finished,
                uint8_t succeeded, const int32_t *trig, taxi_drive_world_events *ev, taxi_drive_sound_fn sound,
                void *sound_context)
{
    // Each sound goes out as soon as its sub-step succeeds, so a later failure discards the
    // changed records but not the callbacks already made.
    if (taxi_gear_update(d, in, c, &ev->gear) != 0 || emit(sound, sound_context, TAXI_SOUND_GEAR, ev->gear) != 0)
        return -1;

    // The acceleration step sees the flick window and spin angle in its own
    // context and may clear them there (a boost ends the flick).
    c->acceleration.flick_window = c->flick_window;
    c->acceleration.spin_angle = c->spin_angle;
    taxi_acceleration_record acceleration{};
    acceleration.delta = in->delta;
    acceleration.ticks = in->ticks;
    acceleration.idle_ratio = 0;
    acceleration.rule_byte = in->rule_byte;
    acceleration.finished = finished;
    acceleration.succeeded = succeeded;
    acceleration.accelerate = in->accelerate;
    if (taxi_acceleration_update(d, &acceleration, &c->acceleration, trig, &ev->engine) != 0 ||
        emit(sound, sound_context, TAXI_SOUND_ENGINE, ev->engine) != 0)
        return -1;
    // Without this copy back, the motion step would still get the window and angle from before the
    // acceleration step cleared them.
    c->flick_window = c->acceleration.flick_window;
    c->spin_angle = c->acceleration.spin_angle;

    taxi_brake_record brake{};
    brake.delta = in->delta;
    brake.rule_byte = in->rule_byte;
    brake.finished = finished;
    brake.succeeded = succeeded;
    brake.accelerate = in->accelerate;
    brake.brake = in->brake;
    brake.gear_sounds = in->gear_sounds;
    if (taxi_brake_update(d, &brake, &c->stop, &ev->brake) != 0)
        return -1;
    if (ev->brake.stop_count != 0 && sound && sound(sound_context, TAXI_SOUND_STOP, ev->brake.stop_id) != 0)
        return -1;
    return taxi_gear_clamp(d);
}

} // namespace

int taxi_driver_step_observed(taxi_vehicle *vehicle, taxi_drive_context *context, taxi_drive_command *command,
                              const taxi_driver_input *input, uint8_t finished, uint8_t succeeded,
                              const int32_t *trig, const int16_t *atan, taxi_drive_world_events *events,
                              taxi_drive_sound_fn sound, void *sound_context)
{
    if (!vehicle || !context || !command || !input || !trig || !atan || !events)
        return -1;
    taxi_drivetrain d = vehicle->drivetrain;
    taxi_vehicle_motion m = vehicle->motion;
    taxi_drive_context c = *context;
    taxi_drive_command cmd = *command;
    taxi_driver_input in = *input;
    taxi_drive_world_events ev;
    std::memset(&ev, 0, TAXI_DRIVE_EVENTS_DRIVER_BYTES);
    std::memcpy(ev.world, events->world, sizeof ev.world);

    // Counting down before the gear step lets a flick opened in this tick start at its full 45
    // ticks. A window of 2 with 3 ticks ends at 0, not -1.
    const int32_t window = count_down(c.flick_window, in.ticks);
    c.flick_window = window;
    c.acceleration.flick_window = window;
    c.motion.traction.flick_window = window;

    if (taxi_steering_input(&d, &cmd, m.steering_rate, in.delta, c.stop, window) != 0)
        return -1;
    in.command = cmd.bits;
    // The brake step, which takes c.stop by pointer, runs later, so this is the flag from before
    // it; a change made there reaches the gear step only on the next tick.
    in.stop = c.stop;

    // Disengaged (free revving) in the air with no gear yet, or while state
    // bit 3 says so; the first touch of the ground engages first gear.
    bool free_revving = (d.state & TAXI_STATE_DISENGAGED) != 0;
    if (d.gear == 0 && !(m.contact & TAXI_MOTION_GROUND))
        free_revving = true;
    // The engaged path therefore never starts in neutral, while a car disengaged by its state
    // keeps gear 0 even on the ground.
    if (!free_revving && d.gear == 0)
        d.gear = 1;

    if (!free_revving) {
        if (normal_path(&d, &c, &in, finished, succeeded, trig, &ev, sound, sound_context) != 0)
            return -1;
    } else {
        // Free revving can leave the engine below idle, which the clamp lifts. In neutral the
        // overall ratio is 0 and only that idle limit applies; with a gear still in, the rev and
        // speed limits hold too.
        if (taxi_free_rev(&d, in.delta, cmd.bits, &ev.engine) != 0 || taxi_gear_clamp(&d) != 0 ||
            emit(sound, sound_context, TAXI_SOUND_ENGINE, ev.engine) != 0)
            return -1;
        // This floor softens the moment of engaging: after 6,000 rpm, wheels that would turn the
        // engine at only 1,000 still give 3,000, half the floor, which then sinks tick by tick.
        d.rpm_floor = d.rpm;
    }

    // The drivetrain into the motion record, and the motion context.
    m.speed = d.speed;
    m.state = d.state;
    m.flick_state = d.flick_state;
    m.lateral = d.lateral;
    m.response.steering = d.steering;
    m.response.flick_hold = d.flick_hold;
    m.boost_factor = d.boost_factor;
    m.deceleration = d.deceleration;
    m.flags = d.flags;
    c.motion.delta = in.delta;
    c.motion.rule_byte = in.rule_byte;
    c.motion.finished = finished;
    c.motion.traction.flick_window = c.flick_window;
    c.motion.spin_angle = c.spin_angle;
    // The gear step sets flick_active when it opens the flick window; the motion step gets it as
    // reduced grip and hands it back below.
    c.motion.traction.reduced_grip = c.flick_active;

    if (taxi_vehicle_update(&m, &c.motion, &cmd, trig, atan, &ev.motion) != 0)
        return -1;

    // The displayed engine speed eases toward the engine's with a gear in,
    // by 256 rpm a tick unit.
    m.shown_rpm = d.gear != 0
                      ? static_cast<int16_t>(taxi_approach_s32(m.shown_rpm, d.rpm, taxi_wrap_mul(in.delta, 256)))
                      : d.rpm;

    // The motion step may change these four, so they return to the drivetrain. Steering and flags
    // go one way and are copied over again next tick.
    d.speed = m.speed;
    d.state = m.state;
    d.flick_state = m.flick_state;
    d.lateral = m.lateral;
    c.spin_angle = c.motion.spin_angle;
    c.flick_active = c.motion.traction.reduced_grip;

    if (!in.freeze) {
        if (d.brake_timer != 0)
            d.brake_timer = static_cast<uint8_t>(count_down(d.brake_timer, in.delta));
        if (d.reverse_timer != 0)
            d.reverse_timer = static_cast<uint8_t>(count_down(d.reverse_timer, in.delta));
    }
    // Unlike the flick window, these count down after the gear step, and also during a freeze: one
    // armed at 100 in a one-tick step is stored as 99.
    d.window_a = count_down(d.window_a, in.ticks);
    d.window_b = count_down(d.window_b, in.ticks);
    d.window_c = count_down(d.window_c, in.ticks);

    // The boost factor fades back to none: slowly under throttle alone.
    const int32_t fade = (in.accelerate && !in.brake) ? -3 : -8;
    // Over 2 ticks the factor loses 6 under throttle alone and 16 otherwise, and the max stops it
    // at TAXI_BOOST_NONE. The motion step has already used the unfaded value.
    d.boost_factor = std::max(taxi_wrap_add(d.boost_factor, taxi_wrap_mul(fade, in.ticks)), int32_t{TAXI_BOOST_NONE});
    m.boost_factor = d.boost_factor;

    vehicle->drivetrain = d;
    vehicle->motion = m;
    std::memcpy(context, &c, TAXI_DRIVE_CONTEXT_DRIVER_BYTES);
    *command = cmd;
    std::memcpy(events, &ev, TAXI_DRIVE_EVENTS_DRIVER_BYTES);
    return 0;
}

int taxi_driver_step(taxi_vehicle *vehicle, taxi_drive_context *context, taxi_drive_command *command,
                     const taxi_driver_input *input, uint8_t finished, uint8_t succeeded, const int32_t *trig,
                     const int16_t *atan, taxi_drive_world_events *events)
{
    return taxi_driver_step_observed(vehicle, context, command, input, finished, succeeded, trig, atan, events,
                                     nullptr, nullptr);
}
