#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/vehicle/runtime_asset.h"
#include "sim/vehicle/vehicle.h"
#include "sim/vehicle/vehicle_body.h"
#include "sim/world/world_query.h"

// Starting a vehicle: a whole new taxi_vehicle and drive context from a
// vehicle block and a start marker, grounded 64 units above the ground under
// the marker and facing the marker's heading, with the camera's start values.

// Decodes the block and starts the vehicle. 1 placed on the ground, 0 no
// ground under the marker (the vehicle is written at the origin), -1 with
// nothing written (a null argument, a block that does not decode, a marker
// heading above 4,095 or a ground query answer other than 0 or 1).
int taxi_simulation_start(taxi_vehicle *vehicle, taxi_drive_context *context, const uint8_t *block,
                          size_t block_size, const taxi_spawn_marker *marker, uint8_t rule_byte,
                          taxi_world_query_fn ground, const void *world);

// The start of a challenge drive (the rule byte, signed, below -96;
// challenge number below 9). 1 with the challenge number in context byte 45;
// otherwise the start's 0 or -1 with nothing written, or -1.
int taxi_simulation_start_challenge(taxi_vehicle *vehicle, taxi_drive_context *context, const uint8_t *block,
                                    size_t block_size, const taxi_spawn_marker *marker, uint8_t rule_byte,
                                    uint8_t challenge, taxi_world_query_fn ground, const void *world);

// Places the body over the ground under the marker (position, contact
// height and bytes) and sets its headings and angles. 1, 0 (no ground: the
// position is left as it is) or -1 with nothing written.
int taxi_spawn_place(taxi_vehicle_body *body, const taxi_spawn_marker *marker, uint8_t rule_byte,
                     taxi_world_query_fn ground, const void *world);

// The fixed start values of the motion record (angles, yaw, grip, contact
// and state bytes, speed and boost factors) and the camera's start values
// from the body's travel heading. 0, or -1 for a null vehicle.
int taxi_vehicle_reset(taxi_vehicle *vehicle, uint8_t rule_byte);
