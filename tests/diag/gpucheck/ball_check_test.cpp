// The Ball GPU check: its backdrop rule and comparisons on small pictures
// (with planted differences), and the whole check on the production
// programs over the generated balloons and course.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diag/gpucheck/ball_check.h"
#include "diag/gpucheck/check_colour.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/program_run.h"

namespace {

// The result is the highest palette index that occurs nowhere in the 8192 art bytes, so a pixel
// holding it cannot be mistaken for art; -1 means all 256 indices are taken.
TEST(BallBackdrop, HighestUnusedIndex)
{
    std::vector<uint8_t> bitmap(8192, 0);
    EXPECT_EQ(taxi_ball_backdrop_index(bitmap.data()), 255);
    bitmap[100] = 255;
    EXPECT_EQ(taxi_ball_backdrop_index(bitmap.data()), 254);
    for (uint32_t i = 0; i < 256; ++i)
        bitmap[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(taxi_ball_backdrop_index(bitmap.data()), -1);
    // The loop also replaced the earlier 255 at byte 100, so values 1 to 255 now stand once each;
    // clearing byte 254 frees just that index.
    bitmap[254] = 0;
    EXPECT_EQ(taxi_ball_backdrop_index(bitmap.data()), 254);
}

// A bottom-up read-back that shows a CPU frame exactly: backdrop pixels
// (17, 19, 23), the rest their capped palette colours.
std::vector<uint8_t> shown(const taxi_indexed_frame &frame, const uint16_t *palette, int16_t cap, uint8_t backdrop)
{
    std::vector<uint8_t> gpu(240 * 160 * 4, 255);
    for (uint32_t y = 0; y < 160; ++y)
        for (uint32_t x = 0; x < 240; ++x) {
            uint8_t *p = &gpu[((159 - y) * 240 + x) * 4];
            const uint8_t i = frame.pixels[y * 240 + x];
            if (i == backdrop)
                std::memcpy(p, taxi_ball_backdrop_rgb, 3);
            else
                taxi_check_capped_rgb(palette[i], cap, p);
        }
    return gpu;
}

// taxi_ball_compare returns 0 while the colour channels stay within 2 of the expected value, else
// 1 with the place, channel, wanted and read values in the mismatch. The unaltered picture is
// compared first, so later failures can only come from the planted byte.
TEST(BallCompare, CatchesAPlantedPixelPastTwo)
{
    static taxi_indexed_frame frame;
    std::memset(frame.pixels, 250, sizeof frame.pixels);
    uint16_t palette[256] = {};
    palette[3] = 0x7FFF;
    palette[250] = 0x001F; // the backdrop's own colour is never used
    for (uint32_t x = 10; x < 20; ++x)
        frame.pixels[30 * 240 + x] = 3;
    const std::vector<uint8_t> good = shown(frame, palette, 7, 250);
    taxi_ball_mismatch m{};
    uint32_t opaque = 0;
    ASSERT_EQ(taxi_ball_compare(good.data(), &frame, palette, 7, 250, &m, &opaque), 0);
    EXPECT_EQ(opaque, 10u);

    struct row {
        const char *name;
        uint32_t x, y, channel;
        int delta;
        int caught;
        uint32_t want;
    };
    // White capped at 7 expands to 57 a channel.
    const row rows[] = {
        {"balloon off by 2", 12, 30, 1, 2, 0, 0},  {"balloon off by 3", 12, 30, 1, 3, 1, 57},
        {"balloon under by 3", 19, 30, 2, -3, 1, 57}, {"backdrop off by 2", 0, 0, 0, 2, 0, 0},
        {"backdrop off by 3", 239, 159, 2, 3, 1, 23},
    };
    for (const row &r : rows) {
        // Each row damages a fresh copy, so one planted difference cannot carry into the next.
        std::vector<uint8_t> gpu = good;
        // y is flipped to reach the bottom-up row: picture pixel (239, 159) sits in the first GPU
        // row, its blue at byte 239 * 4 + 2. c is a reference, so it later holds the damaged value
        // that m.got must report, such as 57 + 3 = 60.
        uint8_t &c = gpu[((159 - r.y) * 240 + r.x) * 4 + r.channel];
        c = static_cast<uint8_t>(c + r.delta);
        m = {};
        opaque = 0;
        ASSERT_EQ(taxi_ball_compare(gpu.data(), &frame, palette, 7, 250, &m, &opaque), r.caught) << r.name;
        if (r.caught) {
            EXPECT_EQ(m.x, r.x) << r.name;
            EXPECT_EQ(m.y, r.y) << r.name;
            EXPECT_EQ(m.channel, r.channel) << r.name;
            EXPECT_EQ(m.want, r.want) << r.name;
            EXPECT_EQ(m.got, c) << r.name;
        }
    }
}

// The judge returns null for a pass and a sentence for a failure. Each row puts at most one
// coloured pixel on a backdrop surface, so the result rests on that pixel's place and colour.
TEST(BallContinuous, WitnessesColoursAndBounds)
{
    // A 16x8 surface at scale 2, offset 0: source columns 0..7, rows 0..3.
    const int32_t w = 16, h = 8;
    static uint8_t colours[32768];
    std::memset(colours, 0, sizeof colours);
    colours[0x03E0] = 1; // pure green
    const taxi_queue_ball entry = {2, 1, 4, 2, 8, 0, 0, 0};
    auto surface = [&](int32_t x, int32_t y, const uint8_t rgb[3]) {
        std::vector<uint8_t> gpu(size_t(w) * h * 4, 0);
        for (int32_t i = 0; i < w * h; ++i)
            std::memcpy(&gpu[size_t(i) * 4], taxi_ball_backdrop_rgb, 3);
        if (x >= 0)
            std::memcpy(&gpu[(size_t(h - 1 - y) * w + x) * 4], rgb, 3);
        return gpu;
    };
    // near_green rounds to five-bit (0, 31, 0), the one colour marked in the table. off_key rounds
    // to (2, 2, 3), the same as the backdrop (17, 19, 23), so only an exact eight-bit comparison
    // tells those two apart.
    const uint8_t green[3] = {0, 255, 0}, near_green[3] = {3, 252, 4}, off_key[3] = {17, 19, 24};
    struct row {
        const char *name;
        int32_t x, y;
        const uint8_t *rgb;
        const char *result;
    };
    // The margin is narrower downwards than to the right: row 7 is source y 3.5, 1.5 past y1, and
    // is refused, while column 12 is 2 past x1 and is accepted.
    const row rows[] = {
        {"inside", 6, 3, green, nullptr},
        {"reduces to the colour", 6, 3, near_green, nullptr},
        // Source x 12 / 2 = 6 = x1 + 2 is the last column allowed, 6.5 past it.
        {"right edge", 12, 3, green, nullptr},
        {"right past", 13, 3, green, "Continuous Ball changed pixels outside projected coverage."},
        {"left edge", 0, 3, green, nullptr},
        {"below", 6, 7, green, "Continuous Ball changed pixels outside projected coverage."},
        // Only the exact backdrop is a witness; one step off is judged as art.
        {"one blue step off the key", 6, 3, off_key, "Continuous Ball invented a source palette color."},
        {"no balloon", -1, 0, green, "Continuous Ball lacks original-art/transparency witnesses."},
    };
    for (const row &r : rows) {
        const std::vector<uint8_t> gpu = surface(r.x, r.y, r.rgb);
        uint32_t visible = 0;
        EXPECT_STREQ(taxi_ball_continuous_judge(gpu.data(), w, h, colours, &entry, 2.0f, 0.0f, &visible), r.result)
            << r.name;
        // A refused surface must report 0 visible pixels even where one was planted; a pass counts
        // the single one.
        EXPECT_EQ(visible, r.result ? 0u : 1u) << r.name;
    }
}

class BallGpu : public GpuFrame {};

TEST_F(BallGpu, EveryStagePassesOnTheProductionConsumer)
{
    // files keeps a bare pointer into exe, so the string has to outlive the check.
    const std::string exe = program_path();
    const taxi_check_files files{exe.c_str(), taxi_drive_art_disk_files()};
    queue_draw.ball_textures[0] = 77; // the drive's own textures come back
    testing::internal::CaptureStdout();
    const char *s = check_ball_gpu(&files, 240, 160, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(s, nullptr) << s << "\n" << out;
    EXPECT_NE(out.find("PASS Ball no-raster GPU packets: width1/even alignment, outsideleft and both vertical edges "
                       "return without drawing.\n"),
              std::string::npos);
    EXPECT_NE(out.find("PASS actualBallcourse20 actors/nativeground/depthqueue: 24 controlled camera/burst samples, "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("PASS continuous Ball 240x160: all8 original frames, "), std::string::npos) << out;
    EXPECT_NE(out.find("PASS Ball production GPU queue: 144 cases, all8 ROM frames, registered course palette "
                       "caps0/7/31, "),
              std::string::npos)
        << out;
    // Slot 0 must hold the 77 planted before the call and slot 1 must be 0; a texture name left
    // behind by the check would show in either.
    EXPECT_EQ(queue_draw.ball_textures[0], 77u);
    EXPECT_EQ(queue_draw.ball_textures[1], 0u);
    EXPECT_EQ(queue_draw.snapped, 0);
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
}

} // namespace
