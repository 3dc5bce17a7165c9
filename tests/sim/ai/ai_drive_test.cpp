#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sim/ai/ai_drive.h"
#include "sim/vehicle/drive_world.h"
#include "sim/vehicle/vehicle_body.h"
#include "sim/vehicle/vehicle_start.h"
#include "tests/sim/drive_fixture.h"
#include "tools/assetgen/world_gen.h"

namespace {

// The attract demo's start: the scene's start marker, the attract vehicle
// block and the attract settings byte.
// In the compact city of a scene, or in the playable city.
void attract_start(int scene, taxi_vehicle *v, taxi_drive_context *c, bool playable = false)
{
    const taxi_runtime_asset *rt = playable ? drive_fixture_playable_runtime() : drive_fixture_runtime();
    ASSERT_EQ(taxi_simulation_start(v, c, rt->vehicles[1].bytes, 584, &rt->spawns[scene], 0x60,
                                    taxi_world_asset_ground,
                                    playable ? drive_fixture_playable_city(scene) : drive_fixture_city(scene)),
              1);
}

// A path whose point at parameter p is (p, p) (diagonal) or (0, p) (along +z).
const taxi_ai_path_point diagonal_points[2] = {{0, 0, 0, 0}, {65536, 65536, 65536, 0}};
const taxi_ai_path_point straight_points[2] = {{0, 0, 0, 0}, {65536, 0, 65536, 0}};
taxi_ai_path path_of(const taxi_ai_path_point (&points)[2])
{
    return {const_cast<taxi_ai_path_point *>(points), 2};
}

} // namespace

TEST(AiDrive, VectorAngleIsLinearInEachOctant)
{
    struct angle_case {
        int32_t dx, dz, angle;
    };
    const std::vector<angle_case> cases = {
        {1000, 0, 0},        {0, 1000, 1024},      {-1000, 0, 2048},   {0, -1000, -1024},
        {1000, 1000, 512},   {0, 0, 512},          // both components count as 1
        {1000, 500, 256},    // t = ((500 << 16) / 1,000) >> 7 = 256 (the true angle is 302)
        {-500, 1000, 1280},  // 2,048 - (1,024 - 256)
        {1000, -500, -256},  // not reduced into 0..4,095
        {-1000, -500, 2304}, // 256 + 2,048
        {-1000, 300, 1895},  // t = 19,660 >> 7 = 153
        // Large components: (35,000 << 16) / 40,000 = 57,344, >> 7 = 448. A
        // 32-bit shift would wrap here and give a wrong angle.
        {40000, 35000, 448},
        {INT32_MIN, 0, 2048},
    };
    for (const angle_case &c : cases)
        EXPECT_EQ(taxi_ai_vector_angle(c.dx, c.dz), c.angle) << c.dx << "," << c.dz;
}

TEST(AiDrive, AngleDifferenceAndCommandBits)
{
    struct difference_case {
        int32_t a, b, d;
    };
    for (const difference_case &c : std::vector<difference_case>{
             {0, 100, 100}, {100, 0, -100}, {0, 2048, -2048}, {2048, 0, 2048}, {4000, 100, 196},
             {100, 4000, -196}, {0x1005, 3, -2}, {0, 2047, 2047}, {2047, 0, -2047}})
        EXPECT_EQ(taxi_ai_angle_difference(c.a, c.b), c.d) << c.a << " to " << c.b;

    struct command_case {
        uint8_t command;
        int32_t speed, error;
        uint8_t result;
    };
    for (const command_case &c : std::vector<command_case>{
             {0xFF, 99999, 0, 0xF4},   // bits 0-3 rewritten: accelerate, no steering, never brake
             {0x0F, 100000, 0, 0x00},  // at the limit the accelerator is released
             {0x00, 100000, 51, 0x01}, // left
             {0x00, 100000, -51, 0x02},
             {0x30, -5, 50, 0x34},     // the dead zone is inclusive
             {0x00, 0, -50, 0x04}})
        EXPECT_EQ(taxi_ai_command_prefix(c.command, c.speed, c.error), c.result)
            << int(c.command) << " " << c.speed << " " << c.error;
}

TEST(AiDrive, RepositionAlternatesBehindAndAhead)
{
    uint32_t counter = 0, parameter = 12345;
    // Within 384 of 4,096 steps a lap: nothing.
    EXPECT_EQ(taxi_ai_reposition_query(1000 << 12, (1000 + 384) << 12, &counter, &parameter), 0);
    EXPECT_EQ(taxi_ai_reposition_query((1000 + 384) << 12, 1000 << 12, &counter, &parameter), 0);
    EXPECT_EQ(taxi_ai_reposition_query(4000 << 12, 100 << 12, &counter, &parameter), 0) << "across the wrap";
    EXPECT_EQ(counter, 0u);
    EXPECT_EQ(parameter, 12345u);

    // Reference phase 1,000 (progress 1,000 << 8), own far behind.
    const int32_t reference = 1000 << 8, own = 40000 << 8;
    EXPECT_EQ(taxi_ai_reposition_query(reference, own, &counter, &parameter), 1);
    EXPECT_EQ(parameter, 65536u + 1000 - 4096) << "first: 4,096 behind, modulo 65,536";
    EXPECT_EQ(counter, 1u);
    EXPECT_EQ(taxi_ai_reposition_query(reference, own, &counter, &parameter), 1);
    EXPECT_EQ(parameter, 1000u + 4096) << "second: 4,096 ahead";
    EXPECT_EQ(counter, 2u);
    EXPECT_EQ(taxi_ai_reposition_query(reference, own, &counter, &parameter), 1);
    EXPECT_EQ(parameter, 65536u + 1000 - 4096);
    EXPECT_EQ(taxi_ai_reposition_query(reference, own, nullptr, &parameter), -1);
    EXPECT_EQ(taxi_ai_reposition_query(reference, own, &counter, nullptr), -1);
    EXPECT_EQ(counter, 3u);
}

TEST(AiDrive, ControllerStepSteersTowardTheTargetAndRepositions)
{
    const taxi_ai_path straight = path_of(straight_points);
    uint32_t counter = 0;

    // Straight ahead along +z with heading 0: no steering, accelerate, bits
    // 4-7 kept, analogue steering cleared.
    taxi_ai_drive_state s{0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 99};
    EXPECT_EQ(taxi_ai_controller_step(&s, 0, &counter, &straight), 0);
    EXPECT_EQ(s.command, 0x34);
    EXPECT_EQ(s.steering, 0);

    // 1,000 to the right of the path: the target (0, 300) lies at 1,895 -
    // 1,024 = 871 from heading 0, so steer left (the heading rises).
    s = {1000, 0, 0, 0, 0, 100000, 0, 0, 0, 0};
    EXPECT_EQ(taxi_ai_controller_step(&s, 0, &counter, &straight), 0);
    EXPECT_EQ(s.command, TAXI_COMMAND_LEFT);
    s = {-1000, 0, 0, 0, 0, 100000, 0, 0, 0, 0};
    EXPECT_EQ(taxi_ai_controller_step(&s, 0, &counter, &straight), 0);
    EXPECT_EQ(s.command, TAXI_COMMAND_RIGHT);
    EXPECT_EQ(counter, 0u);

    // The reference is 20,000 phase steps ahead: the first reposition lands
    // 4,096 behind it, at the diagonal's point (15,904, 15,904), facing the
    // point 300 further on (angle 512, less a quarter turn).
    const taxi_ai_path diagonal = path_of(diagonal_points);
    s = {5, 6, 7, 100, 200, 300, 0, 0, 0, 0};
    EXPECT_EQ(taxi_ai_controller_step(&s, 20000 << 8, &counter, &diagonal), 1);
    EXPECT_EQ(s.x, 15904);
    EXPECT_EQ(s.y, 6);
    EXPECT_EQ(s.z, 15904);
    EXPECT_EQ(s.heading, (512 - 1024) * 4096);
    EXPECT_EQ(s.travel_heading, s.heading);
    EXPECT_EQ(s.speed, 300);
    EXPECT_EQ(counter, 1u);

    // Failures change neither the record nor the counter.
    const taxi_ai_path_point short_points[2] = {{0, 0, 0, 0}, {200, 0, 200, 0}};
    taxi_ai_path too_short = {const_cast<taxi_ai_path_point *>(short_points), 2};
    taxi_ai_path one = {const_cast<taxi_ai_path_point *>(straight_points), 1};
    taxi_ai_path empty = {nullptr, 2};
    const taxi_ai_drive_state before = {1, 2, 3, 4, 5, 6, 0, 7, 0, 8};
    for (const taxi_ai_path *p : {&too_short, &one, &empty}) {
        s = before;
        EXPECT_EQ(taxi_ai_controller_step(&s, 0, &counter, p), -1);
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
    }
    EXPECT_EQ(taxi_ai_controller_step(nullptr, 0, &counter, &straight), -1);
    EXPECT_EQ(taxi_ai_controller_step(&s, 0, nullptr, &straight), -1);
    EXPECT_EQ(taxi_ai_controller_step(&s, 0, &counter, nullptr), -1);
    EXPECT_EQ(counter, 1u);
}

TEST(AiDrive, WorldPrepareWritesThePositionHeadingsAndCommandOnly)
{
    taxi_vehicle v;
    taxi_drive_context c;
    attract_start(0, &v, &c);
    taxi_vehicle_body b = taxi_vehicle_body_of(&v);
    b.phase = 1000 << 8;
    b.speed = 4321;
    taxi_vehicle_body_store(&v, &b);
    const taxi_ai_path diagonal = path_of(diagonal_points);

    // Steering only: the body is as it was, the command byte rewritten.
    taxi_vehicle before = v;
    taxi_drive_command cmd{};
    cmd.bits = 0xC3;
    cmd.steering = -77;
    uint32_t counter = 0;
    ASSERT_EQ(taxi_ai_world_prepare(&v, &v, &cmd, &counter, &diagonal), 0);
    EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0);
    // From the start (2,048, 6,144), facing north, the target (1,300, 1,300)
    // lies south by a little west: t = ((748 << 16) / 4,844) >> 7 = 79, angle
    // 1,024 - 79 + 2,048 = 2,993, heading 1,969; the shorter turn is to the
    // left, through west.
    EXPECT_EQ(cmd.bits, 0xC0 | TAXI_COMMAND_ACCELERATE | TAXI_COMMAND_LEFT);
    EXPECT_EQ(cmd.steering, 0);

    // A reference far ahead repositions the vehicle: x, z and both headings
    // change, y, speed and phase do not.
    taxi_vehicle reference = v;
    taxi_vehicle_body rb = taxi_vehicle_body_of(&reference);
    rb.phase = 20000 << 8;
    taxi_vehicle_body_store(&reference, &rb);
    ASSERT_EQ(taxi_ai_world_prepare(&v, &reference, &cmd, &counter, &diagonal), 1);
    const taxi_vehicle_body after = taxi_vehicle_body_of(&v);
    EXPECT_EQ(after.position.x, 15904);
    EXPECT_EQ(after.position.y, b.position.y);
    EXPECT_EQ(after.position.z, 15904);
    EXPECT_EQ(after.heading, -512 * 4096);
    EXPECT_EQ(after.travel_heading, -512 * 4096);
    EXPECT_EQ(after.speed, 4321);
    EXPECT_EQ(after.phase, 1000u << 8);
    EXPECT_EQ(counter, 1u);

    // Refusals write nothing.
    before = v;
    const taxi_drive_command cmd_before = cmd;
    taxi_ai_path one = {const_cast<taxi_ai_path_point *>(diagonal_points), 1};
    EXPECT_EQ(taxi_ai_world_prepare(&v, &v, &cmd, &counter, &one), -1);
    EXPECT_EQ(taxi_ai_world_prepare(nullptr, &v, &cmd, &counter, &diagonal), -1);
    EXPECT_EQ(taxi_ai_world_prepare(&v, nullptr, &cmd, &counter, &diagonal), -1);
    EXPECT_EQ(taxi_ai_world_prepare(&v, &v, nullptr, &counter, &diagonal), -1);
    EXPECT_EQ(taxi_ai_world_prepare(&v, &v, &cmd, nullptr, &diagonal), -1);
    EXPECT_EQ(taxi_ai_world_prepare(&v, &v, &cmd, &counter, nullptr), -1);
    EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0);
    EXPECT_EQ(std::memcmp(&cmd, &cmd_before, sizeof cmd), 0);
    EXPECT_EQ(counter, 1u);
}

namespace {

constexpr int kAttractTicks = 60 * 180; // three minutes

// What a scripted attract drive saw.
struct attract_log {
    int failed_tick = -1;
    int64_t progress = 0;           // phase steps gained, unwrapped
    int32_t min_x = INT32_MAX, max_x = INT32_MIN, min_z = INT32_MAX, max_z = INT32_MIN;
    int left_ticks = 0, right_ticks = 0;
    std::vector<int64_t> progress_at; // every 500 ticks
    taxi_vehicle vehicle{};
};

// The live tick's order for the attract demo: the driver step on the
// vehicle (as both vehicle and reference, a fresh reposition counter), the
// accelerator asked with the driver's bits, then the full drive-world step.
attract_log attract_drive(int scene, const taxi_ai_path *path, int ticks)
{
    attract_log log;
    const taxi_runtime_asset *rt = drive_fixture_playable_runtime();
    const taxi_world_asset *city = drive_fixture_playable_city(scene);
    taxi_vehicle &v = log.vehicle;
    taxi_drive_context c;
    attract_start(scene, &v, &c, true);
    uint32_t last = 0;
    for (int t = 0; t < ticks; ++t) {
        taxi_drive_command cmd{};
        uint32_t counter = 0;
        if (taxi_ai_world_prepare(&v, &v, &cmd, &counter, path) != 0) {
            log.failed_tick = t;
            return log;
        }
        taxi_driver_input in{};
        in.accelerate = (cmd.bits & TAXI_COMMAND_ACCELERATE) ? 1 : 0;
        in.rule_byte = 0x60;
        in.delta = 1;
        in.ticks = 1;
        log.left_ticks += (cmd.bits & TAXI_COMMAND_LEFT) ? 1 : 0;
        log.right_ticks += (cmd.bits & TAXI_COMMAND_RIGHT) ? 1 : 0;
        taxi_drive_world_events ev;
        if (taxi_drive_world_step(&v, &c, &cmd, &in, 0, rt->trig, rt->arctan, rt->normal_angles,
                                  taxi_world_asset_obstacle, taxi_world_asset_ground, city, &ev) != 0) {
            log.failed_tick = t;
            return log;
        }
        const taxi_vehicle_body b = taxi_vehicle_body_of(&v);
        const uint32_t phase = (b.phase >> 8) & 0xFFFF;
        if (t > 0) { // the first step gives the first phase
            int32_t d = static_cast<int32_t>((phase - last) & 0xFFFF);
            log.progress += d >= 32768 ? d - 65536 : d;
        }
        last = phase;
        log.min_x = std::min(log.min_x, b.position.x);
        log.max_x = std::max(log.max_x, b.position.x);
        log.min_z = std::min(log.min_z, b.position.z);
        log.max_z = std::max(log.max_z, b.position.z);
        if ((t + 1) % 500 == 0)
            log.progress_at.push_back(log.progress);
    }
    return log;
}

} // namespace

// The attract driver takes the taxi from the playable city's start round its
// ring road: the surface phase under it keeps rising, lap after lap, past
// all four sides, and the run is the same every time.
TEST(AiDrive, AttractDriverLapsTheGeneratedRingRoad)
{
    const char *files[2] = {"ai/city1-path.qva", "ai/city2-path.qva"};
    for (int scene = 0; scene < 2; ++scene) {
        taxi_ai_path path{};
        ASSERT_EQ(taxi_ai_path_load(&path, fixture_asset_path(files[scene]).c_str()), 0);
        const world_gen_world w = world_gen_scene(scene);
        const int32_t size = static_cast<int32_t>(w.columns) * w.cell_width;

        const attract_log a = attract_drive(scene, &path, kAttractTicks);
        ASSERT_EQ(a.failed_tick, -1) << files[scene];
        EXPECT_GE(a.progress, 3 * 32768) << files[scene] << ": a lap and a half in three minutes";
        for (size_t k = 1; k < a.progress_at.size(); ++k)
            EXPECT_GT(a.progress_at[k], a.progress_at[k - 1] + 1024) << files[scene] << " window " << k;
        // Round the ring road, inside the wall (2,048) and short of the
        // blocks (8,192 in): near every side of the city.
        EXPECT_GT(a.min_x, 2048);
        EXPECT_LT(a.min_x, 8192);
        EXPECT_LT(a.max_x, size - 2048);
        EXPECT_GT(a.max_x, size - 8192);
        EXPECT_GT(a.min_z, 2048);
        EXPECT_LT(a.min_z, 8192);
        EXPECT_LT(a.max_z, size - 2048);
        EXPECT_GT(a.max_z, size - 8192);
        EXPECT_GT(a.left_ticks, 0);
        EXPECT_GT(a.right_ticks, 0);

        const attract_log again = attract_drive(scene, &path, kAttractTicks);
        EXPECT_EQ(again.progress, a.progress);
        EXPECT_EQ(std::memcmp(&a.vehicle, &again.vehicle, sizeof a.vehicle), 0) << files[scene];
        taxi_ai_path_free(&path);
    }
}
