/*
 * Tests the life of an effect slot from emission to update. Emitters check the pool's ranges and
 * their own conditions, then write slots at a shared cursor that wraps after nine, overwriting
 * live slots when the pool is full. Timers belong to the caller and pace smoke, boost and impact,
 * while surface kinds are limited by per-kind member lists. The update tests work on single slots:
 * each routine moves the slot relative to the body, grows it and steps its phase. Refused calls
 * return -1, and where the tests compare the data before and after, it is unchanged.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "sim/vehicle/body_points.h"
#include "sim/effects/effect.h"
#include "sim/effects/effect_pool.h"
#include "tests/sim/drive_fixture.h"

namespace {

// The body points of a taxi at the origin facing north: the local points
// and directions as they stand.
taxi_body_point_set points_at_rest()
{
    taxi_body_point_set s;
    const taxi_point origin = {0, 0, 0};
    // With no offset and no rotation, the velocities expected below are plain multiples of the
    // local directions, for example (-256, 256, -3,072) at the left wheel.
    EXPECT_EQ(taxi_body_points(&s, &origin, 0, 0, 0, 0, drive_fixture_runtime()->trig), 1);
    return s;
}

// Zero bytes alone would not mean empty member lists, because list entry 0 names slot 0. The reset
// call therefore follows the memset; after it a surface emission finds all three of its pairs
// available.
taxi_effect_pool empty_pool()
{
    taxi_effect_pool p;
    std::memset(&p, 0, sizeof p);
    taxi_effect_pool_session_slots_reset(&p);
    return p;
}

// Smoke conditions met at 100 km/h, one tick.
taxi_effect_input smoke_input()
{
    taxi_effect_input in{};
    in.context_flag = 1;
    // Speed is divided by 1,138 to get km/h, so 113,800 is 100. The boost factor of 4,096 below is
    // the largest that still lets smoke through, which lets a case cross the limit by adding 1.
    in.speed = 113800;
    in.boost_factor = 4096;
    in.ticks = 1;
    in.sixty = 60;
    return in;
}

void expect_point(const taxi_point &p, int32_t x, int32_t y, int32_t z, const char *what)
{
    EXPECT_EQ(p.x, x) << what;
    EXPECT_EQ(p.y, y) << what;
    EXPECT_EQ(p.z, z) << what;
}

// Filled by the emission hook in call order. The vector's address also serves as the hook's
// context, which lets observe check that the context comes back unchanged.
std::vector<std::pair<uint32_t, uint8_t>> observed;
void observe(void *context, const taxi_effect_slot *slots, uint32_t index)
{
    EXPECT_EQ(context, &observed);
    // The kind is read from the slot itself, so the slot must already be filled in when the hook
    // runs; a hook called earlier would record the old kind.
    observed.push_back({index, slots[index].kind});
}

} // namespace

TEST(Effect, SmokeEmitsAPairEveryFifteenTicks)
{
    const taxi_body_point_set pts = points_at_rest();
    taxi_effect_pool pool = empty_pool();
    taxi_effect_input in = smoke_input();
    int32_t timer = 0;
    // The return value is the number of slots written. Body points 2 and 3, the two wheels, each
    // get one, so a pair moves the cursor by 2.
    ASSERT_EQ(taxi_effect_emit_smoke(&pool, &in, &timer, &pts), 2);
    EXPECT_EQ(timer, 14);
    EXPECT_EQ(pool.cursor, 2u);
    // 100 km/h: k = 9 x (100 >> 2) = 225 times the wheels' directions.
    const taxi_effect_slot &a = pool.slots[0], &b = pool.slots[1];
    EXPECT_EQ(a.body_point, 2u);
    EXPECT_EQ(b.body_point, 3u);
    // The left wheel's direction is (-256, 256, -3,072), and 225 x 256 = 57,600 while 225 x 3,072
    // = 691,200. The right wheel differs only in the sign of x.
    expect_point(a.velocity, -57600, 57600, -691200, "left wheel");
    expect_point(b.velocity, 57600, 57600, -691200, "right wheel");
    EXPECT_EQ(a.kind, TAXI_EFFECT_SMOKE);
    EXPECT_EQ(a.life, 60);
    EXPECT_EQ(a.routine, TAXI_EFFECT_ROUTINE_SMOKE);
    EXPECT_EQ(a.scale, 0x4000);
    EXPECT_EQ(a.phase, 0);
    EXPECT_EQ(a.phase_hold, 0u);
    expect_point(a.drift, 0, 0, 0, "drift");

    // The timer lets one pair through at calls 1, 15 and 30.
    std::vector<int> emitted_at = {1};
    // The numbers fit a timer that loses the ticks, emits at 0 or below and then gains 15. Call 1
    // goes from 0 to -1 and is left at 14; call 15 reaches exactly 0 and is left at 15; call 30
    // reaches 0 again. That is why the first gap is 14 calls and the next 15.
    for (int call = 2; call <= 40; ++call)
        if (taxi_effect_emit_smoke(&pool, &in, &timer, &pts) == 2)
            emitted_at.push_back(call);
    EXPECT_EQ(emitted_at, (std::vector<int>{1, 15, 30}));

    // Conditions: each case starts with a fresh timer.
    struct condition {
        const char *name;
        // Each change edits a fresh input that would otherwise emit, so a result of 0 is due to
        // that one condition.
        void (*change)(taxi_effect_input *);
        int emitted;
    };
    const std::vector<condition> cases = {
        {"no context flag", [](taxi_effect_input *i) { i->context_flag = 0; }, 0},
        {"no drive contact", [](taxi_effect_input *i) { i->state = 0x08; }, 0},
        {"surface material A", [](taxi_effect_input *i) { i->material_flags = 0x02; }, 0},
        {"surface material B", [](taxi_effect_input *i) { i->material_flags = 0x04; }, 0},
        {"other material bits", [](taxi_effect_input *i) { i->material_flags = 0xF9; }, 2},
        {"suppressed", [](taxi_effect_input *i) { i->suppress = 1; }, 0},
        {"boost 4,096 allows smoke", [](taxi_effect_input *i) { i->boost_factor = 4096; }, 2},
        {"boost 4,097 stops it", [](taxi_effect_input *i) { i->boost_factor = 4097; }, 0},
        {"a flick window alone", [](taxi_effect_input *i) { i->flick_window = 45; }, 2},
        {"an armed flick forces it",
         [](taxi_effect_input *i) {
             // Both fields are needed: the window alone changes nothing, as the case above shows
             // with the same 45. Together they override the missing context flag, a boost factor
             // above 4,096 and the suppress flag, each of which stops smoke by itself.
             i->flick_window = 45;
             i->flick_state = 1;
             i->context_flag = 0;
             i->boost_factor = 9000;
             i->suppress = 1;
         },
         2},
    };
    for (const condition &c : cases) {
        taxi_effect_pool p = empty_pool();
        taxi_effect_input i = smoke_input();
        c.change(&i);
        int32_t t = 0;
        EXPECT_EQ(taxi_effect_emit_smoke(&p, &i, &t, &pts), c.emitted) << c.name;
        EXPECT_EQ(t, c.emitted ? 14 : 0) << c.name << ": the timer runs only when the conditions hold";
    }

    // Forced: k = (100 x 3,584) >> 12 = 87. Reversing at 1 km/h: s = -1 and
    // 9 x (-1 >> 2) = -9.
    taxi_effect_pool p = empty_pool();
    taxi_effect_input forced = smoke_input();
    forced.flick_window = 1;
    forced.flick_state = 1;
    int32_t t = 0;
    ASSERT_EQ(taxi_effect_emit_smoke(&p, &forced, &t, &pts), 2);
    // Forcing changes the speed factor as well as the conditions: 87 here against 225 for ordinary
    // smoke at the same speed.
    expect_point(p.slots[0].velocity, -256 * 87, 256 * 87, -3072 * 87, "forced");
    p = empty_pool();
    taxi_effect_input slow = smoke_input();
    slow.speed = -1138;
    t = 0;
    ASSERT_EQ(taxi_effect_emit_smoke(&p, &slow, &t, &pts), 2);
    // The factor -9 turns every component round, so the left wheel's (-256, 256, -3,072) becomes
    // (2,304, -2,304, 27,648). The shift rounds -1 >> 2 to -1; a division would give 0 and leave
    // the smoke standing still.
    expect_point(p.slots[0].velocity, 256 * 9, -256 * 9, 3072 * 9, "reversing");
}

TEST(Effect, BoostSurfaceAndImpactEmission)
{
    const taxi_body_point_set pts = points_at_rest();

    // Boost: kind 5 at the wheels, velocity 40 times the direction.
    taxi_effect_pool pool = empty_pool();
    taxi_effect_input in = smoke_input();
    // 4,097 is the first value that enables boost and also the first that stops unforced smoke, so
    // the two emitters split the range between them. Boost needs the accelerator as well.
    in.boost_factor = 4097;
    in.accelerate = 1;
    int32_t timer = 0;
    ASSERT_EQ(taxi_effect_emit_boost(&pool, &in, &timer, &pts), 2);
    EXPECT_EQ(pool.slots[0].kind, TAXI_EFFECT_BOOST);
    EXPECT_EQ(pool.slots[1].routine, TAXI_EFFECT_ROUTINE_BOOST);
    // Slot 1 is the right wheel: 40 x 256 = 10,240 and 40 x -3,072 = -122,880. Unlike smoke, the
    // factor does not depend on speed.
    expect_point(pool.slots[1].velocity, 10240, 10240, -122880, "boost");
    EXPECT_EQ(timer, 14);
    struct condition {
        const char *name;
        uint8_t accelerate, material;
        int32_t boost;
        int emitted;
    };
    // Material bit 0x02 stops boost but 0x04 does not, whereas smoke is stopped by either.
    for (const condition &c : std::vector<condition>{{"no accelerator", 0, 0, 5000, 0},
                                                     {"no boost", 1, 0, 4096, 0},
                                                     {"material A", 1, 0x02, 5000, 0},
                                                     {"material B does not stop it", 1, 0x04, 5000, 2}}) {
        taxi_effect_pool p = empty_pool();
        taxi_effect_input i = smoke_input();
        i.accelerate = c.accelerate;
        i.material_flags = c.material;
        i.boost_factor = c.boost;
        int32_t t = 0;
        EXPECT_EQ(taxi_effect_emit_boost(&p, &i, &t, &pts), c.emitted) << c.name;
    }

    // Surface kind 2 on its material just above 54,900 either way: three
    // pairs at body points 2, 3 and 4, three quarters of the directions.
    pool = empty_pool();
    taxi_effect_input s = smoke_input();
    s.material_flags = 0x02;
    s.speed = 54900;
    int32_t counter = 0;
    EXPECT_EQ(taxi_effect_emit_surface(&pool, &s, 2, &counter, &pts), 0) << "54,900 is too slow";
    EXPECT_EQ(counter, 0);
    s.speed = 54901;
    // The limit is strict, so 54,901 is the first speed that emits. The counter moves by 7 on this
    // call but stays at 0 when the speed test fails.
    ASSERT_EQ(taxi_effect_emit_surface(&pool, &s, 2, &counter, &pts), 6);
    EXPECT_EQ(counter, 7);
    for (int k = 0; k < 6; ++k) {
        // The first index of members is the kind less 2, so row 0 belongs to kind 2 and row 1 to
        // kind 3. Each row has six entries, two for each of body points 2, 3 and 4.
        EXPECT_EQ(pool.members[0][k], k);
        EXPECT_EQ(pool.slots[k].body_point, 2u + k / 2);
        EXPECT_EQ(pool.slots[k].routine, TAXI_EFFECT_ROUTINE_SURFACE);
        EXPECT_EQ(pool.slots[k].kind, 2);
    }
    // Three quarters of (-256, 256, -3,072) is (-192, 192, -2,304). The rear point's direction is
    // (0, 256, -2,048), which gives (0, 192, -1,536).
    expect_point(pool.slots[0].velocity, -192, 192, -2304, "pair at the left wheel");
    expect_point(pool.slots[5].velocity, 0, 192, -1536, "pair at the rear");
    // A pair is not emitted again while its list entries are occupied, so the call returns 0. The
    // counter still goes from 7 to 14, which means it measures accepted calls and not emitted
    // slots.
    EXPECT_EQ(taxi_effect_emit_surface(&pool, &s, 2, &counter, &pts), 0) << "every pair is full";
    EXPECT_EQ(counter, 14);

    // Kind 3 reversing: the pairs wrap round the pool from the cursor; the
    // wheels' pairs move like impacts.
    s.material_flags = 0x04;
    s.speed = -54901;
    counter = 0;
    ASSERT_EQ(taxi_effect_emit_surface(&pool, &s, 3, &counter, &pts), 6);
    // The cursor stood at 6 after the first six slots. The pairs are therefore 6 and 7 at the left
    // wheel, 8 and 0 at the right wheel, and 1 and 2 at the rear, so one pair straddles the wrap.
    EXPECT_EQ(std::vector<int32_t>(pool.members[1], pool.members[1] + 6), (std::vector<int32_t>{6, 7, 8, 0, 1, 2}));
    EXPECT_EQ(pool.slots[6].routine, TAXI_EFFECT_ROUTINE_IMPACT);
    EXPECT_EQ(pool.slots[0].routine, TAXI_EFFECT_ROUTINE_IMPACT);
    EXPECT_EQ(pool.slots[1].routine, TAXI_EFFECT_ROUTINE_SURFACE) << "the rear pair";
    EXPECT_EQ(pool.slots[1].body_point, 4u);
    // Slots 0..2 were kind 2 and are still named in kind 2's list.
    EXPECT_EQ(pool.members[0][0], 0);
    EXPECT_EQ(pool.slots[0].kind, 3);
    s.material_flags = 0x02;
    EXPECT_EQ(taxi_effect_emit_surface(&pool, &s, 3, &counter, &pts), 0) << "kind 3 needs material B";
    // Only 2 and 3 are surface kinds. Another kind is an argument error, not a condition that
    // happens to fail, hence -1 and not 0.
    EXPECT_EQ(taxi_effect_emit_surface(&pool, &s, 4, &counter, &pts), -1);

    // Impact: one slot, life 30, nine times the direction, every 7 ticks.
    pool = empty_pool();
    timer = 0;
    // The third argument blocks the emission. A blocked call leaves the timer alone, so the next
    // unblocked call can emit at once.
    EXPECT_EQ(taxi_effect_emit_impact(&pool, 5, 1, 1, 60, &timer, &pts), 0) << "blocked";
    EXPECT_EQ(timer, 0);
    ASSERT_EQ(taxi_effect_emit_impact(&pool, 5, 0, 1, 60, &timer, &pts), 1);
    EXPECT_EQ(timer, 6);
    EXPECT_EQ(pool.slots[0].kind, TAXI_EFFECT_IMPACT);
    EXPECT_EQ(pool.slots[0].life, 30);
    EXPECT_EQ(pool.slots[0].body_point, 5u);
    // Body point 5 has the direction (0, 256, 2,048): nine times that is (0, 2,304, 18,432), with
    // no speed term.
    expect_point(pool.slots[0].velocity, 0, 2304, 18432, "front impact");
    EXPECT_EQ(taxi_effect_emit_impact(&pool, 5, 0, 1, 60, &timer, &pts), 0);
    EXPECT_EQ(timer, 5);
    // Body points run from 0 to 5. The refusal comes before the timer is touched, so it stays at
    // 5.
    EXPECT_EQ(taxi_effect_emit_impact(&pool, 6, 0, 1, 60, &timer, &pts), -1);
    EXPECT_EQ(timer, 5);
}

TEST(Effect, FullPoolOverwritesAtTheCursorAndBadPoolsAreRefused)
{
    const taxi_body_point_set pts = points_at_rest();
    taxi_effect_pool pool = empty_pool();
    taxi_effect_input in = smoke_input();
    in.material_flags = 0x02;
    in.speed = 60000;
    int32_t counter = 0, timer = 0;
    observed.clear();
    taxi_effect_emit_observer(observe, &observed);
    ASSERT_EQ(taxi_effect_emit_surface(&pool, &in, 2, &counter, &pts), 6);
    // Seven ticks on each of the next two calls use up the timer's 6 and leave it below 0, so both
    // emit. Six surface slots and three impacts then fill the nine places and bring the cursor
    // back to 0.
    ASSERT_EQ(taxi_effect_emit_impact(&pool, 0, 0, 1, 60, &timer, &pts), 1);
    ASSERT_EQ(taxi_effect_emit_impact(&pool, 1, 0, 7, 60, &timer, &pts), 1);
    ASSERT_EQ(taxi_effect_emit_impact(&pool, 4, 0, 7, 60, &timer, &pts), 1);
    EXPECT_EQ(pool.cursor, 0u) << "nine live slots";
    // The tenth slot overwrites slot 0, a live surface slot its list still
    // names.
    taxi_effect_input smoke = smoke_input();
    int32_t smoke_timer = 0;
    ASSERT_EQ(taxi_effect_emit_smoke(&pool, &smoke, &smoke_timer, &pts), 2);
    // The hook is set without naming a pool, so it is taken out here; otherwise later emissions
    // would go on adding to the list compared below.
    taxi_effect_emit_observer(nullptr, nullptr);
    EXPECT_EQ(pool.slots[0].kind, TAXI_EFFECT_SMOKE);
    EXPECT_EQ(pool.slots[1].kind, TAXI_EFFECT_SMOKE);
    EXPECT_EQ(pool.members[0][0], 0);
    EXPECT_EQ(pool.cursor, 2u);
    // Each pair is a slot index and the kind written there. Indexes 0 and 1 come twice, first as
    // surface (2) and finally as smoke (1), which shows the overwriting in order.
    const std::vector<std::pair<uint32_t, uint8_t>> expected = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2},
                                                                {6, 4}, {7, 4}, {8, 4}, {0, 1}, {1, 1}};
    EXPECT_EQ(observed, expected) << "the hook sees every emitted slot";

    // A pool out of its ranges is refused by every emitter and the step.
    struct bad {
        const char *name;
        void (*damage)(taxi_effect_pool *);
    };
    // Slots are numbered 0 to 8, so 9 is the first bad index for the cursor and for a list entry.
    // Using either unchecked would reach past the slot array.
    for (const bad &b : std::vector<bad>{{"cursor 9", [](taxi_effect_pool *p) { p->cursor = 9; }},
                                         {"list entry 9", [](taxi_effect_pool *p) { p->members[1][5] = 9; }},
                                         {"list entry -2", [](taxi_effect_pool *p) { p->members[0][0] = -2; }}}) {
        taxi_effect_pool p = empty_pool();
        b.damage(&p);
        const taxi_effect_pool before = p;
        int32_t t = 0, c = 0;
        EXPECT_EQ(taxi_effect_emit_smoke(&p, &smoke, &t, &pts), -1) << b.name;
        // This input has no accelerator and no boost, which on a good pool gives 0. Getting -1
        // shows that the pool is checked before the emitter's conditions.
        EXPECT_EQ(taxi_effect_emit_boost(&p, &smoke, &t, &pts), -1) << b.name;
        EXPECT_EQ(taxi_effect_emit_surface(&p, &in, 2, &c, &pts), -1) << b.name;
        EXPECT_EQ(taxi_effect_emit_impact(&p, 0, 0, 1, 60, &t, &pts), -1) << b.name;
        EXPECT_EQ(taxi_effect_pool_step(&p, 1, nullptr, nullptr, nullptr), -1) << b.name;
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << b.name;
        EXPECT_EQ(t, 0) << b.name;
    }
    // These cases damage slot 3 and not the pool's own indexes. The last two set a live kind
    // first, because the routine of a free slot is not examined.
    for (const bad &b : std::vector<bad>{{"kind 6", [](taxi_effect_pool *p) { p->slots[3].kind = 6; }},
                                         {"body point 6",
                                          [](taxi_effect_pool *p) {
                                              p->slots[3].kind = 1;
                                              p->slots[3].routine = TAXI_EFFECT_ROUTINE_SMOKE;
                                              p->slots[3].body_point = 6;
                                          }},
                                         {"the slow routine",
                                          [](taxi_effect_pool *p) {
                                              p->slots[3].kind = 1;
                                              // taxi_effect_update_tag accepts this routine when
                                              // it is named directly, as the update test does, but
                                              // a live pool slot may not carry it.
                                              p->slots[3].routine = TAXI_EFFECT_ROUTINE_SLOW;
                                          }}}) {
        taxi_effect_pool p = empty_pool();
        b.damage(&p);
        EXPECT_EQ(taxi_effect_pool_check(&p), -1) << b.name;
        EXPECT_EQ(taxi_effect_pool_step(&p, 1, nullptr, nullptr, nullptr), -1) << b.name;
    }
    taxi_effect_pool p = empty_pool();
    p.slots[3].kind = 0;
    p.slots[3].routine = 1234; // a free slot's routine is not looked at
    EXPECT_EQ(taxi_effect_pool_check(&p), 0);
}

namespace {

// A height query of fixed answers that records where it was asked.
struct height_answer {
    int result;
    int32_t height;
    taxi_point asked;
};
// The callback type passes its world as const, yet the answer has to record the question, hence
// the const_cast. That is valid because the test's height_answer objects are not const.
int height_query(const void *world, const taxi_point *point, void *result)
{
    auto *a = const_cast<height_answer *>(static_cast<const height_answer *>(world));
    a->asked = *point;
    // The height is written only for result 1, so with any other result the caller gets no height
    // from here and has to act on the return value.
    if (a->result == 1)
        *static_cast<int32_t *>(result) = a->height;
    return a->result;
}

taxi_effect_slot live_slot(uint32_t routine, taxi_point velocity)
{
    taxi_effect_slot s;
    std::memset(&s, 0, sizeof s);
    s.kind = 1;
    s.routine = routine;
    s.scale = TAXI_EFFECT_SCALE_START;
    s.velocity = velocity;
    // A starting height of 333 matches neither the body nor the ground, so a query made at the old
    // height can be told from one made at the new.
    s.position = {0, 333, 0};
    s.life = 60;
    return s;
}

} // namespace

TEST(Effect, UpdateMovesGrowsAndStepsThePhase)
{
    const taxi_point body = {100, 200, 300};

    // Free flight: the drift gains the velocity once per update, whatever the
    // ticks; the phase steps at once and then holds for 15 ticks.
    taxi_effect_slot s = live_slot(TAXI_EFFECT_ROUTINE_SMOKE, {3 * 4096, -4096, 8192});
    // Position is the body's plus the drift >> 12, so 4,096 is one unit. A velocity of (12,288,
    // -4,096, 8,192) gives offsets 3, -1 and 2 from (100, 200, 300).
    ASSERT_EQ(taxi_effect_update_tag(&s, s.routine, &body, 1, 60, nullptr, nullptr), 0);
    expect_point(s.position, 103, 199, 302, "one update");
    EXPECT_EQ(s.phase, 1);
    EXPECT_EQ(s.phase_hold, 15u);
    EXPECT_EQ(s.scale, 0x4000 + 640);
    // Two ticks shorten the hold from 15 to 13 and add 2 x 640 to the scale, but the drift still
    // grows by one velocity. Movement therefore depends on the number of updates, growth and phase
    // on the ticks.
    ASSERT_EQ(taxi_effect_update_tag(&s, s.routine, &body, 2, 60, nullptr, nullptr), 0);
    expect_point(s.position, 106, 198, 304, "two updates");
    EXPECT_EQ(s.phase_hold, 13u);
    EXPECT_EQ(s.scale, 0x4000 + 3 * 640);
    // Seven ticks against a hold of 5 end at 0 and not at -2. The phase does not step in the same
    // update; it steps only in one that begins with the hold at 0.
    s.phase_hold = 5;
    ASSERT_EQ(taxi_effect_update_tag(&s, s.routine, &body, 7, 60, nullptr, nullptr), 0);
    EXPECT_EQ(s.phase_hold, 0u) << "the hold stops at 0";
    EXPECT_EQ(s.phase, 1);
    s.phase = 3;
    ASSERT_EQ(taxi_effect_update_tag(&s, s.routine, &body, 1, 60, nullptr, nullptr), 0);
    EXPECT_EQ(s.phase, 3) << "the last phase stays";
    EXPECT_EQ(s.phase_hold, 15u);

    // A drift of -1 (a fraction below 0) rounds toward minus infinity.
    s = live_slot(TAXI_EFFECT_ROUTINE_IMPACT, {-1, 0, 0});
    ASSERT_EQ(taxi_effect_update_tag(&s, s.routine, &body, 1, 60, nullptr, nullptr), 0);
    // The shift takes -1 >> 12 to -1 and so x to 99. A division would give 0 and leave x at 100.
    EXPECT_EQ(s.position.x, 99);

    // Scale caps: 0x6000, and 0x7800 with a hold of 7 for the slow routine.
    s = live_slot(TAXI_EFFECT_ROUTINE_SURFACE, {0, 0, 0});
    // One tick adds 640 (0x280): 0x5F00 would become 0x6180, so the cap of 0x6000 takes effect.
    s.scale = 0x5F00;
    ASSERT_EQ(taxi_effect_update_tag(&s, s.routine, &body, 1, 60, nullptr, nullptr), 0);
    EXPECT_EQ(s.scale, 0x6000);
    s = live_slot(TAXI_EFFECT_ROUTINE_SLOW, {0, 0, 0});
    s.scale = 0x7500;
    // From 0x7500 one tick gives 0x7780, still below the cap; the next would give 0x7A00 and stops
    // at 0x7800. The hold is set to 7 by the first update and is 6 after the second.
    ASSERT_EQ(taxi_effect_update_tag(&s, TAXI_EFFECT_ROUTINE_SLOW, &body, 1, 60, nullptr, nullptr), 0);
    EXPECT_EQ(s.scale, 0x7780);
    ASSERT_EQ(taxi_effect_update_tag(&s, TAXI_EFFECT_ROUTINE_SLOW, &body, 1, 60, nullptr, nullptr), 0);
    EXPECT_EQ(s.scale, 0x7800);
    EXPECT_EQ(s.phase_hold, 6u);

    // The boost follows the ground: asked under the new x, z at the old y.
    height_answer ground = {1, 77, {}};
    // The upward velocity of 50 units per update must not show in the result, since a boost slot's
    // height comes from the query alone.
    s = live_slot(TAXI_EFFECT_ROUTINE_BOOST, {4096, 4096 * 50, 0});
    ASSERT_EQ(taxi_effect_update_tag(&s, s.routine, &body, 1, 60, height_query, &ground), 0);
    expect_point(ground.asked, 101, 333, 300, "the query point");
    expect_point(s.position, 101, 77, 300, "on the ground");
    ground = {0, 77, {}};
    ASSERT_EQ(taxi_effect_update(&s, &body, 1, 60, height_query, &ground), 0);
    EXPECT_EQ(s.position.y, INT32_MIN) << "nothing found";
    // The query may answer only 1, found, or 0, nothing there. Any other value fails the update,
    // and the slot keeps its drift, scale and phase as well as its position.
    for (int bad : {2, -1}) {
        ground = {bad, 77, {}};
        const taxi_effect_slot before = s;
        EXPECT_EQ(taxi_effect_update_tag(&s, s.routine, &body, 1, 60, height_query, &ground), -1) << bad;
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << bad;
    }
    const taxi_effect_slot before = s;
    EXPECT_EQ(taxi_effect_update_tag(&s, s.routine, &body, 1, 60, nullptr, nullptr), -1) << "no query";
    EXPECT_EQ(taxi_effect_update_tag(&s, 0x08021B5E, &body, 1, 60, nullptr, nullptr), -1) << "unknown routine";
    EXPECT_EQ(taxi_effect_update_tag(&s, s.routine, nullptr, 1, 60, height_query, &ground), -1);
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
}
