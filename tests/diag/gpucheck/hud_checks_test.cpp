// The HUD art checks: the tip references composed on the CPU, the tip check
// on the production tip draw with its damaged files and a planted pixel,
// and the writer of the reference files beside the program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/le.h"
#include "diag/gpucheck/hud_checks.h"
#include "gpu/hud_draw.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/gpu_hud_scene.h"
#include "tests/support/hud_oracles.h"

namespace {

// The expected output is stated as two frame offsets per row, so a row checks placement and
// clipping together: the two marked texels land where given or vanish, and nothing else differs
// from index 111, the background of a reference frame.
TEST(TipReference, PlacesOpaqueTexelsCutAtTheEdges)
{
    // 12288 bytes are 3 classes of 16 frames, each image 16 x 16 texels of one index byte. A class
    // therefore strides 4096 bytes and a frame 256, which the shifts by 12 and 8 below spell out.
    std::vector<uint8_t> tips(12288, 0);
    // Class 1, frame 2: texel (0, 0) = 5, (15, 15) = 6, (3, 0) transparent.
    uint8_t *image = tips.data() + (1 << 12 | 2 << 8);
    image[0] = 5;
    image[255] = 6;
    struct row {
        const char *name;
        int32_t x, y;
        int32_t first_at, last_at; // frame offsets of texels (0, 0) and (15, 15), -1 off screen
    };
    // With x = -15 texel (0, 0) falls off the left side while (15, 15) lands in column 0 of row
    // 15; one pixel further left loses both. It must not wrap into the row above.
    const row rows[] = {
        {"inside", 10, 20, 20 * 240 + 10, 35 * 240 + 25},
        {"cut left", -15, 0, -1, 15 * 240 + 0},
        {"past left", -16, 0, -1, -1},
        {"cut right", 239, 5, 5 * 240 + 239, -1},
        {"cut bottom", 0, 159, 159 * 240, -1},
        {"past bottom", 0, 160, -1, -1},
    };
    // One buffer serves all rows, so the reference has to rewrite the whole frame: a 5 or 6 left
    // from the row before would be counted in other.
    std::vector<uint8_t> frame(38400);
    for (const row &r : rows) {
        taxi_tip_reference(tips.data(), {r.x, r.y, 1, 2}, frame.data());
        size_t other = 0;
        for (size_t i = 0; i < frame.size(); ++i)
            other += frame[i] != 111 && static_cast<int32_t>(i) != r.first_at && static_cast<int32_t>(i) != r.last_at;
        EXPECT_EQ(other, 0u) << r.name;
        if (r.first_at >= 0) {
            EXPECT_EQ(frame[r.first_at], 5) << r.name;
        }
        if (r.last_at >= 0) {
            EXPECT_EQ(frame[r.last_at], 6) << r.name;
        }
    }
}

TEST(TipReference, FileHoldsEveryImageAndTheEdgeCases)
{
    const std::vector<uint8_t> tips = fixture_asset_bytes("hud/tips-indexed.bin");
    const std::vector<uint8_t> bytes = taxi_tip_oracle_bytes(tips.data());
    // A count word, then 104 cases of four 32-bit words and a 240 x 160 index frame: 4 + 104 x (16
    // + 38400) = 3995268.
    ASSERT_EQ(bytes.size(), 3995268u);
    EXPECT_EQ(taxi_le_u32(bytes.data()), 104u);
    bool image[48] = {};
    uint32_t cut = 0;
    for (uint32_t k = 0; k < 104; ++k) {
        const uint8_t *c = bytes.data() + 4 + 38416 * k;
        const int32_t x = taxi_le_i32(c), y = taxi_le_i32(c + 4);
        const int32_t kind = taxi_le_i32(c + 8), frame = taxi_le_i32(c + 12);
        ASSERT_TRUE(kind >= 0 && kind <= 2 && frame >= 0 && frame <= 15) << k;
        // An image 16 pixels wide and high is wholly on screen up to x = 224 and y = 144. Only
        // such uncut cases count towards the 48 images, so each one must be seen complete at least
        // once.
        if (x >= 0 && x <= 224 && y >= 0 && y <= 144)
            image[kind * 16 + frame] = true;
        else
            ++cut;
    }
    for (int i = 0; i < 48; ++i)
        EXPECT_TRUE(image[i]) << i;
    EXPECT_GE(cut, 40u);
}

class TipCheck : public DriveArtContext {
protected:
    gpu_hud_scene hud;
    std::string dir;
    void SetUp() override
    {
        DriveArtContext::SetUp();
        ASSERT_EQ(gpu_hud_load(&hud), nullptr);
        dir = fixture_temp_dir();
    }
    std::vector<uint8_t> oracle() const { return taxi_tip_oracle_bytes(drive_art.native_tip_indices); }
    // Writes the given bytes as the reference file and returns the check's sentence, or null on a
    // pass; null bytes mean that no file exists.
    const char *run(const std::vector<uint8_t> *bytes)
    {
        const std::string path = dir + "/tips.bin";
        // Each run starts without the last run's file, otherwise the missing case would find the
        // reference written before it.
        std::filesystem::remove(path);
        if (bytes)
            fixture_write(path, *bytes);
        static const taxi_drive_art_files files = taxi_drive_art_disk_files();
        return check_tip_bitmaps(&files, path.c_str(), hud.palette);
    }
};

TEST_F(TipCheck, PassesAndEndsWithItsSentences)
{
    // 9 is a marker value: finding it again after the run shows that the check leaves the caller's
    // fade cap as it was.
    hud_draw.city_fade_cap = 9;
    const std::vector<uint8_t> good = oracle();
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(&good), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS tip bitmap GPU: 104 original31EF8 indexed references / 3993600 pixels; shared production bitmap "
              "draw, all48 class/frame assets, horizontal/bottom clipping and zero transparency; explicit current "
              "native palette, full HUD/font/order unverified.\n");
    EXPECT_EQ(hud_draw.city_fade_cap, 9);

    // A planted texel: case 60's first image texel shown as background.
    std::vector<uint8_t> planted = good;
    {
        // Skips the count word, 60 whole cases and case 60's own four words, to reach its first
        // pixel.
        uint8_t *frame = planted.data() + 4 + 38416 * 60 + 16;
        size_t at = 0;
        while (at < 38400 && frame[at] == 111)
            ++at;
        ASSERT_LT(at, 38400u);
        // The check compares colours, so the swap can only be noticed if the two indices have
        // different palette entries.
        ASSERT_NE(hud.palette[frame[at]], hud.palette[111]);
        frame[at] = 111;
    }
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        bool missing;
        const char *sentence;
    } rows[] = {
        {"planted texel", planted, false, "Tip bitmap GPU/original pixel mismatch."},
        {"missing", {}, true, "Tip bitmap oracle missing."},
        {"103 cases", fixture_poke_u32(good, 0, 103), false, "Invalid tip oracle cases."},
        {"short", fixture_truncate(good, 1), false, "Truncated tip bitmap oracle."},
        // One byte more: every case compared, then the file's end is wrong.
        {"long", fixture_extend(good, 1), false, "Tip bitmap oracle/read/render error."},
        {"class 3", fixture_poke_u32(good, 4 + 8, 3), false, "Invalid source tip bitmap address."},
    };
    // The missing row passes null because an empty vector would still create a file, an empty one.
    for (const auto &r : rows)
        EXPECT_STREQ(run(r.missing ? nullptr : &r.bytes), r.sentence) << r.name;
}

TEST(RankWork, FolderNamesAreBoundedNotCut)
{
    char bitmaps[260], pixels[260];
    ASSERT_EQ(taxi_rank_work_paths("/w", bitmaps, pixels), 0);
    EXPECT_STREQ(bitmaps, "/w/bitmap-oracles.bin");
    EXPECT_STREQ(pixels, "/w/pixels.rgba");
    EXPECT_EQ(taxi_rank_work_paths(nullptr, bitmaps, pixels), -1);
    // "/bitmap-oracles.bin" is the longer name (19 bytes): a folder of 240
    // bytes still fits the 260-byte buffer with its terminator, 241 does not.
    const std::string fits(240, 'w'), over(241, 'w');
    EXPECT_EQ(taxi_rank_work_paths(fits.c_str(), bitmaps, pixels), 0);
    EXPECT_EQ(std::string(bitmaps), fits + "/bitmap-oracles.bin");
    // The shorter pixels path would still fit at 241 bytes (241 + 12 + 1 = 254), so the refusal
    // comes from the longer name alone.
    EXPECT_EQ(taxi_rank_work_paths(over.c_str(), bitmaps, pixels), -1);
    EXPECT_EQ(taxi_rank_work_paths(std::string(4096, 'w').c_str(), bitmaps, pixels), -1);
}

TEST(RankReference, LabelFramesFollowThePanelsRectangle)
{
    std::vector<uint8_t> labels(5 * 1152);
    // Adding 10 per language keeps the value ranges apart (1 to 7, 11 to 17, up to 47), so a label
    // taken from the wrong language cannot match.
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i] = static_cast<uint8_t>(1 + i % 7 + 10 * (i / 1152)); // never 111
    struct row {
        uint32_t language;
        int32_t x;
        int32_t left, width, height; // the label's shown columns and rows
    };
    // In these rows the left edge is x rounded down to a multiple of 4, and the width is 240 - x
    // rounded down likewise and held to 36. So 206 starts at 204 and shows 32 of its 34 remaining
    // columns, while 238 has 2 left and shows nothing.
    const row rows[] = {
        {0, 200, 200, 36, 32}, {1, 202, 200, 36, 32}, {4, 206, 204, 32, 32},
        {2, 236, 236, 4, 32},  {3, 238, 0, 0, 0},     {0, 240, 0, 0, 0},
    };
    std::vector<uint8_t> frame(38400);
    for (const row &r : rows) {
        taxi_rank_label_frame(labels.data(), {r.language, r.x}, frame.data());
        uint32_t shown = 0;
        for (int32_t y = 0; y < 160; ++y)
            for (int32_t x = 0; x < 240; ++x) {
                const uint8_t v = frame[y * 240 + x];
                if (v == 111)
                    continue;
                ++shown;
                // This must stop the test on failure, since the label offset below is only valid
                // inside the rectangle.
                ASSERT_TRUE(x >= r.left && x < r.left + r.width && y >= 88 && y < 88 + r.height) << r.x;
                EXPECT_EQ(v, labels[r.language * 1152 + (y - 88) * 36 + (x - r.left)]) << r.x;
            }
        // Together with the rectangle test, the count proves that no label pixel is missing.
        EXPECT_EQ(shown, uint32_t(r.width * r.height)) << r.x;
    }
}

TEST(RankReference, SurfaceScalesTheRightAlignedSourceScreen)
{
    const uint8_t clear[3] = {1, 2, 3};
    std::vector<uint8_t> label(36 * 32 * 4), digit(8 * 16 * 4, 0), none(8 * 16 * 4, 0);
    for (size_t i = 0; i < 36 * 32; ++i)
        label[4 * i] = 200, label[4 * i + 3] = 255;
    // Digit texel (0, 0) opaque green; (1, 0) keeps alpha 0.
    digit[1] = 255, digit[3] = 255;
    // Green 99 under alpha 0 would show up in the result if the texel's colour were used despite
    // its alpha.
    digit[4 + 1] = 99;
    // The second digit is transparent throughout, so only the first, at column 210, can alter the
    // label.
    const taxi_rank_surface s = {clear, label.data(), {200, 88, 36, 32}, {digit.data(), none.data()}, {210, 219}};
    std::vector<uint8_t> out(size_t(3840) * 2160 * 4);
    taxi_rank_surface_reference(&s, 3840, 2160, out.data());
    auto px = [&](int32_t x, int32_t y) { return &out[(size_t(y) * 3840 + x) * 4]; };
    // Source column 200 starts at 600 + 200 x 13.5 = 3300; column 599 is
    // source -1 and never shows a sprite.
    const int32_t y88 = 1188; // floor(1188.5 / 13.5) = 88
    // Pixel centres decide the source column: (3299.5 - 600) / 13.5 is just under 200, so 3299
    // still shows the clear colour.
    EXPECT_EQ(px(3299, y88)[0], 1);
    EXPECT_EQ(px(3300, y88)[0], 200);
    EXPECT_EQ(px(599, y88)[0], 1);
    EXPECT_EQ(px(3300, 1187)[0], 1);
    // Digit (0, 0) at source (210, 100): surface 3435, 1350.
    EXPECT_EQ(px(3435, 1350)[1], 255);
    EXPECT_EQ(px(3435, 1350)[0], 0);
    // Its alpha-0 neighbour leaves the label beneath.
    EXPECT_EQ(px(3449, 1350)[0], 200);
    EXPECT_EQ(px(3449, 1350)[1], 0);
    EXPECT_EQ(px(3449, 1350)[3], 255);
}

// Writes the HUD reference files below $KESTRIVE_HUD_ORACLES (the program's
// working folder): outputs/quorvane-native/reports/tip-bitmap-oracles.bin,
// and the rank folder outputs/quorvane-native/reports/rank-gpu (for
// TAXI_RANK_GPU_WORK).
TEST(HudOracles, WriteForTheProgram)
{
    // Without the variable the test is skipped, so an ordinary run writes no reference files.
    const char *root = std::getenv("KESTRIVE_HUD_ORACLES");
    if (!root)
        GTEST_SKIP() << "KESTRIVE_HUD_ORACLES not set";
    hud_oracles_write(root, std::string(root) + "/outputs/quorvane-native/reports/rank-gpu");
}

} // namespace
