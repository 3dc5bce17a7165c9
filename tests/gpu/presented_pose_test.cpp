#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diag/observe/presented_pose.h"
#include "gpu/frame_compose.h"
#include "gpu/source_taxi.h"
#include "gpu/world_compose.h"
#include "sim/vehicle/vehicle_body.h"
#include "tests/gpu/compose_fixture.h"

namespace {

// A presentation bracketing history entries 3 and 4 (slots 3 and 4) a
// quarter of the way, its pose away from the live taxi and camera.
std::unique_ptr<taxi_presented_frame> presentation_of(const taxi_compose_drive &d)
{
    auto p = std::make_unique<taxi_presented_frame>();
    *p = taxi_presented_frame{};
    p->valid = 1;
    p->bracket.a = 19; // slot 3
    p->bracket.b = 4;
    p->bracket.fraction = 0.25;
    const taxi_point car = taxi_vehicle_body_of(d.car).position;
    p->pose.a = {car.x + 100, car.y, car.z + 50};
    p->pose.b = {car.x + 1000, car.y - 2000, car.z + 3000};
    p->pose.angles[TAXI_POSE_HEADING] = 0x123 << 12;
    p->pose.angles[TAXI_POSE_ROLL] = 300 << 12;
    p->pose.angles[TAXI_POSE_CAMERA_PITCH] = -4097;
    p->pose.angles[TAXI_POSE_CAMERA_YAW] = 8191;
    p->pose.angles[TAXI_POSE_CAMERA_ROLL] = 3 * 4096 + 5;
    p->offset_history[3][2] = d.previous_camera->offsets.distance + 4096 * 10;
    p->offset_history[4][2] = d.camera->offsets.distance;
    return p;
}

} // namespace

// A valid presented pose replaces the tick interpolation: the camera view is
// the pose's (angles toward zero), and the taxi's plan takes the pose's
// position, heading and roll, the bracket's fraction and the camera offsets
// of its two entries. Not valid, the live ticks are drawn.
TEST_F(GpuDrive, PresentedPoseReplacesTheTickInterpolation)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_compose_drive d = compose();
    d.effect_count = 0;
    taxi_source_taxi_plan live{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &live), 1);

    auto p = presentation_of(d);
    d.presented = p.get();
    taxi_camera_view v{};
    presented_camera_view(&v, &d, d.alpha);
    EXPECT_EQ(v.x, p->pose.b.x);
    EXPECT_EQ(v.y, p->pose.b.y);
    EXPECT_EQ(v.z, p->pose.b.z);
    EXPECT_EQ(v.pitch, -1) << "toward zero";
    EXPECT_EQ(v.yaw, 1);
    EXPECT_EQ(v.roll, 3);

    // The live eye and angles, moved a little, for a pose the taxi is seen from.
    p->valid = 0;
    taxi_camera_view eye{};
    presented_camera_view(&eye, &d, d.alpha);
    p->valid = 1;
    p->pose.b = {eye.x + 10, eye.y, eye.z};
    p->pose.angles[TAXI_POSE_CAMERA_PITCH] = eye.pitch * 4096;
    p->pose.angles[TAXI_POSE_CAMERA_YAW] = eye.yaw * 4096;
    p->pose.angles[TAXI_POSE_CAMERA_ROLL] = 0;
    taxi_source_taxi_plan plan{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
    EXPECT_EQ(plan.taxi.x, p->pose.a.x);
    EXPECT_EQ(plan.taxi.z, p->pose.a.z);
    EXPECT_EQ(plan.heading, 0x123 << 12);
    EXPECT_EQ(plan.roll, 300);
    EXPECT_EQ(plan.alpha, 0.25);
    EXPECT_EQ(plan.distance, p->offset_history[3][2] / 4096) << "the earlier entry's offset";
    EXPECT_EQ(plan.view.x, p->pose.b.x);

    p->valid = 0;
    taxi_source_taxi_plan again{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &again), 1);
    EXPECT_EQ(again.taxi.x, live.taxi.x);
    EXPECT_EQ(again.scale, live.scale);
    EXPECT_EQ(again.alpha, live.alpha);
}

// With a presented pose the customers are the later snapshot's, each moved
// from the earlier snapshot by the bracket's fraction while it is the same
// customer in the same state, and counted; at fraction 0 the frame is the
// one the earlier snapshot draws live.
TEST_F(GpuDrive, PresentedCustomersComeFromTheBracket)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(frame_of_drive());
    taxi_frame_compose &f = frame_compose;
    f.camera.camera_orbit = 0.5f; // the mesh path, which draws the customers as billboards
    const int32_t w = 1280, h = 720;
    ASSERT_NO_FATAL_FAILURE(size(w, h));

    const taxi_passenger_scene &now = *frame_drive.passengers;
    auto moved = std::make_unique<taxi_passenger_scene>(now);
    for (auto &c : moved->customers)
        c.x += 400;
    auto draw_frame = [&] {
        f.camera.camera_orbit = 0.5f;
        f.camera.camera_pitch_orbit = 0;
        f.camera.distance = 3072.0f * f.raw_scale;
        EXPECT_EQ(draw(w, h), nullptr);
        return read(w, h);
    };
    frame_drive.passengers = moved.get();
    const std::vector<uint8_t> earlier_live = draw_frame();
    frame_drive.passengers = &now;
    const std::vector<uint8_t> later_live = draw_frame();
    ASSERT_NE(earlier_live, later_live) << "a customer shows and moves";
    EXPECT_EQ(f.timestamped_fallback_passenger_draws, 0u);

    auto p = std::make_unique<taxi_presented_frame>();
    *p = taxi_presented_frame{};
    p->valid = 1;
    p->bracket = {5, 6, 0.0, 0, {}};
    p->passenger_history[5] = *moved;
    p->passenger_history[6] = now;
    frame_drive.presented = p.get();
    // The pose keeps the live camera: the taxi and eye where the ticks put them.
    p->valid = 0;
    taxi_camera_view eye{};
    presented_camera_view(&eye, &frame_drive, frame_drive.alpha);
    p->valid = 1;
    p->pose.a = taxi_vehicle_body_of(frame_drive.car).position;
    p->pose.b = {eye.x, eye.y, eye.z};
    p->pose.angles[TAXI_POSE_CAMERA_PITCH] = eye.pitch * 4096;
    p->pose.angles[TAXI_POSE_CAMERA_YAW] = eye.yaw * 4096;
    p->offset_history[5][2] = frame_drive.previous_camera->offsets.distance;
    p->offset_history[6][2] = frame_drive.camera->offsets.distance;
    p->pose.angles[TAXI_POSE_HEADING] = taxi_vehicle_body_of(frame_drive.car).heading;

    const std::vector<uint8_t> at0 = draw_frame();
    EXPECT_EQ(at0, earlier_live) << "fraction 0: the earlier snapshot's places";
    const uint32_t counted = f.timestamped_fallback_passenger_draws;
    EXPECT_GT(counted, 0u);
    p->bracket.fraction = 1.0;
    const std::vector<uint8_t> at1 = draw_frame();
    EXPECT_EQ(f.timestamped_fallback_passenger_draws, 2 * counted);
    EXPECT_EQ(at1, later_live) << "fraction 1: the later snapshot's places";
    for (auto &c : p->passenger_history[5].customers)
        c.gesture ^= 1;
    p->bracket.fraction = 0.0;
    EXPECT_EQ(draw_frame(), at1) << "not the same state: drawn where the later snapshot has it";
    frame_drive.presented = nullptr;
}

// The world scene composer under a presented pose walks the bracket's later
// customers and traffic and counts what it does; the passenger trace has a
// line per projected customer: its 44 bytes in hexadecimal, then the
// qualified flag, focus, heading, eye, angles, focal scales and result.
TEST_F(GpuDrive, PresentedWorldCountsItsWorkAndTracesTheCustomers)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(frame_of_drive());
    const int32_t w = 1280, h = 720;
    ASSERT_NO_FATAL_FAILURE(size(w, h));
    ASSERT_EQ(draw(w, h), nullptr);
    const uint32_t live_customers = world_compose.passenger_count, live_cars = world_compose.traffic_pushed;
    ASSERT_GT(live_customers, 0u);
    ASSERT_GT(live_cars, 0u);
    EXPECT_EQ(world_compose.timestamped_passenger_records, 0u) << "nothing counted without a pose";

    auto p = std::make_unique<taxi_presented_frame>();
    *p = taxi_presented_frame{};
    taxi_camera_view eye{};
    presented_camera_view(&eye, &frame_drive, frame_drive.alpha);
    p->valid = 1;
    p->bracket = {7, 8, 1.0, 0, {}};
    p->pose.a = taxi_vehicle_body_of(frame_drive.car).position;
    p->pose.b = {eye.x, eye.y, eye.z};
    p->pose.angles[TAXI_POSE_HEADING] = taxi_vehicle_body_of(frame_drive.car).heading;
    p->pose.angles[TAXI_POSE_CAMERA_PITCH] = eye.pitch * 4096;
    p->pose.angles[TAXI_POSE_CAMERA_YAW] = eye.yaw * 4096;
    p->motion_heading = taxi_vehicle_body_of(frame_drive.car).travel_heading;
    for (uint32_t slot : {7u, 8u}) {
        p->passenger_history[slot] = *frame_drive.passengers;
        std::memcpy(p->traffic_history[slot], frame_drive.traffic, sizeof p->traffic_history[slot]);
        std::memcpy(p->traffic_submissions[slot], frame_drive.submissions, sizeof p->traffic_submissions[slot]);
        p->traffic_counts[slot] = frame_drive.submission_count;
        p->offset_history[slot][2] = frame_drive.camera->offsets.distance;
    }
    frame_drive.presented = p.get();
    std::FILE *trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    frame_drive.passenger_trace = trace;
    taxi_world_compose &c = world_compose;
    c.timestamped_passenger_records = c.timestamped_passenger_attempts = c.timestamped_passenger_views = 0;
    c.timestamped_traffic_views = c.timestamped_shadow_views = 0;
    ASSERT_EQ(draw(w, h), nullptr);
    EXPECT_EQ(c.passenger_count, live_customers) << "the same customers from the snapshot";
    EXPECT_EQ(c.traffic_pushed, live_cars);
    EXPECT_EQ(c.timestamped_passenger_records, frame_drive.passengers->count);
    EXPECT_EQ(c.timestamped_passenger_views, live_customers);
    EXPECT_GE(c.timestamped_passenger_attempts, live_customers);
    EXPECT_GE(c.timestamped_traffic_views, live_cars);

    std::rewind(trace);
    char line[512];
    uint32_t lines = 0;
    while (std::fgets(line, sizeof line, trace)) {
        ++lines;
        const std::string text = line;
        ASSERT_GT(text.size(), 89u);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), 88u) << text;
        int v[13];
        EXPECT_EQ(std::sscanf(line + 88, " %d %d %d %d %d %d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4],
                              &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12]),
                  13)
            << text;
        EXPECT_EQ(v[1], p->pose.a.x) << "the focus is the pose's position";
        EXPECT_EQ(v[5], eye.x);
        EXPECT_TRUE(v[12] == 0 || v[12] == 1) << text;
        EXPECT_EQ(text.back(), '\n');
    }
    EXPECT_EQ(lines, c.timestamped_passenger_attempts);

    p->traffic_counts[8] = 0;
    ASSERT_EQ(draw(w, h), nullptr);
    EXPECT_EQ(c.traffic_pushed, 0u) << "the later entry's count";
    frame_drive.passenger_trace = nullptr;
    frame_drive.presented = nullptr;
    std::fclose(trace);
}
