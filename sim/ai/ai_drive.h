#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/ai/ai_path.h"
#include "sim/vehicle/command.h"
#include "sim/vehicle/vehicle.h"

// The attract driver: it steers the taxi along an AI path by looking a fixed
// distance ahead of the taxi's progress (the surface phase of the ground
// under it), turns the direction to that target into the steering bits of
// the command byte and keeps the accelerator down below a speed limit. It
// never brakes. Angles run 4,096 to a turn; headings carry 12 further
// fraction bits; the progress is the 16-bit phase with 8 fraction bits.

enum {
    TAXI_AI_LOOK_AHEAD = 300,          // path parameter steps ahead of the progress
    TAXI_AI_SPEED_LIMIT = 100000,      // accelerate below this speed (about 88 km/h)
    TAXI_AI_STEER_DEAD_ZONE = 50,      // angle error (4,096 to a turn) left unsteered
    TAXI_AI_REPOSITION_RANGE = 384,    // allowed lag behind the reference, in 4,096ths of a lap
    TAXI_AI_REPOSITION_STEP = 4096,    // path parameter steps a reposition lands away from the reference
};

// What the driver step works on (32 bytes), built from the vehicle.
struct taxi_ai_drive_state {
    int32_t x;              // body position
    int32_t y;
    int32_t z;
    int32_t heading;        // body heading
    int32_t travel_heading; // direction of travel
    int32_t speed;          // the body's speed copy (1/4096 m/s)
    int32_t progress;       // the body's surface phase (16 bits with 8 fraction bits)
    uint8_t command;        // TAXI_COMMAND_* bits
    uint8_t unused_29;
    int16_t steering;       // analogue steering
};
static_assert(sizeof(taxi_ai_drive_state) == 32);
static_assert(offsetof(taxi_ai_drive_state, heading) == 12);
static_assert(offsetof(taxi_ai_drive_state, progress) == 24);
static_assert(offsetof(taxi_ai_drive_state, command) == 28);
static_assert(offsetof(taxi_ai_drive_state, steering) == 30);

// A linear approximation of the direction of (dx, dz), 0 along +x and 1,024
// along +z; the quadrant of dx >= 0, dz < 0 gives -1,024..0 (not reduced).
int32_t taxi_ai_vector_angle(int32_t dx, int32_t dz);

// The shortest turn from a to b (low 12 bits of each): -2048..2048, a half
// turn giving -2048 or 2048 by the sign of the raw difference.
int32_t taxi_ai_angle_difference(int32_t a, int32_t b);

// The command byte with bits 0-3 rewritten: accelerate below the speed
// limit, steer left for an angle error above the dead zone and right below
// it. Bits 4-7 are kept.
uint8_t taxi_ai_command_prefix(uint8_t command, int32_t speed, int32_t angle_error);

// Whether the own progress has fallen too far from the reference progress.
// 0 when within range; 1 with a restart parameter 4,096 steps behind the
// reference (counter even before the call) or ahead (odd), the counter
// counting up; -1 with nothing written for a null pointer.
int taxi_ai_reposition_query(int32_t reference_progress, int32_t own_progress, uint32_t *counter,
                             uint32_t *parameter);

// One driver step on the record: the new command byte and analogue steering
// (0), and on a reposition the position and headings at the restart point.
// 0 steered, 1 steered and repositioned, -1 with the record and the counter
// untouched (a null argument, a path without points, a failed target).
int taxi_ai_controller_step(taxi_ai_drive_state *state, int32_t reference_progress, uint32_t *counter,
                            const taxi_ai_path *path);

// The driver step on a vehicle: the record is built from the vehicle's body
// and the command record, the reference vehicle's progress decides the
// reposition, and on success x, z, both headings, the command bits and the
// analogue steering are written back. The two vehicles may be the same.
// 0, 1 or -1 (nothing written).
int taxi_ai_world_prepare(taxi_vehicle *vehicle, const taxi_vehicle *reference, taxi_drive_command *command,
                          uint32_t *counter, const taxi_ai_path *path);
