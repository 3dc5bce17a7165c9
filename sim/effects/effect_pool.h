#pragma once

#include <cstdint>

#include "sim/effects/effect.h"

// The effect pool's upkeep: its resets and the per-tick step that ages the
// live slots, frees the expired ones and updates the rest.

// Checks the pool: the cursor at most 8, every member list entry -1..8, and
// every live slot with a kind up to 5, a body point up to 5 and one of the
// four update routines. 0 valid, -1 not (or null).
int taxi_effect_pool_check(const taxi_effect_pool *pool);

// Zeroes the nine slots and the cursor (the member lists stay). 0 or -1.
int taxi_effect_pool_reset(taxi_effect_pool *pool);

// Frees both member lists (every entry -1). 0 or -1.
int taxi_effect_pool_session_slots_reset(taxi_effect_pool *pool);

// Zeroes the slots, the cursor and the boost timer and frees both member
// lists. 0 or -1.
int taxi_effect_pool_cold_init(taxi_effect_pool *pool, int32_t *boost_timer);

// Called for a live slot with its routine; non-zero fails the step.
typedef int (*taxi_effect_update_fn)(void *context, taxi_effect_slot *slot, uint32_t routine);
// Called with the kind (2 or 3) when a surface slot expired and its member
// list then has a free entry; non-zero fails the step.
typedef int (*taxi_effect_expiry_fn)(void *context, int kind);

// Slots 0..8 in order: a free slot is skipped; otherwise its life loses the
// ticks. At 0 or below, a surface slot's first member list entry naming it
// is freed, the expiry callback runs when the list has a free entry, and the
// slot is freed. A slot still alive is updated through the callback. The
// step works on the pool in place (the callbacks may emit into it, and a
// slot emitted past the current index is aged and updated in the same
// step); callers that need all or nothing hand it a copy. Null callbacks
// are skipped. 0, or -1 (the pool fails its check, or a callback failed).
int taxi_effect_pool_step(taxi_effect_pool *pool, int32_t ticks, taxi_effect_update_fn update,
                          taxi_effect_expiry_fn expiry, void *context);
