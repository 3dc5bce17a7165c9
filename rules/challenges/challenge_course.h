#pragma once

#include <cstddef>
#include <cstdint>

#include "display/scene/indexed_asset.h"
#include "rules/fares/passenger_asset.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/vehicle/vehicle.h"
#include "sim/world/world_asset.h"

// The challenge worlds and the five courses with a course of their own (Flag,
// Ball, Drift, Turn, Bound). A challenge asset set is the files
// "<dir>/challenge<n><suffix>": ".qvw" world, "-special.qvs" specials, ".qvi"
// indexed scene, "-spawn.bin" (16 bytes), "-material-prefix.bin" (28 bytes)
// and "-palette.rgb555" (512 bytes). Every load is all-or-nothing: on any
// failure the destination keeps what it held.

enum : uint32_t {
    TAXI_CHALLENGE_JUMP = 0,
    TAXI_CHALLENGE_FLAG = 1,
    TAXI_CHALLENGE_BALL = 2,
    TAXI_CHALLENGE_DRIFT = 3,
    TAXI_CHALLENGE_TURN = 4,
    TAXI_CHALLENGE_BOUND = 5,
    TAXI_CHALLENGE_NUMBERS = 9, // entries of the challenge menu

    TAXI_CHALLENGE_SPAWN_SIZE = 16,
    TAXI_CHALLENGE_PREFIX_SIZE = 28,
    TAXI_CHALLENGE_PALETTE_COLOURS = 256,
    TAXI_CHALLENGE_PALETTE_SIZE = 512,
    TAXI_CHALLENGE_FLAG_BITMAP = 2048,    // 32 x 64 indices
    TAXI_CHALLENGE_BALL_BITMAP = 8192,    // eight 32 x 32 frames
    TAXI_CHALLENGE_BALLS = 20,
    TAXI_CHALLENGE_TEXTURES = 45,
    TAXI_CHALLENGE_MATERIALS = 75,

    // Clock starts in ticks (60 a second).
    TAXI_CHALLENGE_FLAG_CLOCK = 1200,
    TAXI_CHALLENGE_BALL_CLOCK = 2700,
    TAXI_CHALLENGE_DRIFT_CLOCK = 1800,
    TAXI_CHALLENGE_TURN_CLOCK = 2100,
    TAXI_CHALLENGE_BOUND_CLOCK = 2400,
    TAXI_CHALLENGE_FLAG_TIMER = 256,
    TAXI_CHALLENGE_OPTION = 4,
};

// A loaded challenge world. All zero is empty. Trivially copyable: the world
// and the indexed scene own their buffers through plain pointers.
struct taxi_challenge_assets {
    taxi_world_asset world;
    taxi_indexed_asset indexed;
    taxi_spawn_marker start;
    uint8_t material_prefix[TAXI_CHALLENGE_PREFIX_SIZE];
    uint16_t palette[TAXI_CHALLENGE_PALETTE_COLOURS]; // RGB555
    uint32_t number;                                  // 0..8
};

struct taxi_challenge_flag_course {
    taxi_challenge_assets assets;
    taxi_passenger_asset actors; // the flag: one customer of type 0
    uint8_t flag[TAXI_CHALLENGE_FLAG_BITMAP];
};

struct taxi_challenge_ball_course {
    taxi_challenge_assets assets;
    taxi_passenger_asset actors; // the 20 balloons
    uint8_t balloon[TAXI_CHALLENGE_BALL_BITMAP];
};

struct taxi_challenge_drift_course {
    taxi_challenge_assets assets;
};

// Turn and Bound: one customer, one route, one destination.
struct taxi_challenge_turn_course {
    taxi_challenge_assets assets;
    taxi_passenger_asset actors;
};

struct taxi_challenge_bound_course {
    taxi_challenge_assets assets;
    taxi_passenger_asset actors;
};

// Controller states.
struct taxi_challenge_flag_state {
    uint16_t hit;
    int16_t clock;      // ticks left
    int16_t flag_timer; // 256, runs down after the capture
};
static_assert(sizeof(taxi_challenge_flag_state) == 6);

struct taxi_challenge_bound_state {
    int16_t clock;
    uint8_t landed;
    uint8_t spare;
};
static_assert(sizeof(taxi_challenge_bound_state) == 4);

// The six files of a set in memory.
struct taxi_challenge_asset_files {
    const uint8_t *world;
    size_t world_size;
    const uint8_t *special;
    size_t special_size;
    const uint8_t *indexed;
    size_t indexed_size;
    const uint8_t *spawn;
    size_t spawn_size;     // exactly 16
    const uint8_t *prefix;
    size_t prefix_size;    // exactly 28
    const uint8_t *palette;
    size_t palette_size;   // exactly 512
};

// Decodes a set from its files in memory: 0, or -1 (record untouched).
int taxi_challenge_assets_decode(taxi_challenge_assets *assets, const taxi_challenge_asset_files *files,
                                 uint32_t number);
// 0, or -1 (record untouched) for a null argument, a number of 9 or more, a
// name that does not fit 1,024 bytes, or any file that is missing or faulty.
int taxi_challenge_assets_load(taxi_challenge_assets *assets, const char *directory, uint32_t number);
// Frees the world and the indexed scene and zeroes the record; null is ignored.
void taxi_challenge_assets_free(taxi_challenge_assets *assets);

// Course loads from the asset root (its "challenge-worlds", "challenge-flag"
// and "challenge-ball" folders), with the counts of each course checked.
int taxi_challenge_flag_course_load(taxi_challenge_flag_course *course, const char *root);
int taxi_challenge_ball_course_load(taxi_challenge_ball_course *course, const char *root);
int taxi_challenge_drift_course_load(taxi_challenge_drift_course *course, const char *root);
int taxi_challenge_turn_course_load(taxi_challenge_turn_course *course, const char *root);
int taxi_challenge_bound_course_load(taxi_challenge_bound_course *course, const char *root);
void taxi_challenge_flag_course_free(taxi_challenge_flag_course *course);
void taxi_challenge_ball_course_free(taxi_challenge_ball_course *course);
void taxi_challenge_drift_course_free(taxi_challenge_drift_course *course);
void taxi_challenge_turn_course_free(taxi_challenge_turn_course *course);
void taxi_challenge_bound_course_free(taxi_challenge_bound_course *course);

// Actor placement on the ground. Flag and Ball: 1 placed, 0 no ground under
// an actor (nothing written), -1 refused. Turn and Bound: the customer
// initialiser's result, 0 or -1; without ground the query's no-ground height
// (0x80000000) goes to the initialiser, which refuses it.
int taxi_challenge_flag_course_actor(const taxi_challenge_flag_course *course, taxi_customer *actor);
int taxi_challenge_ball_course_actors(const taxi_challenge_ball_course *course, taxi_customer *balls);
int taxi_challenge_turn_course_actor(const taxi_challenge_turn_course *course, taxi_customer *customer);
int taxi_challenge_bound_course_actor(const taxi_challenge_bound_course *course, taxi_customer *customer);

// Vehicle starts at a course's start marker; the vehicle start's result (1
// started). Drift, Turn and Bound also begin their controller state; nothing
// is written unless the start returned 1.
int taxi_challenge_flag_course_start(const taxi_challenge_flag_course *course, taxi_vehicle *vehicle,
                                     taxi_drive_context *context, const uint8_t *block, size_t block_size,
                                     uint8_t settings);
int taxi_challenge_ball_course_start(const taxi_challenge_ball_course *course, taxi_vehicle *vehicle,
                                     taxi_drive_context *context, const uint8_t *block, size_t block_size,
                                     uint8_t settings);
int taxi_challenge_drift_course_start(const taxi_challenge_drift_course *course, taxi_vehicle *vehicle,
                                      taxi_drive_context *context, int16_t *clock, uint8_t *option,
                                      const uint8_t *block, size_t block_size, uint8_t settings);
int taxi_challenge_turn_course_start(const taxi_challenge_turn_course *course, taxi_vehicle *vehicle,
                                     taxi_drive_context *context, int16_t *clock, uint8_t *option,
                                     const uint8_t *block, size_t block_size, uint8_t settings);
int taxi_challenge_bound_course_start(const taxi_challenge_bound_course *course, taxi_vehicle *vehicle,
                                      taxi_drive_context *context, taxi_challenge_bound_state *state,
                                      uint8_t *option, const uint8_t *block, size_t block_size, uint8_t settings);

// Begin operations: the start values of each controller state. The Drift
// also clears the drive context's drift fields (bytes 32..43, ending with the
// spin count the Drift counts as combos). 0, or -1 for a null pointer.
void taxi_challenge_flag_begin(taxi_challenge_flag_state *state);
int taxi_challenge_drift_begin(int16_t *clock, taxi_drive_context *context, uint8_t *option);
int taxi_challenge_turn_begin(int16_t *clock, uint8_t *option);
int taxi_challenge_bound_begin(taxi_challenge_bound_state *state, uint8_t *option);
