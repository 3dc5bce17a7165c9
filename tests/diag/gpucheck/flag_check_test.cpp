// The Flag checks: the scene check's judgement and the GPU check's interior
// comparison on small pictures (with planted differences), and the GPU
// check on the production consumer over the generated flag.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/flag_check.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/program_run.h"

namespace {

TEST(FlagSceneBounds, CornersWidenedByOne)
{
    taxi_challenge_flag_projection f{};
    const int32_t xy[4][2] = {{105, 76}, {123, 14}, {154, 23}, {135, 84}};
    for (int k = 0; k < 4; ++k)
        f.screen[k] = {xy[k][0], xy[k][1], 0};
    int32_t b[4];
    taxi_flag_scene_bounds(&f, b);
    EXPECT_EQ(b[0], 104);
    EXPECT_EQ(b[1], 13);
    EXPECT_EQ(b[2], 155);
    EXPECT_EQ(b[3], 85);
}

TEST(FlagSceneJudge, ChangedPixelsStayInTheBoundsAndTheFlagsColours)
{
    // A 24x16 surface at scale 0.1 with the left edge at 0: source = 10 x
    // the surface position. Bounds x 20..100, y 10..120.
    const int32_t w = 24, h = 16;
    const int32_t bounds[4] = {20, 10, 100, 120};
    std::vector<uint8_t> indices(2048, 0);
    indices[5] = 9;
    indices[6] = 4;
    uint16_t palette[256] = {};
    palette[4] = 0x0004;           // red 4: floor expansion 32
    palette[9] = 0x7C00;           // blue
    palette[10] = 0x03E0;          // not in the bitmap
    const std::vector<uint8_t> base(size_t(w) * h * 4, 0);
    struct row {
        const char *name;
        int32_t x, y;
        uint8_t r, g, b;
        const char *result;
    };
    const row rows[] = {
        {"flag colour inside", 5, 5, 32, 0, 0, nullptr},
        {"within 2", 5, 5, 34, 2, 0, nullptr},
        {"off by 3", 5, 5, 35, 0, 0, "Flag scene changed a pixel outside original bitmap palette."},
        // A step in blue alone is a change like any other: it is judged.
        {"blue step", 5, 5, 0, 0, 1, "Flag scene changed a pixel outside original bitmap palette."},
        {"second colour", 2, 1, 0, 0, 255, nullptr},
        {"left of the bounds", 1, 5, 32, 0, 0, "Flag scene changed pixels outside projected marker bounds."},
        {"right edge", 10, 5, 32, 0, 0, nullptr},
        {"right of the bounds", 11, 5, 32, 0, 0, "Flag scene changed pixels outside projected marker bounds."},
        {"last row", 5, 12, 32, 0, 0, nullptr},
        {"below", 5, 13, 32, 0, 0, "Flag scene changed pixels outside projected marker bounds."},
    };
    for (const row &r : rows) {
        std::vector<uint8_t> with = base;
        uint8_t *p = &with[(size_t(h - 1 - r.y) * w + r.x) * 4];
        p[0] = r.r;
        p[1] = r.g;
        p[2] = r.b;
        uint32_t changed = 7;
        EXPECT_STREQ(taxi_flag_scene_judge(with.data(), base.data(), w, h, bounds, 0.1, 0.0, palette, indices.data(),
                                           &changed),
                     r.result)
            << r.name;
        if (!r.result) {
            EXPECT_EQ(changed, 1u) << r.name;
        }
    }
    uint32_t changed = 7;
    EXPECT_EQ(taxi_flag_scene_judge(base.data(), base.data(), w, h, bounds, 0.1, 0.0, palette, indices.data(),
                                    &changed),
              nullptr);
    EXPECT_EQ(changed, 0u);
    // The alpha byte is no change.
    std::vector<uint8_t> alpha = base;
    alpha[3] = 255;
    EXPECT_EQ(taxi_flag_scene_judge(alpha.data(), base.data(), w, h, bounds, 0.1, 0.0, palette, indices.data(),
                                    &changed),
              nullptr);
    EXPECT_EQ(changed, 0u);
}

TEST(FlagCompare, OnlyUniformNeighbourhoodsAreCompared)
{
    static taxi_indexed_frame frame;
    std::memset(frame.pixels, 0, sizeof frame.pixels);
    // A 4x4 block of index 3 at (50..53, 20..23): its inner 2x2 is interior.
    for (int y = 20; y < 24; ++y)
        for (int x = 50; x < 54; ++x)
            frame.pixels[y * 240 + x] = 3;
    uint16_t palette[256] = {};
    palette[3] = 0x001F;
    std::vector<uint8_t> gpu(240 * 160 * 4, 0);
    auto at = [&](int x, int y) { return &gpu[((159 - y) * 240 + x) * 4]; };
    for (int y = 20; y < 24; ++y)
        for (int x = 50; x < 54; ++x)
            at(x, y)[0] = 255;
    taxi_flag_mismatch m{};
    uint32_t compared = 0, opaque = 0;
    ASSERT_EQ(taxi_flag_compare(gpu.data(), &frame, palette, &m, &compared, &opaque), 0);
    EXPECT_EQ(opaque, 4u);
    // The screen's outer ring is never compared; 238 x 158 pixels less the
    // block's 16 and the 20 zero pixels that touch it.
    EXPECT_EQ(compared, 238u * 158u - 16u - 20u + 4u);

    struct row {
        const char *name;
        int x, y, channel, value;
        int caught;
    };
    const row rows[] = {
        {"interior off by 2", 51, 21, 0, 253, 0},
        {"interior off by 3", 52, 22, 0, 252, 1},
        {"edge of the block", 50, 20, 0, 0, 0}, // mixed neighbourhood
        {"black off by 3", 10, 10, 1, 3, 1},
        {"outer ring", 0, 0, 2, 200, 0},
    };
    for (const row &r : rows) {
        std::vector<uint8_t> planted = gpu;
        (&planted[((159 - r.y) * 240 + r.x) * 4])[r.channel] = static_cast<uint8_t>(r.value);
        compared = opaque = 0;
        m = {};
        ASSERT_EQ(taxi_flag_compare(planted.data(), &frame, palette, &m, &compared, &opaque), r.caught) << r.name;
        if (r.caught) {
            EXPECT_EQ(m.x, r.x) << r.name;
            EXPECT_EQ(m.y, r.y) << r.name;
            EXPECT_EQ(m.channel, uint32_t(r.channel)) << r.name;
        }
    }
}

class FlagGpu : public GpuFrame {};

// Every shrink of the turned flag matches the CPU drawing inside the
// sprite, the turned flag's even-column row starts included.
TEST_F(FlagGpu, EveryScaleAndPaletteMatchesTheCpuDrawing)
{
    const std::string exe = program_path();
    const taxi_check_files files{exe.c_str(), taxi_drive_art_disk_files()};
    queue_draw.flag_texture = 55;
    testing::internal::CaptureStdout();
    const char *s = check_flag_gpu(&files, 240, 160, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(s, nullptr) << s;
    EXPECT_NE(out.find("PASS Flag production GPU queue:482 original shrink/rotation and palette cases, "), std::string::npos)
        << out;
    EXPECT_NE(out.find(" opaque), embedded and registered course palettes; snapped source diagnostic inside 240x160 "
                       "buffer, live session/palette still pending.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(queue_draw.flag_texture, 55u);
    EXPECT_EQ(queue_draw.snapped, 0);
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
}

} // namespace
