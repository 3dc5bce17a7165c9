#pragma once

#include <cstdint>
#include <cstdio>

#include "sim/ai/ai_path.h"
#include "sim/traffic/traffic_actor.h"
#include "sim/traffic/traffic_grid.h"
#include "sim/traffic/traffic_path.h"

// The per-actor loop of the traffic tick: waiting cars are brought onto the
// roads at the grid cell under the camera, following cars step along their
// roads and are tested against the player's vehicle, cars after a contact
// slide and rejoin, and every active car is presented. What a car does in
// each state is the caller's, through the callbacks.

// A per-actor callback of the loop: (context, actor, actor index), 0 or -1.
typedef int (*taxi_traffic_actor_fn)(void *context, taxi_traffic_actor *actor, uint64_t index);

struct taxi_traffic_callbacks {
    taxi_traffic_actor_fn follow;   // an active car with state bit 0 set
    taxi_traffic_actor_fn impact;   // an active car with state bit 0 clear
    taxi_traffic_actor_fn common;   // presentation of every active car
    void *context;                  // the scene
};

// The per-actor loop. The contact cooldown (signed 16-bit) and the traffic
// timer (signed 8-bit) count down by the ticks to 0, also while frozen. Then
// for each of the first count actors: frozen, an active car is only
// presented; otherwise a waiting car counts down and spawns when its timer
// runs out, and an active car follows its road or moves after its contact;
// every car active after that is presented. The number of cars spawned, or
// -1 at the first failing actor.
int taxi_traffic_frame(taxi_traffic_actor *actors, uint64_t count, int32_t ticks, int32_t freeze, int32_t spawn_x,
                       int32_t spawn_z, const taxi_traffic_grid *grid, const taxi_ai_path *roads, uint8_t spacing,
                       uint32_t *random, uint32_t *counter, uint16_t *cooldown, uint8_t *timer,
                       const taxi_traffic_callbacks *callbacks);

// The spawning half of the loop for actor `index`: a waiting car counts down
// by the ticks; when its timer runs out it is placed at the slot (chosen by
// the spawn counter) of the cell under the spawn point, or waits 180 more
// ticks when that cell has no slot. 1 placed, 0 not, -1 for a null argument,
// an index at or beyond count or a failing placement. An active car is left
// alone (0).
int taxi_traffic_spawn_tick(taxi_traffic_actor *actors, uint64_t count, uint64_t index, int32_t ticks,
                            int32_t spawn_x, int32_t spawn_z, const taxi_traffic_grid *grid,
                            const taxi_ai_path *roads, uint8_t spacing, uint32_t *random, uint32_t *counter);

// Puts actor `index` on the chosen road at the placed cursor (heading the
// negated cursor heading, hold 0). It stays there only when no other active
// car on the same road is nearer than the spacing (dx² + dz² < spacing², in
// units of 256): then it follows its road with a random variant (a draw
// 0..65,536, modulo 3) and the spawn counter grows; otherwise it waits 180
// ticks. 1 placed, 0 refused, -1 for a null argument or an index at or
// beyond count.
int taxi_traffic_spawn_apply(taxi_traffic_actor *actors, uint64_t count, uint64_t index,
                             const taxi_traffic_spawn_choice *choice, const taxi_road_cursor *cursor, uint8_t spacing,
                             uint32_t *random, uint32_t *counter);

// The spawn trace (an open file, or null for off; the file stays the
// caller's).
void taxi_traffic_spawn_trace(std::FILE *file);
