#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/math/random.h"
#include "sim/traffic/traffic_update.h"
#include "sim/world/world_query.h"
#include "tests/sim/traffic_fixture.h"
#include "tools/assetgen/compact_world_gen.h"

namespace {

// A taxi parked at a city's start, at rest: mid-way along the west ring
// road between its two lanes, 512 from each, beyond its contact circle of
// 384.
taxi_vehicle parked_taxi(int city)
{
    const world_gen_spawn s = world_gen_compact_spawn(city - 1);
    return traffic_fixture_vehicle(city, s.x, s.z, s.heading, 0);
}

uint32_t advanced(uint32_t word, int draws, int32_t hi)
{
    for (int i = 0; i < draws; ++i)
        taxi_random_range(&word, 0, hi);
    return word;
}

bool bytes_equal(const void *a, const void *b, size_t n) { return std::memcmp(a, b, n) == 0; }

} // namespace

TEST(TrafficUpdate, TheLoopCountsTheCooldownAndTimerDownAsSignedValues)
{
    traffic_fixture_tick t(1);
    taxi_vehicle taxi = parked_taxi(1);
    struct row {
        uint16_t cooldown;
        uint8_t timer;
        int32_t ticks;
        uint16_t cooldown_after;
        uint8_t timer_after;
    };
    const std::vector<row> rows = {
        {60, 5, 1, 59, 4},
        {60, 5, 7, 53, 0},
        {0x8000, 200, 1, 0, 0},  // -32,768 and -56 as signed: 0
        {0x7FFF, 127, 1, 0x7FFE, 126},
    };
    for (const row &r : rows) {
        t.globals.cooldown = r.cooldown;
        t.timer = r.timer;
        t.scene.ticks = r.ticks;
        ASSERT_EQ(taxi_traffic_drive_update(t.actors.data(), 0, &t.scene, &taxi), 0);
        EXPECT_EQ(t.globals.cooldown, r.cooldown_after) << r.cooldown;
        EXPECT_EQ(t.timer, r.timer_after) << unsigned{r.timer};
    }
    // Frozen, they still count down.
    t.scene.freeze = 1;
    t.scene.ticks = 1;
    t.globals.cooldown = 9;
    ASSERT_EQ(taxi_traffic_drive_update(t.actors.data(), 0, &t.scene, &taxi), 0);
    EXPECT_EQ(t.globals.cooldown, 8);
}

TEST(TrafficUpdate, ACarSpawnsInTheCellUnderTheCamera)
{
    traffic_fixture_tick t(1);
    ASSERT_EQ(taxi_traffic_actors_reinitialize(t.actors.data(), 50, 1, t.sizes), 0);
    t.eye(6000, 4100); // city 1's centre cell: road 1 at tick 464 (x 8,192, z 6,656, going west)
    t.scene.ticks = 179;
    ASSERT_EQ(taxi_traffic_scene_update(t.actors.data(), 1, &t.scene), 0) << "still waiting";
    EXPECT_EQ(t.actors[0].timer, 1);
    EXPECT_EQ(t.presentations[0].prepared, 0);
    EXPECT_EQ(t.presentations[0].report.sound, -1);

    const uint32_t random = t.random;
    t.scene.ticks = 1;
    ASSERT_EQ(taxi_traffic_scene_update(t.actors.data(), 1, &t.scene), 1);
    const taxi_traffic_actor &a = t.actors[0];
    EXPECT_EQ(a.state, 1u);
    EXPECT_EQ(a.timer, 0);
    EXPECT_EQ(a.road, 1u);
    EXPECT_EQ(a.cursor.position, 464);
    EXPECT_EQ(a.x, 8192);
    EXPECT_EQ(a.z, 6656);
    uint32_t word = random;
    EXPECT_EQ(a.variant, uint32_t(taxi_random_range(&word, 0, 65536) % 3)) << "one draw 0..65,536";
    EXPECT_EQ(t.random, word);
    EXPECT_EQ(t.counter, 1u);
    // Presented in the same tick, already facing along its road.
    EXPECT_EQ(a.heading, -3072);
    EXPECT_EQ(t.presentations[0].prepared, 1);
    EXPECT_EQ(t.presentations[0].world_x, 8192);
    // It moves from the next tick on.
    ASSERT_EQ(taxi_traffic_scene_update(t.actors.data(), 1, &t.scene), 0);
    EXPECT_EQ(a.cursor.position, 465);
    EXPECT_EQ(a.x, 8160);
}

TEST(TrafficUpdate, TheLevelsCarsComeOneAfterAnotherAtTheirSpacing)
{
    // Level 0: 5 cars, spacing 28 (784 in squared units of 256). One straight
    // road north from the origin and back, driven at `speed` units a tick,
    // and one cell round the camera whose only slot starts at tick 4. The
    // reset lets car i try at tick 180 (i + 1); a new car stands 4 x speed up
    // the road, the car before it 180 ticks further on. At 48 a tick that is
    // 8,640 (-33.75, floored to -34: 1,156) and every car gets in; at 32 it
    // is 5,760 (-22.5 to -23: 529 < 784), so the car waits 180 more ticks,
    // and one car gets in every 360 ticks.
    struct row {
        int32_t speed;
        std::vector<int> spawn_ticks;   // of the first 1,000
        std::vector<int32_t> positions; // of the cars in play after 1,000 ticks (-1: waiting)
        std::vector<int32_t> timers;
    };
    const std::vector<row> rows = {
        {48, {180, 360, 540, 720, 900}, {824, 644, 464, 284, 104}, {0, 0, 0, 0, 0}},
        {32, {180, 540, 900}, {824, 464, 104, -1, -1}, {0, 0, 0, 80, 80}},
    };
    for (const row &r : rows) {
        traffic_fixture_tick t(1, 0);
        ASSERT_EQ(taxi_traffic_density(0), 5);
        ASSERT_EQ(t.scene.spacing, 28);
        std::vector<taxi_road_point> points = {
            {0, 0, 0, 0, 0}, {2000, 0, 2000 * r.speed, 2048, 0}, {4000, 0, 0, 0, 0}};
        std::vector<taxi_ai_path> roads(TAXI_TRAFFIC_ROAD_SLOTS);
        roads[0] = {points.data(), points.size()};
        taxi_traffic_cell cell{};
        cell.used = 1;
        cell.start[0] = 1;
        const taxi_traffic_grid grid = {1, 1, 1 << 20, 1 << 20, -(1 << 19), -(1 << 19), 0, &cell};
        t.scene.grid = &grid;
        t.scene.roads = roads.data();
        t.scene.height = [](const void *, const taxi_point *, void *out) {
            *static_cast<int32_t *>(out) = 0;
            return 1;
        };
        t.eye(0, 20000);
        // The cars beyond the level's count and their records take no part.
        std::memset(&t.actors[5], 0x33, 45 * sizeof t.actors[0]);
        std::memset(&t.presentations[5], 0x5A, 45 * sizeof t.presentations[0]);
        const std::vector<taxi_traffic_actor> others(t.actors.begin() + 5, t.actors.end());
        const std::vector<taxi_traffic_presentation> records(t.presentations.begin() + 5, t.presentations.end());

        std::vector<int> spawn_ticks;
        for (int tick = 1; tick <= 1000; ++tick) {
            const int spawned = taxi_traffic_scene_update(t.actors.data(), 5, &t.scene);
            ASSERT_GE(spawned, 0) << tick;
            if (spawned == 1)
                spawn_ticks.push_back(tick);
            ASSERT_LE(spawned, 1) << tick;
        }
        EXPECT_EQ(spawn_ticks, r.spawn_ticks) << r.speed;
        for (int i = 0; i < 5; ++i) {
            const taxi_traffic_actor &a = t.actors[i];
            EXPECT_EQ(a.timer, r.timers[i]) << r.speed << " car " << i;
            if (r.positions[i] < 0)
                continue;
            EXPECT_EQ(a.state, 1u) << r.speed << " car " << i;
            EXPECT_EQ(a.cursor.position, r.positions[i]) << r.speed << " car " << i;
            EXPECT_EQ(a.x, 0) << r.speed << " car " << i;
            EXPECT_EQ(a.z, r.positions[i] * r.speed) << r.speed << " car " << i;
        }
        EXPECT_EQ(t.counter, uint32_t(r.spawn_ticks.size())) << r.speed;
        EXPECT_EQ(t.random, advanced(12345, int(r.spawn_ticks.size()), 65536)) << r.speed;
        EXPECT_TRUE(bytes_equal(&t.actors[5], others.data(), others.size() * sizeof others[0])) << r.speed;
        EXPECT_TRUE(bytes_equal(&t.presentations[5], records.data(), records.size() * sizeof records[0]))
            << r.speed;
    }
}

TEST(TrafficUpdate, SpawnsThatCannotBeMadeWaitAgain)
{
    // Under a cell without traffic (city 2, north of the plaza): 180 more
    // ticks, no draw, the counter kept.
    {
        traffic_fixture_tick t(2);
        ASSERT_EQ(taxi_traffic_actors_reinitialize(t.actors.data(), 50, 1, t.sizes), 0);
        t.actors[0].timer = 1;
        t.eye(6000, 10000);
        ASSERT_EQ(taxi_traffic_scene_update(t.actors.data(), 1, &t.scene), 0);
        EXPECT_EQ(t.actors[0].timer, 180);
        EXPECT_EQ(t.random, 12345u);
        EXPECT_EQ(t.counter, 0u);
        EXPECT_EQ(t.presentations[0].prepared, 0);
    }
    // Too close to an active car on the same road: the car is put on the road
    // but waits; a car on another road and a waiting car do not count.
    traffic_fixture_tick t(1);
    t.eye(6000, 6000);
    t.actors[0] = {};
    t.actors[0].timer = 1;
    t.actors[0].state = 0x80;
    t.actors[1] = traffic_fixture_actor_on(1, 1, 475); // 11 ticks (352 units) on: dx = 352 >> 8 = 1 < 12
    t.actors[2] = traffic_fixture_actor_on(1, 0, 0);
    t.actors[2].x = 8192;
    t.actors[2].z = 6656;
    t.actors[3] = traffic_fixture_actor_on(1, 1, 464);
    t.actors[3].timer = 50;
    ASSERT_EQ(taxi_traffic_scene_update(t.actors.data(), 1, &t.scene), 1) << "count 1: only actor 0 takes part";
    EXPECT_EQ(t.actors[0].state, 1u) << "placed: actor 1 is beyond the count";
    t.actors[0] = {};
    t.actors[0].timer = 1;
    t.actors[0].state = 0x80;
    t.counter = 0;
    const uint32_t random = t.random;
    ASSERT_EQ(taxi_traffic_scene_update(t.actors.data(), 4, &t.scene), 0);
    const taxi_traffic_actor &a = t.actors[0];
    EXPECT_EQ(a.timer, 180);
    EXPECT_EQ(a.state, 0x80u) << "still waiting";
    EXPECT_EQ(a.road, 1u);
    EXPECT_EQ(a.cursor.position, 464);
    EXPECT_EQ(a.x, 8192);
    EXPECT_EQ(a.heading, -3072);
    EXPECT_EQ(t.random, random);
    EXPECT_EQ(t.counter, 0u);
}

TEST(TrafficUpdate, SpawnSpacingIsMeasuredInFlooredUnitsOf256)
{
    // A car placed at (10,000, 20,000) on road 3 with spacing 12 (144 in
    // squared units) next to one other car: dx = floor((10,000 - its x) /
    // 256) and dz likewise; it stays when dx² + dz² is not below 144.
    struct row {
        const char *name;
        int32_t ddx, ddz;  // new position minus the other car's
        int32_t other_timer;
        uint32_t other_road;
        int result;
    };
    const std::vector<row> rows = {
        {"exactly the spacing ahead: 12² is not below 12²", 3072, 0, 0, 3, 1},
        {"one unit short: 11", 3071, 0, 0, 3, 0},
        {"exactly the spacing behind: -12", -3072, 0, 0, 3, 1},
        {"-2,817 floors to -12, not -11", -2817, 0, 0, 3, 1},
        {"2,817 is 11", 2817, 0, 0, 3, 0},
        {"on z too: -2,817", 0, -2817, -40, 3, 1},
        {"diagonal 8 and 8: 128", 2303, 2303, 0, 3, 0},
        {"diagonal 9 and 8: 145", 2304, 2303, 0, 3, 1},
        {"a car at timer 0 is active and counts", 0, 0, 0, 3, 0},
        {"a waiting car does not count", 0, 0, 1, 3, 1},
        {"a car on another road does not count", 0, 0, -5, 4, 1},
    };
    const taxi_traffic_spawn_choice choice = {0, 3, 0};
    taxi_road_cursor cursor{};
    cursor.position = 40;
    cursor.segment = 2;
    cursor.x = 10000;
    cursor.z = 20000;
    cursor.heading = 1024;
    for (const row &r : rows) {
        std::vector<taxi_traffic_actor> actors(2);
        actors[0].state = 0x80;
        actors[0].timer = -2;   // its wait has run out
        actors[0].hold = 9;
        actors[1].timer = r.other_timer;
        actors[1].road = r.other_road;
        actors[1].x = 10000 - r.ddx;
        actors[1].z = 20000 - r.ddz;
        uint32_t random = 12345, counter = 7;
        ASSERT_EQ(taxi_traffic_spawn_apply(actors.data(), 2, 0, &choice, &cursor, 12, &random, &counter), r.result)
            << r.name;
        const taxi_traffic_actor &a = actors[0];
        // Either way the car is put on the road.
        EXPECT_EQ(a.road, 3u) << r.name;
        EXPECT_EQ(a.cursor.position, 40) << r.name;
        EXPECT_EQ(a.x, 10000) << r.name;
        EXPECT_EQ(a.z, 20000) << r.name;
        EXPECT_EQ(a.heading, -1024) << r.name;
        EXPECT_EQ(a.hold, 0) << r.name;
        if (r.result == 1) {
            uint32_t word = 12345;
            EXPECT_EQ(a.variant, uint32_t(taxi_random_range(&word, 0, 65536) % 3)) << r.name;
            EXPECT_EQ(random, word) << r.name;
            EXPECT_EQ(a.state, 1u) << r.name;
            EXPECT_EQ(a.timer, -2) << r.name;
            EXPECT_EQ(counter, 8u) << r.name;
        } else {
            EXPECT_EQ(random, 12345u) << r.name;
            EXPECT_EQ(a.state, 0x80u) << r.name;
            EXPECT_EQ(a.timer, 180) << r.name;
            EXPECT_EQ(counter, 7u) << r.name;
        }
    }
    std::vector<taxi_traffic_actor> actors(2);
    uint32_t random = 1, counter = 0;
    EXPECT_EQ(taxi_traffic_spawn_apply(actors.data(), 2, 2, &choice, &cursor, 12, &random, &counter), -1)
        << "an index at the count";
    EXPECT_EQ(taxi_traffic_spawn_apply(actors.data(), 2, 0, nullptr, &cursor, 12, &random, &counter), -1);
}

TEST(TrafficUpdate, FrozenCarsAreOnlyPresented)
{
    traffic_fixture_tick t(1);
    taxi_vehicle taxi = parked_taxi(1);
    t.actors[0] = traffic_fixture_actor_on(1, 0, 100);
    t.actors[0].heading = 0;
    t.actors[1].timer = 1;
    t.eye(4000, -3000);
    t.scene.freeze = 1;
    const std::vector<taxi_traffic_actor> before = t.actors;
    ASSERT_EQ(taxi_traffic_drive_update(t.actors.data(), 2, &t.scene, &taxi), 0);
    EXPECT_TRUE(bytes_equal(&t.actors[1], &before[1], sizeof before[1])) << "no count-down, no spawn";
    EXPECT_EQ(t.actors[0].cursor.position, 100);
    EXPECT_EQ(t.actors[0].heading, 0) << "no turn";
    EXPECT_EQ(t.presentations[0].prepared, 1);
    EXPECT_EQ(t.presentations[0].drawn, 1);
    EXPECT_EQ(t.counter, 0u);
}

TEST(TrafficUpdate, PresentationRecordsOfCarsInFrontBehindAndTooFar)
{
    traffic_fixture_tick t(1);
    taxi_vehicle taxi = parked_taxi(1);
    // The eye 1,024 up at (4,736, 6,536), looking south (yaw 2,048): a car on
    // road 0 at (4,736, 1,536) stands 5,000 ahead.
    t.eye(4736, 6536);
    t.scene.yaw = 2048;
    t.actors[0] = traffic_fixture_actor_on(1, 0, 100);
    t.actors[0].variant = 1;
    t.actors[0].hold = 5;                              // held: it stays put and keeps its heading
    t.actors[1] = traffic_fixture_actor_on(1, 1, 100); // (2,688, 9,728): behind the eye
    t.actors[2] = traffic_fixture_actor_on(1, 1, 0);
    t.actors[2].x = 4736 + 23041;                      // flung too far east, still sliding
    t.actors[2].state = 0;
    t.actors[2].impulse_x = 1000;
    ASSERT_EQ(taxi_traffic_drive_update(t.actors.data(), 3, &t.scene, &taxi), 0);

    const taxi_traffic_presentation &p = t.presentations[0];
    EXPECT_EQ(p.drawn, 1);
    EXPECT_EQ(p.prepared, 1);
    EXPECT_EQ(p.variant, 1);
    EXPECT_EQ(p.size, 656896u);
    EXPECT_EQ(p.world_x, 4736);
    EXPECT_EQ(p.height, 0);
    EXPECT_EQ(p.world_z, 1536);
    EXPECT_EQ(p.view.x, 0);
    EXPECT_EQ(p.view.y, -1024);
    EXPECT_EQ(p.view.z, 5000);
    EXPECT_EQ(p.view.angle, 0);
    EXPECT_EQ(p.view.frame, 4) << "(2,048 - 1,024 + 0 + 128) >> 8";
    EXPECT_EQ(p.quad.x0, -641);
    EXPECT_EQ(p.quad.y0, -1024 + 641);
    EXPECT_EQ(p.quad.x1, 641);
    EXPECT_EQ(p.quad.y1, -1024);
    // 120 + 192 x -641 / 5,000 = 120 - 24; 80 - 192 x -383 / 5,000 = 80 + 14;
    // 80 - 192 x -1,024 / 5,000 = 80 + 39.
    EXPECT_EQ(p.screen.left, 96);
    EXPECT_EQ(p.screen.top, 94);
    EXPECT_EQ(p.screen.right, 144);
    EXPECT_EQ(p.screen.bottom, 119);
    // s = (5,000 - 4,608) x 1,024 / 38,400 = 10.
    EXPECT_EQ(p.bucket, (drive_fixture_runtime()->trig[10] * 127) >> 8);
    EXPECT_EQ(p.report.contact, 0);
    EXPECT_EQ(p.report.sound, -1);
    EXPECT_EQ(t.actors[0].heading, -1024);
    EXPECT_EQ(t.actors[0].hold, 4);

    // Behind the eye: prepared but not drawn, without world fields or bucket.
    const taxi_traffic_presentation &q = t.presentations[1];
    EXPECT_EQ(q.prepared, 1);
    EXPECT_EQ(q.drawn, 0);
    EXPECT_EQ(q.view.z, -(9728 - 6536));
    EXPECT_EQ(q.world_x, 0);
    EXPECT_EQ(q.bucket, 0);
    EXPECT_EQ(q.size, 583680u);

    // Too far: sent back to waiting with an empty record.
    EXPECT_EQ(t.actors[2].timer, 180);
    taxi_traffic_presentation empty{};
    empty.report.sound = -1;
    EXPECT_TRUE(bytes_equal(&t.presentations[2], &empty, sizeof empty));

    // A variant beyond the three sheets fails the update.
    t.actors[0].variant = 3;
    EXPECT_EQ(taxi_traffic_drive_update(t.actors.data(), 3, &t.scene, &taxi), -1);
}

TEST(TrafficUpdate, AFailingCarStopsTheLoopAfterTheCarsBeforeIt)
{
    traffic_fixture_tick t(1);
    taxi_vehicle taxi = parked_taxi(1);
    t.eye(6000, 6000);
    t.actors[0] = traffic_fixture_actor_on(1, 0, 10);
    t.actors[1] = traffic_fixture_actor_on(1, 0, 200);
    t.actors[1].road = 256;
    t.actors[2] = traffic_fixture_actor_on(1, 0, 400);
    const taxi_traffic_actor third = t.actors[2];
    EXPECT_EQ(taxi_traffic_drive_update(t.actors.data(), 3, &t.scene, &taxi), -1);
    EXPECT_EQ(t.actors[0].cursor.position, 11) << "updated before the failure";
    EXPECT_TRUE(bytes_equal(&t.actors[2], &third, sizeof third)) << "not reached";
    t.actors[1].road = 0;
    t.actors[1].state = 0;
    t.actors[1].road = 999;
    EXPECT_EQ(taxi_traffic_drive_update(t.actors.data(), 3, &t.scene, &taxi), -1) << "post-impact with road 999";

    // Records the scene must hold.
    t.actors[1].road = 0;
    t.scene.capacity = 2;
    EXPECT_EQ(taxi_traffic_drive_update(t.actors.data(), 3, &t.scene, &taxi), -1);
    t.scene.capacity = 50;
    t.scene.height = nullptr;
    EXPECT_EQ(taxi_traffic_drive_update(t.actors.data(), 3, &t.scene, &taxi), -1);
    t.scene.height = taxi_world_asset_height;
    t.scene.trig = nullptr;
    EXPECT_EQ(taxi_traffic_drive_update(t.actors.data(), 3, &t.scene, &taxi), -1);
    EXPECT_EQ(taxi_traffic_drive_update(t.actors.data(), 3, nullptr, &taxi), -1);
}

namespace {

// What a scripted run ends with.
struct run_result {
    std::vector<taxi_traffic_actor> actors;
    std::vector<taxi_traffic_presentation> presentations;
    uint32_t random, counter;
    int spawned = 0;
    int contacts = 0;
    int follow_checks = 0;
    int slide_checks = 0;
};

const char *where(int tick, int index)
{
    static char text[64];
    std::snprintf(text, sizeof text, "tick %d car %d", tick, index);
    return text;
}

// A car that follows its road stands on its road's polyline, over road
// ground at height 0.
void check_on_road(int city, const taxi_traffic_actor &a, int tick, int index)
{
    uint64_t count;
    const taxi_road_point *p = traffic_fixture_road(city, int(a.road), &count);
    ASSERT_LT(a.cursor.segment + 1, count);
    const taxi_road_point &from = p[a.cursor.segment], &to = p[a.cursor.segment + 1];
    EXPECT_EQ(a.x, a.cursor.x) << where(tick, index);
    EXPECT_EQ(a.z, a.cursor.z) << where(tick, index);
    EXPECT_GE(a.x, std::min(from.x, to.x)) << where(tick, index);
    EXPECT_LE(a.x, std::max(from.x, to.x)) << where(tick, index);
    EXPECT_GE(a.z, std::min(from.z, to.z)) << where(tick, index);
    EXPECT_LE(a.z, std::max(from.z, to.z)) << where(tick, index);
    EXPECT_TRUE(from.x == to.x ? a.x == from.x : a.z == from.z) << "on the segment's line " << where(tick, index);
    taxi_ground_result g;
    const taxi_point at = {a.x, a.height, a.z};
    ASSERT_EQ(taxi_world_asset_ground(drive_fixture_city(city - 1), &at, &g), 1) << where(tick, index);
    EXPECT_EQ(g.material, WORLD_GEN_MAT_ROAD) << where(tick, index);
}

// Every car on the map stands on the ground at height 0, and one following
// its road or sliding is never inside a wall. (A car rejoining its road is
// placed at its road position plus its offset without asking the world, so
// that near a corner it may cut through a building.)
void check_on_ground(int city, const taxi_traffic_actor &a, int tick, int index)
{
    const taxi_world_asset *world = drive_fixture_city(city - 1);
    EXPECT_EQ(a.height, 0) << where(tick, index);
    int32_t h;
    const taxi_point at = {a.x, a.height, a.z};
    EXPECT_EQ(taxi_world_asset_height(world, &at, &h), 1) << where(tick, index);
    EXPECT_EQ(h, 0) << where(tick, index);
    const bool rejoining = !(a.state & TAXI_TRAFFIC_FOLLOWING) && a.impulse_x == 0 && a.impulse_z == 0;
    taxi_obstacle_result o;
    if (!rejoining) {
        EXPECT_NE(taxi_world_asset_obstacle(world, &at, &o), 2) << where(tick, index);
    }
}

// The busiest traffic (50 cars, spacing 12) while the camera drives round the
// ring road at three times a car's speed, looking along it. The taxi is
// parked at the city's start (between two lanes, out of reach), or, when
// `rammed`, drives the wrong way round the outer lane at twice a car's speed
// (54 km/h) for all but the last 1,500 ticks, then parks at the start.
run_result scripted_run(int city, int ticks, bool check, bool rammed)
{
    traffic_fixture_tick t(city);
    taxi_vehicle taxi = t.taxi;
    const taxi_vehicle_body parked = traffic_fixture_body(taxi);
    uint64_t ring_count;
    const taxi_road_point *ring = traffic_fixture_road(city, 0, &ring_count);
    const int32_t ring_length = ring[ring_count - 1].distance;
    run_result out;
    std::vector<taxi_traffic_actor> before;
    for (int tick = 0; tick < ticks; ++tick) {
        before = t.actors;
        taxi_road_cursor eye{};
        EXPECT_EQ(taxi_traffic_path_initialize(ring, ring_count, tick * 3, &eye), 0);
        t.eye(eye.x, eye.z);
        t.scene.yaw = -int32_t{eye.heading};
        taxi_vehicle_body body = parked;
        if (rammed && tick < ticks - 1500) {
            taxi_road_cursor at{};
            EXPECT_EQ(taxi_traffic_path_initialize(ring, ring_count, ring_length - 2 * tick, &at), 0);
            body.position.x = at.x;
            body.position.z = at.z;
            body.heading = ((2048 - int32_t{at.heading}) & 0xFFF) << 12; // against the traffic
            taxi.drivetrain.speed = 61440;
            taxi.drivetrain.gear = 2;
        } else {
            taxi.drivetrain.speed = 0;
        }
        traffic_fixture_set_body(&taxi, body);

        const int spawned = taxi_traffic_drive_update(t.actors.data(), TAXI_TRAFFIC_ACTORS, &t.scene, &taxi);
        EXPECT_GE(spawned, 0) << tick;
        if (spawned < 0)
            break;
        out.spawned += spawned;
        for (int i = 0; i < TAXI_TRAFFIC_ACTORS; ++i) {
            const taxi_traffic_actor &a = t.actors[i];
            const taxi_traffic_presentation &p = t.presentations[i];
            out.contacts += p.report.contact;
            if (a.timer > 0) {
                EXPECT_EQ(p.prepared, 0) << where(tick, i);
                continue;
            }
            EXPECT_EQ(p.prepared, 1) << where(tick, i);
            if (!rammed) {
                EXPECT_EQ(a.state, uint32_t{TAXI_TRAFFIC_FOLLOWING}) << "no contact with the parked taxi";
            }
            if (!check)
                continue;
            check_on_ground(city, a, tick, i);
            // Following since the tick before (a car rejoins at its road
            // position plus what was left of its offset) and untouched.
            const bool followed = before[i].timer > 0 || (before[i].state & TAXI_TRAFFIC_FOLLOWING);
            if ((a.state & TAXI_TRAFFIC_FOLLOWING) && followed && p.report.contact == 0) {
                check_on_road(city, a, tick, i);
                ++out.follow_checks;
            } else {
                ++out.slide_checks;
            }
        }
    }
    out.actors = t.actors;
    out.presentations = t.presentations;
    out.random = t.random;
    out.counter = t.counter;
    return out;
}

} // namespace

TEST(TrafficUpdate, ScriptedRunsKeepTheCarsOnTheirRoads)
{
    // The spawn and contact counts are what these scripts give; any change in
    // them means that the traffic behaves differently.
    struct row {
        int city;
        bool rammed;
        int spawned, contacts;
    };
    for (const row &r : std::vector<row>{{1, false, 8, 0}, {2, false, 13, 0}, {1, true, 12, 48}, {2, true, 16, 42}}) {
        const run_result a = scripted_run(r.city, 4000, true, r.rammed);
        const run_result b = scripted_run(r.city, 4000, false, r.rammed);
        EXPECT_TRUE(bytes_equal(a.actors.data(), b.actors.data(), a.actors.size() * sizeof a.actors[0])) << r.city;
        EXPECT_TRUE(bytes_equal(a.presentations.data(), b.presentations.data(),
                                a.presentations.size() * sizeof a.presentations[0]))
            << r.city;
        EXPECT_GT(a.follow_checks, 15000) << r.city;
        EXPECT_EQ(a.slide_checks > 0, r.rammed) << r.city;
        EXPECT_EQ(a.spawned, r.spawned);
        EXPECT_EQ(a.contacts, r.contacts);
        // The counter counts the cars placed; without contacts, each placing
        // is the only draw (0..65,536).
        EXPECT_EQ(a.counter, uint32_t(a.spawned));
        if (!r.rammed) {
            EXPECT_EQ(a.random, advanced(12345, a.spawned, 65536));
        }
        // 1,500 ticks after the last contact every car follows its road again.
        for (const taxi_traffic_actor &car : a.actors) {
            if (car.timer <= 0) {
                EXPECT_EQ(car.state, uint32_t{TAXI_TRAFFIC_FOLLOWING});
            }
        }
    }
}

// The traffic of the playable cities runs: with the camera driving round
// the ring road at three times a car's speed, cars keep appearing on the
// roads under it and every car presented stands on the road at height 0.
TEST(TrafficUpdate, TheTrafficRunsRoundThePlayableCities)
{
    for (int city = 1; city <= 2; ++city) {
        traffic_fixture_tick t(city, 128, true);
        const taxi_ai_path &ring = traffic_fixture_assets(city, true)->roads[0];
        int spawned = 0, presented = 0;
        for (int tick = 0; tick < 3000; ++tick) {
            taxi_road_cursor eye{};
            ASSERT_EQ(taxi_traffic_path_initialize(taxi_road_points(&ring), ring.count, tick * 3, &eye), 0);
            t.eye(eye.x, eye.z);
            t.scene.yaw = -int32_t{eye.heading};
            const int placed = taxi_traffic_drive_update(t.actors.data(), TAXI_TRAFFIC_ACTORS, &t.scene, &t.taxi);
            ASSERT_GE(placed, 0) << city << " tick " << tick;
            spawned += placed;
            for (int i = 0; i < TAXI_TRAFFIC_ACTORS; ++i) {
                if (!t.presentations[i].prepared)
                    continue;
                ++presented;
                const taxi_traffic_actor &a = t.actors[i];
                taxi_ground_result g;
                const taxi_point at = {a.x, 0, a.z};
                ASSERT_EQ(taxi_world_asset_ground(traffic_fixture_world(city, true), &at, &g), 1);
                EXPECT_EQ(g.material, WORLD_GEN_MAT_ROAD) << city << " tick " << tick << " car " << i;
                EXPECT_EQ(a.height, 0) << city << " tick " << tick << " car " << i;
            }
        }
        EXPECT_GT(spawned, 10) << city;
        EXPECT_GT(presented, 5000) << city;
    }
}

namespace {

// The taxi stopped on road 0's lane at (5,056, 1,536) in city 1 at 10 km/h
// (e = 9: box 786, circle 393), a car coming up behind it from tick 80
// (x 4,096). It touches at tick 98 (x 4,672, 384 behind: (384² >> 8) = 576
// <= (393² >> 8) = 603), the 18th step.
struct rear_end {
    traffic_fixture_tick t{1};
    taxi_vehicle taxi = traffic_fixture_vehicle(1, 5056, 1536, 3072, 11380);
    rear_end()
    {
        t.actors[0] = traffic_fixture_actor_on(1, 0, 80);
        t.eye(5056, -2000);
        taxi.motion.speed = 1;
        taxi.motion.boost_factor = 2;
    }
};

} // namespace

TEST(TrafficUpdate, AContactSlowsTheTaxiThroughTheDriveUpdate)
{
    rear_end r;
    for (int step = 1; step < 18; ++step) {
        ASSERT_EQ(taxi_traffic_drive_update(r.t.actors.data(), 1, &r.t.scene, &r.taxi), 0);
        ASSERT_EQ(r.t.presentations[0].report.contact, 0) << step;
    }
    EXPECT_EQ(r.t.scene.vehicle, &r.taxi);
    EXPECT_EQ(r.t.scene.vehicle_x, 5056);
    EXPECT_EQ(r.t.scene.sine, -256) << "heading 3,072";
    EXPECT_EQ(r.t.scene.cosine, 0);
    const uint32_t random = r.t.random;
    ASSERT_EQ(taxi_traffic_drive_update(r.t.actors.data(), 1, &r.t.scene, &r.taxi), 0);
    const taxi_traffic_contact_report &report = r.t.presentations[0].report;
    EXPECT_EQ(report.contact, 1);
    EXPECT_EQ(report.effects, 2u) << "a sound, no fare";
    uint32_t word = random;
    taxi_random_range(&word, 0, 65535);
    EXPECT_EQ(report.sound, taxi_random_range(&word, 0, 65535) % 3 + 41);
    EXPECT_EQ(r.t.random, word);
    EXPECT_EQ(r.t.globals.cooldown, 60);
    // The car kept its place 416 behind the taxi; the taxi's forward push of
    // 71 leaves o = -345, so it lands 786 (the box) behind, flung backward.
    EXPECT_EQ(r.t.actors[0].x, 5056 - 786);
    EXPECT_EQ(r.t.actors[0].impulse_x, -4267);
    // A quarter of the speed, and its copies in the motion record and the
    // body follow the drivetrain.
    EXPECT_EQ(r.taxi.drivetrain.speed, 2845);
    EXPECT_EQ(r.taxi.motion.speed, 2845);
    EXPECT_EQ(traffic_fixture_body(r.taxi).speed, 2845);
    EXPECT_EQ(r.taxi.drivetrain.boost_factor, 4096);
    EXPECT_EQ(r.taxi.motion.boost_factor, 4096);
    EXPECT_EQ(traffic_fixture_body(r.taxi).boost, 4096);
}

TEST(TrafficUpdate, TheGameUpdateTradesWithTheFare)
{
    rear_end r;
    uint32_t game_random = 777;
    uint8_t trip_active = 1, combo = 9, trip_voice = 12, pickup_voice = 12;
    int32_t dollars = 14, cents = 75;
    const taxi_traffic_fare_link fare = {&game_random, &trip_active, &combo, &dollars, &cents, &trip_voice,
                                         &pickup_voice};
    for (int step = 1; step < 18; ++step) {
        ASSERT_EQ(taxi_traffic_link_update(r.t.actors.data(), 1, &r.t.scene, &r.taxi, &fare), 0);
        EXPECT_EQ(combo, 9);
        EXPECT_EQ(dollars, 14);
        EXPECT_EQ(trip_voice, 12);
    }
    EXPECT_EQ(r.t.scene.random, &game_random) << "the traffic draws from the game's word";
    EXPECT_EQ(r.t.scene.trip_active, 1);
    EXPECT_EQ(r.t.globals.combo, 9);
    EXPECT_EQ(r.t.globals.tip_cents, 75);
    ASSERT_EQ(taxi_traffic_link_update(r.t.actors.data(), 1, &r.t.scene, &r.taxi, &fare), 0);
    // The contact: the sound and the fare's voice come from the game's word.
    uint32_t word = 777;
    taxi_random_range(&word, 0, 65535);
    const int32_t sound = taxi_random_range(&word, 0, 65535) % 3 + 41;
    const int32_t voice = taxi_random_range(&word, 0, 65535) % 3 + 6;
    EXPECT_EQ(r.t.presentations[0].report.sound, sound);
    EXPECT_EQ(r.t.presentations[0].report.effects, 3u);
    EXPECT_EQ(game_random, word);
    EXPECT_EQ(r.t.random, 12345u) << "the fixture's own word is not used";
    EXPECT_EQ(trip_voice, voice);
    EXPECT_EQ(pickup_voice, voice);
    EXPECT_EQ(combo, 0);
    EXPECT_EQ(dollars, 0);
    EXPECT_EQ(cents, 0);

    // Without a fare aboard the voices are left alone.
    rear_end s;
    trip_active = 0;
    trip_voice = pickup_voice = 13;
    for (int step = 1; step <= 18; ++step)
        ASSERT_EQ(taxi_traffic_link_update(s.t.actors.data(), 1, &s.t.scene, &s.taxi, &fare), 0);
    EXPECT_EQ(s.t.presentations[0].report.contact, 1);
    EXPECT_EQ(s.t.presentations[0].report.effects, 2u);
    EXPECT_EQ(trip_voice, 13);
    EXPECT_EQ(pickup_voice, 13);

    taxi_traffic_fare_link broken = fare;
    broken.pickup_voice = nullptr;
    EXPECT_EQ(taxi_traffic_link_update(s.t.actors.data(), 1, &s.t.scene, &s.taxi, &broken), -1);
    EXPECT_EQ(taxi_traffic_link_update(s.t.actors.data(), 1, &s.t.scene, &s.taxi, nullptr), -1);
    s.t.scene.capacity = 0;
    EXPECT_EQ(taxi_traffic_link_update(s.t.actors.data(), 1, &s.t.scene, &s.taxi, &fare), -1);
}

TEST(TrafficUpdate, TracesWriteTheirLines)
{
    // The spawn trace: the attempt, every actor before, the placed actor and
    // the outcome.
    traffic_fixture_tick t(1);
    ASSERT_EQ(taxi_traffic_actors_reinitialize(t.actors.data(), 50, 1, t.sizes), 0);
    t.actors[0].timer = 1;
    t.eye(6000, 4100);
    std::FILE *spawns = std::tmpfile();
    ASSERT_NE(spawns, nullptr);
    taxi_traffic_spawn_trace(spawns);
    ASSERT_EQ(taxi_traffic_scene_update(t.actors.data(), 2, &t.scene), 1);
    taxi_traffic_spawn_trace(nullptr);
    std::rewind(spawns);
    char line[8192] = {};
    ASSERT_NE(std::fgets(line, sizeof line, spawns), nullptr);
    const std::string text = line;
    // Count 2, index 0, spacing 12, cell 4, road 1, start 464, the random
    // word and counter, the cursor; then actor 0 (all zero, its timer run
    // out) and actor 1 (waiting 360) as they were.
    EXPECT_EQ(text.rfind("2 0 12 4 1 464 12345 0 464 3 8192 6656 3072 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 360 ", 0),
              0u)
        << text;
    uint32_t word = 12345;
    const int32_t variant = taxi_random_range(&word, 0, 65536) % 3;
    const std::string tail = " 1 " + std::to_string(variant) + " 0 8192 6656 -3072 1 0 0 0 0 0 0 464 3 8192 6656 3072 " +
                             std::to_string(word) + " 1 1\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(std::fgets(line, sizeof line, spawns), nullptr) << "one attempt, one line";
    std::fclose(spawns);

    // The frame trace: two lines an update for the first 2,048 updates.
    std::FILE *frames = std::tmpfile();
    ASSERT_NE(frames, nullptr);
    taxi_traffic_frame_trace(frames);
    taxi_vehicle taxi = t.taxi;
    for (int i = 0; i < 2050; ++i)
        ASSERT_EQ(taxi_traffic_drive_update(t.actors.data(), 0, &t.scene, &taxi), 0);
    taxi_traffic_frame_trace(nullptr);
    std::rewind(frames);
    int lines = 0;
    std::string first, second;
    while (std::fgets(line, sizeof line, frames)) {
        if (lines == 0)
            first = line;
        if (lines == 1)
            second = line;
        ++lines;
    }
    std::fclose(frames);
    EXPECT_EQ(lines, 4096);
    EXPECT_EQ(first.rfind("P 0 0 1 1 0 1 0 0 2048 0 6144 12582912 6000 1024 4100 0 0 -256 0 0 ", 0), 0u) << first;
    EXPECT_EQ(second.rfind("O 0 0 ", 0), 0u) << second;

    // The heading trace: one line an update with the body position, the body
    // heading (3,072 << 12), the table index and the sine and cosine there.
    std::FILE *headings = std::tmpfile();
    ASSERT_NE(headings, nullptr);
    taxi_traffic_heading_trace(headings);
    ASSERT_EQ(taxi_traffic_drive_update(t.actors.data(), 0, &t.scene, &taxi), 0);
    taxi_traffic_heading_trace(nullptr);
    std::rewind(headings);
    ASSERT_NE(std::fgets(line, sizeof line, headings), nullptr);
    EXPECT_STREQ(line, "2048 6144 12582912 3072 -256 0\n");
    EXPECT_EQ(std::fgets(line, sizeof line, headings), nullptr);
    std::fclose(headings);
}
