#pragma once

#include <cstdint>
#include <cstdio>

#include "sim/ai/ai_path.h"
#include "sim/traffic/traffic_actor.h"
#include "sim/traffic/traffic_presentation.h"
#include "sim/vehicle/vehicle.h"

// A traffic car following its road: one step along the road, the contact
// test against the player's vehicle and the near-miss rule.

enum {
    TAXI_TRAFFIC_NEAR_MISS_SPEED = 34140, // 30 km/h: a near miss needs more
    TAXI_TRAFFIC_NEAR_MISS_RANGE = 767,   // on both axes of the car's road position
};

// Counters of the near-miss rule over the follow calls while observed.
struct taxi_near_miss_observation {
    uint32_t samples;      // follow calls
    uint32_t fast;         // of those, with the speed above 34,140
    uint32_t cooled;       // of those, with the contact cooldown at 0
    uint32_t close;        // of those, with the vehicle within 767 of the road position on both axes
    uint32_t behind;       // of those, with the car just passed (the side test)
    uint32_t near_misses;
    uint32_t contacts;     // over all samples
    int32_t top_speed;     // highest speed seen; INT32_MIN before any sample
    uint64_t closest;      // smallest max(|dx|, |dz|) over the cooled samples; all ones before any
};

// Advances the cursor by the ticks unless held, counts the hold down by the
// delta (to 0) and tests the cursor's position against the vehicle. Without
// a contact the car moves to its cursor; with one it keeps its position. 1
// contact, 0 none, -1 (nothing written) for a null argument or a road that
// cannot place the cursor.
int taxi_traffic_follow_prepare(taxi_traffic_actor *actor, const taxi_ai_path *road, int32_t ticks, int32_t delta,
                                int32_t vehicle_x, int32_t vehicle_z, int32_t speed);

// 1 when the vehicle, faster than 30 km/h with the cooldown at 0, passes
// within 767 of the car's road position on both axes and has just left the
// car (its position before this tick's step) behind: (vehicle x - car x) x
// sine + (car z - vehicle z) x cosine < 0, in 32 bits. Else 0.
int taxi_traffic_near_miss(const taxi_traffic_actor *actor, int32_t vehicle_x, int32_t vehicle_z, int32_t speed,
                           uint16_t cooldown, int32_t sine, int32_t cosine);

// One tick of a following car: the road step, the near-miss rule (setting the
// globals' near-miss flag), and on contact the collision, the drivetrain's
// response and the effects. Works on copies of the actor, the vehicle's
// drivetrain (its first 252 bytes), the globals and the random word, and
// writes them and the report back only on success. 0 or -1.
int taxi_traffic_actor_follow(taxi_traffic_actor *actor, const taxi_ai_path *road, taxi_vehicle *vehicle,
                              int32_t vehicle_x, int32_t vehicle_z, int32_t sine, int32_t cosine, int32_t ticks,
                              int32_t delta, int32_t sound_enable, int32_t trip_active, taxi_traffic_globals *globals,
                              uint32_t *random, taxi_traffic_contact_report *report);

// The traffic loop's following callback for the actor at `index`, with the
// scene (a taxi_traffic_scene) as its context: taxi_traffic_actor_follow on
// the car's road with the scene's vehicle, position, heading terms, ticks,
// delta, flags, globals and random word, reporting into presentation record
// `index`. -1 also for a scene without those records, an index beyond its
// capacity or a road id beyond the road slots.
int taxi_traffic_scene_follow(void *scene, taxi_traffic_actor *actor, uint64_t index);

// The actor trace (an open file, or null for off; the file stays the
// caller's): contact lines only, or contact lines and samples (the first 32
// follow calls, every 257th, and those that change the near-miss flag).
void taxi_traffic_actor_trace(std::FILE *file);
void taxi_traffic_actor_trace_sampled(std::FILE *file);

// Starts the near-miss observation from zeroed counters; it then stays on.
void taxi_traffic_near_miss_observation_begin();
// Copies the counters; a null out is ignored.
void taxi_traffic_near_miss_observation(taxi_near_miss_observation *out);
