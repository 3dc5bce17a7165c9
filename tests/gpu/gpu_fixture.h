#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/axis_shader.h"
#include "gpu/drive_art.h"
#include "gpu/gl_entry.h"
#include "gpu/hud_draw.h"
#include "gpu/material_shader.h"
#include "gpu/obj_shader.h"
#include "gpu/queue_draw.h"
#include "gpu/render_target.h"
#include "gpu/scene_mesh.h"
#include "platform/gl_context.h"

// A headless context with a 240x160 target bound and an orthographic
// projection in frame pixels (y down), as the drawing code sets it up; the
// programs, the target and the consumer's state go at the end.
class GpuFrame : public ::testing::Test {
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
        glViewport(0, 0, 240, 160);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 240, 160, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        clear();
    }
    void TearDown() override
    {
        queue_draw = taxi_queue_draw_state{};
        taxi_axis_shader_free();
        taxi_material_shader_free();
        taxi_obj_shader_free();
        taxi_render_target_release(&target);
        taxi_gpu_set_gl(nullptr);
        if (context)
            gl.destroy(gl.self, context);
        context = nullptr;
    }
    // Resizes and binds the target, with the viewport over it.
    void bind_size(int32_t w, int32_t h)
    {
        if (target.width != w || target.height != h) {
            ASSERT_EQ(taxi_render_target_resize(&target, 1, w, h, 0), nullptr);
        }
        ASSERT_EQ(taxi_render_target_rebind(&target), 1);
        glViewport(0, 0, w, h);
    }
    static void clear()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

// The bound framebuffer's w x h pixels, rows top first, RGBA.
inline std::vector<uint8_t> gpu_read_frame(int32_t w, int32_t h)
{
    std::vector<uint8_t> bottom_up(size_t(w) * h * 4), out(bottom_up.size());
    glFinish();
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&out[size_t(y) * w * 4], &bottom_up[size_t(h - 1 - y) * w * 4], size_t(w) * 4);
    return out;
}

// Builds the three programs through their begin and end brackets in the
// current context.
inline void expect_all_programs_build()
{
    const uint16_t palette[256] = {};
    const uint8_t indices[16] = {};
    EXPECT_EQ(taxi_material_shader_begin(indices, palette, 31), 1);
    taxi_material_shader_end();
    const taxi_indexed_span span{0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(taxi_axis_shader_begin(&span, 1, 0, 0, 8, 8, 0), 1);
    taxi_axis_shader_end();
    const int16_t identity[4] = {256, 0, 0, 256};
    EXPECT_EQ(taxi_obj_shader_frame_begin(identity, 0, 8, 8, 8, 8, 0, 0, 1), 1);
    taxi_obj_shader_end();
    EXPECT_NE(material_shader.program, 0u);
    EXPECT_NE(axis_shader.program, 0u);
    EXPECT_NE(obj_shader.program, 0u);
}

// The frame above for the drive art and HUD tests; at the end the art, the
// HUD's textures and private owner and every record they filled are
// released and cleared too, so that each test starts from a fresh run.
class DriveArtContext : public GpuFrame {
protected:
    void TearDown() override
    {
        cash_owned_textures_free();
        taxi_drive_art_release(nullptr);
        drive_art = taxi_drive_art{};
        game_start_art = taxi_game_start_art{};
        hud_draw = taxi_hud_draw_state{};
        hud_textures = taxi_hud_textures{};
        hud_presented_counts = taxi_hud_presented_counts{};
        original_text_texture_table = taxi_text_texture_table{};
        GpuFrame::TearDown();
    }
};
