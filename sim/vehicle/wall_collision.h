#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/math/rotation.h"
#include "sim/world/world_query.h"

// Moving the vehicle body through the world's obstacles. A tick's
// displacement is walked in steps of at most one metre (256 units) through
// the obstacle query: a solid polygon stops the movement and pushes the body
// out to a quarter metre in front of the polygon's lowest edge; a drivable
// surface 655 units or more above the level driven on stops it too (the step
// block); lower surfaces are followed. A blocked movement becomes an impact:
// spring kicks, a bounce away from the wall, a loss of speed, a yaw kick and
// an impact sound and kind.

// The part of the move record that an impact changes.
struct taxi_impact_record {
    uint16_t pitch;
    uint16_t roll;
    int32_t heading;               // angle with 12 fraction bits
    int32_t yaw_accumulator;
    int32_t speed;                 // 1/4096 m/s
    int32_t roll_spring_velocity;
    int32_t pitch_spring_velocity;
    int32_t velocity_x;            // bounce velocity, world units with 12 fraction bits per tick
    int32_t velocity_z;
    int32_t yaw_rate;
};
static_assert(sizeof(taxi_impact_record) == 36);

// What the world update hands the movement, built from the body.
struct taxi_move_record {
    taxi_point position;
    taxi_impact_record impact;
    int32_t boost;                 // boost factor copy (4.12); a wall hit sets 4,096
};
static_assert(sizeof(taxi_move_record) == 52);
static_assert(offsetof(taxi_move_record, impact) == 12);

struct taxi_move_result {
    taxi_point position;           // after the move; y is always the starting y
    int32_t normal_x;              // wall normal in 8.8 (length 256 when it could be normalised)
    int32_t normal_y;              // 0
    int32_t normal_z;
    uint32_t steps;                // obstacle queries made
    uint32_t blocked;              // 1 when the movement stopped at a wall or a step
};
static_assert(sizeof(taxi_move_result) == 32);
static_assert(offsetof(taxi_move_result, blocked) == 28);

struct taxi_impact_result {
    int32_t lateral;               // G
    int32_t longitudinal;          // L
    uint32_t sound;                // 41..43, harder hits higher
    uint32_t kind;                 // 0/1 a side hit, 4/5 a hit along the length: the effect's body point
};
static_assert(sizeof(taxi_impact_result) == 16);
static_assert(offsetof(taxi_impact_result, sound) == 8);
static_assert(offsetof(taxi_impact_result, kind) == 12);

enum {
    TAXI_MOVE_STEP_LIMIT = 655,    // a surface this much above the level driven on cannot be climbed
    TAXI_IMPACT_SOUND_SOFT = 41,
    TAXI_IMPACT_SOUND_HARD = 43,
    TAXI_IMPACT_YAW_KICK = 640796,
};

// Called after every movement that succeeded, with the inputs and the result.
typedef void (*taxi_movement_hook)(const taxi_point *start, const taxi_point *displacement, int bounce,
                                   taxi_world_query_fn query, const void *world, const taxi_move_result *result);

// Sets the movement hook (null = none).
void taxi_movement_observer(taxi_movement_hook hook);

// Walks the displacement from the position. With the bounce flag set the
// query height stays at the starting y for the whole movement. 0, or -1
// (result untouched) for a null argument, a query answer outside 0..2 or a
// solid polygon whose corner count is not 3 or 4.
int taxi_move_position(const taxi_point *position, const taxi_point *displacement, int bounce,
                       taxi_world_query_fn query, const void *world, taxi_move_result *result);

// The impact response to a wall normal (three i32, 8.8).
void taxi_vehicle_impact(taxi_impact_record *impact, const int32_t normal[3], uint8_t rule_byte,
                         uint8_t challenge, const int32_t *trig, taxi_impact_result *result);

// Moves the record's position; on a blocked movement ends the boost and runs
// the impact. The bounce flag is set in the Bound challenge. 0, or -1 with
// nothing written.
int taxi_move_vehicle(taxi_move_record *record, const taxi_point *displacement, uint8_t rule_byte,
                      uint8_t challenge, const int32_t *trig, taxi_world_query_fn query, const void *world,
                      taxi_move_result *move, taxi_impact_result *impact);
