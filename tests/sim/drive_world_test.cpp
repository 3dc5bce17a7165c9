#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/le.h"
#include "sim/drive_world.h"
#include "tests/sim/allocation_counter.h"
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

// A driver script: phases of so many ticks with the actions held.
struct phase {
    int ticks;
    uint8_t bits;      // command bits: TAXI_COMMAND_*
    uint8_t drive;     // drive gear action
    uint8_t reverse;   // reverse gear action
};

void drive_input(const phase &p, taxi_drive_command *cmd, taxi_driver_input *in)
{
    std::memset(cmd, 0, sizeof *cmd);
    std::memset(in, 0, sizeof *in);
    cmd->bits = p.bits;
    in->accelerate = (p.bits & TAXI_COMMAND_ACCELERATE) ? 1 : 0;
    in->brake = (p.bits & TAXI_COMMAND_BRAKE) ? 1 : 0;
    in->drive = p.drive;
    in->reverse = p.reverse;
    in->gear_sounds = 1;
    in->delta = 1;
    in->ticks = 1;
}

// What a scripted drive saw: the ticks of every take-off, landing and first
// wall contact of a hit, with the events of the hits.
struct drive_log {
    std::vector<int> takeoffs, landings, hits, stops, gear_changes;
    std::vector<taxi_world_events> hit_events;
    std::vector<int32_t> distances; // jump distance at each landing
    int32_t top_pitch = 0;          // steepest nose-up body pitch on the ramp (negative)
    int failed_tick = -1;
    taxi_vehicle vehicle{};
    taxi_drive_context context{};
};

drive_log drive(int scene, const std::vector<phase> &script)
{
    drive_log log;
    taxi_vehicle &v = log.vehicle;
    taxi_drive_context &c = log.context;
    start(scene, &v, &c);
    int t = 0;
    bool was_blocked = false;
    for (const phase &p : script) {
        for (int k = 0; k < p.ticks; ++k, ++t) {
            taxi_drive_command cmd;
            taxi_driver_input in;
            drive_input(p, &cmd, &in);
            taxi_drive_world_events ev;
            if (taxi_drive_world_step(&v, &c, &cmd, &in, 0, rt()->trig, rt()->arctan, rt()->normal_angles,
                                      taxi_world_asset_obstacle, taxi_world_asset_ground, drive_fixture_city(scene),
                                      &ev) != 0) {
                log.failed_tick = t;
                return log;
            }
            taxi_world_events w;
            std::memcpy(&w, ev.world, sizeof w);
            if (w.jump.takeoff)
                log.takeoffs.push_back(t);
            if (w.jump.landed) {
                log.landings.push_back(t);
                log.distances.push_back(taxi_le_i32(reinterpret_cast<const uint8_t *>(&c) + 80));
            }
            if (w.move.blocked && !was_blocked) {
                log.hits.push_back(t);
                log.hit_events.push_back(w);
            }
            was_blocked = w.move.blocked != 0;
            if (ev.brake.stop_count) {
                log.stops.push_back(t);
                EXPECT_EQ(ev.brake.stop_id, 24u) << "the stop sound";
            }
            if (ev.gear.count)
                log.gear_changes.push_back(t);
            const taxi_vehicle_body b = body_of(v);
            if (b.material == WORLD_GEN_MAT_RAMP)
                log.top_pitch = std::min<int32_t>(log.top_pitch, static_cast<int16_t>(b.pitch));
        }
    }
    return log;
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

// Scripted drives from the city starts through the full step: the driver
// step and the world update together. Each reports its events at fixed
// ticks and ends in the same state on every run.
TEST(DriveWorld, ScriptedDrives)
{
    const uint8_t gas = TAXI_COMMAND_ACCELERATE, brake = TAXI_COMMAND_BRAKE, left = TAXI_COMMAND_LEFT;
    struct drive_case {
        const char *name;
        int scene;
        std::vector<phase> script;
        std::vector<int> takeoffs, landings, hits;
        std::vector<uint32_t> hit_kinds, hit_sounds;
        int32_t jump;                  // distance of the ramp jump (0: none)
        std::vector<int> stops, gear_changes;
        int32_t x, z, speed, heading;  // final state
    };
    const std::vector<drive_case> cases = {
        // Straight east: the start's drop, the ramp, the jump, the east wall.
        {"city1 straight", 0, {{300, gas, 0, 0}}, {0, 140}, {9, 172}, {244}, {5}, {43}, 1580, {}, {}, 11154, 2560,
         25222, 12667296},
        {"city2 straight", 1, {{320, gas, 0, 0}}, {0, 191}, {9, 224}, {293}, {5}, {43}, 2057, {}, {}, 14704, 2560,
         15549, 12666018},
        // Steering left turns north (+z) into the block beside the ramp: a
        // side hit, then the nose.
        {"city1 left into the block", 0, {{60, gas, 0, 0}, {120, gas | left, 0, 0}}, {0}, {9}, {104, 172}, {0, 5},
         {43, 43}, 0, {}, {}, 5068, 2494, 6328, 15625043},
        // Up to speed, then the brake stops the car (stop sound 24).
        {"city1 brake to a stop", 0, {{60, gas, 0, 0}, {120, brake, 0, 0}}, {0}, {9}, {}, {}, {}, 0, {67}, {}, 3214,
         2560, 0, 12582912},
        // Reverse selected at rest, then driven backwards into the west
        // wall: hits on the tail, again and again.
        {"city1 reverse", 0, {{10, 0, 0, 1}, {200, gas, 0, 0}}, {0}, {9}, {69, 110, 153, 197}, {4, 4, 4, 4},
         {43, 43, 43, 43}, 0, {}, {0}, 1678, 2684, -13054, 12259385},
    };
    for (const drive_case &c : cases) {
        drive_log a = drive(c.scene, c.script);
        ASSERT_EQ(a.failed_tick, -1) << c.name;
        EXPECT_EQ(a.takeoffs, c.takeoffs) << c.name;
        EXPECT_EQ(a.landings, c.landings) << c.name;
        EXPECT_EQ(a.hits, c.hits) << c.name;
        std::vector<uint32_t> kinds, sounds;
        for (const taxi_world_events &e : a.hit_events) {
            kinds.push_back(e.impact.kind);
            sounds.push_back(e.impact.sound);
        }
        EXPECT_EQ(kinds, c.hit_kinds) << c.name;
        EXPECT_EQ(sounds, c.hit_sounds) << c.name;
        if (c.jump) {
            ASSERT_FALSE(a.distances.empty()) << c.name;
            EXPECT_EQ(a.distances.back(), c.jump) << c.name;
        }
        EXPECT_EQ(a.stops, c.stops) << c.name;
        EXPECT_EQ(a.gear_changes, c.gear_changes) << c.name;
        const taxi_vehicle_body b = body_of(a.vehicle);
        EXPECT_EQ(b.position.x, c.x) << c.name;
        EXPECT_EQ(b.position.z, c.z) << c.name;
        EXPECT_EQ(b.speed, c.speed) << c.name;
        EXPECT_EQ(b.heading, c.heading) << c.name;
        drive_log again = drive(c.scene, c.script);
        EXPECT_EQ(std::memcmp(&a.vehicle, &again.vehicle, sizeof a.vehicle), 0) << c.name;
        EXPECT_EQ(std::memcmp(&a.context, &again.context, sizeof a.context), 0) << c.name;
    }
}
