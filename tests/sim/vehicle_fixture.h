#pragma once

#include <cstdint>

#include "sim/vehicle/driver.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/vehicle/vehicle.h"

// The generated runtime tables (trig, arctangent, vehicle blocks), loaded
// once for the test program: drive_fixture_runtime's.
const taxi_runtime_asset *vehicle_fixture_tables();

// A vehicle built from a generated vehicle block as the vehicle start
// builds it: at rest in neutral at `position`, facing `heading` (4,096 to a
// turn), on the ground with heading dynamics on, and a zeroed context.
void vehicle_fixture_start(taxi_vehicle *vehicle, taxi_drive_context *context, int bank, taxi_point position,
                           uint16_t heading);

// One tick of driver input with tick delta and count 1 and the command bits
// that match the actions.
struct vehicle_fixture_controls {
    bool accelerate, brake, drive, reverse, left, right;
    bool gear_sounds;
};
void vehicle_fixture_input(taxi_driver_input *input, taxi_drive_command *command,
                           const vehicle_fixture_controls &controls);

// Zeroes one drivetrain field that a step divides by, named by number: 0
// none, 1 the mass, 2 the driven tyre's radius, 3 its circumference.
void vehicle_fixture_zero_divisor(taxi_drivetrain *drivetrain, int field);
