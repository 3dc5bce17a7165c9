#include <gtest/gtest.h>

#include <string>

#include "diag/gpucheck/coverage_fixtures.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

class CoverageFixtures : public GpuFrame {};

TEST_F(CoverageFixtures, EveryFixturePassesOnTheProductionPrograms)
{
    // The special lookup draws 256 pixels wide.
    bind_size(256, 160);
    uint16_t palette[256] = {};
    queue_draw.scene_palette = palette;
    queue_draw.textures.city_fade_cap = 31;
    struct Row {
        const char *name;
        const char *(*run)();
    };
    const Row rows[] = {
        {"unshaded coverage", check_unshaded_coverage},
        {"flat coverage", check_flat_coverage},
        {"material coverage", check_material_coverage},
        {"continuous adaptation", [] { return check_continuous_adaptation(256, 160); }},
        {"continuous coverage", [] { return check_continuous_coverage(256, 160); }},
        {"special lookup", [] { return check_special_lookup(256, 160); }},
    };
    for (const Row &r : rows) {
        testing::internal::CaptureStdout();
        const char *got = r.run();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_STREQ(got, nullptr) << r.name;
        EXPECT_EQ(out.rfind("PASS ", 0), 0u) << r.name << ": " << out;
    }
    // The flat fixture put the palette and the cap back.
    EXPECT_EQ(queue_draw.scene_palette, palette);
    EXPECT_EQ(palette[0], 0);
    EXPECT_EQ(queue_draw.textures.city_fade_cap, 31);

    // A wrong palette under the production flat draw (the pause palette,
    // whose entries 0 and 1 are not the fixture's white) is caught.
    uint16_t pause[256] = {};
    pause[1] = 0x001F;
    queue_draw.pause_scene_palette = pause;
    queue_draw.textures.pause_alternate = 1;
    EXPECT_STREQ(check_flat_coverage(), "Written flat index0 was discarded or color changed.");
}

TEST(CoverageRules, ContinuousSpanEndsAndSpecialRotations)
{
    // Rows pass: row 31 (a = 15.25) reads span 15 alone (start 2, 3
    // pairs: 2 <= p < 8), row 30 (a = 14.75) three quarters of the way to it
    // from span 14 (start 4, 2 pairs: 4..8): 2.5 <= p < 8.
    EXPECT_EQ(taxi_continuous_covered(0, 3, 31), 0);  // p 1.75
    EXPECT_EQ(taxi_continuous_covered(0, 4, 31), 1);  // p 2.25
    EXPECT_EQ(taxi_continuous_covered(0, 15, 31), 1); // p 7.75
    EXPECT_EQ(taxi_continuous_covered(0, 16, 31), 0); // p 8.25
    EXPECT_EQ(taxi_continuous_covered(0, 4, 30), 0);  // p 2.25
    EXPECT_EQ(taxi_continuous_covered(0, 5, 30), 1);  // p 2.75
    EXPECT_EQ(taxi_continuous_covered(0, 15, 30), 1); // p 7.75
    // A centre exactly on an interpolated end is not judged.
    EXPECT_EQ(taxi_continuous_covered(1, 25, 8), -1);

    // Special lookup, row 0: pixels 0 and 1 are the key; odd pixels OR the
    // next byte of the aligned word, wrapping at its end (q 3 takes q 0).
    const uint8_t b3 = 3 * 19; // bank 3 adds 57
    EXPECT_EQ(taxi_special_lookup_index(0, 0), -1);
    EXPECT_EQ(taxi_special_lookup_index(0, 1), -1);
    EXPECT_EQ(taxi_special_lookup_index(0, 2), 1 + b3);
    EXPECT_EQ(taxi_special_lookup_index(0, 3), (1 + b3) | (2 + b3));
    EXPECT_EQ(taxi_special_lookup_index(0, 7), (3 + b3) | (0 + b3));
    EXPECT_EQ(taxi_special_lookup_index(1, 0), (128 + b3) % 256);
    EXPECT_EQ(taxi_special_lookup_index(1, 1), ((128 + b3) | (129 + b3)) % 256);
}

} // namespace
