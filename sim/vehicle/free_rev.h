#pragma once

#include <cstdint>

#include "sim/vehicle/vehicle.h"

// Free revving: the engine with the drive disengaged (in the air, or with
// state bit 3), spinning up under throttle and down by engine friction; the
// free-revving speed is what it would drive through first gear. Clears the
// smoothed deceleration. 0, or -1 (nothing written) for a null argument, a
// zero driven tyre circumference or radius, a zero mass or delta, or a
// failed torque sample.
int taxi_free_rev(taxi_drivetrain *driver, int32_t delta, uint8_t command_bits, taxi_drive_event_list *events);
