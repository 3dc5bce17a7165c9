#include "sim/vehicle/gear.h"

#include <algorithm>
#include <cstdlib>

#include "common/wrap.h"

namespace {

enum {
    kFastBoostSpeed = 79660,   // 70 km/h: the drive action arms boost C from here in layout 0
    kSteeringStraight = 767,   // |steering| up to this counts as straight for arming boosts
};

// The engine speed of the engaged gear; a gear outside 1..7 fails.
int update_rpm(taxi_drivetrain *d, int32_t delta, taxi_drive_event_list *events)
{
    if (d->gear < 1 || d->gear > 7)
        return -1;
    return taxi_gear_rpm_from_ratio(d, delta, taxi_gear_overall_ratio(d->gear_ratio[d->gear - 1], d->final_drive), events);
}

// The gear change sound, with the fast variant above 25 km/h either way.
void gear_sounds(taxi_drive_event_list *events, int32_t speed)
{
    events->count = 1;
    events->id[0] = TAXI_GEAR_SOUND_SHIFT;
    if (taxi_wrap_abs(speed) > TAXI_GEAR_FAST_SPEED) {
        events->count = 2;
        events->id[1] = TAXI_GEAR_SOUND_FAST;
    }
}

// The drive action: leave reverse, arm the boost windows and, while
// accelerating out of a selected reverse, open the flick window.
void drive_action(taxi_drivetrain *d, const taxi_driver_input *input, int32_t *window, uint8_t *active,
                  taxi_drive_event_list *events)
{
    const bool accelerating = input->accelerate != 0;
    if ((d->flags & TAXI_DRIVER_REVERSE) && input->gear_sounds)
        gear_sounds(events, d->speed);
    d->flags = static_cast<uint8_t>(d->flags & ~TAXI_DRIVER_REVERSE);

    const bool straight = std::abs(int32_t{d->steering}) <= kSteeringStraight;
    bool flick = false; // continue with the flick window
    if ((input->rule_byte & 6) == 0 && d->speed >= kFastBoostSpeed) {
        if (d->window_c != 0) {
            flick = accelerating;
        } else if (accelerating) {
            flick = true;
        } else if (straight) {
            d->window_c = TAXI_BOOST_WINDOW;
            d->window_a = TAXI_BOOST_WINDOW;
            d->boost_a = 0;
        }
    } else {
        if (d->window_a != 0)
            flick = accelerating;
        else if (accelerating)
            flick = true;
        else if (straight)
            d->window_a = TAXI_BOOST_WINDOW;
    }
    d->window_b = 0;
    d->boost_b = 0;
    d->boost_b_armed = 0;
    d->drive_handled = 1;
    if (flick && static_cast<int8_t>(d->flick_state) > 0 && !(d->state & TAXI_STATE_DISENGAGED)) {
        *window = TAXI_FLICK_WINDOW;
        *active = 1;
    }
}

// The reverse action: select reverse (the first half of a flick), arming
// boost B when a forward boost runs under throttle.
void reverse_action(taxi_drivetrain *d, const taxi_driver_input *input, int32_t *window,
                    taxi_drive_event_list *events)
{
    const bool accelerating = input->accelerate != 0;
    if (!(d->flags & TAXI_DRIVER_REVERSE)) {
        if (input->gear_sounds)
            gear_sounds(events, d->speed);
        bool arm_b;
        if ((input->rule_byte & 6) == 0) {
            arm_b = accelerating;
        } else if (accelerating) {
            arm_b = true;
        } else {
            arm_b = false;
            if (!input->brake && d->speed >= kFastBoostSpeed)
                d->window_c = TAXI_BOOST_WINDOW;
        }
        if (arm_b && d->boost_a != 0) {
            d->window_b = TAXI_BOOST_WINDOW;
            d->boost_b = 0;
            d->boost_b_armed = 1;
            d->drive_handled = 0;
        }
        d->flick_state = TAXI_FLICK_REVERSE;
        *window = 0;
        d->flags = static_cast<uint8_t>(d->flags | TAXI_DRIVER_REVERSE);
    }
    if (d->window_b == 0 && !accelerating)
        d->window_b = TAXI_BOOST_WINDOW;
    d->window_a = 0;
    d->boost_a = 0;
}

// Automatic shifting, judged on the engine speed as it was before either
// shift: an upshift from neutral engages first gear at once.
void auto_shift(taxi_drivetrain *d)
{
    const int32_t rpm = d->rpm;
    if (rpm > d->upshift_rpm && d->speed >= 0 && int32_t{d->gear} != d->top_gear) {
        d->shift_timer = TAXI_SHIFT_TICKS;
        if (d->gear == 0) {
            d->gear = 1;
            d->target_gear = 1;
        } else {
            d->target_gear = static_cast<uint8_t>(d->gear + 1);
        }
    }
    if (rpm < d->downshift_rpm && d->speed >= 0 && d->gear >= 2) {
        d->shift_timer = TAXI_SHIFT_TICKS;
        d->target_gear = static_cast<uint8_t>(d->gear - 1);
    }
}

bool hold_button(const taxi_driver_input *input)
{
    switch (input->rule_byte & 6) {
    case 0:
        return input->held[TAXI_KEY_INDEX_R] || input->held[TAXI_KEY_INDEX_L];
    case 2:
        return input->held[TAXI_KEY_INDEX_R] != 0;
    case 4:
        return input->held[TAXI_KEY_INDEX_A] != 0;
    default:
        return false;
    }
}

} // namespace

int32_t taxi_gear_overall_ratio(int32_t ratio, int32_t final_drive)
{
    return taxi_asr(taxi_wrap_mul(ratio, final_drive), 12);
}

int taxi_gear_overall(const taxi_drivetrain *driver, int32_t speed, int32_t *overall)
{
    if (!driver || !overall || driver->gear > 7)
        return -1;
    if (driver->gear == 0) {
        *overall = 0;
        return 0;
    }
    const int32_t ratio = speed < 0 ? taxi_wrap_neg(driver->reverse_ratio) : driver->gear_ratio[driver->gear - 1];
    *overall = taxi_gear_overall_ratio(ratio, driver->final_drive);
    return 0;
}

int taxi_gear_friction_torque(const taxi_drivetrain *driver, int32_t overall, int32_t wheel_speed, int32_t delta,
                              int32_t *torque)
{
    if (!driver || !torque)
        return -1;
    int32_t w = 0; // the wheels' turn this tick
    if (taxi_driven_wheels(driver) < 2) {
        const int32_t circumference = taxi_driven_circumference(driver);
        if (circumference == 0)
            return -1;
        w = taxi_div_trunc(taxi_wrap_shl(taxi_div_trunc(taxi_wrap_mul(wheel_speed, delta), 60), 12), circumference);
    }
    const int32_t friction = taxi_wrap_neg(taxi_asr(taxi_wrap_mul(driver->friction, overall), 6));
    *torque = taxi_asr(taxi_wrap_mul(friction, w), 18);
    return 0;
}

int taxi_gear_wheel_force(const taxi_drivetrain *driver, int32_t torque, int32_t overall, int32_t efficiency,
                          int32_t *force)
{
    if (!driver || !force)
        return -1;
    if (taxi_driven_wheels(driver) >= 2) {
        *force = torque;
        return 0;
    }
    const int32_t radius = taxi_driven_radius(driver);
    if (radius == 0)
        return -1;
    *force = taxi_asr(taxi_wrap_mul(taxi_div_trunc(taxi_wrap_mul(torque, overall), radius), efficiency), 12);
    return 0;
}

int taxi_gear_rpm_from_ratio(taxi_drivetrain *driver, int32_t delta, int32_t overall, taxi_drive_event_list *events)
{
    if (!driver || !events)
        return -1;
    taxi_drivetrain d = *driver;
    taxi_drive_event_list e = *events;
    int32_t rpm = 0;
    const int wheels = taxi_driven_wheels(&d);
    if (wheels >= 2) {
        e.id[2] = 1;
    } else {
        const int32_t circumference = taxi_driven_circumference(&d);
        if (circumference == 0)
            return -1;
        rpm = taxi_asr(taxi_wrap_mul(taxi_div_trunc(taxi_wrap_mul(taxi_wrap_abs(d.speed), 60), circumference),
                                     taxi_wrap_abs(overall)),
                       12);
    }
    // Just after engaging, the engine holds at least half the floor, and the
    // floor sinks by 50 rpm a tick unit until the wheels catch up with it.
    if (d.rpm_floor != -1) {
        int32_t half = d.rpm_floor / 2;
        d.rpm_floor = rpm < half ? taxi_wrap_sub(d.rpm_floor, taxi_wrap_mul(50, delta)) : -1;
        rpm = std::max(rpm, half);
    }
    d.rpm = static_cast<int16_t>(rpm);
    *driver = d;
    *events = e;
    return 0;
}

int taxi_gear_clamp(taxi_drivetrain *driver)
{
    if (!driver || driver->gear > 7)
        return -1;
    taxi_drivetrain d = *driver;
    int32_t overall = 0;
    if (taxi_gear_overall(&d, d.speed, &overall) != 0)
        return -1;
    if (overall != 0 && d.rpm > d.max_rpm)
        d.rpm = d.max_rpm;
    if (d.rpm < d.idle_rpm)
        d.rpm = d.idle_rpm;
    if (overall != 0) {
        // The speed the rev limit allows in this gear, always on the second tyre.
        int32_t limit = taxi_div_trunc(
            taxi_wrap_mul(taxi_div_trunc(int32_t{d.max_rpm} * 4096, taxi_wrap_abs(overall)), d.tyre2_circumference),
            60);
        int32_t signed_limit = overall < 0 ? taxi_wrap_neg(limit) : limit;
        if (taxi_wrap_abs(d.speed) > limit)
            d.speed = signed_limit;
        if (taxi_wrap_abs(d.free_speed) > limit)
            d.free_speed = signed_limit;
    }
    *driver = d;
    return 0;
}

int taxi_gear_update(taxi_drivetrain *driver, const taxi_driver_input *input, taxi_drive_context *context,
                     taxi_drive_event_list *events)
{
    if (!driver || !input || !context || !events)
        return -1;
    if (input->stop || input->freeze)
        return 0;
    taxi_drivetrain d = *driver;
    taxi_drive_event_list e = *events;
    int32_t window = context->flick_window;
    int32_t spin = context->spin_angle;
    uint8_t active = context->flick_active;
    const int32_t delta = input->delta;
    const bool accelerating = input->accelerate != 0;

    if (d.shift_timer != 0) {
        // During a shift the engine falls by 100 rpm a tick unit.
        d.rpm = static_cast<int16_t>(taxi_wrap_sub(d.rpm, taxi_wrap_mul(100, delta)));
        if (taxi_gear_clamp(&d) != 0)
            return -1;
        if (!(d.flags & TAXI_DRIVER_HELD_SHIFT))
            d.shift_timer = static_cast<int16_t>(std::max(taxi_wrap_sub(d.shift_timer, delta), 0));
        else if (!(input->command & (TAXI_COMMAND_R | TAXI_COMMAND_L)))
            d.shift_timer = 0;
        if (d.shift_timer == 0) {
            d.gear = d.target_gear;
            if (d.gear != 0 && update_rpm(&d, delta, &e) != 0)
                return -1;
        }
    } else {
        if (input->drive)
            drive_action(&d, input, &window, &active, &e);
        else if (input->reverse)
            reverse_action(&d, input, &window, &e);
        auto_shift(&d);
    }

    // The flick hold: an armed flick counts the ticks the layout's button is
    // held; letting go of the throttle, or slowing below 30 km/h after a full
    // hold, ends it.
    const bool button = hold_button(input);
    const bool armed = d.flick_state == TAXI_FLICK_ARMED;
    const bool spent = armed && d.speed < TAXI_FLICK_SLOW_SPEED && d.flick_hold >= TAXI_FLICK_HOLD_MAX;
    if (spent || !accelerating || (!button && armed)) {
        d.flick_state = TAXI_FLICK_NONE;
        d.flick_hold = 0;
        window = 0;
        spin = 0;
    } else if (button && armed) {
        uint8_t held = static_cast<uint8_t>(taxi_wrap_add(d.flick_hold, input->ticks)); // an 8-bit sum
        d.flick_hold = std::min<uint8_t>(held, TAXI_FLICK_HOLD_MAX);
    } else {
        d.flick_hold = 0;
    }

    *driver = d;
    context->flick_window = window;
    context->spin_angle = spin;
    context->flick_active = active;
    *events = e;
    return 0;
}
