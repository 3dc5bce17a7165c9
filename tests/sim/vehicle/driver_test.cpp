#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/vehicle/driver.h"
#include "sim/world/world_asset.h"
#include "sim/world/world_query.h"
#include "tests/sim/allocation_counter.h"
#include "tests/sim/vehicle_fixture.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/world_gen.h"

namespace {

const taxi_point kOrigin = {0, 0, 0};

struct step_result {
    int status;
    taxi_vehicle vehicle;
    taxi_drive_context context;
    taxi_drive_world_events events;
};

step_result one_step(const taxi_vehicle &start, const taxi_drive_context &context,
                     const vehicle_fixture_controls &controls)
{
    const taxi_runtime_asset *tables = vehicle_fixture_tables();
    step_result r{0, start, context, {}};
    taxi_driver_input input;
    taxi_drive_command command;
    vehicle_fixture_input(&input, &command, controls);
    r.status = taxi_driver_step(&r.vehicle, &r.context, &command, &input, 0, 0, tables->trig, tables->arctan,
                                &r.events);
    return r;
}

} // namespace

// One tick of driver commands on the generated block 0 (five speeds through
// the second tyre, 205/65 R15: circumference 8,312 and radius 1,323; first
// gear overall ratio 14,336 x 15,155 >> 12 = 53,042, reversed -53,043; mass
// 1,200, weight 11,771, rolling resistance 11,771 x 61 >>> 12 = 175).
// Hand values:
// - engage: the torque sample in first gear takes segment 5 (from the
//   upshift speed) at 800 rpm: frac -17,203, 200 + (-8 x -17,203 >> 12) = 233,
//   scaled by 4,092 -> 232; F = (232 x 53,042 / 1,323 x 3,482) >> 12 = 7,906;
//   a = ((7,906 - 175) << 12) / 1,200 = 26,388; speed 26,388 / 60 = 439; the
//   wheels turn the engine at 38 rpm and the clamp lifts it to idle, 800;
//   deceleration (-(26,388 << 12) / 40,181 = -2,689) / 32 = -84.
// - in the air: free revving, segment 0 at 800 rpm gives 118; force
//   (118 x 53,042 / 1,323 x 24,576) >> 12 = 28,380, a = 96,870, free-revving
//   speed 1,614 (142 rpm, lifted to 800, which becomes the floor).
// - upshift: 6,073 rpm at 65,000 starts a shift to second; no torque during
//   it, drag (57^2 x 3,600 / 21) >>> 12 = 135, a = -1,058, speed 64,983; the
//   tick's travel ((64,983 << 8) / 60) >> 12 = 67 units.
// - downshift: 1,491 rpm in third at 40,000 starts a shift to second.
// - brake to rest from 1,000: engine braking first (speed 987), then energy
//   (61 x 600 / 256) x 61 / 256 = 33 against 132,000 / 60: stopped, with the
//   stop sound; deceleration 2 + (6,036 - 2) / 32 = 190.
// - reverse under throttle: -53,043 gives F = -7,907, a = -26,391, speed -439,
//   one unit back (-1,873 >> 12), the reverse-throttle timer 128 less a tick.
// - rev limit in fifth (overall 12,124) at 310,000: no torque over 6,500 rpm,
//   drag 3,096, speed 309,814, then the clamp cuts to 6,500 rpm and the speed
//   the limit allows, (6,500 x 4,096 / 12,124) x 8,312 / 60 = 304,080.
// - traction loss: a lateral acceleration of 9,000 eases to 7,875, and the
//   demand sqrt(21^2 + 7,875^2) = 7,875 exceeds the grip 6,144: a skid at
//   99,888 (above 91,040) tips 75 %.
// - disengaged (state bit 3) in third gear: the free-revving path, not the
//   gears: throttle at 3,000 rpm samples 180, force
//   (180 x 53,042 / 1,323 x 24,576) >> 12 = 43,296, a = 147,783, free-revving
//   speed 2,463 (220 rpm, lifted to idle, which becomes the floor); the
//   speed is left to the grip test, which slows it to
//   50,000 x 4,075 >> 12 = 49,743 after the tick's travel of
//   ((50,000 << 8) / 60) >> 12 = 52 units.
TEST(Driver, OneTickOfCommandsFromTheGeneratedBlock)
{
    struct row {
        const char *name;
        uint8_t gear;
        int32_t speed;
        int16_t rpm;
        int32_t lateral;
        uint8_t state, contact;
        vehicle_fixture_controls controls;
        // expected
        uint8_t gear_after, target_after;
        int16_t timer_after;
        uint8_t flags_after;
        int16_t rpm_after;
        int32_t speed_after, free_after, decel_after, travel_z;
        uint32_t gear_sounds, stops;
        int32_t grip;
        uint32_t skid_percent;
    };
    const uint8_t kOnGround = TAXI_MOTION_GROUND | TAXI_MOTION_DYNAMICS;
    const uint8_t kGround = TAXI_STATE_GROUND, kDisengaged = TAXI_STATE_GROUND | TAXI_STATE_DISENGAGED;
    const row rows[] = {
        {"engage first gear", 0, 0, 800, 0, kGround, kOnGround, {.accelerate = true},
         1, 0, 0, 0, 800, 439, 0, -84, 0, 0, 0, 1, 0},
        {"free revving in the air", 0, 0, 800, 0, kGround, TAXI_MOTION_DYNAMICS, {.accelerate = true},
         0, 0, 0, 0, 800, 0, 1614, 0, 0, 0, 0, 1, 0},
        {"upshift", 1, 65000, 6073, 0, kGround, kOnGround, {},
         1, 2, 5, 0, 6073, 64983, 0, 3, 67, 0, 0, 1, 0},
        {"downshift", 3, 40000, 1491, 0, kGround, kOnGround, {},
         3, 2, 5, 0, 1491, 39988, 0, 2, 41, 0, 0, 1, 0},
        {"brake to rest", 1, 1000, 800, 0, kGround, kOnGround, {.brake = true, .gear_sounds = true},
         1, 0, 0, 0, 800, 0, 0, 190, 0, 0, 1, 1, 0},
        {"reverse under throttle", 1, 0, 800, 0, kGround, kOnGround,
         {.accelerate = true, .reverse = true, .gear_sounds = true},
         1, 0, 0, TAXI_DRIVER_REVERSE, 800, -439, 0, 84, -1, 1, 0, 1, 0},
        {"rev limit in top gear", 5, 310000, 6621, 0, kGround, kOnGround, {.accelerate = true},
         5, 0, 0, TAXI_DRIVER_OVER_REV, 6500, 304080, 0, 35, 316, 0, 0, 1, 0},
        {"traction loss", 3, 100000, 3734, 9000, kGround, kOnGround, {},
         3, 0, 0, 0, 3734, 99888, 0, 21, 104, 0, 0, 0, 75},
        {"disengaged in gear: free revving", 3, 50000, 3000, 0, kDisengaged, kOnGround, {.accelerate = true},
         3, 0, 0, 0, 800, 49743, 2463, 0, 52, 0, 0, 1, 0},
    };
    for (const row &r : rows) {
        taxi_vehicle v;
        taxi_drive_context c;
        vehicle_fixture_start(&v, &c, 0, kOrigin, 0);
        v.drivetrain.gear = r.gear;
        v.drivetrain.speed = v.motion.speed = r.speed;
        v.drivetrain.rpm = r.rpm;
        v.drivetrain.lateral = r.lateral;
        v.drivetrain.state = r.state;
        v.motion.contact = r.contact;
        step_result s = one_step(v, c, r.controls);
        ASSERT_EQ(s.status, 0) << r.name;
        const taxi_drivetrain &d = s.vehicle.drivetrain;
        EXPECT_EQ(d.gear, r.gear_after) << r.name;
        EXPECT_EQ(d.target_gear, r.target_after) << r.name;
        EXPECT_EQ(d.shift_timer, r.timer_after) << r.name;
        EXPECT_EQ(d.flags, r.flags_after) << r.name;
        EXPECT_EQ(d.rpm, r.rpm_after) << r.name;
        EXPECT_EQ(d.speed, r.speed_after) << r.name;
        EXPECT_EQ(s.vehicle.motion.speed, r.speed_after) << r.name;
        EXPECT_EQ(d.free_speed, r.free_after) << r.name;
        EXPECT_EQ(d.deceleration, r.decel_after) << r.name;
        EXPECT_EQ(s.vehicle.motion.displacement.x, 0) << r.name;
        EXPECT_EQ(s.vehicle.motion.displacement.z, r.travel_z) << r.name;
        EXPECT_EQ(s.events.gear.count, r.gear_sounds) << r.name;
        EXPECT_EQ(s.events.gear.id[0], r.gear_sounds ? 25u : 0u) << r.name;
        EXPECT_EQ(s.events.brake.stop_count, r.stops) << r.name;
        EXPECT_EQ(s.events.brake.stop_id, r.stops ? 24u : 0u) << r.name;
        EXPECT_EQ(s.vehicle.motion.grip, r.grip) << r.name;
        EXPECT_EQ(s.events.motion.skid.flag, r.skid_percent ? 1u : 0u) << r.name;
        EXPECT_EQ(s.events.motion.skid.percent, r.skid_percent) << r.name;
        EXPECT_EQ(s.context.motion.traction.skid_latch, r.skid_percent ? 1 : 0) << r.name;
    }
}

// The rest of the engage tick and the bookkeeping of the driver step.
TEST(Driver, EngageTickBookkeeping)
{
    taxi_vehicle v;
    taxi_drive_context c;
    vehicle_fixture_start(&v, &c, 0, kOrigin, 0);
    std::memset(v.body, 0xB5, sizeof v.body);
    step_result s = one_step(v, c, {.accelerate = true});
    ASSERT_EQ(s.status, 0);
    const taxi_drivetrain &d = s.vehicle.drivetrain;
    EXPECT_EQ(d.torque_scale, 4092);          // 4,096 less 4 a tick toward 3,584
    EXPECT_EQ(d.last_acceleration, 26388);
    EXPECT_EQ(d.top_speed, 439);
    EXPECT_EQ(d.boost_factor, TAXI_BOOST_NONE);
    EXPECT_EQ(s.vehicle.motion.shown_rpm, 256); // the display eases up by 256 a tick
    EXPECT_EQ(s.vehicle.motion.deceleration, -84);
    EXPECT_EQ(s.vehicle.motion.travel_heading, 0);
    EXPECT_EQ(s.context.motion.delta, 1);
    // The body part is the world update's: the driver step leaves it alone.
    for (uint8_t b : s.vehicle.body)
        ASSERT_EQ(b, 0xB5);
}

// The step's own bookkeeping around its sub-steps, with a tick delta of 2
// and a tick count of 3: the flick window and the arming windows count down
// by the tick count, the brake and reverse-throttle timers by the delta
// (not while frozen; the brake sets its timer to 128 first, so it shows
// 126), and the boost factor fades by 3 a tick under throttle alone and by
// 8 otherwise, never below 4,096. Off the throttle the gear update ends
// the flick and closes its window (not while frozen). The reduced-grip flag
// goes through the grip test, which keeps it while the flick window is open
// and clears it once the window has closed. The displayed engine speed eases up by
// 2 x 256 with a gear in and shows the engine speed in neutral.
TEST(Driver, TimersWindowsAndFades)
{
    struct row {
        const char *name;
        bool accelerate, brake, freeze, in_air;
        int32_t flick_window;
        int32_t boost_factor;
        // expected
        int32_t flick_window_after;
        uint8_t reduced_grip_after;
        int32_t window_a_after, window_b_after;
        uint8_t brake_timer_after, reverse_timer_after;
        int32_t boost_factor_after;
        int16_t shown_rpm_after;
    };
    const row rows[] = {
        {"throttle", true, false, false, false, 20, 5000, 17, 1, 37, 0, 98, 0, 4991, 512},
        {"frozen: the timers stand", false, false, true, false, 20, 5000, 17, 1, 37, 0, 100, 1, 4976, 512},
        {"braking off the throttle closes the window", false, true, false, false, 20, 5000, 0, 0, 0, 0, 126, 0, 4976,
         512},
        {"throttle and brake fade fast", true, true, false, false, 20, 5000, 17, 1, 0, 0, 126, 0, 4976, 512},
        {"the window runs out", true, false, false, false, 2, 4100, 0, 0, 37, 0, 98, 0, 4096, 512},
        {"in the air, in neutral", true, false, false, true, 20, 5000, 17, 1, 37, 0, 98, 0, 4991, 800},
    };
    const taxi_runtime_asset *tables = vehicle_fixture_tables();
    for (const row &r : rows) {
        taxi_vehicle v;
        taxi_drive_context c;
        vehicle_fixture_start(&v, &c, 0, kOrigin, 0);
        taxi_drivetrain &d = v.drivetrain;
        if (r.in_air)
            v.motion.contact = TAXI_MOTION_DYNAMICS;
        d.window_a = 40;
        d.window_b = 2;
        d.boost_a = 5; // already running: the throttle fires nothing new
        d.boost_factor = v.motion.boost_factor = r.boost_factor;
        d.brake_timer = 100;
        d.reverse_timer = 1;
        c.flick_window = r.flick_window;
        c.flick_active = 1;
        taxi_driver_input input;
        taxi_drive_command command;
        vehicle_fixture_input(&input, &command, {.accelerate = r.accelerate, .brake = r.brake});
        input.delta = 2;
        input.ticks = 3;
        input.freeze = r.freeze;
        taxi_drive_world_events events{};
        ASSERT_EQ(taxi_driver_step(&v, &c, &command, &input, 0, 0, tables->trig, tables->arctan, &events), 0)
            << r.name;
        EXPECT_EQ(c.flick_window, r.flick_window_after) << r.name;
        EXPECT_EQ(c.motion.traction.flick_window, r.flick_window_after) << r.name;
        EXPECT_EQ(c.flick_active, r.reduced_grip_after) << r.name;
        EXPECT_EQ(d.window_a, r.window_a_after) << r.name;
        EXPECT_EQ(d.window_b, r.window_b_after) << r.name;
        EXPECT_EQ(d.window_c, 0) << r.name;
        EXPECT_EQ(d.brake_timer, r.brake_timer_after) << r.name;
        EXPECT_EQ(d.reverse_timer, r.reverse_timer_after) << r.name;
        EXPECT_EQ(d.boost_factor, r.boost_factor_after) << r.name;
        EXPECT_EQ(v.motion.boost_factor, r.boost_factor_after) << r.name;
        EXPECT_EQ(v.motion.shown_rpm, r.shown_rpm_after) << r.name;
        EXPECT_EQ(d.rpm, 800) << r.name;
    }
}

// A failing sub-step commits nothing: here a zero mass fails the
// acceleration step after the gear update and the steering have run.
TEST(Driver, FailureCommitsNothing)
{
    const taxi_runtime_asset *tables = vehicle_fixture_tables();
    taxi_vehicle v;
    taxi_drive_context c;
    vehicle_fixture_start(&v, &c, 0, kOrigin, 0);
    v.drivetrain.gear = 1;
    v.drivetrain.rpm = 6100;
    v.drivetrain.speed = 65000;
    v.drivetrain.mass = 0;
    c.flick_window = 20;
    taxi_driver_input input;
    taxi_drive_command command;
    vehicle_fixture_input(&input, &command, {.accelerate = true, .left = true});
    taxi_drive_world_events events;
    std::memset(&events, 0x77, sizeof events);

    const taxi_vehicle v0 = v;
    const taxi_drive_context c0 = c;
    const taxi_drive_command k0 = command;
    const taxi_drive_world_events e0 = events;
    EXPECT_EQ(taxi_driver_step(&v, &c, &command, &input, 0, 0, tables->trig, tables->arctan, &events), -1);
    EXPECT_EQ(std::memcmp(&v, &v0, sizeof v), 0);
    EXPECT_EQ(std::memcmp(&c, &c0, sizeof c), 0);
    EXPECT_EQ(std::memcmp(&command, &k0, sizeof command), 0);
    EXPECT_EQ(std::memcmp(&events, &e0, sizeof events), 0);

    // Null arguments are refused the same way.
    EXPECT_EQ(taxi_driver_step(nullptr, &c, &command, &input, 0, 0, tables->trig, tables->arctan, &events), -1);
    EXPECT_EQ(taxi_driver_step(&v, &c, &command, &input, 0, 0, nullptr, tables->arctan, &events), -1);
    EXPECT_EQ(taxi_driver_step(&v, &c, &command, &input, 0, 0, tables->trig, tables->arctan, nullptr), -1);
}

// The sound callback hears each gear event, and a non-zero answer fails the
// step with nothing committed.
TEST(Driver, SoundCallback)
{
    const taxi_runtime_asset *tables = vehicle_fixture_tables();
    struct heard {
        std::vector<std::pair<int, uint32_t>> sounds;
        int answer;
    };
    auto callback = [](void *context, int kind, uint32_t sound) {
        heard *h = static_cast<heard *>(context);
        h->sounds.push_back({kind, sound});
        return h->answer;
    };
    for (int answer : {0, 1}) {
        taxi_vehicle v;
        taxi_drive_context c;
        vehicle_fixture_start(&v, &c, 0, kOrigin, 0);
        v.drivetrain.gear = 1;
        v.drivetrain.speed = 30000;
        v.drivetrain.flags = TAXI_DRIVER_REVERSE;
        taxi_driver_input input;
        taxi_drive_command command;
        vehicle_fixture_input(&input, &command, {.drive = true, .gear_sounds = true});
        taxi_drive_world_events events{};
        const taxi_vehicle v0 = v;
        heard h{{}, answer};
        int status = taxi_driver_step_observed(&v, &c, &command, &input, 0, 0, tables->trig, tables->arctan, &events,
                                               callback, &h);
        // Leaving reverse above 25 km/h: the shift sound and its fast variant.
        ASSERT_EQ(h.sounds.size(), answer ? 1u : 2u);
        EXPECT_EQ(h.sounds[0], std::make_pair(int{TAXI_SOUND_GEAR}, 25u));
        if (answer == 0) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(h.sounds[1], std::make_pair(int{TAXI_SOUND_GEAR}, 43u));
            EXPECT_EQ(v.drivetrain.flags & TAXI_DRIVER_REVERSE, 0);
        } else {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(std::memcmp(&v, &v0, sizeof v), 0);
        }
    }
}

namespace {

// Scripted driving over a generated city: the driver step, then the part of
// the world update the queries serve, kept to what these runs need: the
// displacement moves the body, no step may end inside a solid polygon, and
// the body stands on the ground found under it.
struct run_result {
    int ticks;
    taxi_point position;
    int32_t heading;
    int32_t speed;
    uint8_t gear;
    int16_t rpm;
    int32_t lateral;
    uint32_t skids;
};

void expect_same_run(const run_result &a, const run_result &b)
{
    EXPECT_EQ(a.ticks, b.ticks);
    EXPECT_EQ(a.position.x, b.position.x);
    EXPECT_EQ(a.position.y, b.position.y);
    EXPECT_EQ(a.position.z, b.position.z);
    EXPECT_EQ(a.heading, b.heading);
    EXPECT_EQ(a.speed, b.speed);
    EXPECT_EQ(a.gear, b.gear);
    EXPECT_EQ(a.rpm, b.rpm);
    EXPECT_EQ(a.lateral, b.lateral);
    EXPECT_EQ(a.skids, b.skids);
}

template <typename Controls>
run_result scripted_run(const char *scene, taxi_point start, uint16_t heading, int ticks, Controls controls)
{
    run_result out{};
    taxi_world_asset world;
    std::memset(&world, 0, sizeof world);
    EXPECT_EQ(taxi_world_asset_load(&world, fixture_asset_path((std::string("compact/") + scene + ".qvw").c_str()).c_str()), 0);
    const taxi_runtime_asset *tables = vehicle_fixture_tables();

    // Grounded as a start grounds it: the first floor under the point.
    taxi_ground_result ground;
    const taxi_point unknown = {start.x, INT32_MIN, start.z};
    EXPECT_EQ(taxi_world_asset_ground(&world, &unknown, &ground), 1);
    taxi_vehicle v;
    taxi_drive_context c;
    vehicle_fixture_start(&v, &c, 0, {start.x, ground.height, start.z}, heading);

    for (int t = 0; t < ticks; ++t) {
        taxi_driver_input input;
        taxi_drive_command command;
        vehicle_fixture_input(&input, &command, controls(t));
        taxi_drive_world_events events{};
        if (taxi_driver_step(&v, &c, &command, &input, 0, 0, tables->trig, tables->arctan, &events) != 0) {
            ADD_FAILURE() << scene << ": the driver step failed at tick " << t;
            break;
        }
        out.skids += events.motion.skid.flag;
        taxi_point p = v.motion.position;
        p.x += v.motion.displacement.x;
        p.z += v.motion.displacement.z;
        taxi_obstacle_result obstacle;
        if (taxi_world_asset_obstacle(&world, &p, &obstacle) == 2) {
            ADD_FAILURE() << scene << ": ran into a wall at tick " << t << " (" << p.x << ", " << p.z << ")";
            break;
        }
        if (taxi_world_asset_ground(&world, &p, &ground) != 1) {
            ADD_FAILURE() << scene << ": no ground at tick " << t;
            break;
        }
        p.y = ground.height;
        v.motion.position = p;
        out.ticks = t + 1;
    }
    out.position = v.motion.position;
    out.heading = v.motion.heading;
    out.speed = v.drivetrain.speed;
    out.gear = v.drivetrain.gear;
    out.rpm = v.drivetrain.rpm;
    out.lateral = v.drivetrain.lateral;
    taxi_world_asset_free(&world);
    return out;
}

} // namespace

// Two seconds at full throttle up the west ring road of city1 from its
// spawn marker (2048, 6144, facing +z): straight along the road, still in
// first gear, the heading untouched.
TEST(Driver, ScriptedStraightRun)
{
    const taxi_spawn_marker &spawn = vehicle_fixture_tables()->spawns[0];
    ASSERT_EQ(spawn.x, 2048);
    ASSERT_EQ(spawn.z, 6144);
    ASSERT_EQ(spawn.heading, 0);
    auto throttle = [](int) { return vehicle_fixture_controls{.accelerate = true}; };
    run_result a = scripted_run("city1", {spawn.x, 0, spawn.z}, spawn.heading, 120, throttle);
    ASSERT_EQ(a.ticks, 120);
    EXPECT_EQ(a.position.x, 2048);
    EXPECT_EQ(a.position.y, 0);
    EXPECT_EQ(a.heading, 0);
    EXPECT_EQ(a.gear, 1);
    EXPECT_EQ(a.skids, 0u);
    // Plausible: 2 s of hard acceleration from rest end near 41 km/h, some
    // 12 m up the road.
    EXPECT_GT(a.speed, 35 * 1138);
    EXPECT_LT(a.speed, 50 * 1138);
    EXPECT_GT(a.position.z - 6144, 10 * 256);
    EXPECT_LT(a.position.z - 6144, 14 * 256);
    // Exactly the same every run.
    EXPECT_EQ(a.position.z, 9179);
    EXPECT_EQ(a.speed, 46875);
    EXPECT_EQ(a.rpm, 4377);
    run_result b = scripted_run("city1", {spawn.x, 0, spawn.z}, spawn.heading, 120, throttle);
    expect_same_run(a, b);
}

// Full left lock on the open square round the city2 plaza, starting on its
// east road facing +z: a second on the throttle, then coasting. The taxi
// swings through a U-turn of about 16 m across without losing grip and
// ends facing back down the square.
TEST(Driver, ScriptedFullLockTurn)
{
    auto turn = [](int t) { return vehicle_fixture_controls{.accelerate = t < 60, .left = true}; };
    run_result a = scripted_run("city2", {10092, 0, 8192}, 0, 400, turn);
    ASSERT_EQ(a.ticks, 400);
    EXPECT_EQ(a.skids, 0u);
    EXPECT_EQ(a.gear, 1);
    // Plausible: about a half turn, 4,148 units (16 m) to the left of the
    // start, back level with it, rolling at walking pace.
    const int32_t angle = a.heading >> 12;
    EXPECT_GT(angle, 1900);
    EXPECT_LT(angle, 2100);
    EXPECT_LT(a.position.x, 10092 - 14 * 256);
    EXPECT_GT(a.position.x, 10092 - 18 * 256);
    EXPECT_LT(std::abs(a.position.z - 8192), 2 * 256);
    EXPECT_LT(a.speed, 10 * 1138);
    // Exactly the same every run.
    EXPECT_EQ(a.position.x, 5944);
    EXPECT_EQ(a.position.z, 7886);
    EXPECT_EQ(a.heading, 8237056);
    EXPECT_EQ(a.speed, 7628);
    run_result b = scripted_run("city2", {10092, 0, 8192}, 0, 400, turn);
    expect_same_run(a, b);
}

TEST(Driver, StepAllocatesNothing)
{
    const taxi_runtime_asset *tables = vehicle_fixture_tables();
    taxi_vehicle v;
    taxi_drive_context c;
    vehicle_fixture_start(&v, &c, 0, kOrigin, 0);
    taxi_driver_input input;
    taxi_drive_command command;
    taxi_drive_world_events events{};
    allocation_scope scope;
    for (int t = 0; t < 200; ++t) {
        vehicle_fixture_input(&input, &command, {.accelerate = t < 150, .brake = t >= 150, .left = t > 50});
        ASSERT_EQ(taxi_driver_step(&v, &c, &command, &input, 0, 0, tables->trig, tables->arctan, &events), 0);
    }
    EXPECT_EQ(scope.count(), 0u);
}

// Extreme values anywhere in the driver part, the context and the input:
// every step's arithmetic wraps instead of overflowing (the sanitizer build
// stops on any signed overflow or shift fault), and a refused step leaves
// everything as it was.
TEST(Driver, ExtremeValuesWrapAndRefusalsCommitNothing)
{
    const taxi_runtime_asset *tables = vehicle_fixture_tables();
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto extreme = [&]() -> int32_t {
        switch (next() % 6) {
        case 0:
            return INT32_MIN;
        case 1:
            return INT32_MAX;
        case 2:
            return static_cast<int32_t>(next() << 8 | next() % 256);
        case 3:
            return static_cast<int32_t>(next() % 2000) - 1000;
        case 4:
            return -1;
        default:
            return 0;
        }
    };
    int done = 0, refused = 0;
    for (int iteration = 0; iteration < 20000; ++iteration) {
        taxi_vehicle v;
        taxi_drive_context c;
        vehicle_fixture_start(&v, &c, 0, kOrigin, 0);
        uint8_t *bytes = reinterpret_cast<uint8_t *>(&v);
        for (uint32_t k = 0, n = 1 + next() % 6; k < n; ++k) {
            int32_t value = extreme();
            std::memcpy(bytes + (next() % (TAXI_VEHICLE_BODY_PART_OFFSET / 4)) * 4, &value, 4);
        }
        if (next() % 2) {
            int32_t value = extreme();
            std::memcpy(reinterpret_cast<uint8_t *>(&c) + (next() % 17) * 4, &value, 4);
        }
        taxi_driver_input input;
        taxi_drive_command command;
        vehicle_fixture_input(&input, &command,
                              {.accelerate = next() % 2 == 0, .brake = next() % 2 == 0, .drive = next() % 4 == 0,
                               .reverse = next() % 4 == 0, .left = next() % 2 == 0, .right = next() % 2 == 0,
                               .gear_sounds = true});
        input.rule_byte = static_cast<uint8_t>(next());
        if (next() % 3 == 0)
            input.delta = extreme();
        if (next() % 3 == 0)
            input.ticks = extreme();
        if (next() % 3 == 0)
            command.steering = static_cast<int16_t>(next());
        taxi_drive_world_events events{};
        const taxi_vehicle v0 = v;
        const taxi_drive_context c0 = c;
        int status = taxi_driver_step(&v, &c, &command, &input, next() % 2, next() % 2, tables->trig,
                                      tables->arctan, &events);
        ASSERT_TRUE(status == 0 || status == -1);
        if (status == -1) {
            ++refused;
            ASSERT_EQ(std::memcmp(&v, &v0, sizeof v), 0);
            ASSERT_EQ(std::memcmp(&c, &c0, sizeof c), 0);
        } else {
            ++done;
        }
    }
    // Both outcomes are exercised.
    EXPECT_GT(done, 1000);
    EXPECT_GT(refused, 1000);
}
