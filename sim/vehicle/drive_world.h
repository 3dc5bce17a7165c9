#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sim/vehicle/driver.h"
#include "sim/vehicle/jump.h"
#include "sim/vehicle/vehicle.h"
#include "sim/vehicle/vehicle_body.h"
#include "sim/vehicle/wall_collision.h"
#include "sim/world/world_query.h"

// The drive-world step: the one entry through which the live tick advances
// the player's vehicle by a tick. It runs the driver step (steering, gears,
// engine, brake, grip and motion) and then the world update, which moves the
// body through the world's obstacles, finds the ground, lets gravity act,
// flies and lands the body, runs its springs and composes its pitch and roll
// from the slope. Every step works on copies and writes the vehicle, the
// drive context and the events back only when the whole step succeeded.

// Event bytes 88 to 147: what the world update reports.
struct taxi_world_events {
    taxi_move_result move;      // event 88: position after the move, wall normal, steps, blocked at 116
    taxi_impact_result impact;  // 120: impact sound at 128, kind at 132
    taxi_jump_events jump;      // 136
    uint8_t zero[2];            // 142
    uint32_t contact;           // 144: 1 when the ground query gave a contact this tick
};
static_assert(sizeof(taxi_world_events) == 60);
static_assert(offsetof(taxi_world_events, impact) == 120 - 88);
static_assert(offsetof(taxi_world_events, jump) == 136 - 88);
static_assert(offsetof(taxi_world_events, contact) == 144 - 88);

enum {
    TAXI_WORLD_EVENTS_OFFSET = 88, // in taxi_drive_world_events
    TAXI_JUMP_RECORD_OFFSET = 68,  // in taxi_drive_context
};

// One full tick. 0, or -1 with the vehicle, context, command and events
// unchanged.
int taxi_drive_world_step_observed(taxi_vehicle *vehicle, taxi_drive_context *context, taxi_drive_command *command,
                                   const taxi_driver_input *input, uint8_t rank, const int32_t *trig,
                                   const int16_t *arctan, const int16_t *normal_angles, taxi_world_query_fn obstacle,
                                   taxi_world_query_fn ground, const void *world, taxi_drive_world_events *events,
                                   taxi_drive_sound_fn sound, void *sound_context);

int taxi_drive_world_step(taxi_vehicle *vehicle, taxi_drive_context *context, taxi_drive_command *command,
                          const taxi_driver_input *input, uint8_t rank, const int32_t *trig, const int16_t *arctan,
                          const int16_t *normal_angles, taxi_world_query_fn obstacle, taxi_world_query_fn ground,
                          const void *world, taxi_drive_world_events *events);

// The step of the start sequence: the gear update and the world update only
// (the displacement and impact velocities are used as they stand). 0 or -1.
int taxi_drive_world_start_step(taxi_vehicle *vehicle, taxi_drive_context *context, const taxi_driver_input *input,
                                uint8_t rank, const int32_t *trig, const int16_t *normal_angles,
                                taxi_world_query_fn obstacle, taxi_world_query_fn ground, const void *world,
                                taxi_drive_world_events *events);

// The step while movement is not allowed: the gear update alone, with the
// command byte seen as 0. 0 or -1.
int taxi_drive_world_gear_step(taxi_vehicle *vehicle, taxi_drive_context *context, const taxi_driver_input *input,
                               taxi_drive_world_events *events);

// Sets the gear step's text trace (null = off). The file stays the caller's.
void taxi_drive_world_gear_trace(std::FILE *file);

// The world update of a body block (vehicle bytes 376..555) with the jump
// record (context bytes 68..87). 0, or -1 with nothing written.
int taxi_world_update(taxi_vehicle_body *body, taxi_jump_record *jump, const taxi_world_input *input,
                      const int32_t *trig, const int16_t *normal_angles, taxi_world_query_fn obstacle,
                      taxi_world_query_fn ground, const void *world, taxi_world_events *events);
