#include "gpu/queue_draw.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "gpu/axis_shader.h"
#include "gpu/gl_entry.h"
#include "gpu/material_shader.h"
#include "gpu/render_target.h"
#include "platform/gl_context.h"
#include "tests/support/fixture.h"
#include "tests/support/gpu_city_view.h"

namespace {

// A headless context with a target of the given size bound.
class GpuScene : public ::testing::Test {
protected:
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_context *context = nullptr;
    taxi_render_target target = {3840, 2160};

    void SetUp() override
    {
        taxi_platform_gl_ops_sdl(&gl);
        ASSERT_EQ(gl.create_headless(gl.self, 240, 160, &context), 0);
        taxi_gpu_set_gl(&gl);
        ASSERT_EQ(taxi_render_target_create(&target, &gl, 240, 160, 0), nullptr);
        taxi_render_target_bind(&target);
    }
    void TearDown() override
    {
        queue_draw = taxi_queue_draw_state{};
        taxi_axis_shader_free();
        taxi_material_shader_free();
        taxi_render_target_release(&target);
        taxi_gpu_set_gl(nullptr);
        if (context)
            gl.destroy(gl.self, context);
    }
    // The bound target's pixels, rows top first, RGBA.
    std::vector<uint8_t> read(int32_t w, int32_t h)
    {
        std::vector<uint8_t> bottom_up(size_t(w) * h * 4), out(bottom_up.size());
        glFinish();
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&out[size_t(y) * w * 4], &bottom_up[size_t(h - 1 - y) * w * 4], size_t(w) * 4);
        return out;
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
// pixel at its centre in the same colour and is written as a snapshot BMP.
TEST_F(GpuScene, City1StartViewEqualsTheCpuFrameAndSnapshotsAt4K)
{
    gpu_city_view s;
    ASSERT_TRUE(gpu_city_load(&s, 0));
    ASSERT_TRUE(gpu_city_upload(&s));
    const start_view v = start_view_of(s.runtime.get(), &s.world, 0);
    ASSERT_EQ(v.ok, 1);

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
    for (uint64_t i = 0; i < packets; ++i) {
        const taxi_world_packet &p = s.packets[i];
        if (p.kind != TAXI_RENDER_WORLD_SPECIAL || p.culled || p.texture != TAXI_WORLD_UNTEXTURED)
            continue;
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
    EXPECT_GT(in_special, 0) << "the view shows an untextured special";
    for (int y = 0; y < 160; ++y)
        EXPECT_LE(shadow_row[y], 8) << "shadow row " << y;
    if (std::getenv("GPU_DEBUG_DUMP")) {
        FILE *f = std::fopen("/tmp/gpu_dump.bin", "wb");
        std::fwrite(cpu.pixels, 1, sizeof cpu.pixels, f);
        std::fwrite(gpu.data(), 1, gpu.size(), f);
        std::fwrite(s.palette, 2, 256, f);
        std::fclose(f);
    }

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

    const std::string path = fixture_temp_dir() + "/city1-start-3840x2160.bmp";
    ASSERT_EQ(taxi_render_target_snapshot(&target, path.c_str(), 3840, 2160), nullptr);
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
    std::remove(path.c_str());
}
