#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/camera/camera.h"
#include "sim/math/engine_rotate.h"
#include "sim/camera/follow_camera.h"
#include "sim/vehicle/vehicle_body.h"
#include "sim/vehicle/vehicle_start.h"
#include "tests/sim/drive_fixture.h"

namespace {

const int32_t *trig() { return drive_fixture_runtime()->trig; }

// A vehicle at city1's start: (2,048, 64, 6,144), facing north, look-back
// distance 512, camera start heading half a turn from the travel heading.
void started(taxi_vehicle *v)
{
    taxi_drive_context c;
    ASSERT_EQ(taxi_simulation_start(v, &c, drive_fixture_runtime()->vehicles[0].bytes, 584,
                                    &drive_fixture_runtime()->spawns[0], 0, taxi_world_asset_ground,
                                    drive_fixture_city(0)),
              1);
}

constexpr int32_t A = 4096; // one angle step in an accumulator

} // namespace

// The table entries the worked values below use: sin 10 = 63 >> 4, sin 512
// = 2,896 >> 4, sin 1,000 = 4,093 >> 4, sin 2,048 = 0, cos 1,024 = 0.
TEST(Camera, TableEntriesOfTheWorkedValues)
{
    EXPECT_EQ(trig()[10], 3);
    EXPECT_EQ(trig()[512], 181);
    EXPECT_EQ(trig()[1000], 255);
    EXPECT_EQ(trig()[1024], 256);
    EXPECT_EQ(trig()[2048], 0);
    EXPECT_EQ(trig()[4096 + 1024], 0);
}

TEST(Camera, EngineRotationOrders)
{
    // Quarter turns about y (sin 256, cos 0): R = Y, so (x, y, z) becomes
    // (-z, y, x).
    taxi_point out{};
    const taxi_point p = {100, 5, 7};
    ASSERT_EQ(taxi_engine_rotate_owned(&p, 0, 1024, 0, trig(), 0, &out), 0);
    EXPECT_EQ(out.x, -7);
    EXPECT_EQ(out.y, 5);
    EXPECT_EQ(out.z, 100);

    // Quarter turns about x and y: order 0 forms X Y = rows (0, 0, 256),
    // (256, 0, 0), (0, 256, 0); order 1 forms Y X = rows (0, 256, 0),
    // (0, 0, -256), (-256, 0, 0). The row vector (1, 2, 3) gives (2, 3, 1)
    // and (-3, 1, -2).
    const taxi_point q = {1, 2, 3};
    ASSERT_EQ(taxi_engine_rotate_owned(&q, 1024, 1024, 0, trig(), 0, &out), 0);
    EXPECT_EQ(out.x, 2);
    EXPECT_EQ(out.y, 3);
    EXPECT_EQ(out.z, 1);
    ASSERT_EQ(taxi_engine_rotate_owned(&q, 1024, 1024, 0, trig(), 1, &out), 0);
    EXPECT_EQ(out.x, -3);
    EXPECT_EQ(out.y, 1);
    EXPECT_EQ(out.z, -2);
    ASSERT_EQ(taxi_engine_rotate_owned(&q, 1024 + 4096, -3072, 8192, trig(), 1, &out), 0) << "angles modulo 4,096";
    EXPECT_EQ(out.x, -3);

    out = {9, 9, 9};
    EXPECT_EQ(taxi_engine_rotate_owned(&q, 0, 0, 0, trig(), 2, &out), -1);
    EXPECT_EQ(taxi_engine_rotate_owned(&q, 0, 0, 0, trig(), -1, &out), -1);
    EXPECT_EQ(taxi_engine_rotate_owned(&q, 0, 0, 0, nullptr, 0, &out), -1);
    EXPECT_EQ(taxi_engine_rotate_owned(nullptr, 0, 0, 0, trig(), 0, &out), -1);
    EXPECT_EQ(taxi_engine_rotate_owned(&q, 0, 0, 0, trig(), 0, nullptr), -1);
    EXPECT_EQ(out.x, 9);
}

TEST(Camera, FollowersChaseWithALag)
{
    struct follow_case {
        const char *name;
        int32_t acc, target, delta;
        int wide;
        int32_t result;
    };
    const std::vector<follow_case> heading = {
        {"no lag keeps the fraction", 291 * A + 0x456, 291 * A + 0x999, 1, 0, 291 * A + 0x456},
        // lag 10: step 24 x 3 x 16 = 1,152.
        {"small lag", 110 * A, 100 * A, 1, 0, 110 * A - 1152},
        {"small lag the other way", 100 * A, 110 * A, 1, 0, 100 * A + 1152},
        // delta 60: step 69,120 (16 whole steps) passes the lag of 10, and
        // the six steps too far are taken back (the fraction stays).
        {"overshoot lands", 110 * A, 100 * A, 60, 0, 110 * A - 69120 + 6 * A},
        {"overshoot lands the other way", 100 * A, 110 * A, 60, 0, 100 * A + 69120 - 6 * A},
        // lag 1,000 above the limit 853: first to lag 853, then the step of
        // the old lag, 24 x 255 x 16 = 97,920.
        {"lag above the limit", 1000 * A, 0, 1, 0, 853 * A - 97920},
        {"lag below minus the limit", 0, 1000 * A, 1, 0, 147 * A + 97920},
        {"wide keeps the lag", 1000 * A, 0, 1, 1, 1000 * A - 97920},
        // From 3,594 to 10 is +512: step 24 x 181 x 16 = 69,504 takes the
        // heading below 0, to -28,544 (angle 4,089).
        {"wraps through 0", 10 * A, 3594 * A, 1, 0, 10 * A - 69504},
        // An exact half turn is +2,048 when the camera's angle is the smaller
        // and -2,048 when it is the larger.
        {"half a turn from below", 1024 * A, 3072 * A, 1, 0, (1024 - 2048 + 853) * A},
        {"half a turn from above", 3072 * A, 1024 * A, 1, 0, (3072 + 2048 - 853) * A},
    };
    for (const follow_case &c : heading)
        EXPECT_EQ(taxi_camera_yaw_step(c.acc, c.target, c.delta, c.wide, trig()), c.result) << c.name;
    EXPECT_EQ(taxi_camera_yaw_step(110 * A, 100 * A, 1, 0, nullptr), 110 * A) << "no table";
    EXPECT_EQ(taxi_camera_follow(110 * A, 100 * A, 1, 853, 48, trig()), 110 * A - 2304) << "gain 48";

    // Pitch: the target is the negated body pitch; pitch -10 (0xFFF6) gives
    // target 10, lag -10, step 768 x 3.
    EXPECT_EQ(taxi_camera_pitch_step(0, 0xFFF6, 1, trig()), 2304);
    EXPECT_EQ(taxi_camera_pitch_step(0, 10, 1, trig()), -2304);
    EXPECT_EQ(taxi_camera_pitch_step(5 * A, static_cast<uint16_t>(-5), 3, trig()), 5 * A);
    EXPECT_EQ(taxi_camera_pitch_step(1000 * A, 0, 1, trig()), 853 * A - 2 * 97920);

    struct offset_case {
        int32_t offset, target, rate, result;
    };
    for (const offset_case &c : std::vector<offset_case>{{0, 100, 2, 64},
                                                         {0, 100, 4, 100},
                                                         {100, 0, 1, 68},
                                                         {-50, -200, 10, -200},
                                                         {5, 5, 3, 5},
                                                         {0, 100, 0, 0},
                                                         {0, 100, -3, 0},
                                                         {INT32_MAX - 10, INT32_MAX, 1, INT32_MAX}})
        EXPECT_EQ(taxi_camera_yaw_offset_step(c.offset, c.target, c.rate), c.result)
            << c.offset << " toward " << c.target << " at " << c.rate;
}

TEST(Camera, OffsetsZoomTowardTheBoostTarget)
{
    struct offsets_case {
        const char *name;
        int32_t zoom, boost;
        uint8_t flags;
        int32_t ticks, hold, height_scale, distance_scale;
        taxi_camera_offsets result;
    };
    const int32_t H = 4096 * 468, D = 12288 * 1024; // default height and distance
    const std::vector<offsets_case> cases = {
        {"no boost", 0, 4096, 0, 1, 0, 4096, 12288, {0, H, D}},
        {"boost 4,710 pulls back 512 units", 0, 4710, 0, 1, 0, 4096, 12288, {32768, H, 32768 + D}},
        {"the zoom stops at its target", 2097152 - 1000, 4710, 0, 1, 0, 4096, 12288, {2097152, H, 2097152 + D}},
        {"boost 5,324", 0, 5324, 0, 200, 0, 4096, 12288, {4194304, H, 4194304 + D}},
        // (4,000 x 512 - 2,097,152) / 614 = -80.05, truncated to -80.
        {"a weaker factor truncates toward zero", 0, 4000, 0, 100, 0, 4096, 12288, {-80 * 4096, H, -80 * 4096 + D}},
        {"reverse pulls in whatever the boost", 0, 5324, 0x20, 10, 0, 4096, 12288, {-327680, H, -327680 + D}},
        {"back from reverse", -1572864, 4096, 0, 10, 0, 4096, 12288, {-1572864 + 327680, H, -1245184 + D}},
        {"hold keeps the zoom", 12345, 5324, 0, 10, 1, 4096, 12288, {12345, H, 12345 + D}},
        {"the ordinary zoom's scales", 0, 4096, 0, 1, 0, 4096, 4096, {0, H, 4096 * 1024}},
    };
    for (const offsets_case &c : cases) {
        taxi_camera_offsets o{c.zoom, -1, -1};
        taxi_camera_mode2_offsets(&o, c.boost, c.flags, c.ticks, c.hold, c.height_scale, c.distance_scale);
        EXPECT_EQ(o.zoom, c.result.zoom) << c.name;
        EXPECT_EQ(o.height, c.result.height) << c.name;
        EXPECT_EQ(o.distance, c.result.distance) << c.name;
    }
    taxi_camera_mode2_offsets(nullptr, 4096, 0, 1, 0, 4096, 12288);
}

TEST(Camera, CommandAndModeSelection)
{
    struct command_case {
        uint16_t word;
        uint8_t command;
        uint16_t after;
        int changed;
    };
    const std::vector<command_case> cases = {
        {2, 1, 0x12, 1},    // look back
        {0x12, 1, 0x12, 0}, // held
        {0x12, 0, 2, 1},    // released
        {2, 2, 3, 0},       {3, 2, 0, 0}, {0, 2, 2, 0}, {1, 2, 2, 0}, {5, 2, 6, 0},
        {0x12, 2, 3, 1},    // released and advanced
        {0x12, 3, 0x12, 0}, // bit 1 with bit 0 changes nothing but the look-back bit
        {2, 3, 0x12, 1},
        {15, 2, 16, 1},     // a large number counts up into the look-back bit
    };
    for (const command_case &c : cases) {
        uint16_t w = c.word;
        EXPECT_EQ(taxi_camera_command(&w, c.command), c.changed) << c.word << " " << int(c.command);
        EXPECT_EQ(w, c.after) << c.word << " " << int(c.command);
    }
    EXPECT_EQ(taxi_camera_command(nullptr, 1), -1);

    uint16_t w = 0x12;
    EXPECT_EQ(taxi_camera_select_mode(&w, 1, 0), 2);
    EXPECT_EQ(taxi_camera_select_mode(&w, 0, 1), 2) << "read anyway reads";
    EXPECT_EQ(w, 0x12);
    EXPECT_EQ(taxi_camera_select_mode(&w, 7, 1), 2);
    EXPECT_EQ(taxi_camera_select_mode(&w, 0, 0), 1);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(taxi_camera_select_mode(&w, 2, 0), -1);
    w = 4;
    EXPECT_EQ(taxi_camera_select_mode(&w, 1, 0), -1);
    EXPECT_EQ(taxi_camera_select_mode(nullptr, 1, 0), -1);
}

TEST(Camera, ViewsPlaceTheEyeBehindAndAbove)
{
    const taxi_point base = {1000, 50, 2000};
    const taxi_camera_offsets offsets = {0, 468 * A, 3072 * A};
    taxi_camera_view v;

    // Heading 0: the vector (0, 468, 0 - 3,072) as it stands.
    ASSERT_EQ(taxi_camera_normal_view(&v, &base, 0, 0, 7, &offsets, 0, trig()), 0);
    EXPECT_EQ(v.x, 1000);
    EXPECT_EQ(v.y, 518);
    EXPECT_EQ(v.z, 2000 - 3072);
    EXPECT_EQ(v.pitch, 0);
    EXPECT_EQ(v.yaw, 7);
    EXPECT_EQ(v.roll, 0);
    EXPECT_EQ(v.zero, 0);

    // Heading 1,024 (the car moves along -x): with base distance 100 the eye
    // stands 3,072 - 100 back along +x.
    ASSERT_EQ(taxi_camera_normal_view(&v, &base, 0, 1024 * A + 77, 7, &offsets, 100, trig()), 0);
    EXPECT_EQ(v.x, 1000 + 2972);
    EXPECT_EQ(v.y, 518);
    EXPECT_EQ(v.z, 2000);
    EXPECT_EQ(v.yaw, 1031);

    taxi_point eye;
    ASSERT_EQ(taxi_camera_position(&eye, &base, 0, 1024 * A, 468 * A, 3072 * A, 100, trig()), 0);
    EXPECT_EQ(eye.x, 1000 + 2972);
    EXPECT_EQ(eye.z, 2000);

    // Mode 2 without look-back is the normal view; the flag byte stays.
    uint8_t flags = 0xFF;
    ASSERT_EQ(taxi_camera_mode2_view(&v, &base, 0, 1024 * A, 7, &offsets, 100, 512, 2, &flags, trig()), 0);
    EXPECT_EQ(v.x, 1000 + 2972);
    EXPECT_EQ(flags, 0xFF);

    // Look-back: (0, 640, 512 + 256) turned by the heading, pitch 136, half
    // a turn on the yaw and no yaw offset; bit 1 of the flags cleared.
    ASSERT_EQ(taxi_camera_mode2_view(&v, &base, 20 * A, 1024 * A, 7, &offsets, 100, 512, 0x12, &flags, trig()), 0);
    EXPECT_EQ(v.pitch, 136);
    EXPECT_EQ(v.yaw, 3072);
    EXPECT_EQ(flags, 0xFD);
    ASSERT_EQ(taxi_camera_mode2_view(&v, &base, 0, 1024 * A, 7, &offsets, 100, 512, 0x12, &flags, trig()), 0);
    EXPECT_EQ(v.x, 1000 - 768);
    EXPECT_EQ(v.y, 690);
    EXPECT_EQ(v.z, 2000);

    // A heading below 0 gives a negative yaw (angle 4,089).
    ASSERT_EQ(taxi_camera_normal_view(&v, &base, 0, -28544, 0, &offsets, 0, trig()), 0);
    EXPECT_EQ(v.yaw, -7);
    EXPECT_EQ(taxi_camera_transform_yaw(-28544, 5), -2);

    // Without a table the eye is 0, 0, 0 and the angles stand.
    ASSERT_EQ(taxi_camera_normal_view(&v, &base, 3 * A, 1024 * A, 7, &offsets, 0, nullptr), -1);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.z, 0);
    EXPECT_EQ(v.pitch, 3);
    EXPECT_EQ(v.yaw, 1031);
    // Absent records write nothing.
    v.x = 42;
    EXPECT_EQ(taxi_camera_normal_view(&v, nullptr, 0, 0, 0, &offsets, 0, trig()), -1);
    EXPECT_EQ(taxi_camera_normal_view(&v, &base, 0, 0, 0, nullptr, 0, trig()), -1);
    EXPECT_EQ(taxi_camera_mode2_view(&v, &base, 0, 0, 0, &offsets, 0, 512, 0x12, nullptr, trig()), -1);
    EXPECT_EQ(v.x, 42);
}

TEST(Camera, ProjectionDividesByDepth)
{
    const taxi_point eye = {0, 0, 0};
    struct project_case {
        const char *name;
        taxi_point point;
        int16_t yaw;
        int result;
        taxi_camera_screen screen;
    };
    const std::vector<project_case> cases = {
        // 192 x 100 / 1,000 = 19 (truncated), 192 x 50 / 1,000 = 9.
        {"ahead", {100, 50, 1000}, 0, 1, {139, 71, 1000}},
        {"truncates toward zero", {-100, -50, 1000}, 0, 1, {101, 89, 1000}},
        {"behind the eye projects too", {100, 0, -1000}, 0, 1, {101, 80, -1000}},
        {"turned a quarter", {-1000, 0, 0}, 1024, 1, {120, 80, 1000}},
        {"in the eye's plane", {5, 5, 0}, 0, 0, {-1, -1, -1}},
    };
    for (const project_case &c : cases) {
        taxi_camera_screen s{-1, -1, -1};
        EXPECT_EQ(taxi_camera_project(&s, &c.point, &eye, 0, c.yaw, 0, 192, trig()), c.result) << c.name;
        EXPECT_EQ(s.x, c.screen.x) << c.name;
        EXPECT_EQ(s.y, c.screen.y) << c.name;
        EXPECT_EQ(s.depth, c.screen.depth) << c.name;
    }
    taxi_camera_screen s{-1, -1, -1};
    const taxi_point p = {1, 2, 3};
    EXPECT_EQ(taxi_camera_project(&s, &p, &eye, 0, 0, 0, 192, nullptr), -1);
    EXPECT_EQ(taxi_camera_project(nullptr, &p, &eye, 0, 0, 0, 192, trig()), -1);
    EXPECT_EQ(taxi_camera_project(&s, nullptr, &eye, 0, 0, 0, 192, trig()), -1);
    EXPECT_EQ(s.x, -1);
}

TEST(FollowCamera, ResetAndTicks)
{
    taxi_vehicle v;
    started(&v);
    taxi_follow_camera cam;
    std::memset(&cam, 0x5A, sizeof cam);
    ASSERT_EQ(taxi_follow_camera_reset(&cam, &v, 0), 0);
    // Facing north (heading 0), the camera starts half a turn away.
    EXPECT_EQ(cam.heading, 2048 * A);
    EXPECT_EQ(cam.pitch, 0);
    EXPECT_EQ(cam.mode, 2);
    EXPECT_EQ(cam.yaw_offset, 0);
    EXPECT_EQ(cam.yaw_target, 0);
    EXPECT_EQ(cam.base, 0);
    EXPECT_EQ(cam.offsets.zoom, 0);
    EXPECT_EQ(cam.offsets.height, 468 * A);
    EXPECT_EQ(cam.offsets.distance, 3072 * A);

    // The first tick: the lag of half a turn counts as -2,048, the heading
    // jumps to the limit and (sine 0) steps no further.
    taxi_follow_camera_input in{1, 1, 0, 0, 0, 0, 0, 0};
    taxi_camera_view view;
    ASSERT_EQ(taxi_follow_camera_step(&cam, &v, &in, trig(), &view), 0);
    EXPECT_EQ(cam.heading, (2048 + 1195) * A);
    EXPECT_EQ(view.yaw, 3243);

    // A vehicle travelling along -x (heading 1,034) with the camera at 1,024
    // and a yaw target of 10: lag -10, one step of 1,152; the offset moves by
    // 32; the eye 3,072 back along +x and 468 up.
    taxi_vehicle_body b = taxi_vehicle_body_of(&v);
    b.travel_heading = 1034 * A;
    taxi_vehicle_body_store(&v, &b);
    cam.heading = 1024 * A;
    cam.yaw_target = 10;
    ASSERT_EQ(taxi_follow_camera_step(&cam, &v, &in, trig(), &view), 0);
    EXPECT_EQ(cam.heading, 1024 * A + 1152);
    EXPECT_EQ(cam.yaw_offset, 10);
    EXPECT_EQ(view.x, 2048 + 3072);
    EXPECT_EQ(view.y, 64 + 468);
    EXPECT_EQ(view.z, 6144);
    EXPECT_EQ(view.pitch, 0);
    EXPECT_EQ(view.yaw, 1034);

    // Looking back: the eye (0, 640, 768) turned, pitch 136, yaw 3,072 and
    // bit 1 of the vehicle's view-flag byte cleared; releasing restores it.
    b = taxi_vehicle_body_of(&v);
    b.view_flag = 0x03;
    taxi_vehicle_body_store(&v, &b);
    in.command = 1;
    ASSERT_EQ(taxi_follow_camera_step(&cam, &v, &in, trig(), &view), 0);
    EXPECT_EQ(cam.mode, 0x12);
    EXPECT_EQ(view.x, 2048 - 768);
    EXPECT_EQ(view.y, 64 + 640);
    EXPECT_EQ(view.pitch, 136);
    EXPECT_EQ(view.yaw, 3072);
    EXPECT_EQ(taxi_vehicle_body_of(&v).view_flag, 0x01);
    EXPECT_EQ(cam.heading, 1024 * A + 2 * 1152) << "the accumulators keep following";
    in.command = 0;
    ASSERT_EQ(taxi_follow_camera_step(&cam, &v, &in, trig(), &view), 0);
    EXPECT_EQ(cam.mode, 2);
    EXPECT_EQ(view.yaw, 1034);

    // Reverse pulls the zoom in by 32,768 a tick; the distance scale comes
    // from the input when set.
    v.drivetrain.flags |= 0x20;
    in.distance_scale = 4096;
    ASSERT_EQ(taxi_follow_camera_step(&cam, &v, &in, trig(), &view), 0);
    EXPECT_EQ(cam.offsets.zoom, -32768);
    EXPECT_EQ(cam.offsets.distance, -32768 + 4096 * 1024);
    EXPECT_EQ(view.x, 2048 + 1024 - 8) << "8 units of zoom toward the taxi";

    // Another mode is refused and nothing changes.
    const taxi_follow_camera cam_before = cam;
    const taxi_vehicle v_before = v;
    in.command = 2; // mode 2 to 3
    view.x = 99;
    EXPECT_EQ(taxi_follow_camera_step(&cam, &v, &in, trig(), &view), -1);
    EXPECT_EQ(std::memcmp(&cam, &cam_before, sizeof cam), 0);
    EXPECT_EQ(std::memcmp(&v, &v_before, sizeof v), 0);
    EXPECT_EQ(view.x, 99);
    EXPECT_EQ(taxi_follow_camera_step(&cam, &v, &in, nullptr, &view), -1);
    EXPECT_EQ(taxi_follow_camera_step(nullptr, &v, &in, trig(), &view), -1);
    EXPECT_EQ(taxi_follow_camera_reset(nullptr, &v, 0), -1);
    EXPECT_EQ(taxi_follow_camera_reset(&cam, nullptr, 0), -1);
}

// Each of the tick's inputs reaches its step: the camera 1,000 steps round
// from the vehicle's travel heading (0), a boost of 4,710 (zoom target
// 2,097,152) and a yaw target of 100.
TEST(FollowCamera, TickInputsReachTheirSteps)
{
    struct input_case {
        const char *name;
        taxi_follow_camera_input in;
        int32_t heading, yaw_offset, zoom, height, distance;
    };
    const int32_t H = 4096 * 468, D = 12288 * 1024;
    // Lag 1,000: clamped to 853, then the step of 24 x sine 1,000 (255) x 16
    // = 97,920 per unit of delta; wide keeps the lag.
    const std::vector<input_case> cases = {
        {"defaults", {1, 1, 0, 0, 0, 0, 0, 0}, 853 * A - 97920, 32, 32768, H, 32768 + D},
        {"wide", {1, 1, 0, 0, 1, 0, 0, 0}, 1000 * A - 97920, 32, 32768, H, 32768 + D},
        {"delta 2", {2, 1, 0, 0, 0, 0, 0, 0}, 853 * A - 2 * 97920, 32, 32768, H, 32768 + D},
        {"ticks 2", {1, 2, 0, 0, 0, 0, 0, 0}, 853 * A - 97920, 64, 65536, H, 65536 + D},
        {"hold", {1, 1, 0, 0, 0, 0, 1, 0}, 853 * A - 97920, 32, 0, H, D},
        {"scales", {1, 1, 2048, 4096, 0, 0, 0, 0}, 853 * A - 97920, 32, 32768, 2048 * 468, 32768 + 4096 * 1024},
    };
    for (const input_case &c : cases) {
        taxi_vehicle v;
        started(&v);
        v.drivetrain.boost_factor = 4710;
        taxi_follow_camera cam;
        ASSERT_EQ(taxi_follow_camera_reset(&cam, &v, 0), 0);
        cam.heading = 1000 * A;
        cam.yaw_target = 100;
        taxi_camera_view view;
        ASSERT_EQ(taxi_follow_camera_step(&cam, &v, &c.in, trig(), &view), 0) << c.name;
        EXPECT_EQ(cam.heading, c.heading) << c.name;
        EXPECT_EQ(cam.yaw_offset, c.yaw_offset) << c.name;
        EXPECT_EQ(cam.offsets.zoom, c.zoom) << c.name;
        EXPECT_EQ(cam.offsets.height, c.height) << c.name;
        EXPECT_EQ(cam.offsets.distance, c.distance) << c.name;
        EXPECT_EQ(view.y, 64 + (c.height >> 12)) << c.name << ": the eye stands the height above the taxi";
    }
}
