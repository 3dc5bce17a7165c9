#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "gpu/axis_shader.h"
#include "gpu/gl_entry.h"
#include "gpu/material_shader.h"
#include "gpu/obj_shader.h"
#include "platform/gl_context.h"
#include "platform/platform.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/sdl_window.h"

// The programs build in a window's compatibility context on X as they do
// headless (runs under Xvfb; registered with the X_WINDOW filter).
TEST(GpuWindow, ProgramsBuildInAWindowContextUnderX)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server (scripts/check runs the tests under Xvfb)";
    sdl_scene_window scene;
    ASSERT_NO_FATAL_FAILURE(open_sdl_scene_window(&scene, "gpu", 240, 160));
    auto &[win, gl, w] = scene;
    taxi_platform_gl_context *context = nullptr;
    ASSERT_EQ(gl.create_for_window(gl.self, w, &context), 0);
    taxi_gpu_set_gl(&gl);

    expect_all_programs_build();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    taxi_axis_shader_free();
    taxi_material_shader_free();
    taxi_obj_shader_free();
    taxi_gpu_set_gl(nullptr);
    EXPECT_EQ(gl.destroy(gl.self, context), 0);
    EXPECT_EQ(win.destroy(win.self, w), 0);
    taxi_platform_system_shutdown();
}
