#include "host/drive/drive_present.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/gpu/compose_fixture.h"

namespace {

// Under the pause the world and the HUD take the greyed palette that the
// frame composer rebuilds, not the scene's own.
TEST_F(GpuDrive, PauseGreysThroughTheComposersPalette)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), 10));
    std::vector<uint16_t> greyed(256);
    taxi_drive_present_parts parts{};
    parts.textures = {0, 0, 31, 1, 0, 0};
    parts.pause_scene_palette = greyed.data();
    taxi_compose_drive d{};
    ASSERT_EQ(taxi_drive_present(&d, session.get(), 1.0, &parts), 0);
    EXPECT_EQ(d.pause_scene_palette, greyed.data());
    taxi_hud_draw_state h{};
    ASSERT_EQ(taxi_drive_present_hud(&h, session.get(), 1.0, &parts, nullptr), 0);
    EXPECT_EQ(h.greyed, 1);
    EXPECT_EQ(h.pause_scene_palette, greyed.data());
    EXPECT_NE(h.pause_scene_palette, h.scene_palette);
}

// The cities' world frame takes the live tick's material phase, so that
// their blinking materials blink on the GPU too; other scenes run on 0.
TEST_F(GpuDrive, CityWorldFramesTakeTheLiveMaterialPhase)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), 10));
    taxi_drive_present_parts parts{};
    const struct {
        int32_t scene;
        uint32_t phase;
        int32_t clock;
    } cases[] = {{0, 1234, 1234}, {1, 77, 77}, {2, 1234, 0}};
    for (const auto &c : cases) {
        session->scene_index = c.scene;
        session->material_phase = c.phase;
        taxi_compose_drive d{};
        ASSERT_EQ(taxi_drive_present(&d, session.get(), 1.0, &parts), 0);
        EXPECT_EQ(d.material_clock, c.clock) << "scene " << c.scene;
    }
}

// The run's prototype framing reaches the composers with its pull-back.
TEST_F(GpuDrive, PrototypeFramingReachesTheComposers)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), 10));
    taxi_drive_present_parts parts{};
    parts.prototype_framing = 1;
    parts.pullback_units = 1000;
    taxi_compose_drive d{};
    ASSERT_EQ(taxi_drive_present(&d, session.get(), 1.0, &parts), 0);
    EXPECT_EQ(d.prototype_framing, 1);
    EXPECT_EQ(d.pullback_units, 1000);
    taxi_camera_view framed{}, plain{};
    presented_camera_view(&framed, &d, 1.0);
    parts.prototype_framing = 0;
    ASSERT_EQ(taxi_drive_present(&d, session.get(), 1.0, &parts), 0);
    EXPECT_EQ(d.prototype_framing, 0);
    presented_camera_view(&plain, &d, 1.0);
    EXPECT_NE(std::memcmp(&framed, &plain, sizeof framed), 0) << "the framed camera stands further back";
}

// The trip timer's anchor: the presented pose when one is valid; the
// handheld camera's two poses while that camera is on with both orbit
// angles 0 at exactly 3,072 units; else the taxi in GL units, with the
// handheld camera's size constant only while that camera is on.
TEST_F(GpuDrive, TripTimerTakesTheWayOfTheFrameCamera)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), 10));
    const float unit = static_cast<float>(session->raw_scale);
    static taxi_presented_frame pose;
    pose = taxi_presented_frame{};
    pose.valid = 1;
    pose.pose.a = {10, 20, 30};
    pose.pose.b = {1, 2, 3};
    pose.pose.angles[TAXI_POSE_ROLL] = 300 * 4096;
    const struct {
        int32_t recovered;
        float orbit, pitch_orbit, distance;
        bool presented, no_camera;
        int32_t mode, handheld;
    } cases[] = {
        {1, 0, 0, 3072, false, false, TAXI_HUD_TIMER_HANDHELD, 1},
        {0, 0, 0, 0, false, true, TAXI_HUD_TIMER_HANDHELD, 1},
        {1, 0, 0, 3072, true, false, TAXI_HUD_TIMER_PRESENTED, 0},
        {1, 1, 0, 3072, true, false, TAXI_HUD_TIMER_PRESENTED, 0},
        {1, 1, 0, 3072, false, false, TAXI_HUD_TIMER_GL, 1},
        {1, 0, -2, 3072, false, false, TAXI_HUD_TIMER_GL, 1},
        {1, 0, 0, 3073, false, false, TAXI_HUD_TIMER_GL, 1},
        {0, 0, 0, 3072, false, false, TAXI_HUD_TIMER_GL, 0},
    };
    for (const auto &c : cases) {
        taxi_frame_camera camera{};
        camera.recovered_camera = c.recovered;
        camera.camera_orbit = c.orbit;
        camera.camera_pitch_orbit = c.pitch_orbit;
        camera.distance = c.distance * unit;
        taxi_drive_present_parts parts{};
        parts.camera = c.no_camera ? nullptr : &camera;
        parts.presented = c.presented ? &pose : nullptr;
        taxi_hud_draw_state h{};
        ASSERT_EQ(taxi_drive_present_hud(&h, session.get(), 0.5, &parts, nullptr), 0);
        const taxi_hud_timer_source &t = h.timer;
        EXPECT_EQ(t.mode, c.mode) << "row " << (&c - cases);
        EXPECT_EQ(h.presented, c.presented ? 1 : 0);
        if (c.mode == TAXI_HUD_TIMER_PRESENTED) {
            EXPECT_EQ(t.presented_view.z, 3);
            EXPECT_EQ(t.presented_position.y, 20);
            EXPECT_EQ(t.roll, 300);
            continue;
        }
        EXPECT_EQ(t.handheld_camera, c.handheld) << "row " << (&c - cases);
        if (c.mode == TAXI_HUD_TIMER_GL) {
            // The taxi between the ticks, lowered by 192 units, in GL units.
            const taxi_vehicle_body body = taxi_vehicle_body_of(&session->car);
            const double y = session->previous_position.y + 0.5 * (double(body.position.y) - session->previous_position.y);
            EXPECT_FLOAT_EQ(t.gl_position[1], float((y - session->raw_center[1]) * unit - 192.0 * unit));
            const double x = session->previous_position.x + 0.5 * (double(body.position.x) - session->previous_position.x);
            EXPECT_FLOAT_EQ(t.gl_position[0], float(-(x - session->raw_center[0]) * unit));
        }
    }
}

// The game-start layer reads the live start sequence: while it runs, its
// phase, banner and growth as the zoom with the frame's fade; once it has
// ended, nothing.
TEST_F(GpuDrive, GameStartViewFollowsTheLiveSequence)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), 1));
    ASSERT_EQ(taxi_game_start_begin_ordinary(&session->game_start, 240), 0);
    ASSERT_NO_FATAL_FAILURE(tick(40, 0));
    ASSERT_EQ(session->game_start.active, 1);
    taxi_drive_present_parts parts{};
    parts.textures = {1, 0, 17, 0, 0, 0};
    taxi_game_start_view v{};
    ASSERT_EQ(taxi_drive_present_game_start(&v, session.get(), &parts), 0);
    EXPECT_EQ(v.active, 1);
    EXPECT_EQ(v.live_attract, 0);
    EXPECT_EQ(v.phase, session->game_start.phase);
    EXPECT_EQ(v.banner_x, session->game_start.banner_x);
    EXPECT_EQ(v.zoom, session->game_start.growth);
    EXPECT_EQ(v.city_fade_cap, 17);
    EXPECT_EQ(v.scenery, 1);
    for (int t = 0; t < 2000 && session->game_start.active; ++t)
        ASSERT_NO_FATAL_FAILURE(tick(1, 0));
    ASSERT_EQ(session->game_start.active, 0);
    ASSERT_EQ(taxi_drive_present_game_start(&v, session.get(), &parts), 0);
    EXPECT_EQ(v.active, 0);
    EXPECT_EQ(taxi_drive_present_game_start(nullptr, session.get(), &parts), -1);
}

} // namespace
