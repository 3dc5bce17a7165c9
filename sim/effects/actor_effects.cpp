/*
 * Carries the taxi's effect record through its tick: emission, the pool step, impact sparks and
 * projection into sprite requests. Step, advance and impact change a local copy of the record and
 * store it back only once their calls have succeeded. The pool step calls back into update() and
 * expired(), which reach that same copy through a step_context. A new record needs the cold init
 * first, because the other operations begin with the pool check.
 */
#include "sim/effects/actor_effects.h"

#include <cstring>

namespace {

// What the pool step's callbacks work with: the record being stepped (a
// copy) and the tick's input.
struct step_context {
    // Points at the working copy, so cursor, list and counter changes made by a re-emission are
    // dropped with it when the step fails.
    taxi_actor_effects *effects;
    const taxi_effect_input *input;
    taxi_world_query_fn height;
    const void *world;
};

int update(void *context, taxi_effect_slot *slot, uint32_t routine)
{
    const step_context *c = static_cast<const step_context *>(context);
    // The index is tested before it selects a body position, because the position array has only
    // TAXI_BODY_POINTS entries.
    if (slot->body_point >= TAXI_BODY_POINTS)
        return -1;
    return taxi_effect_update_tag(slot, routine, &c->effects->points.position[slot->body_point], c->input->ticks,
                                  c->input->sixty, c->height, c->world);
}

// A surface slot ran out while its pair had a free place: the kind is
// emitted again from the current input (it fills only the free pairs).
int expired(void *context, int kind)
{
    const step_context *c = static_cast<const step_context *>(context);
    taxi_actor_effects *e = c->effects;
    // Kind 2 selects counter 0 and kind 3 counter 1. The emitter's slot count is reduced to 0 or
    // -1 here, so re-emitted slots are not part of the count that the step returns.
    return taxi_effect_emit_surface(&e->pool, c->input, kind, &e->surface_counter[kind - TAXI_EFFECT_SURFACE_A],
                                    &e->points) < 0
               ? -1
               : 0;
}

int pool_step(taxi_actor_effects *work, const taxi_effect_input *input, taxi_world_query_fn height, const void *world)
{
    step_context context = {work, input, height, world};
    return taxi_effect_pool_step(&work->pool, input->ticks, update, expired, &context);
}

} // namespace

int taxi_actor_effects_cold_init(taxi_actor_effects *effects)
{
    if (!effects)
        return -1;
    std::memset(effects, 0, sizeof *effects);
    // Zeroed member lists would name slot 0 in every place, since a free place is -1. This call
    // therefore has to follow the memset.
    return taxi_effect_pool_session_slots_reset(&effects->pool);
}

int taxi_actor_effects_session_reset(taxi_actor_effects *effects)
{
    if (!effects || taxi_effect_pool_check(&effects->pool) != 0)
        return -1;
    taxi_effect_pool_reset(&effects->pool);
    return taxi_effect_pool_session_slots_reset(&effects->pool);
}

int taxi_actor_effects_step(taxi_actor_effects *effects, const taxi_body_point_set *points,
                            const taxi_effect_input *input, taxi_world_query_fn height, const void *world)
{
    if (!effects || !points || !input || taxi_effect_pool_check(&effects->pool) != 0)
        return -1;
    taxi_actor_effects work = *effects;
    // Refreshed before the emitters run, because they take their velocities from these directions.
    // The stored set also serves later advance and impact calls, which receive no points of their
    // own.
    work.points = *points;
    // A braced list is evaluated from left to right, which fixes the order in which the emitters
    // use the shared cursor. Both surface kinds with all pairs free emit 6 + 6 = 12 times into
    // nine slots, so later emissions overwrite earlier ones and the count can exceed the pool
    // size.
    const int emitted[4] = {
        taxi_effect_emit_smoke(&work.pool, input, &work.smoke_timer, &work.points),
        taxi_effect_emit_boost(&work.pool, input, &work.boost_timer, &work.points),
        taxi_effect_emit_surface(&work.pool, input, TAXI_EFFECT_SURFACE_A, &work.surface_counter[0], &work.points),
        taxi_effect_emit_surface(&work.pool, input, TAXI_EFFECT_SURFACE_B, &work.surface_counter[1], &work.points),
    };
    int count = 0;
    for (int n : emitted) {
        if (n < 0)
            return -1;
        count += n;
    }
    // Emission leaves the position an earlier effect had in the slot; the update in this step
    // computes it from the body point.
    if (pool_step(&work, input, height, world) != 0)
        return -1;
    *effects = work;
    return count;
}

int taxi_actor_effects_advance(taxi_actor_effects *effects, const taxi_effect_input *input, taxi_world_query_fn height,
                               const void *world)
{
    if (!effects || !input || taxi_effect_pool_check(&effects->pool) != 0)
        return -1;
    taxi_actor_effects work = *effects;
    if (pool_step(&work, input, height, world) != 0)
        return -1;
    *effects = work;
    return 0;
}

int taxi_actor_effects_impact(taxi_actor_effects *effects, uint32_t body_point, uint8_t blocked, int32_t ticks,
                              int32_t sixty)
{
    if (!effects || body_point >= TAXI_BODY_POINTS || taxi_effect_pool_check(&effects->pool) != 0)
        return -1;
    taxi_actor_effects work = *effects;
    const int n = taxi_effect_emit_impact(&work.pool, body_point, blocked, ticks, sixty, &work.impact_timer,
                                          &work.points);
    // Zero is not a failure: the timer may have counted down, so the copy is stored then too.
    // Otherwise the countdown would never progress.
    if (n < 0)
        return -1;
    *effects = work;
    return n;
}

int taxi_actor_effects_sprites(const taxi_actor_effects *effects, const taxi_point *eye, int32_t pitch, int32_t yaw,
                               int32_t roll, const int32_t *sine_table, int32_t focal_length, int32_t centre_x,
                               int32_t centre_y, int32_t speed, uint8_t hold, taxi_effect_random_fn random,
                               uint32_t *random_state, taxi_effect_request *requests)
{
    if (!effects || !eye || !sine_table || !requests || taxi_effect_pool_check(&effects->pool) != 0)
        return -1;
    // Requests gather here first, so a failure at a later slot leaves the caller's array as it
    // was.
    taxi_effect_request out[TAXI_EFFECT_SLOTS];
    uint32_t state = random_state ? *random_state : 0;
    // Draws advance a local state. Without a caller's state the projection receives null instead.
    uint32_t *draws = random_state ? &state : nullptr;
    int count = 0;
    for (const taxi_effect_slot &slot : effects->pool.slots) {
        // A slot that yields no request adds 0, so the next one reuses its place and the results
        // stay contiguous.
        const int r = taxi_effect_world_sprite(&slot, eye, pitch, yaw, roll, sine_table, focal_length, centre_x,
                                               centre_y, speed, hold, random, draws, &out[count]);
        if (r < 0)
            return -1;
        count += r;
    }
    std::memcpy(requests, out, sizeof(taxi_effect_request) * static_cast<size_t>(count));
    if (random_state)
        *random_state = state;
    return count;
}
