#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/ai/ai_path.h"
#include "sim/traffic/traffic_actor.h"
#include "sim/traffic/traffic_frame.h"
#include "sim/traffic/traffic_grid.h"
#include "sim/traffic/traffic_presentation.h"
#include "sim/vehicle/vehicle.h"
#include "sim/world/world_query.h"

// What one traffic tick works with, built by the live tick every tick; the
// update fills in the vehicle pointer, position and heading terms (and, in
// the game update, the trip flag and the random word).
struct taxi_traffic_scene {
    taxi_vehicle *vehicle;
    int32_t vehicle_x, vehicle_y, vehicle_z; // x and z stored by the update; y is the caller's (traces only)
    int32_t eye_x, eye_y, eye_z;             // the spawn centre and the draw centre
    int32_t sine, cosine;                    // 8.8, of the vehicle's heading
    int32_t yaw, pitch;                      // of the view, angle steps
    int32_t ticks;                           // gameplay ticks of this tick
    int32_t delta;                           // the gameplay's frame delta
    int32_t freeze;                          // non-zero: presentation only
    int32_t sound_enable;                    // collision sounds (1 in the live game)
    int32_t trip_active;                     // a fare is aboard
    int32_t move_option;                     // the post-impact movement's bounce flag (0 in the live game)
    const taxi_traffic_grid *grid;
    const taxi_ai_path *roads;               // the 256 road slots
    const int32_t *trig;                     // runtime sine table, its cosines following
    const int16_t *arctan;
    taxi_traffic_globals *globals;
    uint8_t *timer;                          // the traffic timer set by the game audio controller
    uint32_t *random;                        // the random word the traffic draws from
    uint32_t *counter;                       // spawn counter: chooses the cell's slot
    uint8_t spacing;                         // minimum spacing, units of 256
    const uint32_t *sizes;                   // the three size words
    taxi_world_query_fn obstacle;
    taxi_world_query_fn height;
    const void *world;                       // what the two queries query
    taxi_traffic_presentation *presentations;
    uint64_t capacity;                       // presentation records
};

// One entry of the handheld-structured restart path's traffic sprite-copy
// table (24 bytes): two copies of 0x2000 bytes of a car's art from the
// graphics package into OBJ video memory.
struct taxi_traffic_sprite_copy {
    uint32_t video_a;     // 0x06074080
    uint32_t package_a;   // the frame's package address - 0x2000
    uint8_t kept_a[4];    // left as they are
    uint32_t video_b;     // 0x06074080
    uint32_t package_b;   // the frame's package address
    uint8_t kept_b[4];
};
static_assert(sizeof(taxi_traffic_sprite_copy) == 24);
static_assert(offsetof(taxi_traffic_sprite_copy, video_b) == 12);

enum {
    TAXI_TRAFFIC_SPRITE_COPIES = 24, // three groups of eight, one group per variant
};

// The actor reset of taxi_traffic_actors_reinitialize, then the sprite-copy
// table: entry k of group g names package address B(g) + k x 0x4000, with
// B = 0x08232110, 0x08252318, 0x08272520. 0, or -1 (nothing written) for a
// null argument or the actor reset's refusals.
int taxi_traffic_scene_reinitialize(taxi_traffic_actor *actors, size_t capacity, size_t count, uint32_t *sizes,
                                    taxi_traffic_sprite_copy *table);

// Clears the first count presentation records (sound -1) and runs the
// per-actor loop with the scene's callbacks: following, post-impact motion
// and presentation. The number of cars spawned, or -1 for a missing record
// of the scene, a capacity below count, or a failing actor (the actors
// before it keep their update).
int taxi_traffic_scene_update(taxi_traffic_actor *actors, uint64_t count, taxi_traffic_scene *scene);

// The callbacks taxi_traffic_scene_update hands the per-actor loop, with the
// scene as their context.
taxi_traffic_callbacks taxi_traffic_scene_callbacks(taxi_traffic_scene *scene);
