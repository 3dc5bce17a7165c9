/*
 * Tests the helpers behind the GPU checks against hand-worked values: colour expansion and
 * reduction, picture comparison, the polygon interior test, the shade table, the CPU balloon draw
 * and the asset readers. Most tests walk a table of rows holding inputs and expected results, so a
 * new case is a new row. The tests share no state and can run in any order. The last one works on
 * disk, in a temporary tree that it builds and removes itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "diag/gpucheck/ball_course.h"
#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/check_files.h"
#include "tests/support/fixture.h"

namespace {

// For c = 3, c x 255 / 31 is 24.68: floor gives 24, rounding 25 and bit replication (3 << 3 | 3 >>
// 2) 24. For 4 it is 32.9, where floor alone gives 32.
TEST(CheckColour, ExpansionRulesPartWhereTheyShould)
{
    struct Row {
        uint32_t c;
        uint8_t floor, rounded, replicated;
    };
    // 3 and 4 split floor from rounded and replicated; 31 reaches 255 in all.
    const Row rows[] = {{0, 0, 0, 0}, {1, 8, 8, 8}, {3, 24, 25, 24}, {4, 32, 33, 33},
                        {5, 41, 41, 41}, {16, 131, 132, 132}, {30, 246, 247, 247}, {31, 255, 255, 255}};
    for (const Row &r : rows) {
        EXPECT_EQ(taxi_check_floor_expand(r.c), r.floor) << r.c;
        EXPECT_EQ(taxi_check_rounded_expand(r.c), r.rounded) << r.c;
        EXPECT_EQ(taxi_check_replicated_expand(r.c), r.replicated) << r.c;
    }
    // The floor rule is floor(c x 255 / 31) everywhere, and reduction undoes
    // every expansion.
    for (uint32_t c = 0; c < 32; ++c) {
        EXPECT_EQ(taxi_check_floor_expand(c), c * 255 / 31) << c;
        EXPECT_EQ(taxi_check_reduce(taxi_check_floor_expand(c)), c) << c;
        EXPECT_EQ(taxi_check_reduce(taxi_check_replicated_expand(c)), c) << c;
    }
    // Reduction rounds at half a step: 4 -> 0, 5 -> 1; 250 -> 30, 251 -> 31.
    EXPECT_EQ(taxi_check_reduce(4), 0);
    EXPECT_EQ(taxi_check_reduce(5), 1);
    EXPECT_EQ(taxi_check_reduce(250), 30);
    EXPECT_EQ(taxi_check_reduce(251), 31);

    uint8_t rgb[3];
    taxi_check_capped_rgb(0x7C1F, 31, rgb); // red 31, blue 31
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 255);
    // Each channel is limited to the cap before the floor rule expands it: 31 becomes 7, and 7 x
    // 255 / 31 = 57.58 gives 57, where rounding would give 58.
    taxi_check_capped_rgb(0x7C1F, 7, rgb); // capped at 7 each
    EXPECT_EQ(rgb[0], 57);
    EXPECT_EQ(rgb[2], 57);
}

TEST(CheckColour, RankPixelsToleranceChannelAndOrientation)
{
    const uint32_t w = 3, h = 2;
    std::vector<uint8_t> want(w * h * 4);
    for (size_t i = 0; i < want.size(); ++i)
        want[i] = static_cast<uint8_t>(10 + i);
    // The read-back is bottom-up: reference row y is GPU row h - 1 - y.
    auto flip = [&](const std::vector<uint8_t> &top_down) {
        std::vector<uint8_t> out(top_down.size());
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(&out[(h - 1 - y) * w * 4], &top_down[y * w * 4], w * 4);
        return out;
    };
    std::vector<uint8_t> near = want;
    // Each colour byte moves by one, up or down, and alpha is set to 200; the pass shows a
    // tolerance of one and that alpha is not compared.
    for (size_t i = 0; i < near.size(); ++i)
        near[i] = static_cast<uint8_t>(i % 4 == 3 ? 200 : near[i] + (i % 2 ? 1 : -1));
    EXPECT_EQ(rank_check_pixels(flip(near).data(), want.data(), w, h), nullptr);
    // The same image unflipped is wrong.
    testing::internal::CaptureStderr();
    EXPECT_STREQ(rank_check_pixels(want.data(), want.data(), w, h), "Rank GPU original-art pixel comparison failed.");
    testing::internal::GetCapturedStderr();

    std::vector<uint8_t> off = want;
    // This is byte (1 * 3 + 2) * 4 + 2 = 22, whose reference value is 10 + 22 = 32; hence got34
    // expected32 in the message, which gives y in top-down rows.
    off[(1 * w + 2) * 4 + 2] += 2; // pixel (2, 1), blue, by 2
    testing::internal::CaptureStderr();
    EXPECT_STREQ(rank_check_pixels(flip(off).data(), want.data(), w, h),
                 "Rank GPU original-art pixel comparison failed.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Rank GPU mismatch 3x2 at2,1 channel2 got34 expected32\n");
}

// Pixels are measured at their centres: x = 12 means 12.5, which is 2.5 from the edge at 10 and
// passes, while 11 is 1.5 away and fails.
TEST(CheckColour, InteriorKeepsTwoPixelsFromEveryEdge)
{
    // A square 10..20 either way round, a bow tie and a repeated vertex.
    const int32_t sx[] = {10, 20, 20, 10}, sy[] = {10, 10, 20, 20};
    const int32_t rx[] = {10, 10, 20, 20}, ry[] = {10, 20, 20, 10};
    // The tested centre (15.5, 12.5) lies on opposite sides of the bow tie's first two edges, so
    // no single winding fits. In the next shape the repeated (20, 10) makes an edge of zero
    // length, which has no side, and even the middle of the square is refused.
    const int32_t bx[] = {10, 20, 10, 20}, by[] = {10, 20, 20, 10};
    const int32_t dx[] = {10, 20, 20, 20, 10}, dy[] = {10, 10, 10, 20, 20};
    struct Row {
        const char *name;
        const int32_t *xs, *ys;
        uint32_t count;
        int32_t x, y;
        int inside;
    };
    const Row rows[] = {
        {"centre", sx, sy, 4, 15, 15, 1},
        {"1.5 from the left edge", sx, sy, 4, 11, 15, 0},
        {"2.5 from the left edge", sx, sy, 4, 12, 15, 1},
        {"2.5 from the right edge", sx, sy, 4, 17, 15, 1},
        {"1.5 from the right edge", sx, sy, 4, 18, 15, 0},
        {"outside", sx, sy, 4, 25, 15, 0},
        {"other winding", rx, ry, 4, 15, 15, 1},
        {"bow tie", bx, by, 4, 15, 12, 0},
        {"degenerate edge", dx, dy, 5, 15, 15, 0},
        {"two vertices", sx, sy, 2, 15, 15, 0},
    };
    for (const Row &r : rows)
        EXPECT_EQ(taxi_check_interior(r.xs, r.ys, r.count, r.x, r.y), r.inside) << r.name;
    // The screen's outer ring is never interior.
    const int32_t fx[] = {-50, 300, 300, -50}, fy[] = {-50, -50, 300, 300};
    // The polygon's edges lie far outside the screen, so these results come from the screen limits
    // alone: columns 1 and 238 can be interior, columns 0 and 239 and row 159 cannot.
    EXPECT_EQ(taxi_check_interior(fx, fy, 4, 1, 1), 1);
    EXPECT_EQ(taxi_check_interior(fx, fy, 4, 0, 5), 0);
    EXPECT_EQ(taxi_check_interior(fx, fy, 4, 239, 5), 0);
    EXPECT_EQ(taxi_check_interior(fx, fy, 4, 5, 159), 0);
    EXPECT_EQ(taxi_check_interior(fx, fy, 4, 238, 158), 1);
}

// In the entries tested, index i of bank b holds (i + 19 * b) mod 256: bank 3 adds 57, so 250
// wraps to 51, and bank 9 adds 171, so 255 wraps to 170.
TEST(CheckColour, StressShadeTableShiftsEachBank)
{
    uint8_t t[TAXI_SHADE_TABLE_SIZE];
    taxi_check_stress_shade_table(t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 255);
    EXPECT_EQ(t[256], 19);
    EXPECT_EQ(t[3 * 256 + 250], (250 + 57) % 256);
    EXPECT_EQ(t[9 * 256 + 255], (255 + 171) % 256);
}

// A return of 0 covers both a drawn balloon and one with nothing to draw; the drawn count tells
// them apart. -1 is for nodes and rasters that are refused.
TEST(BallCourseCpu, DrawsWholePairsAndRefusesOtherNodes)
{
    std::vector<uint8_t> bitmap(8192, 5);
    struct Row {
        const char *name;
        int32_t kind;
        uint64_t value;
        int32_t x0, y0, x1, y1;
        uint16_t raster;
        int result;
        uint32_t drawn;
    };
    const Row rows[] = {
        {"one pixel from an even start", 6, 0, 120, 10, 121, 20, 8, 0, 0},
        {"a pair from an odd start", 6, 0, 121, 10, 123, 20, 8, 0, 1},
        {"clipped left of the screen", 6, 0, -10, 10, -2, 20, 12, 0, 0},
        {"clipped across the left edge", 6, 0, -10, 10, 6, 20, 12, 0, 1},
        {"below the screen", 6, 0, 50, 160, 60, 170, 8, 0, 0},
        {"above the screen", 6, 0, 50, -10, 60, 0, 8, 0, 0},
        {"last balloon", 6, 19, 50, 10, 60, 20, 8, 0, 1},
        {"not a balloon node", 5, 0, 50, 10, 60, 20, 8, -1, 0},
        {"balloon index 20", 6, 20, 50, 10, 60, 20, 8, -1, 0},
        {"a raster the draw refuses", 6, 0, 50, 10, 60, 20, 9, -1, 0},
    };
    for (const Row &r : rows) {
        taxi_queue_ball balls[TAXI_QUEUE_BALLS]{};
        // A value past the array falls back to slot 0 to keep this write in bounds; the call below
        // still gets the value itself.
        const uint32_t at = r.value < TAXI_QUEUE_BALLS ? static_cast<uint32_t>(r.value) : 0;
        balls[at] = {r.x0, r.y0, r.x1, r.y1, r.raster, 0, TAXI_QUEUE_BALL_IMAGE, 3};
        taxi_indexed_frame frame;
        std::memset(frame.pixels, 111, sizeof frame.pixels);
        ball_course_cpu_context c{&frame, bitmap.data(), balls, 0};
        EXPECT_EQ(ball_course_cpu(&c, r.kind, r.value), r.result) << r.name;
        EXPECT_EQ(c.drawn, r.drawn) << r.name;
        size_t written = 0;
        for (uint8_t p : frame.pixels)
            written += p == 5;
        EXPECT_EQ(written != 0, r.drawn != 0) << r.name;
    }
}

// Asset paths start from the executable's folder; kestrive itself is never created, as its path
// serves only as text.
TEST(CheckFiles, ExactLengthAssetsBesideTheExecutable)
{
    const std::string root = fixture_temp_dir();
    std::filesystem::create_directories(root + "/bin");
    std::filesystem::create_directories(root + "/assets/challenge-flag");
    const std::string exe = root + "/bin/kestrive";
    fixture_write(root + "/assets/ball.bin", std::vector<uint8_t>(16, 7));
    fixture_write(root + "/assets/challenge-flag/flag.bin", std::vector<uint8_t>(8, 9));
    const taxi_check_files files{exe.c_str(), taxi_drive_art_disk_files()};
    uint8_t buffer[32];

    struct Row {
        const char *name;
        const char *exe;
        bool flag;
        const char *file;
        size_t length;
        const char *result;
    };
    const Row rows[] = {
        {"ball exact", exe.c_str(), false, "ball.bin", 16, nullptr},
        {"ball one byte long", exe.c_str(), false, "ball.bin", 15, "Ball asset invalid."},
        {"ball one byte short", exe.c_str(), false, "ball.bin", 17, "Ball asset invalid."},
        {"ball missing", exe.c_str(), false, "none.bin", 16, "Ball asset invalid."},
        {"ball no folder", "kestrive", false, "ball.bin", 16, "Ball asset path failed."},
        {"flag exact", exe.c_str(), true, "flag.bin", 8, nullptr},
        {"flag long", exe.c_str(), true, "flag.bin", 7, "Flag asset invalid."},
        {"flag no folder", "kestrive", true, "flag.bin", 8, "Flag asset path failed."},
    };
    for (const Row &r : rows) {
        const taxi_check_files f{r.exe, files.files};
        // Zeroing makes the first byte prove that this row's read filled the buffer, not an
        // earlier one.
        std::memset(buffer, 0, sizeof buffer);
        const char *got = r.flag ? flag_read(&f, r.file, buffer, r.length) : ball_read(&f, r.file, buffer, r.length);
        EXPECT_STREQ(got, r.result) << r.name;
        if (!r.result) {
            EXPECT_EQ(buffer[0], r.flag ? 9 : 7) << r.name;
        }
    }

    // A joined path over 260 bytes is refused, never cut.
    char path[TAXI_CHECK_PATH_CAPACITY];
    // The folder part is 242 bytes: with 11 for ../assets/a it comes to 253 and fits, with 33 for
    // the flag path it comes to 275 and does not.
    const std::string deep = "/" + std::string(240, 'd') + "/kestrive";
    EXPECT_EQ(taxi_check_path(deep.c_str(), "../assets/a", path), 0);
    EXPECT_EQ(taxi_check_path(deep.c_str(), "../assets/challenge-flag/flag.bin", path), -1);
    std::filesystem::remove_all(root);
}

} // namespace
