#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/traffic/traffic_follow.h"
#include "tests/sim/traffic_fixture.h"

namespace {

const taxi_ai_path *road0() { return &traffic_fixture_assets(1)->roads[0]; }

// The taxi 700 north of road 0's lane in city 1, facing east (sine -256,
// cosine 0), passing a car that steps from tick 109 (x 5,024) to 110
// (x 5,056, level with the taxi). At 30 km/h e = 28: box 824, circle 412,
// so the car is near (0 and -700) but not touching ((700² >> 8) = 1,914 >
// (412² >> 8) = 663).
struct pass_case {
    taxi_vehicle taxi;
    taxi_traffic_actor car = traffic_fixture_actor_on(1, 0, 109);
    taxi_traffic_globals globals{};
    uint32_t random = 99;
    taxi_traffic_contact_report report{};
    explicit pass_case(int32_t speed) : taxi(traffic_fixture_vehicle(1, 5056, 2236, 3072, speed)) {}
    int follow()
    {
        return taxi_traffic_actor_follow(&car, road0(), &taxi, 5056, 2236, -256, 0, 1, 1, 1, 0, &globals, &random,
                                         &report);
    }
};

} // namespace

TEST(TrafficFollow, ACarStepsAlongItsRoadUnlessHeld)
{
    taxi_traffic_actor a = traffic_fixture_actor_on(1, 0, 287);
    ASSERT_EQ(taxi_traffic_follow_prepare(&a, road0(), 2, 1, 0, 9000, 0), 0);
    EXPECT_EQ(a.cursor.position, 289);
    EXPECT_EQ(a.cursor.segment, 1u) << "round the south-east corner, now going north";
    EXPECT_EQ(a.x, 10752);
    EXPECT_EQ(a.z, 1536 + 32);
    EXPECT_EQ(a.cursor.heading, 0);

    // Held: no step, the hold counts down by the delta (to 0, not below).
    a.hold = 3;
    const taxi_road_cursor cursor = a.cursor;
    ASSERT_EQ(taxi_traffic_follow_prepare(&a, road0(), 1, 2, 0, 9000, 0), 0);
    EXPECT_EQ(std::memcmp(&a.cursor, &cursor, sizeof cursor), 0);
    EXPECT_EQ(a.hold, 1);
    ASSERT_EQ(taxi_traffic_follow_prepare(&a, road0(), 1, 2, 0, 9000, 0), 0);
    EXPECT_EQ(a.hold, 0);
    EXPECT_EQ(a.cursor.position, 289);
    ASSERT_EQ(taxi_traffic_follow_prepare(&a, road0(), 1, 2, 0, 9000, 0), 0);
    EXPECT_EQ(a.cursor.position, 290);

    taxi_ai_path empty{};
    const taxi_traffic_actor kept = a;
    EXPECT_EQ(taxi_traffic_follow_prepare(&a, &empty, 1, 1, 0, 9000, 0), -1);
    EXPECT_EQ(std::memcmp(&a, &kept, sizeof a), 0);
    EXPECT_EQ(taxi_traffic_follow_prepare(nullptr, road0(), 1, 1, 0, 0, 0), -1);
}

TEST(TrafficFollow, NearMissesNeedMoreThan30KmhAndACarJustPassed)
{
    taxi_traffic_near_miss_observation_begin();
    pass_case slow(34140);
    ASSERT_EQ(slow.follow(), 0);
    EXPECT_EQ(slow.globals.near_miss, 0) << "exactly 30 km/h";
    pass_case fast(34141);
    ASSERT_EQ(fast.follow(), 0);
    EXPECT_EQ(fast.globals.near_miss, 1);
    EXPECT_EQ(fast.report.contact, 0);
    EXPECT_EQ(fast.car.x, 5056);
    EXPECT_EQ(fast.random, 99u);

    taxi_near_miss_observation o;
    taxi_traffic_near_miss_observation(&o);
    EXPECT_EQ(o.samples, 2u);
    EXPECT_EQ(o.fast, 1u);
    EXPECT_EQ(o.cooled, 1u);
    EXPECT_EQ(o.close, 1u);
    EXPECT_EQ(o.behind, 1u);
    EXPECT_EQ(o.near_misses, 1u);
    EXPECT_EQ(o.contacts, 0u);
    EXPECT_EQ(o.top_speed, 34141);
    EXPECT_EQ(o.closest, 700u);

    // The rule on its own: the cooldown, the range and the side.
    const taxi_traffic_actor passed = [] {
        taxi_traffic_actor a = traffic_fixture_actor_on(1, 0, 110);
        a.x = 5024; // where it stood before its step
        return a;
    }();
    EXPECT_EQ(taxi_traffic_near_miss(&passed, 5056, 2236, 34141, 0, -256, 0), 1);
    EXPECT_EQ(taxi_traffic_near_miss(&passed, 5056, 2236, 34141, 1, -256, 0), 0) << "cooling down";
    EXPECT_EQ(taxi_traffic_near_miss(&passed, 5056, 1536 + 767, 34141, 0, -256, 0), 1) << "767 away";
    EXPECT_EQ(taxi_traffic_near_miss(&passed, 5056, 1536 + 768, 34141, 0, -256, 0), 0) << "768 away";
    EXPECT_EQ(taxi_traffic_near_miss(&passed, 5024, 2236, 34141, 0, -256, 0), 0) << "level: (0 x -256) is not < 0";
    EXPECT_EQ(taxi_traffic_near_miss(&passed, 5056, 2236, 34141, 0, 256, 0), 0) << "facing west: still ahead";
    EXPECT_EQ(taxi_traffic_near_miss(nullptr, 5056, 2236, 34141, 0, -256, 0), 0);

    // A near miss and a contact in one call: the taxi on the lane at
    // (5,056, 1,536) overtakes the car, which steps from 5,024 (behind it:
    // 32 x -256 < 0) onto the taxi's own place. The contact pushes it out
    // (o = 5,024 + 71 - 5,056 = 39, so it lands the box of 824 ahead) and
    // clears the near-miss flag again.
    taxi_traffic_near_miss_observation_begin();
    pass_case both(34141);
    both.taxi = traffic_fixture_vehicle(1, 5056, 1536, 3072, 34141);
    ASSERT_EQ(taxi_traffic_actor_follow(&both.car, road0(), &both.taxi, 5056, 1536, -256, 0, 1, 1, 1, 0,
                                        &both.globals, &both.random, &both.report),
              0);
    EXPECT_EQ(both.report.contact, 1);
    EXPECT_EQ(both.car.x, 5056 + 824);
    EXPECT_EQ(both.car.impulse_x, 4267);
    EXPECT_EQ(both.globals.near_miss, 0) << "the contact clears the flag the near miss set";
    EXPECT_EQ(both.globals.cooldown, 60);
    taxi_traffic_near_miss_observation(&o);
    EXPECT_EQ(o.samples, 1u);
    EXPECT_EQ(o.near_misses, 1u);
    EXPECT_EQ(o.contacts, 1u);
    EXPECT_EQ(o.closest, 0u);
}

// The traffic loop's following callback steps the car with the scene's
// values and reports into the car's record; a scene it cannot work with is
// refused with nothing written.
TEST(TrafficFollow, TheSceneCallbackStepsTheCarOrRefusesAnIncompleteScene)
{
    traffic_fixture_tick t(1);
    const taxi_traffic_actor start = traffic_fixture_actor_on(1, 0, 287);
    taxi_traffic_actor car = start;
    t.presentations[1].report.sound = 7;
    ASSERT_EQ(taxi_traffic_scene_follow(&t.scene, &car, 1), 0);
    EXPECT_EQ(car.cursor.position, 288);
    EXPECT_EQ(car.x, car.cursor.x);
    EXPECT_EQ(car.z, car.cursor.z);
    EXPECT_EQ(t.presentations[1].report.sound, -1);
    EXPECT_EQ(t.presentations[1].report.contact, 0);

    struct defect {
        const char *name;
        void (*apply)(taxi_traffic_scene *, taxi_traffic_actor *, uint64_t *);
    };
    const defect defects[] = {
        {"road id", [](taxi_traffic_scene *, taxi_traffic_actor *a, uint64_t *) { a->road = 256; }},
        {"roads", [](taxi_traffic_scene *s, taxi_traffic_actor *, uint64_t *) { s->roads = nullptr; }},
        {"vehicle", [](taxi_traffic_scene *s, taxi_traffic_actor *, uint64_t *) { s->vehicle = nullptr; }},
        {"globals", [](taxi_traffic_scene *s, taxi_traffic_actor *, uint64_t *) { s->globals = nullptr; }},
        {"random", [](taxi_traffic_scene *s, taxi_traffic_actor *, uint64_t *) { s->random = nullptr; }},
        {"records", [](taxi_traffic_scene *s, taxi_traffic_actor *, uint64_t *) { s->presentations = nullptr; }},
        {"index", [](taxi_traffic_scene *s, taxi_traffic_actor *, uint64_t *i) { *i = s->capacity; }},
    };
    for (const defect &d : defects) {
        SCOPED_TRACE(d.name);
        traffic_fixture_tick broken(1);
        taxi_traffic_actor a = start;
        uint64_t index = 1;
        d.apply(&broken.scene, &a, &index);
        const taxi_traffic_actor kept = a;
        EXPECT_EQ(taxi_traffic_scene_follow(&broken.scene, &a, index), -1);
        EXPECT_EQ(std::memcmp(&a, &kept, sizeof a), 0);
        EXPECT_EQ(broken.presentations[1].report.sound, 0);
    }
    EXPECT_EQ(taxi_traffic_scene_follow(nullptr, &car, 0), -1);
    EXPECT_EQ(taxi_traffic_scene_follow(&t.scene, nullptr, 0), -1);
}
