#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/le.h"
#include "sim/vehicle/drive_world.h"
#include "tests/sim/allocation_counter.h"
#include "sim/vehicle/vehicle_start.h"
#include "sim/world/world_query.h"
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

// One world update of the body over city1 with a fresh jump record, at a
// delta of one tick and no challenge.
int update_in_city1(taxi_vehicle_body *b, taxi_world_events *e)
{
    taxi_jump_record j{};
    taxi_world_input w{};
    w.delta = 1;
    return taxi_world_update(b, &j, &w, rt()->trig, rt()->normal_angles, taxi_world_asset_obstacle,
                             taxi_world_asset_ground, drive_fixture_city(0), e);
}

// Where a run starts: the scene's start marker of the runtime file, or the
// generator's ramp start.
enum start_kind { SCENE_START, RAMP_START };

// A vehicle started at one of a city's start markers.
void start(int scene, taxi_vehicle *v, taxi_drive_context *c, start_kind at = RAMP_START)
{
    const taxi_spawn_marker m = at == RAMP_START ? drive_fixture_ramp_marker(scene) : rt()->spawns[scene];
    ASSERT_EQ(taxi_simulation_start(v, c, rt()->vehicles[0].bytes, 584, &m, 0, taxi_world_asset_ground,
                                    drive_fixture_city(scene)),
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

drive_log drive(int scene, const std::vector<phase> &script, start_kind at = RAMP_START)
{
    drive_log log;
    taxi_vehicle &v = log.vehicle;
    taxi_drive_context &c = log.context;
    start(scene, &v, &c, at);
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
    int32_t top_slope = 0;           // steepest nose-up body pitch on the ramp (negative)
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
            log.top_slope = std::min<int32_t>(log.top_slope, static_cast<int16_t>(b.pitch));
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
        {"city1 at 67 km/h", 0, 80, 44, 73, 2348, 108, 12288 - 1024 - 64},
        {"city1 at 112 km/h", 0, 133, 26, 55, 3873, 65, 12288 - 1024 - 64},
        {"city2 at 67 km/h", 1, 80, 83, 113, 2428, 159, 16384 - 1024 - 64},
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
        EXPECT_LT(a.top_slope, -100) << c.name << ": the nose follows the slope up";
        EXPECT_EQ(a.wall_tick, c.wall_tick) << c.name;
        EXPECT_EQ(a.wall.move.position.x, c.wall_x) << c.name;
        EXPECT_EQ(a.wall.move.normal_x, -256) << c.name;
        EXPECT_EQ(a.wall.move.normal_z, 0) << c.name;
        EXPECT_EQ(a.wall.impact.kind, 5u) << c.name << ": head-on";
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
        taxi_world_events e;
        ASSERT_EQ(update_in_city1(&b, &e), 0);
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
    taxi_world_events e;
    ASSERT_EQ(update_in_city1(&b, &e), 0);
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
        start_kind at;
        std::vector<phase> script;
        std::vector<int> takeoffs, landings, hits;
        std::vector<uint32_t> hit_kinds, hit_sounds;
        int32_t jump;                  // distance of the ramp jump (0: none)
        std::vector<int> stops, gear_changes;
        int32_t x, z, speed, heading;  // final state
        std::array<int32_t, 2> first_hit; // where the first hit pushed the body out (x, z)
    };
    const std::vector<drive_case> cases = {
        // From the scene starts straight north into the north wall.
        {"city1 north", 0, SCENE_START, {{300, gas, 0, 0}}, {0}, {9}, {167, 221, 284}, {5, 5, 5}, {43, 43, 43}, 0,
         {}, {}, 1885, 10512, 9098, 244113, {2048, 12288 - 1024 - 64}},
        {"city2 north", 1, SCENE_START, {{300, gas, 0, 0}}, {0}, {9}, {198, 255}, {5, 5}, {43, 43}, 0, {}, {}, 1935,
         14925, 20058, 168768, {2048, 16384 - 1024 - 64}},
        // From the ramp starts straight east: the start's drop, the ramp, the
        // jump, the east wall.
        {"city1 straight", 0, RAMP_START, {{300, gas, 0, 0}}, {0, 140}, {9, 172}, {244}, {5}, {43}, 1580, {}, {}, 11154, 2560,
         25222, 12667296, {12288 - 1024 - 64, 2560}},
        {"city2 straight", 1, RAMP_START, {{320, gas, 0, 0}}, {0, 191}, {9, 224}, {293}, {5}, {43}, 2057, {}, {}, 14704, 2560,
         15549, 12666018, {16384 - 1024 - 64, 2560}},
        // Steering left turns north (+z) into the block beside the ramp: a
        // side hit, then the nose.
        {"city1 left into the block", 0, RAMP_START, {{60, gas, 0, 0}, {120, gas | left, 0, 0}}, {0}, {9}, {104, 172}, {0, 5},
         {43, 43}, 0, {}, {}, 5068, 2494, 6328, 15625043, {4395, 3072 - 64}},
        // Up to speed, then the brake stops the car (stop sound 24).
        {"city1 brake to a stop", 0, RAMP_START, {{60, gas, 0, 0}, {120, brake, 0, 0}}, {0}, {9}, {}, {}, {}, 0, {67}, {}, 3214,
         2560, 0, 12582912, {0, 0}},
        // Reverse selected at rest, then driven backwards into the west
        // wall: hits on the tail, again and again.
        {"city1 reverse", 0, RAMP_START, {{10, 0, 0, 1}, {200, gas, 0, 0}}, {0}, {9}, {69, 110, 153, 197}, {4, 4, 4, 4},
         {43, 43, 43, 43}, 0, {}, {0}, 1678, 2684, -13054, 12259385, {1024 + 64, 2560}},
    };
    for (const drive_case &c : cases) {
        drive_log a = drive(c.scene, c.script, c.at);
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
        if (!a.hit_events.empty()) {
            EXPECT_EQ(a.hit_events[0].move.position.x, c.first_hit[0]) << c.name;
            EXPECT_EQ(a.hit_events[0].move.position.z, c.first_hit[1]) << c.name;
        }
        EXPECT_EQ(sounds, c.hit_sounds) << c.name;
        if (c.jump) {
            ASSERT_FALSE(a.distances.empty()) << c.name;
            EXPECT_EQ(a.distances.back(), c.jump) << c.name;
            EXPECT_LT(a.top_pitch, -100) << c.name << ": the nose follows the ramp up";
        }
        EXPECT_EQ(a.stops, c.stops) << c.name;
        EXPECT_EQ(a.gear_changes, c.gear_changes) << c.name;
        const taxi_vehicle_body b = body_of(a.vehicle);
        EXPECT_EQ(b.position.x, c.x) << c.name;
        EXPECT_EQ(b.position.z, c.z) << c.name;
        EXPECT_EQ(b.speed, c.speed) << c.name;
        EXPECT_EQ(b.heading, c.heading) << c.name;
        drive_log again = drive(c.scene, c.script, c.at);
        EXPECT_EQ(std::memcmp(&a.vehicle, &again.vehicle, sizeof a.vehicle), 0) << c.name;
        EXPECT_EQ(std::memcmp(&a.context, &again.context, sizeof a.context), 0) << c.name;
    }
}

namespace {

// The city's queries, with a switch that makes one of them fail.
struct failing_world {
    const taxi_world_asset *world;
    int obstacle_answer; // 0: ask the world
    int ground_answer;
};
int failing_obstacle(const void *user, const taxi_point *p, void *result)
{
    const auto *f = static_cast<const failing_world *>(user);
    return f->obstacle_answer ? f->obstacle_answer : taxi_world_asset_obstacle(f->world, p, result);
}
int failing_ground(const void *user, const taxi_point *p, void *result)
{
    const auto *f = static_cast<const failing_world *>(user);
    return f->ground_answer ? f->ground_answer : taxi_world_asset_ground(f->world, p, result);
}

} // namespace

TEST(DriveWorld, FailedStepsLeaveEverything)
{
    drive_log run = drive(0, {{50, TAXI_COMMAND_ACCELERATE, 0, 0}});
    ASSERT_EQ(run.failed_tick, -1);
    struct fail_case {
        const char *name;
        int obstacle, ground;
    };
    const std::vector<fail_case> cases = {{"obstacle answers 3", 3, 0}, {"ground answers 2", 0, 2},
                                          {"ground fails", 0, -1}};
    for (const fail_case &k : cases) {
        const failing_world world = {drive_fixture_city(0), k.obstacle, k.ground};
        taxi_vehicle v = run.vehicle;
        taxi_drive_context c = run.context;
        taxi_drive_command cmd;
        taxi_driver_input in;
        drive_input({1, TAXI_COMMAND_ACCELERATE, 0, 0}, &cmd, &in);
        taxi_drive_world_events ev;
        std::memset(&ev, 0x6B, sizeof ev);
        const taxi_drive_command cmd0 = cmd;
        const taxi_drive_world_events ev0 = ev;
        EXPECT_EQ(taxi_drive_world_step(&v, &c, &cmd, &in, 0, rt()->trig, rt()->arctan, rt()->normal_angles,
                                        failing_obstacle, failing_ground, &world, &ev),
                  -1)
            << k.name;
        EXPECT_EQ(std::memcmp(&v, &run.vehicle, sizeof v), 0) << k.name;
        EXPECT_EQ(std::memcmp(&c, &run.context, sizeof c), 0) << k.name;
        EXPECT_EQ(std::memcmp(&cmd, &cmd0, sizeof cmd), 0) << k.name;
        EXPECT_EQ(std::memcmp(&ev, &ev0, sizeof ev), 0) << k.name;
        EXPECT_EQ(taxi_drive_world_start_step(&v, &c, &in, 0, rt()->trig, rt()->normal_angles, failing_obstacle,
                                              failing_ground, &world, &ev),
                  -1)
            << k.name;
        EXPECT_EQ(std::memcmp(&v, &run.vehicle, sizeof v), 0) << k.name;
    }
    // A failing driver step (no trig tables) and null records.
    taxi_vehicle v = run.vehicle;
    taxi_drive_context c = run.context;
    taxi_drive_command cmd;
    taxi_driver_input in;
    drive_input({1, TAXI_COMMAND_ACCELERATE, 0, 0}, &cmd, &in);
    taxi_drive_world_events ev{};
    EXPECT_EQ(taxi_drive_world_step(&v, &c, &cmd, &in, 0, nullptr, rt()->arctan, rt()->normal_angles,
                                    taxi_world_asset_obstacle, taxi_world_asset_ground, drive_fixture_city(0), &ev),
              -1);
    EXPECT_EQ(std::memcmp(&v, &run.vehicle, sizeof v), 0);
    EXPECT_EQ(taxi_drive_world_step(&v, &c, nullptr, &in, 0, rt()->trig, rt()->arctan, rt()->normal_angles,
                                    taxi_world_asset_obstacle, taxi_world_asset_ground, drive_fixture_city(0), &ev),
              -1);
    EXPECT_EQ(taxi_drive_world_gear_step(&v, &c, &in, nullptr), -1);
}

// The start step moves the body by the displacement it already holds and
// grounds it; the driver does not run.
TEST(DriveWorld, StartStep)
{
    taxi_vehicle v;
    taxi_drive_context c;
    start(0, &v, &c);
    v.drivetrain.speed = 5000;
    taxi_vehicle_body b = body_of(v);
    const int32_t x0 = b.position.x;
    b.displacement_x = 50;
    std::memcpy(reinterpret_cast<uint8_t *>(&v) + 376, &b, sizeof b);
    std::vector<int> takeoffs, landings;
    for (int t = 0; t < 20; ++t) {
        taxi_driver_input in{};
        in.delta = 1;
        in.ticks = 1;
        in.accelerate = 1;
        taxi_drive_world_events ev;
        ASSERT_EQ(taxi_drive_world_start_step(&v, &c, &in, 0, rt()->trig, rt()->normal_angles,
                                              taxi_world_asset_obstacle, taxi_world_asset_ground,
                                              drive_fixture_city(0), &ev),
                  0);
        taxi_world_events w;
        std::memcpy(&w, ev.world, sizeof w);
        if (w.jump.takeoff)
            takeoffs.push_back(t);
        if (w.jump.landed)
            landings.push_back(t);
    }
    b = body_of(v);
    EXPECT_EQ(takeoffs, std::vector<int>{0}); // the 64-unit drop of the start
    EXPECT_EQ(landings, std::vector<int>{9});
    EXPECT_EQ(b.position.x, x0 + 20 * 50);
    EXPECT_EQ(b.position.y, 0);
    EXPECT_EQ(b.speed, 5000);
    EXPECT_EQ(v.motion.speed, 5000);
    EXPECT_EQ(v.drivetrain.speed, 5000);
    EXPECT_EQ(std::memcmp(&v.motion.position, &b.position, sizeof b.position), 0);
    EXPECT_EQ(v.drivetrain.state, b.state);
    EXPECT_EQ(v.motion.state, b.state);
}

// What the start step copies between the body, the motion record and the
// drivetrain, byte for byte: the position, angles, headings and yaw into the
// motion record, the state, speed and boost factor into both. Every other
// byte of the driver part keeps its value; in particular the speed of the
// last steering response (300) is left, since no steering runs.
TEST(DriveWorld, StartStepCopiesExactlyItsFields)
{
    taxi_vehicle v;
    taxi_drive_context c;
    start(0, &v, &c);
    uint8_t *vb = reinterpret_cast<uint8_t *>(&v);
    for (size_t k = 252; k < 376; ++k)
        vb[k] = static_cast<uint8_t>(k * 13 + 5);
    v.drivetrain.speed = 7000;
    const taxi_vehicle before = v;
    const uint8_t *bb = reinterpret_cast<const uint8_t *>(&before);
    const answers flat = {0, 1};
    taxi_driver_input in{};
    in.delta = 1;
    in.ticks = 1;
    taxi_drive_world_events ev;
    ASSERT_EQ(taxi_drive_world_start_step(&v, &c, &in, 0, rt()->trig, rt()->normal_angles, obstacle_answer,
                                          ground_answer, &flat, &ev),
              0);
    struct copy {
        size_t to, from, size;
    };
    const std::vector<copy> copies = {{252, 376, 12}, {264, 498, 4}, {268, 460, 8}, {276, 468, 4},
                                      {295, 400, 1},  {288, 484, 4}, {1, 400, 1},   {60, 484, 4},
                                      {236, 396, 4},  {328, 396, 4}};
    std::set<size_t> written;
    for (const copy &k : copies) {
        EXPECT_EQ(std::memcmp(vb + k.to, vb + k.from, k.size), 0) << "byte " << k.to << " from " << k.from;
        for (size_t b = 0; b < k.size; ++b)
            written.insert(k.to + b);
    }
    EXPECT_EQ(body_of(v).speed, 7000) << "the drivetrain speed went into the body";
    for (size_t k = 0; k < 376; ++k) {
        if (!written.count(k)) {
            EXPECT_EQ(vb[k], bb[k]) << "byte " << k;
        }
    }
}

// The full step after the world update: the speed the world update left
// (here decayed, no ground being found) is the one speed everywhere, the
// steering response's copy at 300 included, and the body holds the motion
// update's displacement of this tick.
TEST(DriveWorld, FullStepCopiesTheWorldResultBack)
{
    taxi_vehicle v;
    taxi_drive_context c;
    start(0, &v, &c);
    v.drivetrain.state = 0; // no ground found yet: the speed decays
    v.drivetrain.speed = 40000;
    const answers nothing = {0, 0};
    taxi_drive_command cmd;
    taxi_driver_input in;
    drive_input({1, TAXI_COMMAND_ACCELERATE | TAXI_COMMAND_LEFT, 0, 0}, &cmd, &in);
    taxi_drive_world_events ev;
    ASSERT_EQ(taxi_drive_world_step(&v, &c, &cmd, &in, 0, rt()->trig, rt()->arctan, rt()->normal_angles,
                                    obstacle_answer, ground_answer, &nothing, &ev),
              0);
    const uint8_t *vb = reinterpret_cast<const uint8_t *>(&v);
    const taxi_vehicle_body b = body_of(v);
    ASSERT_NE(b.speed, 0);
    EXPECT_EQ(v.drivetrain.speed, b.speed);
    EXPECT_EQ(v.motion.speed, b.speed);
    EXPECT_EQ(v.motion.response.speed, b.speed);
    EXPECT_EQ(v.drivetrain.boost_factor, b.boost);
    EXPECT_EQ(v.motion.boost_factor, b.boost);
    EXPECT_EQ(v.drivetrain.state, b.state);
    EXPECT_EQ(v.motion.state, b.state);
    EXPECT_EQ(std::memcmp(vb + 252, vb + 376, 12), 0);
    EXPECT_EQ(std::memcmp(vb + 264, vb + 498, 4), 0);
    EXPECT_EQ(std::memcmp(vb + 268, vb + 460, 8), 0);
    EXPECT_EQ(std::memcmp(vb + 276, vb + 468, 4), 0);
    ASSERT_NE(v.motion.displacement.x | v.motion.displacement.z, 0);
    EXPECT_EQ(b.displacement_x, v.motion.displacement.x);
    EXPECT_EQ(b.displacement_y, v.motion.displacement.y);
    EXPECT_EQ(b.displacement_z, v.motion.displacement.z);
    EXPECT_EQ(b.material, 0xFFFF);
}

// The world input of a step: the rule byte from the driver input, the
// challenge number from the context and the rank value from the argument.
// A Jump-challenge landing past the ramp's end, more than 150 metres from
// its take-off, is judged with them.
TEST(DriveWorld, StepsJudgeAJumpWithTheirWorldInput)
{
    struct judge_case {
        const char *name;
        uint8_t rule_byte, challenge;
        uint8_t judged, succeeded, rank, qualified;
    };
    const std::vector<judge_case> cases = {
        {"jump challenge", 0x80, 0, 1, 1, 9, 1},
        {"another challenge", 0x80, 2, 0, 0, 0, 0},
        {"no challenge", 0x00, 0, 0, 0, 0, 0},
    };
    for (const judge_case &k : cases) {
        taxi_vehicle v;
        taxi_drive_context c;
        start(0, &v, &c);
        taxi_vehicle_body b = body_of(v);
        b.position = {40000, 10, 500};
        b.displacement_x = b.displacement_y = b.displacement_z = 0;
        std::memcpy(reinterpret_cast<uint8_t *>(&v) + 376, &b, sizeof b);
        v.drivetrain.state = TAXI_BODY_GROUNDED | TAXI_BODY_AIRBORNE; // in flight, just above the ground
        uint8_t *cb = reinterpret_cast<uint8_t *>(&c);
        cb[45] = k.challenge;
        taxi_le_put_i32(cb + 68, 40000 - 38500); // take-off point 38,500 back
        taxi_le_put_i32(cb + 72, 0);
        taxi_le_put_i32(cb + 76, 500);
        const answers flat = {0, 1};
        taxi_driver_input in{};
        in.rule_byte = k.rule_byte;
        in.delta = 1;
        in.ticks = 1;
        taxi_drive_world_events ev;
        ASSERT_EQ(taxi_drive_world_start_step(&v, &c, &in, 9, rt()->trig, rt()->normal_angles, obstacle_answer,
                                              ground_answer, &flat, &ev),
                  0)
            << k.name;
        taxi_world_events w;
        std::memcpy(&w, ev.world, sizeof w);
        EXPECT_EQ(w.jump.landed, 1) << k.name;
        EXPECT_EQ(taxi_le_i32(cb + 80), 38500) << k.name;
        EXPECT_EQ(cb[84], k.judged) << k.name;
        EXPECT_EQ(cb[85], k.succeeded) << k.name;
        EXPECT_EQ(cb[86], k.rank) << k.name;
        EXPECT_EQ(cb[87], k.judged) << k.name;
        EXPECT_EQ(w.jump.qualified, k.qualified) << k.name;
    }
}

// Every step refuses a missing record and writes nothing; so does the world
// update for each of its pointers.
TEST(DriveWorld, RefusalsWriteNothing)
{
    taxi_vehicle v;
    taxi_drive_context c;
    start(0, &v, &c);
    taxi_drive_command cmd;
    taxi_driver_input in;
    drive_input({1, TAXI_COMMAND_ACCELERATE, 0, 0}, &cmd, &in);
    const answers flat = {0, 1};
    const taxi_vehicle v0 = v;
    const taxi_drive_context c0 = c;
    const taxi_drive_command cmd0 = cmd;
    taxi_drive_world_events ev;
    std::memset(&ev, 0x5C, sizeof ev);
    const taxi_drive_world_events ev0 = ev;
    struct step_case {
        const char *name;
        taxi_vehicle *vehicle;
        taxi_drive_context *context;
        taxi_drive_command *command;
        const taxi_driver_input *input;
        taxi_drive_world_events *events;
    };
    const std::vector<step_case> cases = {
        {"no vehicle", nullptr, &c, &cmd, &in, &ev}, {"no context", &v, nullptr, &cmd, &in, &ev},
        {"no command", &v, &c, nullptr, &in, &ev},   {"no input", &v, &c, &cmd, nullptr, &ev},
        {"no events", &v, &c, &cmd, &in, nullptr},
    };
    for (const step_case &k : cases) {
        EXPECT_EQ(taxi_drive_world_step(k.vehicle, k.context, k.command, k.input, 0, rt()->trig, rt()->arctan,
                                        rt()->normal_angles, obstacle_answer, ground_answer, &flat, k.events),
                  -1)
            << k.name;
        if (k.command) {
            EXPECT_EQ(taxi_drive_world_start_step(k.vehicle, k.context, k.input, 0, rt()->trig, rt()->normal_angles,
                                                  obstacle_answer, ground_answer, &flat, k.events),
                      -1)
                << k.name;
            EXPECT_EQ(taxi_drive_world_gear_step(k.vehicle, k.context, k.input, k.events), -1) << k.name;
        }
        EXPECT_EQ(std::memcmp(&v, &v0, sizeof v), 0) << k.name;
        EXPECT_EQ(std::memcmp(&c, &c0, sizeof c), 0) << k.name;
        EXPECT_EQ(std::memcmp(&cmd, &cmd0, sizeof cmd), 0) << k.name;
        EXPECT_EQ(std::memcmp(&ev, &ev0, sizeof ev), 0) << k.name;
    }
    // Missing tables or queries fail the world update inside the steps.
    EXPECT_EQ(taxi_drive_world_step(&v, &c, &cmd, &in, 0, rt()->trig, rt()->arctan, nullptr, obstacle_answer,
                                    ground_answer, &flat, &ev),
              -1);
    EXPECT_EQ(taxi_drive_world_start_step(&v, &c, &in, 0, nullptr, rt()->normal_angles, obstacle_answer,
                                          ground_answer, &flat, &ev),
              -1);
    EXPECT_EQ(taxi_drive_world_start_step(&v, &c, &in, 0, rt()->trig, rt()->normal_angles, obstacle_answer, nullptr,
                                          &flat, &ev),
              -1);
    EXPECT_EQ(std::memcmp(&v, &v0, sizeof v), 0);
    EXPECT_EQ(std::memcmp(&c, &c0, sizeof c), 0);
    EXPECT_EQ(std::memcmp(&ev, &ev0, sizeof ev), 0);

    taxi_vehicle_body b = body_of(v);
    taxi_jump_record j{};
    taxi_world_input w{};
    w.delta = 1;
    taxi_world_events e;
    std::memset(&e, 0x5C, sizeof e);
    const taxi_vehicle_body b0 = b;
    const taxi_world_events e0 = e;
    struct update_case {
        const char *name;
        taxi_vehicle_body *body;
        taxi_jump_record *jump;
        const taxi_world_input *input;
        const int32_t *trig;
        const int16_t *normal_angles;
        taxi_world_query_fn ground;
        taxi_world_events *events;
    };
    const std::vector<update_case> updates = {
        {"no body", nullptr, &j, &w, rt()->trig, rt()->normal_angles, ground_answer, &e},
        {"no jump record", &b, nullptr, &w, rt()->trig, rt()->normal_angles, ground_answer, &e},
        {"no input", &b, &j, nullptr, rt()->trig, rt()->normal_angles, ground_answer, &e},
        {"no trig tables", &b, &j, &w, nullptr, rt()->normal_angles, ground_answer, &e},
        {"no normal angles", &b, &j, &w, rt()->trig, nullptr, ground_answer, &e},
        {"no ground query", &b, &j, &w, rt()->trig, rt()->normal_angles, nullptr, &e},
        {"no events", &b, &j, &w, rt()->trig, rt()->normal_angles, ground_answer, nullptr},
    };
    for (const update_case &k : updates) {
        EXPECT_EQ(taxi_world_update(k.body, k.jump, k.input, k.trig, k.normal_angles, obstacle_answer, k.ground,
                                    &flat, k.events),
                  -1)
            << k.name;
        EXPECT_EQ(std::memcmp(&b, &b0, sizeof b), 0) << k.name;
        EXPECT_EQ(std::memcmp(&e, &e0, sizeof e), 0) << k.name;
    }
}

TEST(DriveWorld, GearStepIgnoresTheCommandAndTraces)
{
    taxi_vehicle v;
    taxi_drive_context c;
    start(0, &v, &c);
    // A held shift in progress: with R held it would wait; the gear step
    // sees no command bits, so the shift completes at once.
    v.drivetrain.flags |= TAXI_DRIVER_HELD_SHIFT;
    v.drivetrain.gear = 1;
    v.drivetrain.target_gear = 2;
    v.drivetrain.shift_timer = 5;
    c.flick_window = 7;
    c.spin_angle = 9;
    c.flick_active = 1;
    taxi_driver_input in{};
    in.accelerate = 1;
    in.gear_sounds = 1;
    in.command = TAXI_COMMAND_R;
    in.delta = 1;
    in.ticks = 1;

    const std::string path = fixture_temp_dir() + "/gear.txt";
    std::FILE *trace = std::fopen(path.c_str(), "w");
    ASSERT_NE(trace, nullptr);
    taxi_drive_world_gear_trace(trace);
    taxi_drive_world_events ev;
    ASSERT_EQ(taxi_drive_world_gear_step(&v, &c, &in, &ev), 0);
    EXPECT_EQ(v.drivetrain.shift_timer, 0);
    EXPECT_EQ(v.drivetrain.gear, 2);
    const uint8_t *cb = reinterpret_cast<const uint8_t *>(&c);
    EXPECT_EQ(taxi_le_i32(cb + 12), 7);
    EXPECT_EQ(taxi_le_i32(cb + 16), 9);
    EXPECT_EQ(taxi_le_i32(cb + 36), 9);
    EXPECT_EQ(taxi_le_i32(cb + 60), 7);
    EXPECT_EQ(cb[55], 1);
    const taxi_vehicle_body b = body_of(v);
    EXPECT_EQ(b.speed, v.drivetrain.speed);
    EXPECT_EQ(b.state, v.drivetrain.state);
    EXPECT_EQ(v.motion.state, v.drivetrain.state);

    // A gear beyond 7 during a shift fails the clamp: nothing is written,
    // the trace included.
    taxi_vehicle bad = v;
    bad.drivetrain.gear = 9;
    bad.drivetrain.shift_timer = 3;
    const taxi_vehicle bad0 = bad;
    EXPECT_EQ(taxi_drive_world_gear_step(&bad, &c, &in, &ev), -1);
    EXPECT_EQ(std::memcmp(&bad, &bad0, sizeof bad), 0);
    taxi_drive_world_gear_trace(nullptr);
    std::fclose(trace);

    std::vector<uint8_t> text = fixture_read(path);
    const std::string line(text.begin(), text.end());
    // The input (bytes 0, 1, 2, 3, 5, 16, 17, 18, the delta, the tick count,
    // the ten held keys), then the held-gear state before the step.
    const std::string input_fields = " 1 0 0 0 0 0 0 1 1 1 0 0 0 0 0 0 0 0 0 0";
    const std::string state_before = " 1 16 5 14336 8602 5734 4096 3277 3277 3277 13517 15155"
                                     " 1 2 5 800 6500 6000 2500 800 0"
                                     " 0 0 8131 8312 -1 0 0 0 0 0 0 0 0 0 0"
                                     " 7 9 1";
    ASSERT_GE(line.size(), input_fields.size() + state_before.size());
    EXPECT_EQ(line.substr(0, input_fields.size() + state_before.size()), input_fields + state_before);
    // One line: the state after the step and the four gear event words.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 20 + 39 + 39 + 4);
    EXPECT_EQ(line.substr(line.size() - 9), " 0 0 0 0\n");
}

// Ten thousand ticks of scripted driving in the second city: turns, stops,
// reversing and walls, with no failure and no allocation inside the step.
TEST(DriveWorld, LongRunAllocatesNothing)
{
    const uint8_t gas = TAXI_COMMAND_ACCELERATE;
    const std::vector<phase> cycle = {
        {150, gas, 1, 0}, {90, gas | TAXI_COMMAND_LEFT, 0, 0}, {60, gas, 0, 0}, {40, TAXI_COMMAND_BRAKE, 0, 0},
        {20, 0, 0, 1},    {80, gas, 0, 0},                     {70, gas | TAXI_COMMAND_RIGHT, 0, 0},
        {30, TAXI_COMMAND_BRAKE, 0, 0}, {10, 0, 1, 0},
    };
    taxi_vehicle v;
    taxi_drive_context c;
    start(1, &v, &c, SCENE_START);
    int hits = 0, takeoffs = 0, stops = 0, gears = 0, ticks = 0;
    allocation_scope scope;
    while (ticks < 10000) {
        for (const phase &p : cycle) {
            for (int k = 0; k < p.ticks && ticks < 10000; ++k, ++ticks) {
                taxi_drive_command cmd;
                taxi_driver_input in;
                drive_input(p, &cmd, &in);
                taxi_drive_world_events ev;
                ASSERT_EQ(taxi_drive_world_step(&v, &c, &cmd, &in, 0, rt()->trig, rt()->arctan,
                                                rt()->normal_angles, taxi_world_asset_obstacle,
                                                taxi_world_asset_ground, drive_fixture_city(1), &ev),
                          0)
                    << "tick " << ticks;
                taxi_world_events w;
                std::memcpy(&w, ev.world, sizeof w);
                hits += w.impact.sound != 0;
                takeoffs += w.jump.takeoff;
                stops += ev.brake.stop_count != 0;
                gears += ev.gear.count != 0;
            }
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_GT(hits, 0);
    EXPECT_GT(stops, 0);
    EXPECT_GT(gears, 0);
    EXPECT_GT(takeoffs, 0);
    const taxi_vehicle_body b = body_of(v);
    // Still inside the walls, and the same place on every run.
    EXPECT_GT(b.position.x, 1024);
    EXPECT_LT(b.position.x, 16384 - 1024);
    EXPECT_GT(b.position.z, 1024);
    EXPECT_LT(b.position.z, 16384 - 1024);
    EXPECT_EQ(b.position.x, 9549);
    EXPECT_EQ(b.position.z, 11321);
    EXPECT_EQ(b.heading, 104214964);
    EXPECT_EQ(hits, 115);
    EXPECT_EQ(takeoffs, 1);
}
