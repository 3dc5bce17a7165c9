#include "gpu/render_target.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "gpu/gl_entry.h"
#include "platform/files.h"
#include "platform/gl_context.h"
#include "tests/support/fixture.h"

namespace {

std::string temp_path(const char *name)
{
    return (std::filesystem::temp_directory_path() / (std::string("kestrive-gpu-") + name)).string();
}

struct headless {
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_context *context = nullptr;
    headless(int32_t w, int32_t h)
    {
        taxi_platform_gl_ops_sdl(&gl);
        if (gl.create_headless(gl.self, w, h, &context) != 0)
            context = nullptr;
    }
    ~headless()
    {
        if (context)
            gl.destroy(gl.self, context);
    }
};

} // namespace

TEST(RenderTarget, LetterboxRectangles)
{
    struct row {
        int32_t sw, sh, dw, dh;
        taxi_target_rect want;
    };
    const row rows[] = {
        {3840, 2160, 1280, 1024, {0, 152, 1280, 720}},  // bars above and below
        {3840, 2160, 2560, 1080, {320, 0, 1920, 1080}}, // bars left and right
        {3840, 2160, 1280, 720, {0, 0, 1280, 720}},
        {2880, 2160, 3840, 2160, {480, 0, 2880, 2160}},  // 4:3 into 16:9
    };
    for (const row &r : rows) {
        taxi_target_rect got{};
        ASSERT_EQ(taxi_target_letterbox(r.sw, r.sh, r.dw, r.dh, &got), 0);
        EXPECT_EQ(got.x, r.want.x) << r.dw << "x" << r.dh;
        EXPECT_EQ(got.y, r.want.y) << r.dw << "x" << r.dh;
        EXPECT_EQ(got.width, r.want.width) << r.dw << "x" << r.dh;
        EXPECT_EQ(got.height, r.want.height) << r.dw << "x" << r.dh;
    }
    taxi_target_rect got{};
    EXPECT_EQ(taxi_target_letterbox(3840, 2160, 0, 720, &got), -1);
    EXPECT_EQ(taxi_target_letterbox(3840, 2160, 1280, 0, &got), -1);
}

TEST(RenderTarget, SnapshotResampleCopiesLetterboxesAndFilters)
{
    // Same size: the image as it is.
    const std::vector<uint8_t> two = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> out(8);
    ASSERT_EQ(taxi_snapshot_resample(two.data(), 2, 1, out.data(), 2, 1), 0);
    EXPECT_EQ(out, two);

    // A 4x3 source into 16x9: 12x9 in the middle, black columns of 2 each side.
    std::vector<uint8_t> grey(4 * 3 * 4, 200);
    std::vector<uint8_t> wide(16 * 9 * 4);
    ASSERT_EQ(taxi_snapshot_resample(grey.data(), 4, 3, wide.data(), 16, 9), 0);
    for (int x = 0; x < 16; ++x) {
        const uint8_t *p = &wide[(4 * 16 + x) * 4];
        const bool bar = x < 2 || x >= 14;
        EXPECT_EQ(p[0], bar ? 0 : 200) << "column " << x;
        EXPECT_EQ(p[3], bar ? 255 : 200) << "column " << x;
    }

    // Same area, other dimensions: 4x2 into 2x4 is resampled and letterboxed
    // (a byte copy would put the source's rows into the wrong shape).
    std::vector<uint8_t> src(4 * 2 * 4);
    for (int i = 0; i < 8; ++i) {
        src[i * 4 + 0] = static_cast<uint8_t>(i * 30);
        src[i * 4 + 3] = 255;
    }
    std::vector<uint8_t> tall(2 * 4 * 4);
    ASSERT_EQ(taxi_snapshot_resample(src.data(), 4, 2, tall.data(), 2, 4), 0);
    // Fitted 2x1 at row 1; rows 0, 2 and 3 are black.
    for (int r : {0, 2, 3})
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(tall[(r * 2 + c) * 4 + 0], 0) << r << "," << c;
    // Output (1, 0): sy = 0.5 -> rows 0 and 1 at 0.5; sx = 0.5 -> columns 0, 1
    // at 0.5: (0 + 30 + 120 + 150) / 4 = 75.
    EXPECT_EQ(tall[(1 * 2 + 0) * 4 + 0], 75);
    // Output (1, 1): sx = 2.5: (60 + 90 + 180 + 210) / 4 = 135.
    EXPECT_EQ(tall[(1 * 2 + 1) * 4 + 0], 135);
}

TEST(RenderTarget, BmpLayout)
{
    const std::string path = temp_path("two.bmp");
    const uint8_t rgba[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    ASSERT_EQ(taxi_snapshot_write_bmp(&files, path.c_str(), rgba, 2, 1), nullptr);
    std::vector<uint8_t> file;
    ASSERT_EQ(taxi_file_read_all(path.c_str(), 0, 1024, &file), 0);
    ASSERT_EQ(file.size(), 62u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(taxi_le_u32(&file[2]), 62u);
    EXPECT_EQ(taxi_le_u32(&file[10]), 54u);
    EXPECT_EQ(taxi_le_u32(&file[14]), 40u);
    EXPECT_EQ(taxi_le_i32(&file[18]), 2);
    EXPECT_EQ(taxi_le_i32(&file[22]), 1);
    EXPECT_EQ(taxi_le_u16(&file[26]), 1);
    EXPECT_EQ(taxi_le_u16(&file[28]), 32);
    const std::vector<uint8_t> pixels(file.begin() + 54, file.end());
    EXPECT_EQ(pixels, (std::vector<uint8_t>{30, 20, 10, 40, 70, 60, 50, 80}));
    std::remove(path.c_str());

    EXPECT_STREQ(taxi_snapshot_write_bmp(&files, "/nonexistent/dir/x.bmp", rgba, 2, 1), "Cannot write snapshot.");
}

// The writer never removes or replaces what stands at its path: a plain file
// is replaced whole only by a complete new one (a failed write leaves it and
// no temporary), and a link or a device is written in place and kept.
TEST(RenderTarget, SnapshotWriteKeepsWhatItWasGiven)
{
    namespace fs = std::filesystem;
    const uint8_t rgba[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    const std::vector<uint8_t> old_bytes = {'o', 'l', 'd'};
    struct write_case {
        const char *name;
        const char *kind;   // "file", "none", "link", "link to /dev/full", "second name"
        int fail_step;
        const char *sentence;
        bool new_image;     // the image is at the path (through the link)
    };
    const write_case cases[] = {
        {"over a plain file", "file", TAXI_PLATFORM_FILE_STEP_NONE, nullptr, true},
        {"a new file", "none", TAXI_PLATFORM_FILE_STEP_NONE, nullptr, true},
        {"plain file, the write fails", "file", TAXI_PLATFORM_FILE_STEP_WRITE, "Snapshot write failed.", false},
        {"plain file, the move fails", "file", TAXI_PLATFORM_FILE_STEP_REPLACE, "Snapshot write failed.", false},
        {"new file, the temporary cannot be made", "none", TAXI_PLATFORM_FILE_STEP_CREATE, "Cannot write snapshot.",
         false},
        {"through a link", "link", TAXI_PLATFORM_FILE_STEP_NONE, nullptr, true},
        {"a link to a full device", "link to /dev/full", TAXI_PLATFORM_FILE_STEP_NONE, "Snapshot write failed.", false},
        {"a file with a second name", "second name", TAXI_PLATFORM_FILE_STEP_NONE, nullptr, true},
    };
    for (const write_case &c : cases) {
        const std::string dir = fixture_temp_dir();
        const std::string path = dir + "/shot.bmp", target = dir + "/target.bmp";
        const std::string kind = c.kind;
        if (kind == "file") {
            fixture_write(path, old_bytes);
        } else if (kind == "link") {
            fixture_write(target, old_bytes);
            fs::create_symlink(target, path);
        } else if (kind == "link to /dev/full") {
            if (!fs::exists("/dev/full"))
                continue;
            fs::create_symlink("/dev/full", path);
        } else if (kind == "second name") {
            fixture_write(target, old_bytes);
            fs::create_hard_link(target, path);
        }
        taxi_platform_file_fake fake{};
        fake.fail_step = c.fail_step;
        taxi_platform_file_ops files{};
        taxi_platform_file_ops_fake(&files, &fake);
        EXPECT_STREQ(taxi_snapshot_write_bmp(&files, path.c_str(), rgba, 2, 1), c.sentence) << c.name;
        const bool linked = kind == "link" || kind == "link to /dev/full";
        EXPECT_EQ(fs::is_symlink(path), linked) << c.name << ": the link stays a link";
        if (kind == "none" && !c.new_image) {
            EXPECT_FALSE(fs::exists(path)) << c.name;
        } else if (kind != "link to /dev/full") {
            const std::vector<uint8_t> bytes = fixture_read(path);
            EXPECT_EQ(bytes.size(), c.new_image ? 62u : old_bytes.size()) << c.name;
        }
        if (kind == "second name") {
            EXPECT_EQ(fixture_read(target).size(), 62u) << c.name << ": both names see the new image";
        }
        size_t names = 0;
        for (const fs::directory_entry &e : fs::directory_iterator(dir))
            names += e.path().filename().string().find(".tmp") == std::string::npos ? 1 : 100;
        const size_t expected = kind == "link" || kind == "second name" ? 2u : kind == "none" && !c.new_image ? 0u : 1u;
        EXPECT_EQ(names, expected)
            << c.name << ": no temporary is left";
    }
}

TEST(RenderTarget, CreatePresentResizeAndSnapshotHeadless)
{
    headless h(64, 48);
    ASSERT_NE(h.context, nullptr) << "EGL surfaceless context";
    taxi_render_target target = {3840, 2160};
    ASSERT_EQ(taxi_render_target_create(&target, &h.gl, 5040, 2160, 0), nullptr);
    EXPECT_NE(target.fbo, 0u);
    EXPECT_EQ(target.width, 5040);
    EXPECT_EQ(target.bound, 0);

    // Resize to 32x16 while bound: the target is left unbound.
    taxi_render_target_bind(&target);
    EXPECT_EQ(target.bound, 1);
    ASSERT_EQ(taxi_render_target_resize(&target, 1, 32, 16, 1), nullptr);
    EXPECT_EQ(target.bound, 0);
    EXPECT_EQ(target.width, 32);
    EXPECT_STREQ(taxi_render_target_resize(&target, 0, 0, 0, 1), "PC render target settings invalid.");

    // Draw a red frame into the target and snapshot it at its own size.
    taxi_render_target_bind(&target);
    glViewport(0, 0, 32, 16);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    const std::string path = temp_path("target.bmp");
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    ASSERT_EQ(taxi_render_target_snapshot(&target, &files, path.c_str(), 32, 16), nullptr);
    std::vector<uint8_t> file;
    ASSERT_EQ(taxi_file_read_all(path.c_str(), 0, 1 << 20, &file), 0);
    ASSERT_EQ(file.size(), 54u + 32 * 16 * 4);
    EXPECT_EQ(file[54 + 0], 0);   // blue
    EXPECT_EQ(file[54 + 2], 255); // red
    std::remove(path.c_str());

    // Present into a 64x48 back buffer: 64x32 at y 8, black bars, one blit.
    ASSERT_EQ(taxi_render_target_present(&target, 64, 48), nullptr);
    EXPECT_EQ(target.presents, 1u);
    EXPECT_EQ(target.bound, 0);
    uint8_t bar[4] = {}, middle[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(10, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bar);
    glReadPixels(10, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);
    EXPECT_EQ(bar[0], 0);
    EXPECT_EQ(middle[0], 255);
    // A window side of 0 gets only the clear.
    ASSERT_EQ(taxi_render_target_present(&target, 0, 48), nullptr);
    EXPECT_EQ(target.presents, 1u);

    // The next frame: the latch was cleared by the present, so the target is
    // bound again and the frame's drawing lands in it, not in the back
    // buffer; a bound target stays as it is.
    EXPECT_EQ(taxi_render_target_rebind(&target), 1);
    EXPECT_EQ(target.bound, 1);
    GLint drawing = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawing);
    EXPECT_EQ(static_cast<uint32_t>(drawing), target.fbo);
    glViewport(0, 0, 32, 16);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(taxi_render_target_rebind(&target), 1);
    uint8_t drawn[4] = {};
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, drawn);
    EXPECT_EQ(drawn[1], 255) << "the second frame went into the target";
    ASSERT_EQ(taxi_render_target_present(&target, 64, 48), nullptr);
    glReadBuffer(GL_BACK);
    glReadPixels(10, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);
    EXPECT_EQ(middle[0], 0);
    EXPECT_EQ(middle[1], 255) << "the present shows the second frame";
    taxi_render_target nothing = {3840, 2160};
    EXPECT_EQ(taxi_render_target_rebind(&nothing), 0);
    EXPECT_EQ(nothing.bound, 0);
    taxi_render_target_release(&target);
    EXPECT_EQ(target.fbo, 0u);
}

// A GL error the frame left ends the present with its sentence, the first
// present of a target (which makes the present's objects) as every later
// one; a present after a clean frame passes.
TEST(RenderTarget, PresentReportsTheFramesGlError)
{
    headless h(64, 48);
    ASSERT_NE(h.context, nullptr) << "EGL surfaceless context";
    taxi_gpu_set_gl(&h.gl); // the present's program is fetched through it
    taxi_render_target target = {3840, 2160};
    ASSERT_EQ(taxi_render_target_create(&target, &h.gl, 32, 16, 0), nullptr);
    const struct {
        const char *name;
        bool frame_error;
        const char *sentence;
    } presents[] = {
        {"first present, after an error", true, "Native4K window blit failed."},
        {"clean frame", false, nullptr},
        {"later present, after an error", true, "Native4K window blit failed."},
        {"clean again", false, nullptr},
    };
    for (const auto &p : presents) {
        taxi_render_target_bind(&target);
        if (p.frame_error)
            glEnable(0xDEAD);
        EXPECT_STREQ(taxi_render_target_present(&target, 64, 48), p.sentence) << p.name;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << p.name;
    }
    EXPECT_NE(target.present_program, 0u) << "the quad was made despite the error before it";
    taxi_render_target_release(&target);
    taxi_gpu_set_gl(nullptr);
}
