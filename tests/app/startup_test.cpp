// Start-up in process on the system back ends, with the seams of the
// modules it calls filled by small stand-ins that record their calls.
#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/startup.h"
#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "tests/app/parse_words.h"
#include "tests/support/fixture.h"

namespace {

// What the stand-ins saw.
struct seen_calls {
    // Copies of the paths, so the checks after start-up do not depend on how long the caller's
    // strings live.
    std::string scene_path;
    std::string drive_scene;
    int32_t target_width = 0, target_height = 0;
    int presents = 0;
};
// At file scope because the link functions are plain function pointers with no context argument to
// carry it. SetUp clears it before each test.
seen_calls seen;

// A render target of its own for the blit fixture: a colour texture in a
// framebuffer, blitted into the back buffer letterboxed.
struct test_target {
    // Borrowed from start-up. gl_entry looks names up through it, so it must be set before the
    // first lookup and stay valid until target_release has run.
    const taxi_platform_gl_ops *gl = nullptr;
    GLuint fbo = 0, color = 0;
    int32_t width = 0, height = 0;
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC attach = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
};
test_target target;

// Looks a GL function up by name in the target's context and casts it to T. Nothing checks the
// cast, so T must match the function's real signature, and a missing name has to be caught by the
// caller.
template <typename T> T gl_entry(const char *name)
{
    return reinterpret_cast<T>(taxi_platform_gl_lookup(target.gl, name));
}

const char *target_create(const taxi_platform_gl_ops *gl, int32_t width, int32_t height)
{
    seen.target_width = width;
    seen.target_height = height;
    // Stored ahead of the lookups below, which read it through gl_entry.
    target.gl = gl;
    target.width = width;
    target.height = height;
    target.gen_framebuffers = gl_entry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    target.bind_framebuffer = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    target.attach = gl_entry<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
    target.blit = gl_entry<PFNGLBLITFRAMEBUFFERPROC>("glBlitFramebuffer");
    target.delete_framebuffers = gl_entry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
    auto gen_textures = gl_entry<void (*)(GLsizei, GLuint *)>("glGenTextures");
    auto bind_texture = gl_entry<void (*)(GLenum, GLuint)>("glBindTexture");
    auto tex_image = gl_entry<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *)>(
        "glTexImage2D");
    // Tested before any GL object is made, so a refusal here leaves no texture or framebuffer
    // behind.
    if (!target.gen_framebuffers || !target.bind_framebuffer || !target.attach || !target.blit || !gen_textures ||
        !bind_texture || !tex_image)
        return "Native4K framebuffer API unavailable.";
    gen_textures(1, &target.color);
    bind_texture(GL_TEXTURE_2D, target.color);
    // The null pixel pointer only reserves storage; the contents stay undefined until something is
    // drawn.
    tex_image(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    bind_texture(GL_TEXTURE_2D, 0);
    target.gen_framebuffers(1, &target.fbo);
    // The attachment applies to whichever framebuffer is bound, so the new one is bound first and
    // the default one put back afterwards.
    target.bind_framebuffer(GL_FRAMEBUFFER, target.fbo);
    target.attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.color, 0);
    target.bind_framebuffer(GL_FRAMEBUFFER, 0);
    return nullptr;
}

void target_bind()
{
    target.bind_framebuffer(GL_FRAMEBUFFER, target.fbo);
}

// Fits the target into a client area of w by h without changing its proportions. It tries the full
// width first and falls back to the full height when the picture would be too tall. With a 16:9
// target, 480x320 gives 480x270 placed at 0,25.
const char *target_present(int32_t w, int32_t h)
{
    auto clear_color = gl_entry<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glClearColor");
    auto clear = gl_entry<void (*)(GLbitfield)>("glClear");
    target.bind_framebuffer(GL_READ_FRAMEBUFFER, target.fbo);
    target.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The clear reaches the whole back buffer because framebuffer 0 is already bound for drawing.
    // It has to come before the blit, which covers only the fitted rectangle and leaves the black
    // bars as they are.
    clear_color(0, 0, 0, 1);
    clear(GL_COLOR_BUFFER_BIT);
    // The product is taken in 64 bits so that large sizes cannot overflow before the division,
    // which rounds down.
    int32_t fh = static_cast<int32_t>(static_cast<int64_t>(w) * target.height / target.width), fw = w;
    // At 600x240 a 16:9 picture would need a height of 337, so the height becomes 240 and the
    // width 240 * 16 / 9, rounded down to 426.
    if (h < fh) {
        fh = h;
        fw = static_cast<int32_t>(static_cast<int64_t>(h) * target.width / target.height);
    }
    // Half of the space left over goes before the picture: (600 - 426) / 2 = 87. An odd remainder
    // puts its extra pixel on the right or at the bottom.
    const int32_t x = (w - fw) / 2, y = (h - fh) / 2;
    target.blit(0, 0, target.width, target.height, x, y, x + fw, y + fh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    target.bind_framebuffer(GL_FRAMEBUFFER, 0);
    // Lets the blit test prove that every client size went through this function.
    ++seen.presents;
    return nullptr;
}

// Needs the context still alive and a target_create that succeeded. Zeroing the names afterwards
// keeps stale ones from being deleted again, since GL ignores the name 0.
void target_release()
{
    auto delete_textures = gl_entry<void (*)(GLsizei, const GLuint *)>("glDeleteTextures");
    target.delete_framebuffers(1, &target.fbo);
    delete_textures(1, &target.color);
    target.fbo = target.color = 0;
}

// A null return means success throughout these links; anything else is the sentence start-up
// refuses with.
const char *load_scene(const char *path)
{
    seen.scene_path = path;
    return nullptr;
}

const char *load_drive(const char *scene)
{
    seen.drive_scene = scene;
    return nullptr;
}

// SetUp supplies a system platform and the recording links, a test may then replace single
// platform entries, and start() takes the words through parsing, validation and start-up. What
// came of it is read from state, o and seen.
class Startup : public testing::Test {
protected:
    taxi_platform platform{};
    app_options o{};
    app_startup state{};

    void SetUp() override
    {
        taxi_platform_system(&platform);
        seen = seen_calls{};
        startup_links = app_startup_links{};
        // Assigned only after the whole table has been reset, so a link that an earlier test
        // changed cannot remain.
        startup_links.load_scene = load_scene;
        startup_links.load_drive_state = load_drive;
        startup_links.target_create = target_create;
        startup_links.target_bind = target_bind;
        startup_links.target_present = target_present;
        startup_links.target_release = target_release;
    }
    void TearDown() override
    {
        // Runs even when a test has released already, so app_startup_release must accept a second
        // call. It comes before the system shutdown because it still works through the platform.
        app_startup_release(&state, &o, &platform);
        startup_links = app_startup_links{};
        taxi_platform_system_shutdown();
    }
    // Gives the first refusal from parsing, validation or start-up, in that order, or an empty
    // string when all three pass. A later stage does not run once an earlier one has refused.
    std::string start(std::vector<std::string> args)
    {
        const std::string refused = parse_words(&o, std::move(args));
        if (!refused.empty())
            return refused;
        const app_validation_env env{0};
        const char *s = app_validate_pass1(&o, &env);
        if (!s)
            s = app_startup_run(&state, &o, &platform, &env);
        return s ? s : "";
    }
};

TEST_F(Startup, HeadlessSnapshotOnTheGeneratedCity)
{
    testing::internal::CaptureStdout();
    ASSERT_EQ(start({"--drive", "--snapshot", "unused.bmp", "--scene", "city2"}), "");
    const std::string out = testing::internal::GetCapturedStdout();
    // The whole output is compared, so one additional line printed by start-up fails the test.
    EXPECT_EQ(out, "PRESENTATION: swap interval0 request unavailable; driver/display override and scanout remain "
                   "unverified.\n");
    const std::string suffix = "/../assets/city2.qvm";
    // Guards the subtraction below: with a shorter path the unsigned difference would wrap and
    // substr would throw. Only the ending is compared because the front depends on where the
    // program lies.
    ASSERT_GE(seen.scene_path.size(), suffix.size());
    EXPECT_EQ(seen.scene_path.substr(seen.scene_path.size() - suffix.size()), suffix);
    // The drive loader is given the bare scene name, while the scene loader above receives a file
    // path built from it.
    EXPECT_EQ(seen.drive_scene, "city2");
    EXPECT_EQ(state.window, nullptr) << "a snapshot is drawn without a window";
    ASSERT_NE(state.gl, nullptr);
    int32_t w = 0, h = 0;
    ASSERT_EQ(platform.gl.drawable_size(platform.gl.self, state.gl, &w, &h), 0);
    EXPECT_EQ(w, 3840);
    EXPECT_EQ(h, 2160);
    EXPECT_EQ(seen.target_width, 3840);
    EXPECT_EQ(seen.target_height, 2160);
    EXPECT_EQ(state.render_target, 1);
    EXPECT_EQ(state.startup_loading_snapshot, 1);
}

// The system GL back end, whose window contexts are headless ones of the
// window's first size here: the blit fixture then runs on the fake window
// system, with no display server.
taxi_platform_gl_ops system_gl;

// Ignores the window and returns an off-screen context through out. It calls the saved table
// rather than platform.gl, so replacing entries in platform.gl does not affect it.
int headless_for_window(void *, taxi_platform_window *, taxi_platform_gl_context **out)
{
    return system_gl.create_headless(system_gl.self, 1280, 720, out);
}

TEST_F(Startup, BlitFixtureOnTheFakeWindowSystem)
{
    std::unique_ptr<taxi_platform_window_fake> windows(new taxi_platform_window_fake);
    taxi_platform_window_fake_init(windows.get());
    taxi_platform_window_ops_fake(&platform.window, windows.get());
    // The copy is taken before any entry is replaced, so it keeps the real functions.
    system_gl = platform.gl;
    platform.gl.create_for_window = headless_for_window;

    testing::internal::CaptureStdout();
    const std::string s = start({"--drive", "--native-elapsed-time", "--native-4k-blit-check"});
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(s, "") << out;
    EXPECT_NE(out.find("PASS NATIVE4K BLIT: client480x320 rectangle0,25,480,270 interior"), std::string::npos) << out;
    EXPECT_NE(out.find("PASS NATIVE4K BLIT: client320x400 rectangle0,110,320,180 interior"), std::string::npos)
        << out;
    // The width is the limited side here. The bars are what the rectangle leaves uncovered: 600 *
    // 240 - 426 * 240 = 41760 pixels.
    EXPECT_NE(out.find("PASS NATIVE4K BLIT: client600x240 rectangle87,0,426,240 interior95035 blackbars41760."),
              std::string::npos)
        << out;
    // One present for each of the three client sizes.
    EXPECT_EQ(seen.presents, 3);
    ASSERT_NE(state.window, nullptr);
    taxi_platform_rect client{};
    ASSERT_EQ(platform.window.client_rect(platform.window.self, state.window, &client), 0);
    EXPECT_EQ(client.right, 1280) << "the window gets its size back";
    EXPECT_EQ(client.bottom, 720);
    EXPECT_STREQ(windows->windows[0].title, app_drive_title);
    EXPECT_EQ(windows->windows[0].style, TAXI_WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(windows->windows[0].visible, 0) << "the window is shown by the window branch, not by start-up";
    // Released here and not left to TearDown, because the fake window system belongs to this
    // function and is gone by then. It also lets the next line see that the window was given back.
    app_startup_release(&state, &o, &platform);
    EXPECT_EQ(windows->windows[0].used, 0);
}

// The loads run while the window is made, yet a refusal is the one of the
// first step that refused, as when they ran one after the other: a load's
// sentence (here one that takes its time) before the earned audio's, which
// comes before the context's; a load that is done leaves the window's.
const char *slow_refused_drive(const char *)
{
    // The delay lets the window and context steps finish or fail first, so reporting whichever
    // failure arrives earliest would give the wrong sentence.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return "Native drive load failed.";
}

// Both ways of making a context are made to fail, since the rows use both: a window's context and,
// with a snapshot, an off-screen one.
int no_context(void *, taxi_platform_window *, taxi_platform_gl_context **) { return -1; }
int no_headless_context(void *, int32_t, int32_t, taxi_platform_gl_context **) { return -1; }

TEST_F(Startup, ARefusalIsTheFirstRefusingStepsWhileTheLoadsRunBesideTheWindow)
{
    std::unique_ptr<taxi_platform_window_fake> windows(new taxi_platform_window_fake);
    taxi_platform_window_fake_init(windows.get());
    taxi_platform_window_ops_fake(&platform.window, windows.get());
    system_gl = platform.gl;
    // The earned audio check runs in a folder without its bank, so it
    // refuses: after the loads, before the (off-screen) context.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is put back at the end of the test.
    std::filesystem::current_path(fixture_temp_dir());
    struct row {
        bool load_refuses, context_refuses, earned_audio;
        const char *sentence;
    };
    // Where several steps refuse, the sentence shows which one ranks first. In the last row the
    // load succeeds while audio and context both refuse, and the audio's sentence is expected.
    const row rows[] = {
        {true, true, false, "Native drive load failed."},
        {true, false, false, "Native drive load failed."},
        {false, true, false, "OpenGL context creation failed."},
        {false, false, false, ""},
        {true, true, true, "Native drive load failed."},
        {false, true, true, "Earned audio bank unavailable."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.sentence);
        startup_links.load_drive_state = r.load_refuses ? slow_refused_drive : load_drive;
        platform.gl.create_for_window = r.context_refuses ? no_context : headless_for_window;
        // Set in both directions on each row, so a refusing entry from the row before does not
        // carry over.
        platform.gl.create_headless = r.context_refuses ? no_headless_context : system_gl.create_headless;
        testing::internal::CaptureStdout();
        const std::string s =
            r.earned_audio ? start({"--drive", "--startup-earned-audio-quit-check", "--snapshot", "unused.bmp"})
                           : start({"--drive", "--native-elapsed-time"});
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(s, r.sentence);
        // Follows the load alone: it stays 1 when a later step, the audio or the context, refuses.
        EXPECT_EQ(state.drive_loaded, r.load_refuses ? 0 : 1);
        app_startup_release(&state, &o, &platform);
        EXPECT_EQ(windows->windows[0].used, 0) << "a window made beside a refused load goes again";
        // A fresh state for the next row, so drive_loaded and the handles cannot be left over from
        // this one.
        state = app_startup{};
    }
    std::filesystem::current_path(before);
}

// The earned audio check reads its bank and music from the program's output
// folder (here a link to the generated assets) and then hears the engine and
// the game audio at the effects volume of the settings it loaded.
TEST_F(Startup, EarnedAudioCheckGoesLive)
{
    const std::filesystem::path before = std::filesystem::current_path();
    const std::string dir = fixture_temp_dir();
    std::filesystem::create_directories(dir + "/outputs/quorvane-native");
    // The link's target is made absolute because a relative one would be resolved from the link's
    // own folder. This happens before the working folder changes, while a relative asset path
    // still resolves.
    std::filesystem::create_directory_symlink(std::filesystem::absolute(fixture_asset_path("")),
                                              dir + "/outputs/quorvane-native/assets");
    std::filesystem::current_path(dir);
    // Cleared first, so the values checked below can only have been set by this start-up.
    audio_live = 0;
    audio_global_volume = 0;
    testing::internal::CaptureStdout();
    const std::string sentence = start({"--startup-earned-audio-quit-check", "--snapshot", "unused.bmp"});
    testing::internal::GetCapturedStdout();
    // Restored before the assertion, which leaves the function on failure and would strand later
    // tests in the temporary folder.
    std::filesystem::current_path(before);
    ASSERT_EQ(sentence, "");
    EXPECT_NE(state.earned_audio.capture, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir + "/outputs/quorvane-native/reports/earned-quit-native-pcm.s8"));
    EXPECT_EQ(audio_live, 1);
    // Neither option was among the words given, so the earned audio check has to turn them on
    // itself.
    EXPECT_EQ(o.recovered_engine_audio, 1);
    EXPECT_EQ(o.recovered_game_audio, 1);
    EXPECT_EQ(audio_global_volume, 64) << "the effects volume of the built-in settings";
    EXPECT_EQ(audio_global_volume, audio_settings_state.effects_volume);
    // Called in the test body so that its effect on audio_live can be checked before TearDown.
    app_startup_release(&state, &o, &platform);
    EXPECT_EQ(audio_live, 0);
}

} // namespace
