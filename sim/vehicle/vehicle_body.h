#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sim/vehicle/body_spring.h"
#include "sim/math/rotation.h"
#include "sim/vehicle/vehicle.h"
#include "sim/world/world_query.h"

// The body and world part of the vehicle: bytes 376 to 555 of taxi_vehicle,
// the block the world update works on, with the small vertical steps the
// world update runs on it every tick. Units: positions in world units (256 to
// a metre, y up), speeds in 1/4096 m/s, headings with 12 fraction bits.

struct taxi_vehicle_body {
    taxi_point position;            // 376
    int32_t displacement_y;         // 388: from the motion record
    int32_t vertical_speed;         // 392: positive downward
    int32_t boost;                  // 396: boost factor copy (4.12); a wall hit sets 4,096
    uint8_t state;                  // 400: bit 3 airborne, bit 4 ground found
    uint8_t unused_401[3];
    taxi_body_spring spring;        // 404..451
    int32_t displacement_x;         // 452
    int32_t displacement_z;         // 456
    int32_t heading;                // 460
    int32_t travel_heading;         // 464
    int32_t yaw_accumulator;        // 468
    int32_t impact_velocity_x;      // 472: world units with 12 fraction bits per tick
    int32_t impact_velocity_z;      // 476
    int32_t impact_yaw_rate;        // 480
    int32_t speed;                  // 484
    int32_t reserved[2];            // 488: decayed every tick, never set otherwise
    uint16_t reserved_word;         // 496: cleared every tick
    uint16_t pitch;                 // 498: body pitch angle
    uint16_t roll;                  // 500
    uint16_t slope_pitch;           // 502: slope pitch in the vehicle's frame
    uint16_t slope_roll;            // 504
    uint16_t material;              // 506: ground material, 0xFFFF none
    int32_t ground_height;          // 508: of the last contact, after the height update
    int32_t contact_height;         // 512: of the last contact; where the next ground query asks
    uint8_t contact_bytes[3];       // 516
    uint8_t view_flag;              // 519: read by the follow camera
    uint32_t phase;                 // 520: surface phase under the vehicle (8 fraction bits)
    uint32_t previous_phase;        // 524
    taxi_vehicle_contact contact;   // 528: the last contact
};
static_assert(sizeof(taxi_vehicle_body) == 180);
static_assert(offsetof(taxi_vehicle_body, state) == 400 - 376);
static_assert(offsetof(taxi_vehicle_body, spring) == 404 - 376);
static_assert(offsetof(taxi_vehicle_body, displacement_x) == 452 - 376);
static_assert(offsetof(taxi_vehicle_body, speed) == 484 - 376);
static_assert(offsetof(taxi_vehicle_body, reserved_word) == 496 - 376);
static_assert(offsetof(taxi_vehicle_body, material) == 506 - 376);
static_assert(offsetof(taxi_vehicle_body, contact_height) == 512 - 376);
static_assert(offsetof(taxi_vehicle_body, phase) == 520 - 376);
static_assert(offsetof(taxi_vehicle_body, contact) == 528 - 376);

enum {
    TAXI_VEHICLE_BODY_OFFSET = 376, // the body's first byte in taxi_vehicle (the world update's 180 bytes)
    TAXI_BODY_AIRBORNE = 0x08,      // state bit 3
    TAXI_BODY_GROUNDED = 0x10,      // state bit 4: ground found
};

static_assert(static_cast<int>(TAXI_VEHICLE_BODY_OFFSET) == static_cast<int>(TAXI_VEHICLE_BODY_PART_OFFSET));
static_assert(offsetof(taxi_vehicle, body) + sizeof(taxi_vehicle_body) <= sizeof(taxi_vehicle));

// The vehicle's body part as a record, and the record back into the
// vehicle: the 180 bytes at TAXI_VEHICLE_BODY_OFFSET, copied whole.
inline taxi_vehicle_body taxi_vehicle_body_of(const taxi_vehicle *vehicle)
{
    taxi_vehicle_body body;
    std::memcpy(&body, reinterpret_cast<const uint8_t *>(vehicle) + TAXI_VEHICLE_BODY_OFFSET, sizeof body);
    return body;
}

inline void taxi_vehicle_body_store(taxi_vehicle *vehicle, const taxi_vehicle_body *body)
{
    std::memcpy(reinterpret_cast<uint8_t *>(vehicle) + TAXI_VEHICLE_BODY_OFFSET, body, sizeof *body);
}

// The rest of the body and world part, bytes 556 to 575: values the
// vehicle start sets for the engine sound and the follow camera.
struct taxi_vehicle_start_values {
    int32_t speed_divisor;          // 556: the template's, read by the engine sound
    int32_t look_back_distance;     // 560: of the follow camera, 512 after a start
    int32_t camera_pitch;           // 564: the camera's accumulators at a drive reset
    int32_t camera_heading;         // 568
    uint16_t camera_mode;           // 572: the camera's mode word at a drive reset (2)
    uint16_t unused_574;
};
static_assert(sizeof(taxi_vehicle_start_values) == 20);
static_assert(offsetof(taxi_vehicle_start_values, camera_mode) == 572 - 556);

enum {
    TAXI_VEHICLE_START_VALUES_OFFSET = 556,
};
static_assert(TAXI_VEHICLE_START_VALUES_OFFSET == TAXI_VEHICLE_BODY_OFFSET + sizeof(taxi_vehicle_body));
static_assert(TAXI_VEHICLE_START_VALUES_OFFSET + sizeof(taxi_vehicle_start_values) == sizeof(taxi_vehicle));

inline taxi_vehicle_start_values taxi_vehicle_start_values_of(const taxi_vehicle *vehicle)
{
    taxi_vehicle_start_values values;
    std::memcpy(&values, reinterpret_cast<const uint8_t *>(vehicle) + TAXI_VEHICLE_START_VALUES_OFFSET,
                sizeof values);
    return values;
}

inline void taxi_vehicle_start_values_store(taxi_vehicle *vehicle, const taxi_vehicle_start_values *values)
{
    std::memcpy(reinterpret_cast<uint8_t *>(vehicle) + TAXI_VEHICLE_START_VALUES_OFFSET, values, sizeof *values);
}

static_assert(sizeof(taxi_vehicle_contact) == 28);

// What the steps hand the world update (8 bytes).
struct taxi_world_input {
    int32_t delta;        // tick delta in 1/60 s
    uint8_t rule_byte;    // a signed value below -96 marks a challenge drive
    uint8_t challenge;    // 0 Jump, 1 Flag, 2 Ball, 3 Drift, 4 Turn, 5 Bound
    uint8_t rank;         // rank value of a qualifying jump
    uint8_t zero;
};
static_assert(sizeof(taxi_world_input) == 8);

// The follow camera's heading at a drive reset: the travel heading in a
// challenge drive, otherwise its whole-angle part turned half a turn (the
// camera looks back along the road).
inline int32_t taxi_camera_start_heading(int32_t travel_heading, uint8_t rule_byte)
{
    if (taxi_rule_challenge(rule_byte))
        return travel_heading;
    return static_cast<int32_t>((static_cast<uint32_t>(travel_heading) & 0xFFF000u) ^ 0x800000u);
}

// The vertical record of the gravity and decay steps (32 bytes).
struct taxi_vehicle_vertical {
    int32_t y;
    int32_t reserved[2];   // body 488, 492
    int32_t speed;
    int32_t vertical_speed;
    uint8_t zero[8];
    uint16_t reserved_word; // body 496
    uint8_t state;
    uint8_t zero_31;
};
static_assert(sizeof(taxi_vehicle_vertical) == 32);
static_assert(offsetof(taxi_vehicle_vertical, speed) == 12);
static_assert(offsetof(taxi_vehicle_vertical, reserved_word) == 28);
static_assert(offsetof(taxi_vehicle_vertical, state) == 30);

// Gravity: the vertical speed gains 1.15 g per second (46,209 in 1/4096 m/s)
// and y falls by it. A null record is ignored.
void taxi_vehicle_vertical_step(taxi_vehicle_vertical *record, int32_t delta);

// Per-tick decay: without ground found the speed loses 103/4,096, and the
// reserved words shrink; the reserved u16 is cleared. A null record is ignored.
void taxi_vehicle_contact_decay(taxi_vehicle_vertical *record);

// An eighth off, snapping to 0 inside +-8,192.
int32_t taxi_vehicle_damp(int32_t a);
