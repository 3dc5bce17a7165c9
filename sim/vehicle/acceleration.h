#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/vehicle/vehicle.h"

// The engaged drivetrain: engine torque through the gears onto the driven
// tyres, against rolling and air resistance, with the boosts.

// What the driver step hands the acceleration step (16 bytes).
struct taxi_acceleration_record {
    int32_t delta;          // tick delta
    int32_t ticks;          // tick count
    int32_t idle_ratio;     // the overall ratio at rest without throttle (0)
    uint8_t rule_byte;
    uint8_t finished;
    uint8_t succeeded;
    uint8_t accelerate;
};
static_assert(sizeof(taxi_acceleration_record) == 16);
static_assert(offsetof(taxi_acceleration_record, rule_byte) == 12);

enum {
    TAXI_BOOST_A_FACTOR = 4710,     // 1.15 (4.12)
    TAXI_BOOST_C_FACTOR = 5324,     // 1.3
    TAXI_TORQUE_SCALE_FLOOR = 3584, // 0.875: the scale falls to it while no boost runs
};

// One tick under the engaged drive. In a finished, failed challenge nothing
// changes. Commits the drivetrain and the context only on success. 0, or -1
// for a null argument, a gear above 7, a zero tyre circumference or radius,
// a zero mass or delta, or a failed torque sample.
int taxi_acceleration_update(taxi_drivetrain *driver, const taxi_acceleration_record *record,
                             taxi_acceleration_context *context, const int32_t *trig,
                             taxi_drive_event_list *events);

// The integration alone, from an engine torque through the overall ratio
// (4.12) with the throttle flag: speed, last acceleration, smoothed
// deceleration, highest speed, reverse-throttle timer and the engine speed.
// Works on a copy of the drivetrain. 0 or -1 as above.
int taxi_acceleration_integrate(taxi_drivetrain *driver, int32_t torque, int32_t ratio, int32_t delta,
                                uint8_t throttle, const int32_t *trig, taxi_drive_event_list *events);
