#include <GL/gl.h>
#include <gtest/gtest.h>

#include <GL/glext.h>

#include <cstdlib>
#include <iterator>
#include <vector>

#include "gpu/axis_shader.h"
#include "gpu/gl_entry.h"
#include "gpu/material_shader.h"
#include "gpu/obj_shader.h"
#include "gpu/render_target.h"
#include "platform/gl_context.h"
#include "platform/platform.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/sdl_window.h"

namespace {

// A window of the scene class under X with its GL context current and the
// GPU modules' GL set; all of it goes at the end (runs under Xvfb; the tests
// are registered with the X_WINDOW filter).
class GpuWindow : public ::testing::Test {
protected:
    sdl_scene_window scene;
    taxi_platform_gl_context *context = nullptr;

    void open(int32_t width, int32_t height)
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X server (scripts/check runs the tests under Xvfb)";
        ASSERT_NO_FATAL_FAILURE(open_sdl_scene_window(&scene, "gpu", width, height));
        ASSERT_EQ(scene.gl.create_for_window(scene.gl.self, scene.w, &context), 0);
        taxi_gpu_set_gl(&scene.gl);
    }
    void TearDown() override
    {
        taxi_gpu_set_gl(nullptr);
        if (context) {
            EXPECT_EQ(scene.gl.destroy(scene.gl.self, context), 0);
        }
        if (!scene.w)
            return;
        EXPECT_EQ(scene.win.destroy(scene.win.self, scene.w), 0);
        taxi_platform_system_shutdown();
    }
};

} // namespace

// The programs build in a window's compatibility context on X as they do
// headless.
TEST_F(GpuWindow, ProgramsBuildInAWindowContextUnderX)
{
    ASSERT_NO_FATAL_FAILURE(open(240, 160));
    if (IsSkipped())
        return;
    expect_all_programs_build();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    taxi_axis_shader_free();
    taxi_material_shader_free();
    taxi_obj_shader_free();
}

namespace {

// The window's back buffer, rows bottom first.
std::vector<uint8_t> read_back_buffer(int32_t w, int32_t h)
{
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// What the present stands for: the back buffer cleared to black and the
// whole target blitted into the letterbox rectangle with GL_LINEAR.
void reference_blit(const taxi_render_target &t, int32_t w, int32_t h)
{
    taxi_target_rect r{};
    ASSERT_EQ(taxi_target_letterbox(t.width, t.height, w, h, &r), 0);
    t.bind_fbo(GL_READ_FRAMEBUFFER, t.fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    t.bind_fbo(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    t.blit(0, 0, t.width, t.height, r.x, r.y, r.x + r.width, r.y + r.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    t.bind_fbo(GL_FRAMEBUFFER, 0);
}

} // namespace

// The present draws the target as a textured quad: its pixels must be those
// of the linear blit, byte for byte, whether the target is shrunk, enlarged,
// copied 1:1 or fitted into odd sizes with bars on either side, and whatever
// fragment state the frame left behind (which the present puts back).
//
// Disabled: the window tests run with full unwinding at each allocation (so
// that the leak check can name the GL library that keeps its buffer), and
// with it this test hangs in the sanitizer build: llvmpipe registers the
// unwind tables of the code it compiles, the unwinder allocates while it
// holds its own lock, and the sanitizer's allocation hook unwinds again and
// waits for that lock. Run it by hand (Release, or a sanitizer build without
// fast_unwind_on_malloc=0) with --gtest_also_run_disabled_tests under X.
TEST_F(GpuWindow, DISABLED_PresentGivesTheLinearBlitsPixels)
{
    ASSERT_NO_FATAL_FAILURE(open(1280, 720));
    if (IsSkipped())
        return;
    auto &[win, gl, w] = scene;
    taxi_render_target target = {3840, 2160};
    // Scenery "Original": the colour texture itself filters nearest, which
    // the present must not take over.
    ASSERT_EQ(taxi_render_target_create(&target, &gl, 3840, 2160, 0), nullptr);

    struct present_case {
        int32_t target_w, target_h, window_w, window_h;
        bool leftover_state; // blending, wireframe, a nearest sampler, a texture and unit 3 left set
    };
    const present_case cases[] = {
        // Shrunk by whole and by odd factors, with bars above and below or
        // at the sides.
        {3840, 2160, 1280, 720, false},
        {3840, 2160, 480, 320, false},
        {3840, 2160, 320, 400, false},
        {3840, 2160, 600, 240, false},
        {3840, 2160, 1277, 719, false},
        {3840, 2160, 1919, 1079, false},
        {2880, 2160, 1280, 720, false},
        {1920, 1080, 1900, 1069, false},
        // Enlarged, and copied 1:1.
        {640, 360, 1280, 720, false},
        {1280, 720, 1281, 721, false},
        {1280, 720, 1280, 720, false},
        // A hair from 1:1 and filling the window's height: the corner order
        // of the quad shows here.
        {1000, 700, 998, 698, false},
        {1000, 700, 1002, 702, false},
        {1000, 700, 1111, 701, false},
        {3840, 2160, 1280, 720, true},
    };
    typedef void (*gen_samplers_fn)(GLsizei, GLuint *);
    typedef void (*bind_sampler_fn)(GLuint, GLuint);
    typedef void (*sampler_param_fn)(GLuint, GLenum, GLint);
    typedef void (*active_texture_fn)(GLenum);
    typedef void (*delete_samplers_fn)(GLsizei, const GLuint *);
    gen_samplers_fn gen_samplers = nullptr;
    delete_samplers_fn delete_samplers = nullptr;
    bind_sampler_fn bind_sampler = nullptr;
    sampler_param_fn sampler_param = nullptr;
    active_texture_fn active_texture = nullptr;
    ASSERT_TRUE(taxi_gpu_fetch(&gl, "glActiveTexture", &active_texture));
    ASSERT_TRUE(taxi_gpu_fetch(&gl, "glGenSamplers", &gen_samplers) &&
                taxi_gpu_fetch(&gl, "glDeleteSamplers", &delete_samplers) &&
                taxi_gpu_fetch(&gl, "glBindSampler", &bind_sampler) &&
                taxi_gpu_fetch(&gl, "glSamplerParameteri", &sampler_param));
    GLuint nearest = 0;
    gen_samplers(1, &nearest);
    sampler_param(nearest, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    sampler_param(nearest, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLuint bound = 0;
    glGenTextures(1, &bound);

    uint32_t seed = 12345;
    for (const present_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.target_w << "x" << c.target_h << " into " << c.window_w << "x"
                                        << c.window_h << (c.leftover_state ? " with leftover state" : ""));
        // The window takes the size, as the present is always given the
        // client size of the window it draws into.
        ASSERT_EQ(win.set_pos(win.self, w, 0, 0, c.window_w, c.window_h,
                              TAXI_SWP_NOMOVE | TAXI_SWP_NOZORDER | TAXI_SWP_NOACTIVATE),
                  0);
        taxi_platform_rect client{};
        ASSERT_EQ(win.client_rect(win.self, w, &client), 0);
        ASSERT_EQ(client.right, c.window_w);
        ASSERT_EQ(client.bottom, c.window_h);
        // The back buffer follows the window at the next swap.
        ASSERT_EQ(gl.swap(gl.self, context), 0);
        glViewport(0, 0, c.window_w, c.window_h);
        ASSERT_EQ(taxi_render_target_resize(&target, 1, c.target_w, c.target_h, 0), nullptr);
        // Noise, so that every filter weight shows.
        std::vector<uint8_t> noise(size_t(c.target_w) * size_t(c.target_h) * 4);
        for (uint8_t &b : noise) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
        glBindTexture(GL_TEXTURE_2D, target.color);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, c.target_w, c.target_h, GL_RGBA, GL_UNSIGNED_BYTE, noise.data());
        glBindTexture(GL_TEXTURE_2D, 0);

        ASSERT_NO_FATAL_FAILURE(reference_blit(target, c.window_w, c.window_h));
        const std::vector<uint8_t> want = read_back_buffer(c.window_w, c.window_h);

        if (c.leftover_state) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            bind_sampler(0, nearest);
            glBindTexture(GL_TEXTURE_2D, bound); // on unit 0
            active_texture(GL_TEXTURE3);
        }
        ASSERT_EQ(taxi_render_target_present(&target, c.window_w, c.window_h), nullptr);
        const std::vector<uint8_t> got = read_back_buffer(c.window_w, c.window_h);
        // The quad gives this driver's blit byte for byte. Another driver's
        // blit may round its interpolated coordinates apart from the quad's,
        // which moves a filtered channel by one: a scaled present is held to
        // that, a 1:1 copy to the bytes. Anything else (a flip, an offset, a
        // nearest filter, state the frame left) moves the noise much further.
        const bool copy = c.target_w == c.window_w && c.target_h == c.window_h;
        size_t differing = 0, apart = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            differing += want[i] != got[i];
            apart += std::abs(int{want[i]} - int{got[i]}) > (copy ? 0 : 1);
        }
        EXPECT_EQ(apart, 0u) << differing << " bytes differ from the blit";
        if (c.leftover_state) {
            GLint unit = 0, sampler = 0, texture = 0, polygon[2] = {};
            glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
            EXPECT_EQ(unit, GL_TEXTURE3);
            active_texture(GL_TEXTURE0);
            glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
            EXPECT_EQ(texture, static_cast<GLint>(bound));
            glGetIntegerv(GL_POLYGON_MODE, polygon);
            EXPECT_EQ(sampler, static_cast<GLint>(nearest));
            EXPECT_EQ(polygon[0], GL_LINE);
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
            glDisable(GL_BLEND);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            bind_sampler(0, 0);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    EXPECT_EQ(target.presents, std::size(cases));
    EXPECT_NE(target.present_program, 0u) << "the quad, not the blit, was drawn";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    delete_samplers(1, &nearest);
    glDeleteTextures(1, &bound);
    taxi_render_target_release(&target);
}
