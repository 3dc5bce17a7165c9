#include "gpu/world_compose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/scene/render_history.h"
#include "display/scene/world_scene.h"
#include "sim/vehicle/vehicle_body.h"
#include "tests/gpu/compose_fixture.h"
#include "tests/support/frame_buffers.h"

namespace {

// The queue holds every actor the composer can push, not only the customers:
// the rule polygons + specials + 179 would leave no room for the 256
// markers, the 20 balloons and the flag. The storage only grows.
TEST(WorldCompose, CapacityCountsEveryActorAndOnlyGrows)
{
    taxi_world_compose c{};
    taxi_world_asset big{}, small{};
    big.polygon_count = 3000;
    big.special_count = 200;
    small.polygon_count = 10;
    small.special_count = 1;
    ASSERT_EQ(taxi_world_compose_reserve(&c, &big), nullptr);
    EXPECT_EQ(c.capacity, 3000u + 200u + 1u + 128u + 256u + 50u + 20u + 1u);
    EXPECT_EQ(c.capacity, taxi_world_scene_queue_capacity(&big));
    EXPECT_EQ(c.nodes.size(), c.capacity);
    EXPECT_EQ(c.packets.size(), c.capacity);
    const taxi_render_queue_node *nodes = c.nodes.data();
    ASSERT_EQ(taxi_world_compose_reserve(&c, &small), nullptr);
    EXPECT_EQ(c.capacity, 3656u);
    EXPECT_EQ(c.nodes.data(), nodes);
    EXPECT_NE(taxi_world_compose_reserve(&c, nullptr), nullptr);
}

// floor(120 - 80 w / h) with the low two bits cleared: 16:9 at any height
// gives -24, 3:2 gives 0, 4:3 gives 12; one pixel either side of 3:2 moves
// to the next step of four.
TEST(WorldCompose, HorizontalExtentOfTheTarget)
{
    const struct {
        int32_t w, h, left;
    } cases[] = {{1280, 720, -24}, {3840, 2160, -24}, {1920, 1080, -24}, {240, 160, 0}, {1440, 960, 0},
                 {1441, 960, -4}, {1439, 960, 0}, {960, 720, 12}, {320, 240, 12}};
    for (const auto &c : cases)
        EXPECT_EQ(taxi_world_compose_left(c.w, c.h), c.left) << c.w << "x" << c.h;
}

// The sky rows hidden above the frame: pitch 0 hides 64; the pitch is
// halved toward zero (-9 gives -4, not -5), its quarter floored (-5 gives
// -2, not -1) and held to +-142 (29 at a steep upward pitch, 100 at a steep
// downward one).
TEST(WorldCompose, SkyRowsHiddenAboveTheFrame)
{
    const struct {
        double pitch;
        int32_t rows;
    } cases[] = {{0, 64}, {0.9, 63}, {-0.75, 65}, {-0.9, 66}, {12.4, 47}, {90, 29}, {-90, 100}, {179, 29}};
    for (const auto &c : cases)
        EXPECT_EQ(taxi_sky_hidden_rows(c.pitch), c.rows) << "pitch " << c.pitch;
}

taxi_drive_options world_only()
{
    taxi_drive_options o = drive_fixture_options();
    o.passenger_diagnostic = 0;
    o.traffic_preview = 0;
    return o;
}

// The composer's frame request again over the handheld's own rectangle with
// the composer's shadow, drawn by the CPU world scene.
void cpu_frame(const gpu_city_view &city, taxi_indexed_frame *out)
{
    const taxi_world_frame &req = world_compose.frame;
    frame_buffers f;
    frame_buffers_init(&f, req.world, req.indexed, req.trig, req.camera_x, req.camera_y, req.camera_z, req.yaw,
                       req.pitch);
    f.frame.material_clock = req.material_clock;
    f.frame.projection = req.projection;
    f.frame.texture_count = req.texture_count;
    if (req.material_flags)
        std::memcpy(f.material_flags.data(), req.material_flags, 512);
    if (world_compose.shadow_visible) {
        ASSERT_EQ(taxi_render_queue_push(&f.queue, static_cast<uint32_t>(world_compose.shadow.bucket),
                                         TAXI_RENDER_SHADOW, 0),
                  0);
    }
    ASSERT_EQ(taxi_world_frame_build(&f.frame), 0);
    std::memset(out->pixels, 0, sizeof out->pixels);
    taxi_cpu_scene_stats stats{};
    ASSERT_EQ(taxi_world_cpu_scene(out, &f.frame, city.background, &city.shades, &city.bank,
                                   reinterpret_cast<const int32_t *>(&world_compose.shadow),
                                   world_compose.shadow_frame, TAXI_RENDER_SHADOW, &stats),
              0);
}

} // namespace

// The world of a live city1 drive (sky, world and the taxi's shadow) drawn
// by the composer is the CPU world frame of the same camera in RGB555 at
// every handheld pixel centre, with the spans sampled per pixel pair as the
// CPU routines sample them (the check switch; the live frame blends the rows
// for the target's resolution instead). The CPU frame is the handheld's 240
// columns, so the targets are of its 3:2 shape, where the composer's frame
// is those columns too: 240x160 and 1440x960. One known difference: the
// shadow, wholly inside the screen, takes the unclipped billboard set-up on
// the GPU where the CPU scene always clips, which moves at most two pixel
// pairs at each end of its rows.
TEST_F(GpuDrive, WorldFrameEqualsTheCpuFrameAtEveryPixelCentre)
{
    ASSERT_NO_FATAL_FAILURE(drive(world_only(), COMPOSE_START_TICKS));
    make_art();
    taxi_compose_drive d = compose();
    d.axis_snapped_check = 1;
    const struct {
        int32_t w, h;
    } sizes[] = {{240, 160}, {1440, 960}};
    for (const auto &sz : sizes) {
        ASSERT_NO_FATAL_FAILURE(size(sz.w, sz.h));
        const taxi_camera_view v = *presented_camera_view(&world_compose.view, &d, d.alpha);
        const double pitch = v.pitch * 360.0 / 4096.0, yaw = 180.0 - v.yaw * 360.0 / 4096.0;
        draw_native_gpu_background(&d, sz.w, sz.h, pitch, yaw);
        ASSERT_EQ(draw_shared_queue(&d, sz.w, sz.h), nullptr);
        ASSERT_EQ(world_compose.shadow_visible, 1);
        const std::vector<uint8_t> gpu = sample(read(sz.w, sz.h), sz.w, sz.h);
        taxi_indexed_frame cpu;
        ASSERT_NO_FATAL_FAILURE(cpu_frame(city, &cpu));
        const int32_t *shadow = world_compose.shadow.screen;
        int differ = 0;
        std::vector<int> shadow_row(160, 0);
        for (int i = 0; i < TAXI_FRAME_PIXELS; ++i) {
            const int x = i % 240, y = i / 240;
            const uint16_t want = city.palette[cpu.pixels[i]], got = compose_rgb555(&gpu[4 * i]);
            if (want == got)
                continue;
            if (x >= shadow[0] && x < shadow[2] && y >= shadow[1] && y < shadow[3])
                ++shadow_row[y];
            else if (++differ <= 8)
                ADD_FAILURE() << sz.w << "x" << sz.h << " pixel (" << x << ", " << y << "): CPU " << std::hex
                              << want << " GPU " << got;
        }
        EXPECT_EQ(differ, 0) << sz.w << "x" << sz.h;
        for (int y = 0; y < 160; ++y)
            EXPECT_LE(shadow_row[y], 8) << "shadow row " << y;
    }
}

namespace {

// The frame's pixels at the handheld pixel centres after one composed world.
std::vector<uint8_t> world_at(const taxi_compose_drive &d, int32_t w, int32_t h)
{
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(draw_shared_queue(&d, w, h), nullptr);
    return GpuDrive::sample(GpuDrive::read(w, h), w, h);
}

} // namespace

// While the sound state holds, the frame projects no shadow, and none is
// drawn: the shadow request of the frame before is not queued again. The
// frame is then the one drawn without any shadow art.
TEST_F(GpuDrive, NoShadowWhileTheSoundStateSkipsItsProjection)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    make_art();
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    taxi_compose_drive d = compose();
    const std::vector<uint8_t> with = world_at(d, 1280, 720);
    ASSERT_EQ(world_compose.shadow_visible, 1);
    taxi_compose_drive bare = d;
    bare.art.shadow = nullptr;
    const std::vector<uint8_t> without = world_at(bare, 1280, 720);
    ASSERT_NE(with, without);

    session->passenger_scene.session.sound_state = 3;
    const std::vector<uint8_t> gated = world_at(d, 1280, 720);
    EXPECT_EQ(world_compose.shadow_visible, 0);
    EXPECT_EQ(gated, without);
    session->passenger_scene.session.sound_state = 0;
    EXPECT_EQ(world_at(d, 1280, 720), with);
}

// After the scripted start the taxi stands at its marker with waiting
// customers in view, their markers over them and a car of the traffic in
// front of the camera (behind a building); each kind is queued, and the
// customers and markers show their own colours in the frame.
TEST_F(GpuDrive, TheStartQueuesCustomersMarkersAndTraffic)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    make_art();
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    const taxi_compose_drive d = compose();
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(draw_shared_queue(&d, 1280, 720), nullptr);
    const std::vector<uint8_t> frame = read(1280, 720);
    EXPECT_GT(world_compose.passenger_count, 0u);
    EXPECT_GT(world_compose.marker_count, 0u);
    EXPECT_GT(world_compose.traffic_pushed, 0u);
    int magenta = 0, cyan = 0;
    for (size_t i = 0; i < frame.size(); i += 4) {
        const uint8_t *p = &frame[i];
        magenta += p[0] == 255 && p[1] == 0 && p[2] == 255;
        cyan += p[0] == 0 && p[1] == 255 && p[2] == 255;
    }
    EXPECT_GT(magenta, 0);
    EXPECT_GT(cyan, 0);
}

// The composer's refusals, each with its sentence: projection state not
// made, a customer count beyond the queue's slots. A challenge drive does
// not need the frame record.
TEST_F(GpuDrive, RefusalsCarryTheirSentences)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), 2));
    make_art();
    ASSERT_NO_FATAL_FAILURE(size(240, 160));
    taxi_compose_drive d = compose();
    const struct {
        const char *what;
        void (*change)(taxi_compose_drive *d, taxi_passenger_scene *scene);
        const char *sentence;
    } cases[] = {
        {"viewport", [](taxi_compose_drive *c, taxi_passenger_scene *) { c->viewport_ready = 0; },
         "Native scene projection used before viewport initialization."},
        {"frame", [](taxi_compose_drive *c, taxi_passenger_scene *) { c->frame_ready = 0; },
         "Native scene projection used before frame initialization."},
        {"challenge frame",
         [](taxi_compose_drive *c, taxi_passenger_scene *) {
             c->frame_ready = 0;
             c->challenge = 3;
         },
         nullptr},
        {"129 customers", [](taxi_compose_drive *, taxi_passenger_scene *s) { s->count = 129; },
         "Passenger queue count invalid."},
        {"128 customers", [](taxi_compose_drive *, taxi_passenger_scene *s) { s->count = 128; }, nullptr},
    };
    for (const auto &c : cases) {
        taxi_compose_drive copy = d;
        taxi_passenger_scene scene = session->passenger_scene;
        copy.passengers = &scene;
        c.change(&copy, &scene);
        const char *got = draw_shared_queue(&copy, 240, 160);
        if (c.sentence)
            EXPECT_STREQ(got, c.sentence) << c.what;
        else
            EXPECT_EQ(got, nullptr) << c.what << ": " << got;
    }
}

// The camera between two ticks: at alpha 0 the view of the tick before, at
// 1 the live one, and half way the eye half way between them.
TEST_F(GpuDrive, PresentedCameraInterpolatesBetweenTheTicks)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), 40));
    const taxi_compose_drive d = compose();
    const taxi_follow_camera &p = session->previous_camera, &c = session->camera;
    taxi_camera_view before{}, after{}, at0{}, at1{}, half{};
    ASSERT_EQ(taxi_camera_normal_view(&before, &session->previous_position, p.pitch, p.heading, p.yaw_offset,
                                      &p.offsets, p.base, session->runtime.trig),
              0);
    const taxi_point now = taxi_vehicle_body_of(&session->car).position;
    ASSERT_EQ(taxi_camera_normal_view(&after, &now, c.pitch, c.heading, c.yaw_offset, &c.offsets, c.base,
                                      session->runtime.trig),
              0);
    ASSERT_NE(std::memcmp(&before, &after, 12), 0) << "the camera moved in the last tick";
    presented_camera_view(&at0, &d, 0.0);
    presented_camera_view(&at1, &d, 1.0);
    presented_camera_view(&half, &d, 0.5);
    EXPECT_EQ(std::memcmp(&at0, &before, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&at1, &after, sizeof after), 0);
    taxi_point mid;
    const taxi_point a = {before.x, before.y, before.z}, b = {after.x, after.y, after.z};
    taxi_render_point(&mid, &a, &b, 0.5);
    EXPECT_EQ(half.x, mid.x);
    EXPECT_EQ(half.y, mid.y);
    EXPECT_EQ(half.z, mid.z);
}
