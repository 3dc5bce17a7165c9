#pragma once

#include <cstdint>

#include "sim/vehicle/command.h"
#include "sim/vehicle/vehicle.h"

// The vehicle motion update: turn, heading and travel, lateral acceleration,
// the grip test and the body lean, from the steering position, speed and
// grip. Works on copies and commits the motion record, the motion context
// and the heading and skid events only on success. 0, or -1 for a null
// argument or a failed step (a zero delta, a zero turning radius term, a
// speed magnitude above 426,749, a failed grip test).
int taxi_vehicle_update(taxi_vehicle_motion *motion, taxi_motion_context *context, const taxi_drive_command *command,
                        const int32_t *trig, const int16_t *atan, taxi_motion_events *events);

// The motion step of the motion update: the steering response, the turn of
// the heading (a bicycle model from the wheelbase and the turn rate), the
// heading step, the displacement of the tick and the lateral acceleration.
// Works on copies. 0, or -1 (nothing written) for a null argument, a zero
// delta, a failed steering response, a zero sine of the turn rate or a zero
// turning circle.
int taxi_motion_prepare(taxi_vehicle_motion *motion, taxi_motion_context *context,
                        const taxi_drive_command *command, const int32_t *trig, taxi_tip_event *heading_events);

typedef void (*taxi_motion_hook)(const taxi_vehicle_motion *before, const taxi_motion_context *context_before,
                                 const taxi_drive_command *command, const taxi_vehicle_motion *after);
// Sets the motion hook (null = none); it sees every successful motion step.
void taxi_motion_observer(taxi_motion_hook hook);
