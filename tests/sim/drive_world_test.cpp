#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/le.h"
#include "sim/drive_world.h"
#include "sim/vehicle_start.h"
#include "sim/world_query.h"
#include "tests/sim/drive_fixture.h"
#include "tools/assetgen/world_gen.h"

namespace {

const taxi_runtime_asset *rt() { return drive_fixture_runtime(); }

taxi_vehicle_body body_of(const taxi_vehicle &v)
{
    taxi_vehicle_body b;
    std::memcpy(&b, reinterpret_cast<const uint8_t *>(&v) + 376, sizeof b);
    return b;
}

// A vehicle started at a city's start marker.
void start(int scene, taxi_vehicle *v, taxi_drive_context *c, uint8_t start_flag = 0)
{
    ASSERT_EQ(taxi_simulation_start(v, c, rt()->vehicles[0].bytes, 584, &rt()->spawns[scene], start_flag,
                                    taxi_world_asset_ground, drive_fixture_city(scene)),
              1);
}

// A world of fixed answers: the obstacle query finds nothing (or fails),
// the ground query finds flat ground at 0 (or fails).
struct answers {
    int obstacle, ground;
};
int obstacle_answer(const void *world, const taxi_point *, void *) { return static_cast<const answers *>(world)->obstacle; }
int ground_answer(const void *world, const taxi_point *, void *result)
{
    auto *g = static_cast<taxi_ground_result *>(result);
    g->height = 0;
    g->normal_y = 4064;
    return static_cast<const answers *>(world)->ground;
}

// What a scripted run of world updates saw.
struct run_log {
    int first_takeoff = -1, first_landing = -1;
    int ramp_takeoff = -1, ramp_landing = -1;
    int32_t ramp_distance = 0;
    int32_t top_height = 0;          // highest y on the ramp
    int32_t top_slope = 0;           // largest body pitch on the ramp (vehicle frame)
    int wall_tick = -1;
    taxi_world_events wall{};
    taxi_vehicle_body final{};
    taxi_jump_record jump{};
};

// World updates only: each tick the body is displaced `step` units along
// +x, as the motion update would for a steady speed straight east.
run_log world_run(int scene, int32_t step, int ticks)
{
    run_log log;
    taxi_vehicle v;
    taxi_drive_context c;
    start(scene, &v, &c);
    taxi_vehicle_body b = body_of(v);
    taxi_jump_record j{};
    taxi_world_input w{};
    w.delta = 1;
    int takeoffs = 0, landings = 0;
    for (int t = 0; t < ticks; ++t) {
        b.displacement_x = step;
        b.displacement_y = 0;
        b.displacement_z = 0;
        taxi_world_events e;
        EXPECT_EQ(taxi_world_update(&b, &j, &w, rt()->trig, rt()->normal_angles, taxi_world_asset_obstacle,
                                    taxi_world_asset_ground, drive_fixture_city(scene), &e),
                  0)
            << "tick " << t;
        EXPECT_EQ(e.contact, 1u) << "tick " << t;
        if (e.jump.takeoff) {
            (takeoffs++ == 0 ? log.first_takeoff : log.ramp_takeoff) = t;
        }
        if (e.jump.landed) {
            (landings++ == 0 ? log.first_landing : log.ramp_landing) = t;
            if (landings == 2)
                log.ramp_distance = j.distance;
        }
        if (b.material == WORLD_GEN_MAT_RAMP) {
            log.top_height = std::max(log.top_height, b.position.y);
            log.top_slope = std::max<int32_t>(log.top_slope, static_cast<int16_t>(b.pitch));
        }
        if (e.move.blocked && log.wall_tick < 0) {
            log.wall_tick = t;
            log.wall = e;
        }
    }
    log.final = b;
    log.jump = j;
    return log;
}

} // namespace

// From the start marker straight east: the start's 64-unit drop, the ramp
// (its slope taken up by the body), the jump off its end, the landing, and
// the east wall, which pushes the body out to a quarter metre in front of
// its edge (x = city side - 1,024 - 64) and reports a head-on impact.
TEST(DriveWorld, WorldUpdateDrivesOverTheRampIntoTheWall)
{
    struct world_case {
        const char *name;
        int scene;
        int32_t step;
        int ramp_takeoff, ramp_landing;
        int32_t distance;
        int wall_tick;
        int32_t wall_x;
    };
    const std::vector<world_case> cases = {
        {"city1 at 67 km/h", 0, 80, 51, 81, 2428, 115, 12288 - 1024 - 64},
        {"city1 at 112 km/h", 0, 133, 30, 59, 3873, 69, 12288 - 1024 - 64},
        {"city2 at 67 km/h", 1, 80, 89, 118, 2349, 166, 16384 - 1024 - 64},
    };
    for (const world_case &c : cases) {
        run_log a = world_run(c.scene, c.step, c.wall_tick + 30);
        // The start places the body 64 units up: it drops and lands at once.
        EXPECT_EQ(a.first_takeoff, 0) << c.name;
        EXPECT_GT(a.first_landing, 0) << c.name;
        EXPECT_EQ(a.ramp_takeoff, c.ramp_takeoff) << c.name;
        EXPECT_EQ(a.ramp_landing, c.ramp_landing) << c.name;
        EXPECT_EQ(a.ramp_distance, c.distance) << c.name;
        EXPECT_GT(a.top_height, 300) << c.name << ": up the 384-unit ramp";
        EXPECT_GT(a.top_slope, 100) << c.name << ": the nose follows the slope up";
        EXPECT_EQ(a.wall_tick, c.wall_tick) << c.name;
        EXPECT_EQ(a.wall.move.position.x, c.wall_x) << c.name;
        EXPECT_EQ(a.wall.move.normal_x, -256) << c.name;
        EXPECT_EQ(a.wall.move.normal_z, 0) << c.name;
        EXPECT_EQ(a.wall.impact.kind, 4u) << c.name << ": head-on";
        EXPECT_EQ(a.wall.impact.sound, 43u) << c.name;
        EXPECT_LT(a.final.position.x, c.wall_x + 64) << c.name << ": never through the wall";
        EXPECT_EQ(a.final.position.y, 0) << c.name;
        EXPECT_EQ(a.final.state, TAXI_BODY_GROUNDED) << c.name;
        // The same run again gives the same body byte for byte.
        run_log b = world_run(c.scene, c.step, c.wall_tick + 30);
        EXPECT_EQ(std::memcmp(&a.final, &b.final, sizeof a.final), 0) << c.name;
        EXPECT_EQ(std::memcmp(&a.jump, &b.jump, sizeof a.jump), 0) << c.name;
    }
}

TEST(DriveWorld, WorldUpdateWithoutGround)
{
    for (uint8_t state : {uint8_t{0x00}, uint8_t{TAXI_BODY_GROUNDED}}) {
        taxi_vehicle_body b{};
        b.position = {-50000, 300, 5};
        b.vertical_speed = 999;
        b.speed = 4096;
        b.state = state;
        b.material = 3;
        b.phase = 77;
        b.contact_height = 12;
        b.reserved_word = 5;
        taxi_jump_record j{};
        taxi_world_input w{};
        w.delta = 1;
        taxi_world_events e;
        ASSERT_EQ(taxi_world_update(&b, &j, &w, rt()->trig, rt()->normal_angles, taxi_world_asset_obstacle,
                                    taxi_world_asset_ground, drive_fixture_city(0), &e),
                  0);
        EXPECT_EQ(b.material, 0xFFFF);
        EXPECT_EQ(b.vertical_speed, 0);
        EXPECT_EQ(b.position.y, 300);
        EXPECT_EQ(b.speed, state ? 4096 : 3993) << "decays only while no ground was ever found";
        EXPECT_EQ(b.state, state);
        EXPECT_EQ(b.phase, 77u);
        EXPECT_EQ(b.contact_height, 12);
        EXPECT_EQ(b.reserved_word, 0);
        EXPECT_EQ(e.contact, 0u);
    }
}

TEST(DriveWorld, WorldUpdateContactBytesAndSlope)
{
    taxi_vehicle v;
    taxi_drive_context c;
    start(0, &v, &c);
    taxi_vehicle_body b = body_of(v);
    b.position.y = 0; // on the road
    b.contact_bytes[0] = 0;
    b.contact_bytes[1] = 1;
    b.contact_bytes[2] = 16;
    b.heading = 0;
    b.yaw_accumulator = 0;
    b.spring.slope_pitch = 40;
    b.spring.slope_roll = -24;
    b.spring.pitch_offset = 0;
    b.spring.roll_offset = 0;
    b.phase = 1234;
    taxi_jump_record j{};
    taxi_world_input w{};
    w.delta = 1;
    taxi_world_events e;
    ASSERT_EQ(taxi_world_update(&b, &j, &w, rt()->trig, rt()->normal_angles, taxi_world_asset_obstacle,
                                taxi_world_asset_ground, drive_fixture_city(0), &e),
              0);
    EXPECT_EQ(b.contact_bytes[0], 1);
    EXPECT_EQ(b.contact_bytes[1], 0);
    EXPECT_EQ(b.contact_bytes[2], 14);
    EXPECT_EQ(b.previous_phase, 1234u);
    EXPECT_EQ(b.material, WORLD_GEN_MAT_ROAD);
    EXPECT_EQ(b.contact.flags & 1, 1);
    // On flat ground the slope decays by a quarter, the rates move toward
    // 0: pitch d = -10, rate -10 + 1 = -9, A = 40 - 10 - 9 = 21; roll e = 6,
    // rate 5, B = -24 + 6 + 5 = -13. Heading 0 turns nothing: the body pitch
    // is A minus the pitch offset and the roll B plus the roll offset.
    EXPECT_EQ(b.spring.slope_pitch, 21);
    EXPECT_EQ(b.spring.slope_roll, -13);
    EXPECT_EQ(static_cast<int16_t>(b.slope_pitch), 21);
    EXPECT_EQ(static_cast<int16_t>(b.slope_roll), -13);
    EXPECT_EQ(static_cast<int16_t>(b.pitch), 21 - b.spring.pitch_offset);
    EXPECT_EQ(static_cast<int16_t>(b.roll), -13 + b.spring.roll_offset);
    EXPECT_EQ(b.ground_height, 0);
}

TEST(DriveWorld, WorldUpdateFailuresWriteNothing)
{
    taxi_vehicle v;
    taxi_drive_context c;
    start(0, &v, &c);
    struct fail_case {
        const char *name;
        answers world;
        bool obstacle_query;
    };
    const std::vector<fail_case> cases = {
        {"obstacle answers 3", {3, 1}, true},
        {"obstacle answers -1", {-1, 1}, true},
        {"ground answers 2", {0, 2}, true},
        {"ground answers -1", {0, -1}, true},
        {"no obstacle query", {0, 1}, false},
    };
    for (const fail_case &k : cases) {
        taxi_vehicle_body b = body_of(v);
        taxi_jump_record j{};
        j.distance = 5;
        taxi_world_input w{};
        w.delta = 1;
        taxi_world_events e;
        std::memset(&e, 0xAB, sizeof e);
        taxi_vehicle_body b0 = b;
        taxi_world_events e0 = e;
        EXPECT_EQ(taxi_world_update(&b, &j, &w, rt()->trig, rt()->normal_angles,
                                    k.obstacle_query ? obstacle_answer : nullptr, ground_answer, &k.world, &e),
                  -1)
            << k.name;
        EXPECT_EQ(std::memcmp(&b, &b0, sizeof b), 0) << k.name;
        EXPECT_EQ(std::memcmp(&e, &e0, sizeof e), 0) << k.name;
        EXPECT_EQ(j.distance, 5) << k.name;
    }
}
