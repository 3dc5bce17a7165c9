#pragma once

#include <cstdint>

#include "sim/vehicle/command.h"
#include "sim/vehicle/vehicle.h"

// The steering wheel and the steering response.

// Moves the steering position (drivetrain byte 80) for one tick. An analogue
// value beyond +-7 sets the position to 8 times the value (16 bits, within
// the lock) and the command's steer bits to match; otherwise the steer bits
// turn the wheel by rate x delta (16 bits) toward the lock or, with neither,
// back toward the centre, and nothing changes while `hold` (the stop flag) is
// set. Steering while the flick window is open arms a flick whose reverse
// was selected. 0, or -1 with nothing written for a null argument.
int taxi_steering_input(taxi_drivetrain *driver, taxi_drive_command *command, uint16_t rate, int32_t delta,
                        uint8_t hold, int32_t window);

// The steering response: how far the vehicle turns this tick, from the
// speed (through the response curve), the gain of an armed flick, the load
// of throttle and grip and the steering angle. Sets the state's response
// bits and, while heading dynamics are off, the limit flag. Writes the turn
// rate to *turn_rate. 0, or -1 with nothing written for a null argument or
// a speed magnitude above 426,749.
int taxi_steering_response(taxi_steering_state *record, const taxi_drive_command *command, uint8_t rule_byte,
                           const int32_t *trig, int32_t *turn_rate);
