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

// The engine speed the wheels turn the engine at through an overall ratio
// (4.12), lifted to half the engine-speed floor while the floor lasts.
// 0, or -1 (nothing written) for a null argument or a zero driven tyre
// circumference.
int taxi_gear_rpm_from_ratio(taxi_drivetrain *driver, int32_t delta, int32_t overall,
                             taxi_drive_event_list *events);
