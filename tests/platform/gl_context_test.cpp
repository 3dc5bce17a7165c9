/*
 * Drives real OpenGL contexts through the platform's table, both headless ones and ones that
 * belong to a window. The main test renders into a large offscreen target, blits it down to the
 * back buffer and reads single pixels to check each stage. Entry points are looked up only after a
 * context has been created, since the lookup needs a current one. The other tests cover a window's
 * context and the switching between both kinds on one thread. They are skipped when there is no X
 * server. Contexts are destroyed before their windows, and the system is shut down last.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <cstdlib>

#include "platform/gl_context.h"
#include "platform/platform.h"
#include "tests/support/sdl_window.h"

namespace {

// The entry points of the render target and the shader programs.
struct gl_api {
    // The members keep the exact types from glext.h, which lets load take the type to cast to from
    // the address it is given.
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORM4FPROC Uniform4f;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLDELETEPROGRAMPROC DeleteProgram;
    PFNGLDELETESHADERPROC DeleteShader;
};

// Stores the pointer even when it is null, so the result has to be checked before the member is
// called.
template <typename T> bool load(const taxi_platform_gl_ops *gl, T *out, const char *name)
{
    *out = reinterpret_cast<T>(taxi_platform_gl_lookup(gl, name));
    return *out != nullptr;
}

// The chain stops at the first name that can't be found, and the members after it keep their
// earlier value. The caller therefore starts from a zeroed struct and gives up when this returns
// false.
bool load_api(const taxi_platform_gl_ops *gl, gl_api *a)
{
    return load(gl, &a->GenFramebuffers, "glGenFramebuffers") && load(gl, &a->BindFramebuffer, "glBindFramebuffer") &&
           load(gl, &a->FramebufferTexture2D, "glFramebufferTexture2D") &&
           load(gl, &a->GenRenderbuffers, "glGenRenderbuffers") && load(gl, &a->BindRenderbuffer, "glBindRenderbuffer") &&
           load(gl, &a->RenderbufferStorage, "glRenderbufferStorage") &&
           load(gl, &a->FramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           load(gl, &a->CheckFramebufferStatus, "glCheckFramebufferStatus") &&
           load(gl, &a->BlitFramebuffer, "glBlitFramebuffer") &&
           load(gl, &a->DeleteFramebuffers, "glDeleteFramebuffers") &&
           load(gl, &a->DeleteRenderbuffers, "glDeleteRenderbuffers") && load(gl, &a->CreateShader, "glCreateShader") &&
           load(gl, &a->ShaderSource, "glShaderSource") && load(gl, &a->CompileShader, "glCompileShader") &&
           load(gl, &a->GetShaderiv, "glGetShaderiv") && load(gl, &a->CreateProgram, "glCreateProgram") &&
           load(gl, &a->AttachShader, "glAttachShader") && load(gl, &a->BindAttribLocation, "glBindAttribLocation") &&
           load(gl, &a->LinkProgram, "glLinkProgram") && load(gl, &a->GetProgramiv, "glGetProgramiv") &&
           load(gl, &a->UseProgram, "glUseProgram") && load(gl, &a->GetUniformLocation, "glGetUniformLocation") &&
           load(gl, &a->Uniform4f, "glUniform4f") && load(gl, &a->VertexAttribPointer, "glVertexAttribPointer") &&
           load(gl, &a->EnableVertexAttribArray, "glEnableVertexAttribArray") &&
           load(gl, &a->DeleteProgram, "glDeleteProgram") && load(gl, &a->DeleteShader, "glDeleteShader");
}

// Returns 0 on a compile error, which is never the name of a shader, so the caller can test the
// result directly. The source is passed with a null length array, which makes GL read it up to its
// terminator.
GLuint compile(const gl_api &a, GLenum kind, const char *source)
{
    GLuint s = a.CreateShader(kind);
    a.ShaderSource(s, 1, &source, nullptr);
    a.CompileShader(s);
    GLint ok = 0;
    a.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    return ok ? s : 0;
}

struct rgb {
    int r, g, b;
};

// Reads from whichever framebuffer and read buffer are selected at the time, so callers set those
// first. Coordinates count from the lower left corner. Alpha is read but dropped.
rgb pixel_at(int x, int y)
{
    unsigned char p[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return rgb{p[0], p[1], p[2]};
}

// Colours are compared as text so that a failed check prints all three channels at once.
std::string text(rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

TEST(PlatformGl, HeadlessRenderTargetProgramBlitAndReadBack)
{
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_ops_sdl(&gl);
    taxi_platform_gl_context *context = nullptr;
    ASSERT_EQ(gl.create_headless(gl.self, 480, 270, &context), 0) << "EGL surfaceless context";
    int major = 0, minor = 0;
    // The version can be read without a make_current call, because creating the context has
    // already made it current.
    ASSERT_EQ(taxi_platform_gl_version(&major, &minor), 0);
    // Major and minor are folded into one number, so 3.0 becomes 30, the first version with
    // framebuffer objects in core.
    EXPECT_GE(major * 10 + minor, 30) << "framebuffer objects are core";
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // The drawing below depends on this profile, as it passes vertex data straight from client
    // memory without a buffer object.
    EXPECT_TRUE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << "compatibility profile";
    GLint depth_bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    EXPECT_EQ(depth_bits, 24);
    int32_t width = 0, height = 0;
    ASSERT_EQ(gl.drawable_size(gl.self, context, &width, &height), 0);
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 270);
    EXPECT_EQ(gl.swap_interval(gl.self, context, 1), 0) << "a headless context has no interval to keep";

    // The loaders answer for any name; the lookup does not.
    EXPECT_NE(gl.get_proc(gl.self, "glNoSuchFunctionAnywhere"), nullptr);
    // A non-null pointer from get_proc proves nothing, as the line above shows, so code that must
    // know whether a function exists has to go through this lookup.
    EXPECT_EQ(taxi_platform_gl_lookup(&gl, "glNoSuchFunctionAnywhere"), nullptr);
    EXPECT_EQ(taxi_platform_gl_lookup(&gl, "glTexStorage3D"), nullptr) << "a name the layer does not list";
    // The name lacks its final letter, so a plain substring search in the extension list could
    // match it by mistake.
    EXPECT_EQ(taxi_platform_gl_has_extension("GL_ARB_framebuffer_objec"), 0) << "whole names only";

    gl_api a{};
    ASSERT_TRUE(load_api(&gl, &a));

    // The 3840x2160 target: RGBA8 colour texture and a 24-bit depth renderbuffer.
    GLuint fbo = 0, colour = 0, depth = 0;
    a.GenFramebuffers(1, &fbo);
    a.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    // Only level 0 is allocated, while the default minification filter expects mipmaps and would
    // leave the texture incomplete for sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3840, 2160, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    a.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    GLint tex_w = 0, tex_h = 0;
    // A texture whose allocation was rejected would report a size of 0 here.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tex_w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &tex_h);
    EXPECT_EQ(tex_w, 3840);
    EXPECT_EQ(tex_h, 2160);
    a.GenRenderbuffers(1, &depth);
    a.BindRenderbuffer(GL_RENDERBUFFER, depth);
    a.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 3840, 2160);
    a.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    ASSERT_EQ(a.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // GL keeps an error until it is queried, so this one check covers the whole setup above.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Quadrants by scissored clears, as the blit fixture does.
    glViewport(0, 0, 3840, 2160);
    // glClear ignores the viewport and is limited only by the scissor box, so the box is what
    // confines each colour to its quadrant.
    glEnable(GL_SCISSOR_TEST);
    struct quadrant {
        int x, y;
        float r, g, b;
    } quadrants[] = {{0, 0, 1, 0, 0}, {1920, 0, 0, 1, 0}, {0, 1080, 0, 0, 1}, {1920, 1080, 1, 1, 0}};
    for (const quadrant &q : quadrants) {
        glScissor(q.x, q.y, 1920, 1080);
        glClearColor(q.r, q.g, q.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // This has to come before the depth clear. With the last box still active, only the upper
    // right quadrant would get its depth set to 1.0.
    glDisable(GL_SCISSOR_TEST);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);

    // A GLSL 1.20 program: a near quad first, then a larger far one that the
    // depth test must keep behind it.
    const char *vertex = "#version 120\n"
                         "attribute vec3 position;\n"
                         "void main() { gl_Position = vec4(position, 1.0); }\n";
    const char *fragment = "#version 120\n"
                           "uniform vec4 colour;\n"
                           "void main() { gl_FragColor = colour; }\n";
    GLuint vs = compile(a, GL_VERTEX_SHADER, vertex);
    GLuint fs = compile(a, GL_FRAGMENT_SHADER, fragment);
    ASSERT_NE(vs, 0u);
    ASSERT_NE(fs, 0u);
    GLuint program = a.CreateProgram();
    a.AttachShader(program, vs);
    a.AttachShader(program, fs);
    // A bound attribute location takes effect at the next link, so this has to come before
    // LinkProgram.
    a.BindAttribLocation(program, 0, "position");
    a.LinkProgram(program);
    GLint linked = 0;
    a.GetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    a.UseProgram(program);
    GLint colour_at = a.GetUniformLocation(program, "colour");
    // The location is -1 when the linked program has no such active uniform, and setting -1 is
    // silently ignored.
    ASSERT_GE(colour_at, 0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // The near quad's z of -0.5 becomes depth 0.25 and the far quad's 0.5 becomes 0.75. On the
    // 3840x2160 target the near one covers x 1440 to 2400 and y 810 to 1350, the far one x 960 to
    // 2880 and y 540 to 1620.
    const float near_quad[] = {-0.25f, -0.25f, -0.5f, 0.25f, -0.25f, -0.5f, 0.25f, 0.25f, -0.5f, -0.25f, 0.25f, -0.5f};
    const float far_quad[] = {-0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0.5f};
    a.EnableVertexAttribArray(0);
    // No buffer is bound, so the last argument is a real address that GL reads during the draw
    // call. The array must stay alive until then. The stride of 0 means the three floats of each
    // vertex are tightly packed.
    a.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, near_quad);
    // The colours are whole numbers over 255, so they come back as exactly those bytes and can be
    // compared without a tolerance.
    a.Uniform4f(colour_at, 51.0f / 255, 102.0f / 255, 204.0f / 255, 1);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    a.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, far_quad);
    a.Uniform4f(colour_at, 17.0f / 255, 34.0f / 255, 68.0f / 255, 1);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisable(GL_DEPTH_TEST);
    a.UseProgram(0);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The centre lies in both quads and must keep the near colour although the far quad was drawn
    // later. The pixel at x 1000 lies only in the far quad.
    EXPECT_EQ(text(pixel_at(1920, 1080)), "51,102,204");
    EXPECT_EQ(text(pixel_at(1000, 1080)), "17,34,68");

    // Down to the 480x270 back buffer, nearest, one eighth in each direction.
    a.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    a.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The draw buffer is state of the framebuffer that is bound, so the choice made for the
    // offscreen target does not carry over to the back buffer.
    glDrawBuffer(GL_BACK);
    a.BlitFramebuffer(0, 0, 3840, 2160, 0, 0, 480, 270, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binds the default framebuffer for reading as well. Until here the read side was still the
    // offscreen target, and the probes would have sampled that.
    a.BindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glFinish();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The expected places are the target's divided by 8: the far quad spans x 120 to 360 and the
    // near one x 180 to 300. So x 130 shows the far colour, x 240 the near one, and x 110 is still
    // the red quadrant.
    struct probe {
        int x, y;
        const char *colour;
    } probes[] = {
        {10, 10, "255,0,0"},       {470, 10, "0,255,0"},     {10, 260, "0,0,255"}, {470, 260, "255,255,0"},
        {240, 135, "51,102,204"},  {130, 135, "17,34,68"},   {350, 200, "17,34,68"}, {110, 100, "255,0,0"},
    };
    for (const probe &p : probes)
        EXPECT_EQ(text(pixel_at(p.x, p.y)), p.colour) << "back buffer pixel " << p.x << "," << p.y;
    // Swapping comes after the probes because the contents of the back buffer are undefined once
    // it has been swapped.
    EXPECT_EQ(gl.swap(gl.self, context), 0);

    // These objects belong to the context, so they are deleted while it is still current.
    a.DeleteProgram(program);
    a.DeleteShader(vs);
    a.DeleteShader(fs);
    a.DeleteRenderbuffers(1, &depth);
    glDeleteTextures(1, &colour);
    a.DeleteFramebuffers(1, &fbo);

    // A null context releases the current one, which puts the lookup into the state that the next
    // check needs.
    ASSERT_EQ(gl.make_current(gl.self, nullptr), 0);
    EXPECT_EQ(gl.get_proc(gl.self, "glBlitFramebuffer"), nullptr) << "nothing is looked up without a context";
    EXPECT_EQ(gl.make_current(gl.self, context), 0);
    EXPECT_NE(taxi_platform_gl_lookup(&gl, "glBlitFramebuffer"), nullptr);
    EXPECT_EQ(gl.destroy(gl.self, context), 0);
    taxi_platform_system_shutdown();
}

// Does no work and answers 0 to each message, because the tests need windows only as something to
// draw on.
intptr_t quiet_proc(void *, taxi_platform_window *, uint32_t, uintptr_t, intptr_t) { return 0; }

TEST(PlatformGl, WindowContextUnderX)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server (scripts/check runs the tests under Xvfb)";
    taxi_platform_window_ops win{};
    taxi_platform_window_ops_sdl(&win);
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_ops_sdl(&gl);
    // The class flag decides which windows may carry a context. The second class is registered
    // without it, so that the refusal can be tested below.
    ASSERT_EQ(win.register_class(win.self, "TaxiNativeScene", TAXI_CS_OWNDC, quiet_proc, nullptr), 0);
    ASSERT_EQ(win.register_class(win.self, "Plain", 0, quiet_proc, nullptr), 0);
    taxi_platform_window *w = nullptr, *plain = nullptr;
    ASSERT_EQ(win.create(win.self, "TaxiNativeScene", "gl", TAXI_WS_POPUP, 320, 240, &w), 0);
    ASSERT_EQ(win.create(win.self, "Plain", "plain", TAXI_WS_OVERLAPPEDWINDOW, 64, 64, &plain), 0);
    taxi_platform_gl_context *context = nullptr;
    EXPECT_EQ(gl.create_for_window(gl.self, plain, &context), -1) << "only a window of a GL class takes a context";
    ASSERT_EQ(gl.create_for_window(gl.self, w, &context), 0);
    int major = 0, minor = 0;
    ASSERT_EQ(taxi_platform_gl_version(&major, &minor), 0);
    EXPECT_GE(major * 10 + minor, 30);
    GLint doubled = 0, depth_bits = 0;
    glGetIntegerv(GL_DOUBLEBUFFER, &doubled);
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    EXPECT_EQ(doubled, GL_TRUE);
    EXPECT_GE(depth_bits, 24);
    int32_t width = 0, height = 0;
    ASSERT_EQ(gl.drawable_size(gl.self, context, &width, &height), 0);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    // Both 0 and 1 pass, since a display may decline the interval. Only some other answer, such as
    // -1, counts as a failure.
    int accepted = gl.swap_interval(gl.self, context, 1);
    EXPECT_TRUE(accepted == 0 || accepted == 1) << "refused under a virtual X server, never an error";
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glClearColor(0, 128.0f / 255, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    // Read before the swap, while the cleared back buffer is still defined.
    EXPECT_EQ(text(pixel_at(5, 5)), "0,128,255");
    EXPECT_EQ(gl.swap(gl.self, context), 0);
    EXPECT_EQ(gl.destroy(gl.self, context), 0);
    EXPECT_EQ(win.destroy(win.self, w), 0);
    EXPECT_EQ(win.destroy(win.self, plain), 0);
    taxi_platform_system_shutdown();
}

// The size of the default framebuffer that the current context starts with:
// a context's first viewport is its drawable's size.
std::string viewport_size()
{
    // The four values are x, y, width and height, so the size is in the last two. The result
    // identifies a context only as long as nothing calls glViewport in it.
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    return std::to_string(v[2]) + "x" + std::to_string(v[3]);
}

TEST(PlatformGl, WindowAndHeadlessContextsTakeTurnsOnOneThread)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server (scripts/check runs the tests under Xvfb)";
    sdl_scene_window scene;
    // A fatal failure inside the helper only returns from the helper. The macro ends this test as
    // well, so it does not go on with a window that was not opened.
    ASSERT_NO_FATAL_FAILURE(open_sdl_scene_window(&scene, "gl", 64, 48));
    // The names are bound to the members of scene by position, so they depend on the order in
    // which that struct declares them.
    auto &[win, gl, w] = scene;

    // Each creation finds a context of the other kind current, which the
    // window system and EGL each refuse to make a context current over.
    taxi_platform_gl_context *headless = nullptr, *window = nullptr, *second = nullptr;
    // The three contexts get different sizes, 32x16, 64x48 and 8x24, so the viewport alone tells
    // which one is current after each step.
    ASSERT_EQ(gl.create_headless(gl.self, 32, 16, &headless), 0);
    EXPECT_EQ(viewport_size(), "32x16");
    ASSERT_EQ(gl.create_for_window(gl.self, w, &window), 0) << "a window context while a headless one is current";
    EXPECT_EQ(viewport_size(), "64x48");
    ASSERT_EQ(gl.create_headless(gl.self, 8, 24, &second), 0) << "a headless context while a window one is current";
    EXPECT_EQ(viewport_size(), "8x24");
    // Returning to an older context must bring back its own viewport, which shows that creating
    // the others left its state intact.
    ASSERT_EQ(gl.make_current(gl.self, window), 0);
    EXPECT_EQ(viewport_size(), "64x48");
    ASSERT_EQ(gl.make_current(gl.self, headless), 0);
    EXPECT_EQ(viewport_size(), "32x16");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The headless context is current at this point, so the first two calls destroy contexts that
    // are not current, and the last one destroys the current one.
    EXPECT_EQ(gl.destroy(gl.self, second), 0);
    EXPECT_EQ(gl.destroy(gl.self, window), 0);
    EXPECT_EQ(gl.destroy(gl.self, headless), 0);
    EXPECT_EQ(win.destroy(win.self, w), 0);
    taxi_platform_system_shutdown();
}

} // namespace
