#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/vehicle/vehicle.h"

// Braking, the stop at the end of a drive, and the drag of moving against
// the selected direction, taken off the vehicle's kinetic energy.

// What the driver step hands the brake step (12 bytes).
struct taxi_brake_record {
    int32_t delta;
    uint8_t rule_byte;
    uint8_t finished;
    uint8_t succeeded;
    uint8_t accelerate;
    uint8_t brake;
    uint8_t gear_sounds;
    uint8_t zero[2];
};
static_assert(sizeof(taxi_brake_record) == 12);

enum {
    TAXI_STOP_SOUND = 24,
    TAXI_BRAKE_TIMER = 128,
};

// One tick of braking. *stop becomes the stop flag (finished, and not a
// succeeded challenge) whenever the step acts. Commits the drivetrain, *stop
// and the events only on success. 0, or -1 for a null argument, a zero half
// mass or delta, a gear above 7 or a failed engine speed.
int taxi_brake_update(taxi_drivetrain *driver, const taxi_brake_record *record, uint8_t *stop,
                      taxi_brake_events *events);
