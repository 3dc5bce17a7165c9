#pragma once

#include <cstddef>
#include <cstdint>

// The body's pitch and roll springs and its slope following. The record is
// the vehicle body from byte 404 (48 bytes): on the ground two damped springs
// bring the pitch and roll offsets back to rest, while the slope angles
// follow the ground normal through the runtime's normal-angle table.

struct taxi_body_spring {
    int32_t pitch_position;  // vehicle 404
    int32_t pitch_velocity;  // 408
    int32_t roll_position;   // 412
    int32_t roll_velocity;   // 416
    int32_t pitch_offset;    // 420: the spring's output on the ground, integrated in the air
    int32_t roll_offset;     // 424
    int32_t stiffness;       // 428: divisor k1 (57,344 at start)
    int32_t damping;         // 432: divisor k2 (28,672 at start)
    int32_t slope_pitch;     // 436: slope pitch angle in world axes
    int32_t slope_middle;    // 440: always 0, never touched
    int32_t slope_roll;      // 444: slope roll angle in world axes
    int16_t pitch_rate;      // 448: of the slope pitch on the ground, of the pitch offset in the air
    int16_t roll_rate;       // 450
};
static_assert(sizeof(taxi_body_spring) == 48);
static_assert(offsetof(taxi_body_spring, pitch_offset) == 16);
static_assert(offsetof(taxi_body_spring, stiffness) == 24);
static_assert(offsetof(taxi_body_spring, slope_pitch) == 32);
static_assert(offsetof(taxi_body_spring, pitch_rate) == 44);

enum {
    TAXI_BODY_SPRING_STIFFNESS = 57344,
    TAXI_BODY_SPRING_DAMPING = 28672,
    TAXI_NORMAL_COMPONENT_LIMIT = 4096, // a 4.12 normal component lies in -4,096..4,096
};

// One tick of the two springs. 0, or -1 (nothing written) for a null record or
// a zero divisor.
int taxi_body_springs(taxi_body_spring *spring);

// Moves the slope angles toward the angles the normal-angle table gives for
// the normal's z (pitch) and x (roll) components; the rates decay toward 0 by
// delta each tick. 0, or -1 (nothing written) for a null pointer or a
// component outside -4,096..4,096. The table has 8,193 entries.
int taxi_body_align(taxi_body_spring *spring, const int32_t normal[3], int32_t delta, const int16_t *normal_angles);
