#pragma once

#include <cstdint>

#include "sim/vehicle/vehicle.h"

// The heading step: the accumulated yaw released into the heading (slowly
// while the tyres slide), spin counting and spin tips of an armed flick, the
// travel direction lagging behind the heading, the scrub of a sideways
// slide and the pivot of the body about its rear. With heading dynamics off
// the travel heading simply follows the heading. 0, or -1 (nothing written)
// for a null argument.
int taxi_orientation_step(taxi_vehicle_motion *motion, taxi_motion_context *context, const int32_t *trig,
                          taxi_tip_event *events);

// What the orientation hook sees of the state before the step.
struct taxi_orientation_before {
    uint8_t motion[48];     // motion record bytes 0 to 47 (vehicle 252 to 299)
    uint8_t context[24];    // motion context bytes 0 to 23 (drive context 28 to 51)
};

typedef void (*taxi_orientation_hook)(const taxi_orientation_before *before, const taxi_vehicle_motion *after,
                                      const taxi_tip_event *events);
// Sets the orientation hook (null = none).
void taxi_orientation_observer(taxi_orientation_hook hook);
