#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/screen_gl.h"
#include "gpu/gl_entry.h"
#include "gpu/render_target.h"
#include "gpu/scene_mesh.h"
#include "platform/gl_context.h"

// A headless GL context for the front-end screen draws: a target of any
// size, a draw into it read back (rows top first, RGBA), the handheld
// picture sampled from a frame at each handheld pixel centre, and textures
// made from RGBA images. The text-texture table and the PC Display settings
// are put back after each test.
class ScreenTarget : public ::testing::Test {
protected:
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_context *context = nullptr;
    taxi_render_target target = {3840, 2160};
    taxi_pc_display_settings display_before{};

    void SetUp() override
    {
        display_before = pc_display_settings;
        taxi_platform_gl_ops_sdl(&gl);
        ASSERT_EQ(gl.create_headless(gl.self, 240, 160, &context), 0);
        taxi_gpu_set_gl(&gl);
    }
    void TearDown() override
    {
        taxi_render_target_release(&target);
        original_text_texture_table = taxi_text_texture_table{};
        pc_display_settings = display_before;
        taxi_gpu_set_gl(nullptr);
        if (context)
            gl.destroy(gl.self, context);
    }

    // Runs `draw` into a fresh width x height target and reads it back.
    std::vector<uint8_t> draw(int32_t width, int32_t height, const std::function<void()> &draw)
    {
        taxi_render_target_release(&target);
        EXPECT_EQ(taxi_render_target_create(&target, &gl, width, height, 0), nullptr);
        taxi_render_target_bind(&target);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        std::vector<uint8_t> bottom_up(size_t(width) * height * 4), out(bottom_up.size());
        glFinish();
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&out[size_t(y) * width * 4], &bottom_up[size_t(height - 1 - y) * width * 4],
                        size_t(width) * 4);
        return out;
    }

public:
    // A texture holding the RGBA image (clamped; filters are set by each bind).
    static uint32_t texture(int32_t width, int32_t height, const std::vector<uint8_t> &rgba)
    {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return id;
    }
};

// The 240x160 handheld picture of a frame drawn with the layout of its size,
// sampled at each handheld pixel centre (zero where a centre is cut off).
inline std::vector<uint8_t> screen_sample(const std::vector<uint8_t> &frame, int32_t width, int32_t height)
{
    const taxi_screen_layout l = taxi_screen_layout_of(width, height);
    std::vector<uint8_t> out(240 * 160 * 4);
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 240; ++x) {
            const auto fx = static_cast<int32_t>(std::floor(l.x0 + (x + 0.5f) * l.scale));
            const auto fy = static_cast<int32_t>((y + 0.5f) * l.scale);
            if (fx >= 0 && fx < width && fy < height)
                std::memcpy(&out[size_t(y * 240 + x) * 4], &frame[(size_t(fy) * width + size_t(fx)) * 4], 4);
        }
    return out;
}
