/*
 * Tests the shade lookup check at three levels: the expected value of single pixels, the whole
 * check on a loaded city's palette and lookup, and the comparison of pixels read back from the
 * GPU. The expected values come from a small grid whose rows step the shade and whose columns pick
 * the texel. The GPU tests first need a clean pass, then spoil one thing, a palette or a single
 * byte, and expect the matching sentence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/gpucheck/shade_boundary.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/gpu_city_view.h"

namespace {

TEST(ShadeCheckExpected, BanksClampAndTheKeyComesBeforeTheLookup)
{
    // Rows 0 and 1 (shade -0.5 and 0.5) both read bank 0, row 11 bank 9:
    // texel 2 maps to 2 + 19 x bank.
    EXPECT_EQ(taxi_shade_check_expected(0, 0, 4).mapped, 2);
    EXPECT_EQ(taxi_shade_check_expected(0, 1, 4).mapped, 2);
    // Row k has shade k - 0.5, so row 2 is 1.5 and reads bank 1: 2 + 19 = 21. Row 11 is 10.5 and
    // clamps to bank 9: 2 + 171 = 173.
    EXPECT_EQ(taxi_shade_check_expected(0, 2, 4).mapped, 21);
    EXPECT_EQ(taxi_shade_check_expected(0, 11, 4).mapped, (2 + 19 * 9) % 256);
    // Texel 0 is the key; texel 1 only maps to 0 and is drawn, in palette
    // entry 0 (0x7C1F) capped at 7.
    EXPECT_TRUE(taxi_shade_check_expected(0, 5, 0).keyed);
    const taxi_shade_check_pixel one = taxi_shade_check_expected(0, 5, 2);
    EXPECT_FALSE(one.keyed);
    EXPECT_EQ(one.mapped, 0);
    // 0x7C1F holds 31, 0, 31 in five-bit channels. The cap brings 31 down to 7, and 7/31 of 255 is
    // 57 rounded down.
    EXPECT_EQ(one.rgb[0], 57);
    EXPECT_EQ(one.rgb[1], 0);
    EXPECT_EQ(one.rgb[2], 57);
    // Flat: the checker's low colour 0 is no key.
    EXPECT_FALSE(taxi_shade_check_expected(1, 4, 0).keyed);
    // The high colour 255 in bank 3 passes the end of the table and wraps: 255 + 57 = 312, which
    // is 56.
    EXPECT_EQ(taxi_shade_check_expected(1, 4, 1).mapped, (255 + 19 * 3) % 256);
}

class ShadeBoundaryGpu : public GpuFrame {};

TEST_F(ShadeBoundaryGpu, PlainAndFlatPassOnTheProductionPrograms)
{
    gpu_city_view city;
    ASSERT_TRUE(gpu_city_load(&city, 0));
    queue_draw.indexed = &city.indexed;
    queue_draw.scene_lookup = city.shades.entries;
    queue_draw.scene_palette = city.palette;
    queue_draw.textures.city_fade_cap = 31;

    testing::internal::CaptureStdout();
    EXPECT_EQ(check_shade_lookup_boundaries(240, 160, 0), nullptr);
    EXPECT_EQ(check_shade_lookup_boundaries(240, 160, 1), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // One capture holds both runs: two lines from the plain check, then three from the flat one,
    // which adds the production dispatch.
    EXPECT_EQ(out,
              "PASS shaded BG coverage:96 pixels, all10 lookup banks, keyed-zero discard versus written mapped-zero, "
              "cap-independent alpha.\n"
              "PASS shaded GPU boundaries: 96 pixels, all10 banks, negative/high clamps, texel0 key before lookup, "
              "mapped0 opaque, texel255 and cap7; diagnostic fixture.\n"
              "PASS shaded BG coverage:96 pixels, all10 lookup banks, keyed-zero discard versus written mapped-zero, "
              "cap-independent alpha.\n"
              "PASS production694c flat-shaded dispatch:96 native indexed oracle pixels; synthetic packet/real "
              "registered palette, not live source selection.\n"
              "PASS flat shaded GPU boundaries: 96 pixels, all10 banks/clamps, row parity, index0 opaque and cap7; "
              "diagnostic fixture.\n");
    EXPECT_EQ(queue_draw.snapped, 0);

    // A wrong palette under the production draw: the pause palette (every
    // entry changed) replaces the scene's on the GPU only.
    uint16_t wrong[256];
    // 0x4210 is the top bit of each five-bit channel, so every channel of every entry moves by 16
    // of 31, far beyond a rounding difference.
    for (int i = 0; i < 256; ++i)
        wrong[i] = static_cast<uint16_t>(city.palette[i] ^ 0x4210);
    queue_draw.pause_scene_palette = wrong;
    queue_draw.textures.pause_alternate = 1;
    testing::internal::CaptureStdout();
    EXPECT_STREQ(check_shade_lookup_boundaries(240, 160, 1), "Flat shaded production GPU/native oracle mismatch.");
    testing::internal::GetCapturedStdout();
}

TEST_F(ShadeBoundaryGpu, PlantedDifferencesInTheReadBackAreCaught)
{
    // Each pass drawn for real, then one value changed. The read-back is
    // bottom-up: row k from the top is read-back row 11 - k.
    auto at = [](std::vector<uint8_t> &gpu, uint32_t k, uint32_t l, uint32_t ch) -> uint8_t & {
        // With 8 columns and 12 rows, k 6, l 4, channel 1 is byte ((11 - 6) * 8 + 4) * 4 + 1 =
        // 177.
        return gpu[((TAXI_SHADE_CHECK_H - 1 - k) * TAXI_SHADE_CHECK_W + l) * 4 + ch];
    };
    struct Row {
        const char *name;
        int flat, coverage;
        uint32_t k, l, ch;
        int delta;
        const char *sentence;
    };
    // Colour may be off by 1 but not by 2, while an alpha off by 1 already fails. In the coverage
    // rows alpha tells the two zeros apart: a mapped zero is written as 0, and a keyed pixel is
    // discarded and keeps the clear's 255.
    const Row rows[] = {
        {"drawn pixel off by 2", 0, 0, 6, 4, 1, 2, "Shade GPU bank/key/mapped-zero/fade mismatch."},
        {"drawn pixel off by 1", 0, 0, 6, 4, 1, 1, nullptr},
        {"keyed pixel written", 0, 0, 3, 0, 2, -20, "Shade GPU bank/key/mapped-zero/fade mismatch."},
        {"mapped zero not opaque", 0, 0, 3, 2, 3, -1, "Shade mapped zero lost opaque alpha."},
        {"flat checker pixel changed", 1, 0, 0, 0, 0, 3, "Shade GPU bank/key/mapped-zero/fade mismatch."},
        {"coverage of mapped zero opaque", 0, 1, 3, 2, 3, 255, "BG coverage lost original mapped index."},
        {"coverage of a keyed pixel lost", 0, 1, 3, 0, 3, -255, "BG coverage lost original mapped index."},
        {"coverage colour changed", 0, 1, 9, 6, 0, -2, "BG coverage changed raster color."},
    };
    for (const Row &r : rows) {
        clear();
        // Keyed pixels show this colour, so blue 31 with a delta of -20 reads 11 and is caught.
        glClearColor(7 / 255.0f, 19 / 255.0f, 31 / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        std::vector<uint8_t> gpu;
        // Coverage must leave colour alone, so the shaded pass has to be drawn first to give it
        // colours to keep.
        if (r.coverage) {
            ASSERT_EQ(taxi_shade_check_draw(160, r.flat, 0, &gpu), nullptr);
        }
        ASSERT_EQ(taxi_shade_check_draw(160, r.flat, r.coverage, &gpu), nullptr) << r.name;
        // The untouched read-back must pass, so that a later failure can only come from the
        // changed byte.
        ASSERT_EQ(r.coverage ? taxi_shade_check_coverage(gpu, r.flat) : taxi_shade_check_shaded(gpu, r.flat),
                  nullptr)
            << r.name;
        uint8_t &v = at(gpu, r.k, r.l, r.ch);
        v = static_cast<uint8_t>(v + r.delta);
        const char *got = r.coverage ? taxi_shade_check_coverage(gpu, r.flat) : taxi_shade_check_shaded(gpu, r.flat);
        EXPECT_STREQ(got, r.sentence) << r.name;
    }
}

} // namespace
