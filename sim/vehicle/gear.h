#pragma once

#include <cstdint>

#include "sim/vehicle/driver.h"
#include "sim/vehicle/vehicle.h"

// Gear selection, shifting and the engine speed of the engaged gear.

enum {
    TAXI_GEAR_SOUND_SHIFT = 25,     // a gear change
    TAXI_GEAR_SOUND_FAST = 43,      // added above TAXI_GEAR_FAST_SPEED
    TAXI_GEAR_FAST_SPEED = 28450,   // 25 km/h
    TAXI_SHIFT_TICKS = 5,
    TAXI_BOOST_WINDOW = 100,        // ticks
    TAXI_FLICK_WINDOW = 45,         // ticks
};

// One tick of the gear logic: a shift in progress (the engine falls by 100
// rpm a tick unit), the drive and reverse actions with their boost windows
// and flick moves, automatic up- and downshifts, and the flick hold. The
// gear change sounds go into `events`. Nothing changes while the input's
// stop or freeze byte is set. Commits the drivetrain, the context's flick
// window, spin angle and flick flag and the events only on success. 0, or
// -1 for a null argument or a failed gear clamp or engine speed.
int taxi_gear_update(taxi_drivetrain *driver, const taxi_driver_input *input, taxi_drive_context *context,
                     taxi_drive_event_list *events);

// Holds the engine speed between idle and the rev limit and the speeds
// under what the rev limit allows in the engaged gear. 0, or -1 (nothing
// written) for a null argument or a gear above 7.
int taxi_gear_clamp(taxi_drivetrain *driver);

// A gear's ratio through the final drive (both 4.12): the overall ratio.
int32_t taxi_gear_overall_ratio(int32_t ratio, int32_t final_drive);

// The overall ratio of the engaged gear for a speed: 0 in neutral, through
// the negated reverse ratio when the speed is negative, else through the
// gear's ratio. 0, or -1 (nothing written) for a null argument or a gear
// above 7.
int taxi_gear_overall(const taxi_drivetrain *driver, int32_t speed, int32_t *overall);

// Engine braking: the torque of the engine's friction against the wheels
// turning at `wheel_speed` (1/4096 m/s) through an overall ratio, over a
// tick of `delta`; 0 without driven wheels. 0, or -1 (nothing written) for a
// null argument or a zero driven tyre circumference.
int taxi_gear_friction_torque(const taxi_drivetrain *driver, int32_t overall, int32_t wheel_speed, int32_t delta,
                              int32_t *torque);

// The force an engine torque puts on the road through an overall ratio and
// the driven tyre's radius at an efficiency (4.12); the torque itself
// without driven wheels. 0, or -1 (nothing written) for a null argument or
// a zero driven tyre radius.
int taxi_gear_wheel_force(const taxi_drivetrain *driver, int32_t torque, int32_t overall, int32_t efficiency,
                          int32_t *force);

// The engine speed the wheels turn the engine at through an overall ratio
// (4.12), lifted to half the engine-speed floor while the floor lasts.
// 0, or -1 (nothing written) for a null argument or a zero driven tyre
// circumference.
int taxi_gear_rpm_from_ratio(taxi_drivetrain *driver, int32_t delta, int32_t overall,
                             taxi_drive_event_list *events);
