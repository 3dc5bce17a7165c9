#pragma once

#include <gtest/gtest.h>

#include "gpu/drive_art.h"
#include "gpu/gl_entry.h"
#include "gpu/hud_draw.h"
#include "gpu/obj_shader.h"
#include "gpu/render_target.h"
#include "gpu/scene_mesh.h"
#include "platform/gl_context.h"

// A headless context for the drive art and HUD tests (apart from
// gpu_fixture.h, whose queue consumer's actor records share names with the
// rules' that the HUD tests build); at the end the art, the HUD's textures
// and private owner and every record they filled are released and cleared,
// so that each test starts from a fresh run.
class DriveArtContext : public ::testing::Test {
protected:
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_context *context = nullptr;
    taxi_render_target target = {3840, 2160};

    void SetUp() override
    {
        taxi_platform_gl_ops_sdl(&gl);
        ASSERT_EQ(gl.create_headless(gl.self, 64, 64, &context), 0);
        taxi_gpu_set_gl(&gl);
    }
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
        taxi_obj_shader_free();
        taxi_render_target_release(&target);
        taxi_gpu_set_gl(nullptr);
        if (context)
            gl.destroy(gl.self, context);
        context = nullptr;
    }
};
