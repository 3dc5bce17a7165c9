/*
 * Drives the effect pool directly, with callbacks that record what a step asks for in place of
 * real updates and renewals. A step takes the ticks off each live slot, then either updates the
 * slot or frees it and its entry in the member list of its kind. The remaining tests separate the
 * resets by what each one clears.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "sim/effects/effect_pool.h"

namespace {

// The pool pointer turns a slot address into an index, so it must be set before any step. The
// default of -1 matches no slot, so no update fails.
struct pool_calls {
    std::vector<std::pair<int, uint32_t>> updates; // slot index, routine
    std::vector<int> expiries;
    const taxi_effect_pool *pool;
    int fail_update_at = -1;
};
int record_update(void *context, taxi_effect_slot *slot, uint32_t routine)
{
    auto *c = static_cast<pool_calls *>(context);
    const int index = static_cast<int>(slot - c->pool->slots);
    // Recorded before the result is chosen, so a failing update is listed too.
    c->updates.push_back({index, routine});
    return index == c->fail_update_at ? -1 : 0;
}
int record_expiry(void *context, int kind)
{
    static_cast<pool_calls *>(context)->expiries.push_back(kind);
    return 0;
}

} // namespace

TEST(EffectPool, StepAgesUpdatesAndExpires)
{
    taxi_effect_pool pool;
    std::memset(&pool, 0, sizeof pool);
    // Slots not filled here keep kind 0 and must get no callback.
    const auto put = [&](int i, uint8_t kind, int16_t life, uint32_t routine) {
        pool.slots[i].kind = kind;
        pool.slots[i].life = life;
        pool.slots[i].routine = routine;
    };
    put(0, 1, 1, TAXI_EFFECT_ROUTINE_SMOKE);   // expires, no list
    put(2, 2, 3, TAXI_EFFECT_ROUTINE_SURFACE); // lives on
    put(4, 2, 2, TAXI_EFFECT_ROUTINE_SURFACE); // expires, named twice in kind 2's list
    put(5, 3, 1, TAXI_EFFECT_ROUTINE_IMPACT);  // expires, not named in kind 3's full list
    put(7, 5, 9, TAXI_EFFECT_ROUTINE_BOOST);
    // Entries may name free slots, such as 6 here, and still count as taken. Kind 3's list also
    // names slot 0, which expires as kind 1, so its entry must survive: expiry searches only the
    // list of the slot's own kind.
    const int32_t kind2[6] = {4, 4, 2, 6, 1, 3}, kind3[6] = {0, 1, 2, 3, 6, 8};
    std::memcpy(pool.members[0], kind2, sizeof kind2);
    std::memcpy(pool.members[1], kind3, sizeof kind3);

    pool_calls calls;
    calls.pool = &pool;
    ASSERT_EQ(taxi_effect_pool_step(&pool, 2, record_update, record_expiry, &calls), 0);
    EXPECT_EQ(calls.updates, (std::vector<std::pair<int, uint32_t>>{{2, TAXI_EFFECT_ROUTINE_SURFACE},
                                                                    {7, TAXI_EFFECT_ROUTINE_BOOST}}));
    // 3 - 2 leaves 1, while slot 4 reaches exactly 0 and expires.
    EXPECT_EQ(pool.slots[2].life, 1);
    EXPECT_EQ(pool.slots[7].life, 7);
    for (int i : {0, 4, 5})
        EXPECT_EQ(pool.slots[i].kind, 0) << i;
    // Only the first entry naming slot 4 is freed; kind 2's list then has a
    // free entry, so its expiry runs. Kind 3's list stays full: no expiry.
    EXPECT_EQ(std::vector<int32_t>(pool.members[0], pool.members[0] + 6), (std::vector<int32_t>{-1, 4, 2, 6, 1, 3}));
    EXPECT_EQ(std::vector<int32_t>(pool.members[1], pool.members[1] + 6), (std::vector<int32_t>{0, 1, 2, 3, 6, 8}));
    EXPECT_EQ(calls.expiries, (std::vector<int>{2}));

    // A failing update fails the step.
    calls = {};
    // The assignment above also cleared the pool pointer, which record_update needs.
    calls.pool = &pool;
    // Slot 2 has one tick left and expires first, so slot 7 gets the only update of this step.
    calls.fail_update_at = 7;
    EXPECT_EQ(taxi_effect_pool_step(&pool, 1, record_update, record_expiry, &calls), -1);
}

TEST(EffectPool, ResetsAndColdInit)
{
    taxi_effect_pool pool;
    std::memset(&pool, 0x33, sizeof pool);
    ASSERT_EQ(taxi_effect_pool_reset(&pool), 0);
    EXPECT_EQ(pool.cursor, 0u);
    EXPECT_EQ(pool.slots[8].kind, 0);
    EXPECT_EQ(pool.members[0][0], 0x33333333) << "the lists stay";
    ASSERT_EQ(taxi_effect_pool_session_slots_reset(&pool), 0);
    EXPECT_EQ(pool.members[1][5], -1);
    // Filled with junk again, so the cold init has to clear slots, cursor and lists by itself.
    std::memset(&pool, 0x33, sizeof pool);
    int32_t boost_timer = 5;
    ASSERT_EQ(taxi_effect_pool_cold_init(&pool, &boost_timer), 0);
    EXPECT_EQ(boost_timer, 0);
    EXPECT_EQ(pool.cursor, 0u);
    EXPECT_EQ(pool.slots[4].life, 0);
    EXPECT_EQ(pool.members[0][3], -1);
    EXPECT_EQ(taxi_effect_pool_check(&pool), 0);
    EXPECT_EQ(taxi_effect_pool_reset(nullptr), -1);
    EXPECT_EQ(taxi_effect_pool_session_slots_reset(nullptr), -1);
    EXPECT_EQ(taxi_effect_pool_cold_init(&pool, nullptr), -1);
    EXPECT_EQ(taxi_effect_pool_check(nullptr), -1);
}
