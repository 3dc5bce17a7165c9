#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/effects/actor_effects.h"
#include "sim/math/random.h"
#include "tests/sim/drive_fixture.h"

namespace {

const int32_t *trig() { return drive_fixture_runtime()->trig; }

// A taxi at the origin facing north.
taxi_body_point_set points_at_rest()
{
    taxi_body_point_set s;
    const taxi_point origin = {0, 0, 0};
    EXPECT_EQ(taxi_body_points(&s, &origin, 0, 0, 0, 0, trig()), 1);
    return s;
}

taxi_actor_effects cold()
{
    taxi_actor_effects e;
    std::memset(&e, 0x5A, sizeof e);
    EXPECT_EQ(taxi_actor_effects_cold_init(&e), 0);
    return e;
}

// Nothing is emitted with this input: no context flag, no boost, no surface.
taxi_effect_input quiet_input()
{
    taxi_effect_input in{};
    in.speed = 113800;
    in.boost_factor = 4096;
    in.ticks = 1;
    in.sixty = 60;
    return in;
}

// The quiet input on a surface (material 0x02) at 60,000: a step from cold
// emits the three surface pairs.
taxi_effect_input surface_input()
{
    taxi_effect_input in = quiet_input();
    in.material_flags = 0x02;
    in.speed = 60000;
    return in;
}

int flat_ground(const void *, const taxi_point *, void *result)
{
    *static_cast<int32_t *>(result) = 0;
    return 1;
}
int failing_ground(const void *, const taxi_point *, void *) { return -1; }

} // namespace

TEST(ActorEffects, InitAndReset)
{
    taxi_actor_effects e = cold();
    taxi_actor_effects zero;
    std::memset(&zero, 0, sizeof zero);
    for (auto &list : zero.pool.members)
        for (int32_t &entry : list)
            entry = -1;
    EXPECT_EQ(std::memcmp(&e, &zero, sizeof e), 0) << "all zero but the free member lists";

    // A session reset frees every slot and list; timers, counters and body
    // points survive.
    const taxi_body_point_set pts = points_at_rest();
    taxi_effect_input in = surface_input();
    in.context_flag = 1;
    ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, flat_ground, nullptr), 6);
    in.material_flags = 0;
    ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, flat_ground, nullptr), 2);
    EXPECT_EQ(e.pool.cursor, 8u);
    const taxi_actor_effects before = e;
    ASSERT_EQ(taxi_actor_effects_session_reset(&e), 0);
    for (const taxi_effect_slot &s : e.pool.slots)
        EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(e.pool.cursor, 0u);
    EXPECT_EQ(e.pool.members[0][0], -1);
    EXPECT_EQ(e.smoke_timer, before.smoke_timer);
    EXPECT_EQ(e.surface_counter[0], 7);
    EXPECT_EQ(std::memcmp(&e.points, &pts, sizeof pts), 0);
    // No pair is blocked by the cleared slots: the next step emits all three.
    in.material_flags = 0x02;
    EXPECT_EQ(taxi_actor_effects_step(&e, &pts, &in, flat_ground, nullptr), 6);

    // A record out of its ranges is refused by everything but the cold init.
    taxi_actor_effects bad = cold();
    bad.pool.cursor = 9;
    const taxi_actor_effects bad_before = bad;
    taxi_effect_request requests[9];
    const taxi_point eye = {0, 0, 0};
    EXPECT_EQ(taxi_actor_effects_session_reset(&bad), -1);
    EXPECT_EQ(taxi_actor_effects_step(&bad, &pts, &in, flat_ground, nullptr), -1);
    EXPECT_EQ(taxi_actor_effects_advance(&bad, &in, flat_ground, nullptr), -1);
    EXPECT_EQ(taxi_actor_effects_impact(&bad, 0, 0, 1, 60), -1);
    EXPECT_EQ(taxi_actor_effects_sprites(&bad, &eye, 0, 0, 0, trig(), 192, 120, 80, 0, 1, nullptr, nullptr, requests),
              -1);
    EXPECT_EQ(std::memcmp(&bad, &bad_before, sizeof bad), 0);
    EXPECT_EQ(taxi_actor_effects_cold_init(&bad), 0);
    EXPECT_EQ(taxi_actor_effects_cold_init(nullptr), -1);
}

// One step emits smoke, the boost, surface kind 2 and kind 3 in this order,
// each at the cursor the one before left, wrapping round the nine slots. An
// armed flick forces the smoke past the boost and the surface materials.
TEST(ActorEffects, OneStepEmitsSmokeBoostThenBothSurfaceKinds)
{
    struct order_case {
        const char *name;
        uint8_t material;
        int emitted;
        uint8_t kinds[9];
        int32_t kind2[6], kind3[6];
        uint32_t cursor;
    };
    const std::vector<order_case> cases = {
        {"no surface", 0x00, 4, {1, 1, 5, 5, 0, 0, 0, 0, 0}, {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}, 4},
        // Kind 3's third pair wraps onto slot 0, over the first smoke.
        {"material B", 0x04, 10, {3, 1, 5, 5, 3, 3, 3, 3, 3}, {-1, -1, -1, -1, -1, -1}, {4, 5, 6, 7, 8, 0}, 1},
        // Material A stops the boost; kind 3 then overwrites the smoke and
        // kind 2's first three slots.
        {"both materials", 0x06, 14, {3, 3, 3, 3, 3, 2, 2, 2, 3}, {2, 3, 4, 5, 6, 7}, {8, 0, 1, 2, 3, 4}, 5},
    };
    const taxi_body_point_set pts = points_at_rest();
    for (const order_case &c : cases) {
        taxi_actor_effects e = cold();
        taxi_effect_input in = quiet_input();
        in.flick_window = 45;
        in.flick_state = 1;
        in.boost_factor = 5000;
        in.accelerate = 1;
        in.speed = 60000;
        in.material_flags = c.material;
        ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, flat_ground, nullptr), c.emitted) << c.name;
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(e.pool.slots[i].kind, c.kinds[i]) << c.name << " slot " << i;
        EXPECT_EQ(std::vector<int32_t>(e.pool.members[0], e.pool.members[0] + 6),
                  std::vector<int32_t>(c.kind2, c.kind2 + 6))
            << c.name;
        EXPECT_EQ(std::vector<int32_t>(e.pool.members[1], e.pool.members[1] + 6),
                  std::vector<int32_t>(c.kind3, c.kind3 + 6))
            << c.name;
        EXPECT_EQ(e.pool.cursor, c.cursor) << c.name;
    }
}

// A smoke slot is updated in the tick of its emission: phase 1 from then
// on, phase 2 sixteen updates later, phase 3 after another sixteen, its
// scale capped after 13 updates, and it is freed by the 60th pool step.
TEST(ActorEffects, SmokeAgesThroughItsPhasesAndExpires)
{
    const taxi_body_point_set pts = points_at_rest();
    taxi_actor_effects e = cold();
    taxi_effect_input in = quiet_input();
    in.context_flag = 1;
    ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, nullptr, nullptr), 2);
    const taxi_effect_slot &s = e.pool.slots[0];
    // Drift (-57,600, 57,600, -691,200) >> 12 = (-15, 14, -169) from body
    // point 2 at (-179, 64, -358).
    EXPECT_EQ(s.position.x, -179 - 15);
    EXPECT_EQ(s.position.y, 64 + 14);
    EXPECT_EQ(s.position.z, -358 - 169);
    EXPECT_EQ(s.phase, 1);
    EXPECT_EQ(s.life, 59);
    EXPECT_EQ(s.scale, 0x4000 + 640);

    in.context_flag = 0; // no more smoke
    std::vector<int> phases = {s.phase}, scales = {s.scale};
    int freed_at = 0;
    for (int step = 2; step <= 61 && !freed_at; ++step) {
        ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, nullptr, nullptr), 0);
        if (s.kind == 0) {
            freed_at = step;
        } else {
            phases.push_back(s.phase);
            scales.push_back(s.scale);
        }
    }
    EXPECT_EQ(freed_at, 60);
    ASSERT_EQ(phases.size(), 59u);
    EXPECT_EQ(phases[15], 1);
    EXPECT_EQ(phases[16], 2) << "the 17th update";
    EXPECT_EQ(phases[31], 2);
    EXPECT_EQ(phases[32], 3);
    EXPECT_EQ(phases[58], 3);
    EXPECT_EQ(scales[11], 0x4000 + 12 * 640);
    EXPECT_EQ(scales[12], 0x6000);
    EXPECT_EQ(e.pool.slots[1].kind, 0) << "its partner went with it";
}

// Surface effects are kept in pairs: when a pair's slots run out while the
// conditions hold, the pair is emitted again, and slots emitted past the
// expiring one are aged in the same step.
TEST(ActorEffects, SurfacePairsAreRenewedWhenTheyExpire)
{
    const taxi_body_point_set pts = points_at_rest();
    taxi_actor_effects e = cold();
    taxi_effect_input in = surface_input();
    ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, nullptr, nullptr), 6);
    for (int step = 2; step < 60; ++step)
        ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, nullptr, nullptr), 0);
    EXPECT_EQ(e.pool.slots[0].life, 1);
    ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, nullptr, nullptr), 0);
    // Slot 0 expires: pair 0 goes to slots 6, 7. Slot 1 is no longer named.
    // Slot 2: pair 1 to 8, 0. Slot 4: pair 2 to 1, 2. Slots 3 and 5 free.
    EXPECT_EQ(std::vector<int32_t>(e.pool.members[0], e.pool.members[0] + 6),
              (std::vector<int32_t>{6, 7, 8, 0, 1, 2}));
    const int lives[9] = {60, 60, 60, 0, 0, 0, 59, 59, 59};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(e.pool.slots[i].kind, lives[i] ? 2 : 0) << i;
        if (lives[i]) {
            EXPECT_EQ(e.pool.slots[i].life, lives[i]) << i;
        }
    }
    EXPECT_EQ(e.pool.slots[0].body_point, 3u);
    EXPECT_EQ(e.pool.slots[2].body_point, 4u);
    EXPECT_EQ(e.pool.cursor, 3u);
    EXPECT_EQ(e.surface_counter[0], 60 * 7 + 3 * 7) << "each emitter call and each renewal";

    // Below the speed the pairs are not renewed.
    in.speed = 54900;
    for (int step = 0; step < 61; ++step)
        ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, nullptr, nullptr), 0);
    for (const taxi_effect_slot &s : e.pool.slots)
        EXPECT_EQ(s.kind, 0);
}

// A slot is freed after its expiry has renewed the pair, even when the
// renewal landed on that very slot (the cursor stood on it): the list then
// names a free slot, so each pair shows one member until the other runs out.
TEST(ActorEffects, ARenewalOntoTheExpiringSlotIsFreedWithIt)
{
    const taxi_body_point_set pts = points_at_rest();
    taxi_actor_effects e = cold();
    taxi_effect_input in = surface_input();
    ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, nullptr, nullptr), 6);
    // Three impacts fill slots 6..8 and bring the cursor round to slot 0.
    for (int32_t ticks : {1, 7, 7})
        ASSERT_EQ(taxi_actor_effects_impact(&e, 5, 0, ticks, 60), 1);
    ASSERT_EQ(e.pool.cursor, 0u);
    for (int step = 2; step <= 60; ++step)
        ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, nullptr, nullptr), 0);
    // Slot 0 expired: pair 0 went to slots 0 and 1 and slot 0 was then
    // freed; slots 2 and 4 likewise took pairs 1 and 2 onto themselves.
    const uint8_t kinds[9] = {0, 2, 0, 2, 0, 2, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(e.pool.slots[i].kind, kinds[i]) << i;
    EXPECT_EQ(e.pool.slots[1].life, 59);
    EXPECT_EQ(std::vector<int32_t>(e.pool.members[0], e.pool.members[0] + 6),
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(e.pool.cursor, 6u);
    EXPECT_EQ(taxi_actor_effects_step(&e, &pts, &in, nullptr, nullptr), 0) << "every pair counts as full";
}

TEST(ActorEffects, ImpactAdvanceAndAllOrNothing)
{
    taxi_actor_effects e = cold();
    const taxi_body_point_set pts = points_at_rest();
    taxi_effect_input in = quiet_input();
    ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, nullptr, nullptr), 0);

    // The impact uses the body points kept by the last step.
    ASSERT_EQ(taxi_actor_effects_impact(&e, 5, 0, 1, 60), 1);
    EXPECT_EQ(e.impact_timer, 6);
    EXPECT_EQ(e.pool.slots[0].velocity.z, 2048 * 9);
    EXPECT_EQ(taxi_actor_effects_impact(&e, 5, 0, 1, 60), 0);
    EXPECT_EQ(e.impact_timer, 5);
    EXPECT_EQ(taxi_actor_effects_impact(&e, 6, 0, 1, 60), -1);

    // The advance ages without emitting, at the kept body points.
    in.context_flag = 1;
    ASSERT_EQ(taxi_actor_effects_advance(&e, &in, nullptr, nullptr), 0);
    EXPECT_EQ(e.pool.slots[0].life, 29);
    EXPECT_EQ(e.pool.slots[1].kind, 0);
    EXPECT_EQ(e.pool.slots[0].position.z, 358 + 4);

    // A boost slot whose ground query fails fails the whole step: nothing
    // of it is kept, not even the smoke emitted before the pool step.
    in.boost_factor = 5000;
    in.accelerate = 1;
    in.context_flag = 1;
    ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, flat_ground, nullptr), 2);
    EXPECT_EQ(e.pool.slots[1].kind, TAXI_EFFECT_BOOST);
    EXPECT_EQ(e.pool.slots[1].position.y, 0) << "on the ground";
    in.boost_factor = 4096;
    e.smoke_timer = 0;
    const taxi_actor_effects before = e;
    EXPECT_EQ(taxi_actor_effects_step(&e, &pts, &in, failing_ground, nullptr), -1);
    EXPECT_EQ(taxi_actor_effects_step(&e, &pts, &in, nullptr, nullptr), -1) << "no ground query for the boost";
    EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0);
    EXPECT_EQ(taxi_actor_effects_step(&e, nullptr, &in, flat_ground, nullptr), -1);
    EXPECT_EQ(taxi_actor_effects_step(&e, &pts, nullptr, flat_ground, nullptr), -1);
}

TEST(ActorEffects, SpritesOfTheVisibleSlotsInSlotOrder)
{
    taxi_actor_effects e = cold();
    const taxi_body_point_set pts = points_at_rest();
    taxi_effect_input in = quiet_input();
    in.material_flags = 0x04;
    in.speed = 60000;
    ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, nullptr, nullptr), 6);
    in.material_flags = 0;
    in.context_flag = 1;
    ASSERT_EQ(taxi_actor_effects_step(&e, &pts, &in, nullptr, nullptr), 2);

    // From 3,000 ahead of the taxi, looking back at it (yaw 2,048), every
    // slot is in view.
    const taxi_point eye = {0, 300, 2500};
    taxi_effect_request requests[9];
    uint32_t state = 99, expected = 99;
    const int n = taxi_actor_effects_sprites(&e, &eye, 0, 2048, 0, trig(), 192, 120, 80, 60000, 0, taxi_random_range,
                                             &state, requests);
    ASSERT_EQ(n, 8);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(requests[i].sheet_kind, 9) << i;
        EXPECT_EQ(requests[i].sub_index, 1) << i;
        for (int k = 0; k < 3; ++k)
            taxi_random_range(&expected, 0, 1);
    }
    EXPECT_EQ(state, expected) << "three draws for each surface sprite";
    EXPECT_EQ(requests[6].sheet_kind, 8);
    EXPECT_EQ(requests[7].flags, 4);
    // 52 km/h: k = 9 x 13 = 117, the drift's z -3,072 x 117 >> 12 = -88.
    EXPECT_EQ(requests[6].depth, 2500 + 358 + 88) << "the smoke's depth behind the rear";

    // Held: the same slots, no draws, surface frames 0.
    ASSERT_EQ(taxi_actor_effects_sprites(&e, &eye, 0, 2048, 0, trig(), 192, 120, 80, 60000, 1, nullptr, &state,
                                         requests),
              8);
    EXPECT_EQ(state, expected);
    EXPECT_EQ(requests[3].frame, 0);

    // A failure writes nothing and draws nothing: here a surface sprite
    // without a random callback.
    std::memset(requests, 0x77, sizeof requests);
    EXPECT_EQ(taxi_actor_effects_sprites(&e, &eye, 0, 2048, 0, trig(), 192, 120, 80, 60000, 0, nullptr, &state,
                                         requests),
              -1);
    EXPECT_EQ(requests[0].x, 0x77777777);
    EXPECT_EQ(state, expected);
    EXPECT_EQ(taxi_actor_effects_sprites(&e, &eye, 0, 2048, 0, trig(), 192, 120, 80, 60000, 0, taxi_random_range,
                                         nullptr, requests),
              -1)
        << "surface sprites without a state word to draw from";
    EXPECT_EQ(requests[0].x, 0x77777777);

    // Facing away from the taxi nothing is visible.
    EXPECT_EQ(taxi_actor_effects_sprites(&e, &eye, 0, 0, 0, trig(), 192, 120, 80, 60000, 0, taxi_random_range, &state,
                                         requests),
              0);
}
