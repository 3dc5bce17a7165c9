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
