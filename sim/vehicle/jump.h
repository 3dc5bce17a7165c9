#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/math/rotation.h"
#include "sim/vehicle/vehicle_body.h"
#include "sim/world/world_query.h"

// Take-off, flight and landing. After the world update has found the ground
// under the vehicle, the height update keeps the body on it, lets it leave
// over a crest or a ramp, flies it and lands it; it keeps the take-off point
// and the jump distance, judges the Jump challenge (a jump that starts past
// the ramp's end and reaches 150 metres), reports take-off, landing and
// height tips, and runs the body springs and slope following on the ground.

// The jump record: drive context bytes 68 to 87.
struct taxi_jump_record {
    taxi_point takeoff;   // context 68
    int32_t distance;     // 80: straight distance from the take-off point, world units
    uint8_t judged;       // 84: once set, take-off point and distance stay frozen
    uint8_t succeeded;    // 85: challenge succeeded
    uint8_t rank;         // 86: rank value of a qualifying jump
    uint8_t finished;     // 87: drive finished
};
static_assert(sizeof(taxi_jump_record) == 20);
static_assert(offsetof(taxi_jump_record, judged) == 84 - 68);
static_assert(offsetof(taxi_jump_record, finished) == 87 - 68);

// Drive event bytes 136 to 141.
struct taxi_jump_events {
    uint8_t takeoff;      // 1 in the tick the vehicle left the ground
    uint8_t landed;       // 1 in the tick it landed
    uint8_t qualified;    // 1 when a Jump-challenge jump succeeded
    uint8_t tip;          // outside challenges: in flight more than 512 units above the ground
    uint8_t base_dollars; // 1 when more than 2,048 above
    uint8_t percentage;   // 25, 50 or 75 by height in flight, else 0
};
static_assert(sizeof(taxi_jump_events) == 6);

enum {
    TAXI_JUMP_RAMP_END_X = 35328,   // Jump challenge: no take-off and no judging up to here
    TAXI_JUMP_QUALIFY = 38401,      // more than 150 metres
};

// One tick of the height update. 0, or -1 with nothing written: a null
// argument, a contact without height (0x80000000) or with a zero normal, or
// a failing spring or slope step.
int taxi_height_update(taxi_vehicle_body *body, taxi_jump_record *jump, const taxi_vehicle_contact *contact,
                       const taxi_world_input *input, const int16_t *normal_angles, taxi_jump_events *events);

// The straight distance between two points, floored. The sum of squares is
// formed wide: a 32-bit sum would wrap for any distance beyond 65,535 units
// and report a long jump as a short one. Saturates at 0x7FFFFFFF.
int32_t taxi_jump_distance(const taxi_point *from, int32_t x, int32_t y, int32_t z);
