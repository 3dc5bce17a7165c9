#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "gpu/axis_shader.h"
#include "gpu/gl_entry.h"
#include "gpu/material_shader.h"
#include "gpu/obj_shader.h"
#include "platform/gl_context.h"
#include "platform/platform.h"

namespace {

intptr_t quiet_proc(void *, taxi_platform_window *, uint32_t, uintptr_t, intptr_t) { return 0; }

} // namespace

// The programs build in a window's compatibility context on X as they do
// headless (runs under Xvfb; registered with the X_WINDOW filter).
TEST(GpuWindow, ProgramsBuildInAWindowContextUnderX)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server (scripts/check runs the tests under Xvfb)";
    taxi_platform_window_ops win{};
    taxi_platform_window_ops_sdl(&win);
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_ops_sdl(&gl);
    ASSERT_EQ(win.register_class(win.self, "TaxiNativeScene", TAXI_CS_OWNDC, quiet_proc, nullptr), 0);
    taxi_platform_window *w = nullptr;
    ASSERT_EQ(win.create(win.self, "TaxiNativeScene", "gpu", TAXI_WS_POPUP, 240, 160, &w), 0);
    taxi_platform_gl_context *context = nullptr;
    ASSERT_EQ(gl.create_for_window(gl.self, w, &context), 0);
    taxi_gpu_set_gl(&gl);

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
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    taxi_axis_shader_free();
    taxi_material_shader_free();
    taxi_obj_shader_free();
    taxi_gpu_set_gl(nullptr);
    EXPECT_EQ(gl.destroy(gl.self, context), 0);
    EXPECT_EQ(win.destroy(win.self, w), 0);
    taxi_platform_system_shutdown();
}
