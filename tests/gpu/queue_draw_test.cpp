#include "platform/files.h"
#include "gpu/queue_draw.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "gpu/axis_shader.h"
#include "gpu/gl_entry.h"
#include "gpu/material_shader.h"
#include "gpu/render_target.h"
#include "platform/gl_context.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/gpu_city_view.h"

namespace {

// The frame fixture with a read-back of the bound target.
class GpuScene : public GpuFrame {
protected:
    // The bound target's pixels, rows top first, RGBA.
    std::vector<uint8_t> read(int32_t w, int32_t h)
    {
        return gpu_read_frame(w, h);
    }
    // The city1 scene uploaded and its start view.
    static void load_city1(gpu_city_view *s, start_view *v)
    {
        ASSERT_TRUE(gpu_city_load(s, 0));
        ASSERT_TRUE(gpu_city_upload(s));
        *v = start_view_of(s->runtime.get(), &s->world, 0);
        ASSERT_EQ(v->ok, 1);
    }
};

uint16_t rgb555_of(const uint8_t *p)
{
    auto level = [](uint8_t c) { return static_cast<uint16_t>((c * 31 + 127) / 255); };
    return static_cast<uint16_t>(level(p[0]) | (level(p[1]) << 5) | (level(p[2]) << 10));
}

} // namespace

// The city1 start view that the CPU renders, drawn through the queue
// consumer into a 240x160 target: read back and reduced to RGB555 it is the
// CPU frame expanded through the palette. With Scenery 0 (nearest) and the
// span programs sampling per pixel pair as the CPU does, the rule is that
// every pixel agrees; the band (drawn by the stand-in for the scene
// composer) is included. The same view at 3840x2160 samples each handheld
// pixel at its centre in the same colour and is written as a snapshot BMP;
// to keep it for viewing, name a file:
//     KESTRIVE_GPU_SNAPSHOT=/tmp/city1-4k.bmp build/bin/kestrive_gpu_tests --gtest_filter='GpuScene*'
TEST_F(GpuScene, City1StartViewEqualsTheCpuFrameAndSnapshotsAt4K)
{
    gpu_city_view s;
    start_view v{};
    ASSERT_NO_FATAL_FAILURE(load_city1(&s, &v));

    // The CPU frame.
    ASSERT_EQ(gpu_city_build(&s, v), 0);
    const uint64_t packets = s.frame.packet_count;
    ASSERT_GT(packets, 0u);
    taxi_indexed_frame cpu;
    std::memset(cpu.pixels, 0, sizeof cpu.pixels);
    taxi_cpu_scene_stats stats{};
    ASSERT_EQ(taxi_world_cpu_scene(&cpu, &s.frame, s.background, &s.shades, &s.bank,
                                   reinterpret_cast<const int32_t *>(&v.shadow), v.sprite, TAXI_RENDER_SHADOW, &stats),
              0);

    // The GPU frame.
    ASSERT_EQ(gpu_city_draw(&s, v, 240, 160, 1), 0);
    EXPECT_EQ(queue_draw.fatal, nullptr);
    EXPECT_GT(queue_draw.axis_draws, 0u);
    const std::vector<uint8_t> gpu = read(240, 160);
    // Where the two may differ: an untextured world special is a plain quad
    // of its material's colour on the GPU and is skipped by the CPU
    // routines; the taxi shadow, wholly inside the screen, takes the
    // unclipped billboard set-up on the GPU where the CPU scene always clips,
    // which moves at most two pixel pairs at each end of its rows.
    std::vector<uint8_t> special(TAXI_FRAME_PIXELS, 0);
    int untextured = 0, lamps = 0;
    for (uint64_t i = 0; i < packets; ++i) {
        const taxi_world_packet &p = s.packets[i];
        if (p.kind != TAXI_RENDER_WORLD_SPECIAL || p.culled)
            continue;
        if (p.texture != TAXI_WORLD_UNTEXTURED) {
            ++lamps;
            continue;
        }
        ++untextured;
        for (int32_t y = std::max(0, p.special.screen_y0); y < std::min(160, p.special.screen_y1); ++y)
            for (int32_t x = std::max(0, p.special.screen_x0); x < std::min(240, p.special.screen_x1); ++x)
                special[size_t(y) * 240 + x] = 1;
    }
    const int32_t *shadow = v.shadow.screen;
    int elsewhere = 0, in_special = 0;
    std::vector<int> shadow_row(160, 0);
    for (int i = 0; i < TAXI_FRAME_PIXELS; ++i) {
        const int x = i % 240, y = i / 240;
        if (s.palette[cpu.pixels[i]] == rgb555_of(&gpu[4 * i]))
            continue;
        if (special[i])
            ++in_special;
        else if (x >= shadow[0] && x < shadow[2] && y >= shadow[1] && y < shadow[3])
            ++shadow_row[y];
        else if (++elsewhere <= 8)
            ADD_FAILURE() << "pixel (" << x << ", " << y << "): CPU " << std::hex << s.palette[cpu.pixels[i]]
                          << " GPU " << rgb555_of(&gpu[4 * i]);
    }
    EXPECT_EQ(elsewhere, 0);
    // city1's specials are its street lamps, all textured: the start view
    // shows lamps, drawn alike on both, and no untextured special.
    EXPECT_GT(lamps, 0);
    EXPECT_EQ(untextured, 0);
    EXPECT_EQ(in_special, 0);
    for (int y = 0; y < 160; ++y)
        EXPECT_LE(shadow_row[y], 8) << "shadow row " << y;

    // 3840x2160: 13.5 target pixels a handheld pixel, 300 columns of bars.
    ASSERT_EQ(taxi_render_target_resize(&target, 1, 3840, 2160, 0), nullptr);
    ASSERT_EQ(taxi_render_target_rebind(&target), 1);
    ASSERT_EQ(gpu_city_draw(&s, v, 3840, 2160, 1), 0);
    const std::vector<uint8_t> big = read(3840, 2160);
    int off_centre = 0;
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 240; ++x) {
            const int bx = 300 + static_cast<int>((x + 0.5) * 13.5), by = static_cast<int>((y + 0.5) * 13.5);
            off_centre += std::memcmp(&big[(size_t(by) * 3840 + bx) * 4], &gpu[(size_t(y) * 240 + x) * 4], 3) != 0;
        }
    }
    EXPECT_EQ(off_centre, 0);
    EXPECT_EQ(big[(size_t(1000) * 3840 + 10) * 4 + 0], 0) << "the bars stay black";

    const char *keep = std::getenv("KESTRIVE_GPU_SNAPSHOT");
    const std::string path = keep ? keep : fixture_temp_dir() + "/city1-start-3840x2160.bmp";
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    ASSERT_EQ(taxi_render_target_snapshot(&target, &files, path.c_str(), 3840, 2160), nullptr);
    std::vector<uint8_t> file;
    ASSERT_EQ(taxi_file_read_all(path.c_str(), 0, 64u << 20, &file), 0);
    ASSERT_EQ(file.size(), 54u + 3840u * 2160u * 4u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(taxi_le_u32(&file[10]), 54u);
    EXPECT_EQ(taxi_le_u32(&file[18]), 3840u);
    EXPECT_EQ(taxi_le_u32(&file[22]), 2160u);
    EXPECT_EQ(taxi_le_u16(&file[28]), 32u);
    // Row 1080 from the bottom, column 1920: the GPU frame's pixel there, as BGRA.
    const size_t at = 54 + (size_t(2160 - 1 - 1080) * 3840 + 1920) * 4;
    const uint8_t *p = &big[(size_t(1080) * 3840 + 1920) * 4];
    EXPECT_EQ(file[at + 0], p[2]);
    EXPECT_EQ(file[at + 1], p[1]);
    EXPECT_EQ(file[at + 2], p[0]);
    if (!keep)
        std::remove(path.c_str());
}

// The span programs made for one combination of switches draw what the one
// program with run-time switches draws, byte for byte: the city1 start view
// at 720p as a drive frame draws it (blended rows) and at 240x160 both
// snapped and blended.
TEST_F(GpuScene, City1SpecialisedProgramsDrawWhatTheGenericProgramDraws)
{
    gpu_city_view s;
    start_view v{};
    ASSERT_NO_FATAL_FAILURE(load_city1(&s, &v));
    const struct {
        int32_t w, h;
        int snapped;
    } cases[] = {{1280, 720, 0}, {240, 160, 1}, {240, 160, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " snapped " << c.snapped);
        ASSERT_EQ(taxi_render_target_resize(&target, 1, c.w, c.h, 0), nullptr);
        ASSERT_EQ(taxi_render_target_rebind(&target), 1);
        std::vector<uint8_t> frames[2];
        for (int generic = 1; generic >= 0; --generic) {
            axis_shader.generic = generic;
            ASSERT_EQ(gpu_city_draw(&s, v, c.w, c.h, c.snapped), 0);
            EXPECT_EQ(queue_draw.fatal, nullptr);
            EXPECT_GT(queue_draw.axis_draws, 100u);
            frames[generic] = read(c.w, c.h);
        }
        axis_shader.generic = 0;
        size_t differ = 0;
        for (size_t i = 0; i < frames[0].size(); i += 4)
            differ += std::memcmp(&frames[0][i], &frames[1][i], 4) != 0;
        EXPECT_EQ(differ, 0u);
    }
}

namespace {

// One colour filling a w x h RGBA texture.
uint32_t solid_texture(uint32_t w, uint32_t h, const uint8_t rgba[4])
{
    std::vector<uint8_t> texels(size_t(w) * h * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = rgba[i % 4];
    uint32_t id = 0;
    glGenTextures(1, &id);
    texture_mode_bind(id, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

// A handheld-sized frame with one hand-made world packet and the sprite
// records of every kind, drawn at scale 1 with the projection in handheld
// pixels.
class QueueNodes : public GpuScene {
public:
    taxi_world_material material{};
    taxi_world_asset world{};
    taxi_world_packet packet{};
    taxi_world_frame frame{};
    taxi_scene_mesh mesh{};
    uint8_t mesh_texels[2 * 2 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    taxi_queue_draw_view view{};
    taxi_billboard_request people[2]{};
    taxi_traffic_presentation cars[1]{};
    taxi_queue_ball balls[TAXI_QUEUE_BALLS]{};
    uint32_t shadow_ids[TAXI_QUEUE_SHADOW_FRAMES]{}, people_ids[TAXI_QUEUE_PASSENGER_FRAMES]{},
        marker_ids[TAXI_QUEUE_MARKER_FRAMES]{}, car_ids[16]{};
    const uint8_t green[4] = {0, 255, 0, 255};

    void SetUp() override
    {
        GpuScene::SetUp();

        world.materials = &material;
        world.material_count = 1;
        // A quad 40..80 x 40..80 whose routine is not known (flags not
        // valid): drawn as a plain polygon.
        packet.texture = TAXI_WORLD_UNTEXTURED;
        packet.kind = TAXI_RENDER_WORLD_POLYGON;
        packet.clipped.count = 4;
        const int32_t corners[4][2] = {{40, 40}, {80, 40}, {80, 80}, {40, 80}};
        for (int k = 0; k < 4; ++k) {
            packet.clipped.vertices[k].screen_x = corners[k][0];
            packet.clipped.vertices[k].screen_y = corners[k][1];
            packet.clipped.vertices[k].u = (k == 1 || k == 2) ? 2 << 14 : 0;
            packet.clipped.vertices[k].v = k >= 2 ? 2 << 14 : 0;
        }
        frame.world = &world;
        frame.packets = &packet;
        frame.packet_count = 1;

        taxi_source_texture t{};
        t.width = 2;
        t.height = 2;
        t.pixels = mesh_texels;
        mesh.textures.push_back(t);
        mesh.texture_count = 1;
        mesh.materials.push_back({0, {200, 100, 50, 255}, 0, {}});
        mesh.material_count = 1;
        const taxi_scene_texture_state state{0, 1, 31, 0, 0, 0};
        taxi_scene_mesh_upload(&mesh, &state, "/nonexistent/");

        const uint32_t shared = solid_texture(128, 64, green);
        for (auto &id : shadow_ids)
            id = shared;
        for (auto &id : people_ids)
            id = shared;
        for (auto &id : marker_ids)
            id = shared;
        for (auto &id : car_ids)
            id = shared;
        queue_draw = taxi_queue_draw_state{};
        queue_draw.mesh = &mesh;
        queue_draw.textures = state;
        queue_draw.shadow_textures = shadow_ids;
        queue_draw.passenger_textures = people_ids;
        queue_draw.marker_textures = marker_ids;
        queue_draw.traffic_textures = car_ids;
        queue_draw.traffic_texture_count = 16;
        queue_draw.passengers = people;
        queue_draw.customer_count = 2;
        queue_draw.markers = people;
        queue_draw.marker_count = 2;
        queue_draw.traffic = cars;
        queue_draw.traffic_count = 1;
        queue_draw.balls = balls;
        for (uint32_t k = 0; k < TAXI_QUEUE_BALL_TEXTURES; ++k)
            queue_draw.ball_textures[k] = shared;
        queue_draw.shadow.screen[0] = 100;
        queue_draw.shadow.screen[1] = 50;
        queue_draw.shadow.screen[2] = 164;
        queue_draw.shadow.screen[3] = 82;
        for (auto &p : people) {
            p.frame = 3;
            const int32_t screen[4] = {10, 10, 42, 74};
            std::memcpy(p.screen, screen, sizeof screen);
            const int32_t u[4] = {0, 0, 32 << 14, 32 << 14}, v[4] = {64 << 14, 0, 0, 64 << 14};
            std::memcpy(p.u, u, sizeof u);
            std::memcpy(p.v, v, sizeof v);
            p.view[2] = p.view[5] = 1000;
        }
        cars[0].view.frame = 5;
        cars[0].screen = {150, 100, 214, 132};
        for (auto &b : balls)
            b = {60, 100, 92, 132, 8, 0, TAXI_QUEUE_BALL_IMAGE + 3 * 1024, 0};
        view = {&frame, 1.0f, 0.0f, nullptr, 0, 0, 0, 0};
    }
    void TearDown() override
    {
        for (auto &t : mesh.textures)
            t.pixels = nullptr; // the fixture's own array
        GpuScene::TearDown();
    }
    std::vector<uint8_t> at(int x, int y)
    {
        std::vector<uint8_t> p(4);
        glReadPixels(x, 159 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
};

} // namespace

TEST(QueueDraw, ClipBoundsAndSpriteCull)
{
    struct bounds_case {
        float scale, x_offset;
        int snapped;
        int32_t left, right;
    } bounds[] = {
        {1.0f, 0.0f, 0, 0, 240},
        {4.5f, 100.0f, 0, -24, 264},    // 1280x720
        {13.5f, 300.0f, 0, -24, 264},   // 3840x2160
        {13.5f, 1170.0f, 0, -88, 328},  // 5040x2160 (21:9)
        {13.5f, 1170.0f, 1, 0, 240},    // snapped: the handheld columns whatever the aspect
    };
    for (const bounds_case &c : bounds) {
        const taxi_queue_draw_view v{nullptr, c.scale, c.x_offset, nullptr, 0, 0, 0, 0};
        int32_t left = 1, right = 1;
        taxi_queue_draw_bounds(&v, c.snapped, &left, &right);
        EXPECT_EQ(left, c.left) << c.scale << " " << c.x_offset;
        EXPECT_EQ(right, c.right) << c.scale << " " << c.x_offset;
    }
    struct cull_case {
        int32_t x0, y0, x1, y1, left, right;
        int culled;
    } culls[] = {
        {10, 10, 20, 20, 0, 240, 0},
        {-40, 10, -1, 20, 0, 240, 1},  // wholly left
        {-40, 10, 1, 20, 0, 240, 1},   // one pixel in: rounded to pairs, nothing
        {-40, 10, 2, 20, 0, 240, 0},
        {239, 10, 300, 20, 0, 240, 0}, // the last pair, reached from its odd pixel
        {240, 10, 300, 20, 0, 240, 1}, // right of the screen
        {10, -20, 20, 0, 0, 240, 1},   // above
        {10, 160, 20, 170, 0, 240, 1}, // below
        {10, 20, 20, 20, 0, 240, 1},   // no rows
        {-20, 10, -10, 20, -24, 264, 0},
    };
    for (const cull_case &c : culls)
        EXPECT_EQ(taxi_queue_sprite_culled(c.x0, c.y0, c.x1, c.y1, c.left, c.right), c.culled)
            << c.x0 << "," << c.y0 << ".." << c.x1 << "," << c.y1;
}

// Every node kind's checks: what fails (reported, -1), what draws nothing
// (0) and what draws (0 with the sprite's texels on screen).
TEST_F(QueueNodes, EveryKindChecksItsRecordAndDraws)
{
    struct node_case {
        const char *what;
        int32_t kind;
        uint64_t value;
        std::function<void(QueueNodes *)> change;
        int result;
        int x, y; // a pixel that turns green, or -1
    } cases[] = {
        {"traffic", TAXI_RENDER_TRAFFIC, 0, nullptr, 0, 180, 110},
        {"traffic beyond the submissions", TAXI_RENDER_TRAFFIC, 1, nullptr, -1, -1, -1},
        {"traffic frame 16", TAXI_RENDER_TRAFFIC, 0, [](QueueNodes *t) { t->cars[0].view.frame = 16; }, -1, -1, -1},
        {"traffic from the view's records", TAXI_RENDER_TRAFFIC, 0,
         [](QueueNodes *t) { queue_draw.traffic_count = 0; static taxi_traffic_presentation fifty[50]; fifty[0] = t->cars[0];
                             t->view.traffic = fifty; }, 0, 180, 110},
        {"shadow inside", TAXI_RENDER_SHADOW, 0, nullptr, 0, 130, 60},
        {"shadow across the bottom", TAXI_RENDER_SHADOW, 0,
         [](QueueNodes *) { queue_draw.shadow.screen[1] = 140; queue_draw.shadow.screen[3] = 172; }, 0, 130, 155},
        {"shadow value 1", TAXI_RENDER_SHADOW, 1, nullptr, -1, -1, -1},
        {"shadow frame 64", TAXI_RENDER_SHADOW, 0, [](QueueNodes *) { queue_draw.shadow_frame = 64; }, -1, -1, -1},
        {"passenger", TAXI_RENDER_PASSENGER, 1, nullptr, 0, 20, 40},
        {"passenger mirrored", TAXI_RENDER_PASSENGER, 1, [](QueueNodes *t) { t->people[1].mirrored = 1; }, 0, 20, 40},
        {"passenger beyond the customers", TAXI_RENDER_PASSENGER, 2, nullptr, -1, -1, -1},
        {"passenger frame 144", TAXI_RENDER_PASSENGER, 0, [](QueueNodes *t) { t->people[0].frame = 144; }, -1, -1, -1},
        {"marker", TAXI_RENDER_MARKER, 0, nullptr, 0, 20, 40},
        {"marker frame 10", TAXI_RENDER_MARKER, 0, [](QueueNodes *t) { t->people[0].frame = 10; }, -1, -1, -1},
        {"hidden markers are not even checked", TAXI_RENDER_MARKER, 999, [](QueueNodes *) { queue_draw.marker_mask = 1; },
         0, -1, -1},
        {"ball", TAXI_RENDER_BALL, 19, nullptr, 0, 70, 110},
        {"ball clipped kind", TAXI_RENDER_BALL, 0, [](QueueNodes *t) { t->balls[0].kind = 12; }, 0, 70, 110},
        {"ball kind 10", TAXI_RENDER_BALL, 0, [](QueueNodes *t) { t->balls[0].kind = 10; }, -1, -1, -1},
        {"ball 20", TAXI_RENDER_BALL, 20, nullptr, -1, -1, -1},
        {"ball image 8", TAXI_RENDER_BALL, 0,
         [](QueueNodes *t) { t->balls[0].image = TAXI_QUEUE_BALL_IMAGE + 8 * 1024; }, -1, -1, -1},
        {"ball image between", TAXI_RENDER_BALL, 0,
         [](QueueNodes *t) { t->balls[0].image = TAXI_QUEUE_BALL_IMAGE + 512; }, -1, -1, -1},
        {"ball image below", TAXI_RENDER_BALL, 0,
         [](QueueNodes *t) { t->balls[0].image = TAXI_QUEUE_BALL_IMAGE - 1; }, -1, -1, -1},
        {"ball without its texture", TAXI_RENDER_BALL, 0, [](QueueNodes *) { queue_draw.ball_textures[3] = 0; }, -1, -1,
         -1},
        {"flag without its texture", TAXI_RENDER_FLAG, 0, nullptr, -1, -1, -1},
        {"world packet beyond the count", TAXI_RENDER_WORLD_POLYGON, 1, nullptr, -1, -1, -1},
        {"any other kind takes the world road", 9, 1, nullptr, -1, -1, -1},
    };
    bool first = true;
    for (const node_case &c : cases) {
        if (!first) { // a fresh context and records for every case
            TearDown();
            SetUp();
        }
        first = false;
        if (c.change)
            c.change(this);
        EXPECT_EQ(draw_queue_packet(&view, c.kind, c.value), c.result) << c.what;
        EXPECT_EQ(queue_draw.fatal, nullptr) << c.what;
        if (c.x >= 0) {
            EXPECT_EQ(at(c.x, c.y), std::vector<uint8_t>(green, green + 4)) << c.what;
        }
    }
}

TEST_F(QueueNodes, SpriteLeftOfTheVisibleColumnsTouchesNothing)
{
    queue_draw.shadow.screen[0] = -100;
    queue_draw.shadow.screen[2] = -36;
    glDisable(GL_TEXTURE_2D);
    EXPECT_EQ(draw_queue_packet(&view, TAXI_RENDER_SHADOW, 0), 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(axis_shader.program, 0u) << "not even built";
}

TEST_F(QueueNodes, PlainPolygonsTexturedOrInTheirMaterialColour)
{
    // Textured: the scene texture over the fan.
    packet.texture = 0;
    EXPECT_EQ(draw_queue_packet(&view, TAXI_RENDER_WORLD_POLYGON, 0), 0);
    EXPECT_EQ(at(60, 60), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(at(30, 60), (std::vector<uint8_t>{0, 0, 0, 0}));
    // Untextured: the scene material's colour at the fade cap; with the
    // coverage flag the effect background coverage is no longer valid.
    packet.texture = TAXI_WORLD_UNTEXTURED;
    queue_draw.effect_background_coverage_valid = 1;
    EXPECT_EQ(draw_queue_packet(&view, TAXI_RENDER_WORLD_POLYGON, 0), 0);
    EXPECT_EQ(at(60, 60), (std::vector<uint8_t>{200, 100, 50, 255}));
    EXPECT_EQ(queue_draw.effect_background_coverage_valid, 1);
    view.coverage = 1;
    EXPECT_EQ(draw_queue_packet(&view, TAXI_RENDER_WORLD_POLYGON, 0), 0);
    EXPECT_EQ(queue_draw.effect_background_coverage_valid, 0);
    EXPECT_EQ(queue_draw.axis_draws, 0u);
    // A culled packet draws nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    packet.culled = 1;
    EXPECT_EQ(draw_queue_packet(&view, TAXI_RENDER_WORLD_POLYGON, 0), 0);
    EXPECT_EQ(at(60, 60), (std::vector<uint8_t>{0, 0, 0, 0}));
}

namespace {

// The raster flags whose routine, for a textured polygon of a plain
// material, is `routine`; 0xFFFF when none.
uint16_t flags_of(uint32_t routine)
{
    for (uint32_t f = 0; f < 0x400; ++f)
        if (taxi_raster_callback_global(static_cast<uint16_t>(f), 1, 0) == routine)
            return static_cast<uint16_t>(f);
    return 0xFFFF;
}

} // namespace

// Span classes: a steep textured quad goes through the column set-up; with
// no column inside the visible range it draws nothing; a clipped list
// outside 3..8 vertices is a failure.
TEST_F(QueueNodes, SpanClassesCountTheirDrawsAndRefuseBadLists)
{
    const uint16_t steep = flags_of(TAXI_ROUTINE_STEEP);
    ASSERT_NE(steep, 0xFFFF);
    packet.flags = steep;
    packet.flags_valid = 1;
    packet.texture = 0;
    ASSERT_EQ(taxi_world_indexed_callback(&packet, &world), TAXI_ROUTINE_STEEP);
    for (auto &v : packet.clipped.vertices)
        v.depth = 1000;
    EXPECT_EQ(draw_queue_packet(&view, TAXI_RENDER_WORLD_POLYGON, 0), 0);
    EXPECT_EQ(queue_draw.fatal, nullptr);
    EXPECT_EQ(queue_draw.axis_draws, 1u);
    EXPECT_EQ(queue_draw.flat_pattern_draws, 0u);
    EXPECT_EQ(at(60, 60), (std::vector<uint8_t>{255, 0, 0, 255}));

    // Moved right of the visible columns: nothing drawn, no failure.
    for (auto &v : packet.clipped.vertices)
        v.screen_x += 400;
    EXPECT_EQ(draw_queue_packet(&view, TAXI_RENDER_WORLD_POLYGON, 0), 0);
    EXPECT_EQ(queue_draw.axis_draws, 1u);

    packet.clipped.count = 9;
    EXPECT_EQ(draw_queue_packet(&view, TAXI_RENDER_WORLD_POLYGON, 0), -1);
    packet.clipped.count = 2;
    EXPECT_EQ(draw_queue_packet(&view, TAXI_RENDER_WORLD_POLYGON, 0), -1);
    EXPECT_EQ(queue_draw.axis_draws, 1u);
}
