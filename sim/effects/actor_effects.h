#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/vehicle/body_points.h"
#include "sim/effects/effect.h"
#include "sim/effects/effect_pool.h"
#include "sim/effects/effect_sprite.h"
#include "sim/world/world_query.h"

// The taxi's actor effects as the live game keeps them: the effect pool, the
// rate-limit timers and counters, and a copy of the body point set. Once a
// tick the game emits new effects from the vehicle's state, ages and moves
// the live ones and projects them into at most nine sprite requests. The
// byte layout is fixed: the effect state trace and the effect captures
// write the record byte for byte.

struct taxi_actor_effects {
    taxi_effect_pool pool;       // 0: slots, member lists, cursor
    int32_t smoke_timer;         // 700
    int32_t surface_counter[2];  // 704: kind 2, 708: kind 3
    int32_t boost_timer;         // 712
    int32_t impact_timer;        // 716
    taxi_body_point_set points;  // 720: refreshed by every step
};
static_assert(sizeof(taxi_actor_effects) == 864);
static_assert(offsetof(taxi_actor_effects, smoke_timer) == 700);
static_assert(offsetof(taxi_actor_effects, surface_counter) == 704);
static_assert(offsetof(taxi_actor_effects, boost_timer) == 712);
static_assert(offsetof(taxi_actor_effects, impact_timer) == 716);
static_assert(offsetof(taxi_actor_effects, points) == 720);

// Every operation but the cold init first checks the record (the pool's
// check) and refuses (-1, nothing written) a record that fails it or a null
// argument.

// Zeroes the whole record and frees both member lists. 0, or -1 for null.
int taxi_actor_effects_cold_init(taxi_actor_effects *effects);

// Frees and zeroes every slot, the cursor 0, both member lists free; the
// timers, counters and body points survive. 0 or -1.
int taxi_actor_effects_session_reset(taxi_actor_effects *effects);

// One tick: the body point copy is refreshed, then smoke, boost, surface
// kind 2 and kind 3 are emitted in this order, then the pool step runs with
// the input's ticks: live slots are updated at their body points (the boost
// asking `height` for the ground, a taxi_world_query_fn answering an
// int32_t), and an expired surface slot re-emits its kind. Works on a copy:
// the number of slots the four emitters emitted, or -1 with nothing written.
int taxi_actor_effects_step(taxi_actor_effects *effects, const taxi_body_point_set *points,
                            const taxi_effect_input *input, taxi_world_query_fn height, const void *world);

// The pool step alone, at the stored body points. 0 or -1.
int taxi_actor_effects_advance(taxi_actor_effects *effects, const taxi_effect_input *input, taxi_world_query_fn height,
                               const void *world);

// Impact sparks at a body point (0..5), at the stored body points and by the
// impact timer. 1 emitted, 0 not due or blocked, -1.
int taxi_actor_effects_impact(taxi_actor_effects *effects, uint32_t body_point, uint8_t blocked, int32_t ticks,
                              int32_t sixty);

// The requests of the visible slots, in slot order, into requests[0..8].
// The random state advances only on success. The count, or -1 with nothing
// written.
int taxi_actor_effects_sprites(const taxi_actor_effects *effects, const taxi_point *eye, int32_t pitch, int32_t yaw,
                               int32_t roll, const int32_t *sine_table, int32_t focal_length, int32_t centre_x,
                               int32_t centre_y, int32_t speed, uint8_t hold, taxi_effect_random_fn random,
                               uint32_t *random_state, taxi_effect_request *requests);
