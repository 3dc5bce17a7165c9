/*
 * Maintains a fixed array of effect slots, a cursor and two member lists of slot indices. The step
 * validates the pool, then ages the live slots in index order and either passes each to the update
 * callback or retires it. Slots and lists have separate resets; cold init does both without
 * reading old contents, so it can prepare fresh storage before the first step.
 */
#include "sim/effects/effect_pool.h"

#include <cstring>

#include "common/wrap.h"

namespace {

bool routine_known(uint32_t routine)
{
    return routine == TAXI_EFFECT_ROUTINE_SMOKE || routine == TAXI_EFFECT_ROUTINE_BOOST ||
           routine == TAXI_EFFECT_ROUTINE_SURFACE || routine == TAXI_EFFECT_ROUTINE_IMPACT;
}

void free_lists(taxi_effect_pool *pool)
{
    // -1 marks a free entry because 0 is a real slot index: zeroing the lists would make every
    // entry name slot 0.
    for (auto &list : pool->members)
        for (int32_t &entry : list)
            entry = -1;
}

} // namespace

int taxi_effect_pool_check(const taxi_effect_pool *pool)
{
    if (!pool || pool->cursor >= TAXI_EFFECT_SLOTS)
        return -1;
    for (const auto &list : pool->members)
        for (int32_t entry : list)
            if (entry < -1 || entry >= TAXI_EFFECT_SLOTS)
                return -1;
    for (const taxi_effect_slot &s : pool->slots) {
        // Expiry clears only the kind, so a free slot may hold stale fields and they are not
        // checked.
        if (s.kind == TAXI_EFFECT_FREE)
            continue;
        if (s.kind > TAXI_EFFECT_BOOST || s.body_point >= TAXI_BODY_POINTS || !routine_known(s.routine))
            return -1;
    }
    return 0;
}

int taxi_effect_pool_reset(taxi_effect_pool *pool)
{
    if (!pool)
        return -1;
    std::memset(pool->slots, 0, sizeof pool->slots);
    pool->cursor = 0;
    return 0;
}

int taxi_effect_pool_session_slots_reset(taxi_effect_pool *pool)
{
    if (!pool)
        return -1;
    free_lists(pool);
    return 0;
}

int taxi_effect_pool_cold_init(taxi_effect_pool *pool, int32_t *boost_timer)
{
    if (!pool || !boost_timer)
        return -1;
    std::memset(pool->slots, 0, sizeof pool->slots);
    pool->cursor = 0;
    free_lists(pool);
    *boost_timer = 0;
    return 0;
}

int taxi_effect_pool_step(taxi_effect_pool *pool, int32_t ticks, taxi_effect_update_fn update,
                          taxi_effect_expiry_fn expiry, void *context)
{
    if (taxi_effect_pool_check(pool) != 0)
        return -1;
    for (int i = 0; i < TAXI_EFFECT_SLOTS; ++i) {
        taxi_effect_slot &s = pool->slots[i];
        if (s.kind == TAXI_EFFECT_FREE)
            continue;
        // The life is a halfword, aged and tested in 32 bits.
        const int32_t left = taxi_wrap_sub(s.life, ticks);
        // The branch below tests the 32-bit result, not the stored halfword: life 10 less 4 ticks
        // leaves 6 and updates, less 10 leaves 0 and expires.
        s.life = static_cast<int16_t>(static_cast<uint16_t>(taxi_u32(left)));
        if (left > 0) {
            // A failing callback ends the step at once, and slots already aged or freed stay
            // changed.
            if (update && update(context, &s, s.routine) != 0)
                return -1;
            continue;
        }
        const int kind = s.kind;
        if (kind == TAXI_EFFECT_SURFACE_A || kind == TAXI_EFFECT_SURFACE_B) {
            int32_t *list = pool->members[kind - TAXI_EFFECT_SURFACE_A];
            bool any_free = false;
            bool cleared = false;
            for (int k = 0; k < 2 * TAXI_EFFECT_PAIRS; ++k) {
                if (!cleared && list[k] == i) {
                    list[k] = -1;
                    cleared = true;
                }
                // Tested after the clearing above, so an entry just freed counts; a full list that
                // does not name this slot gives no expiry call.
                any_free = any_free || list[k] == -1;
            }
            // The re-emission lands at the cursor, which may be this very
            // slot; the slot is freed afterwards all the same.
            if (any_free && expiry && expiry(context, kind) != 0)
                return -1;
        }
        s.kind = TAXI_EFFECT_FREE;
    }
    return 0;
}
