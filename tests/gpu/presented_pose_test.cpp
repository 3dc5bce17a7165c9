#include <gtest/gtest.h>

#include <memory>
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
