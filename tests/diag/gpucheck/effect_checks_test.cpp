#include "diag/gpucheck/effect_checks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "diag/gpucheck/check_colour.h"
#include "tests/gpu/compose_fixture.h"

namespace {

TEST(EffectCheck, FrameKeysCoverEachBankOnce)
{
    std::set<std::tuple<int, int, int, int>> keys;
    int per_kind[3] = {};
    for (uint32_t i = 0; i < TAXI_EFFECT_CHECK_FRAMES; ++i) {
        int k[4];
        taxi_effect_check_key(i, k);
        keys.insert({k[0], k[1], k[2], k[3]});
        ASSERT_GE(k[1], 8);
        ASSERT_LE(k[1], 10);
        per_kind[k[1] - 8] += 1;
    }
    EXPECT_EQ(keys.size(), 38u);
    EXPECT_EQ(per_kind[0], 8);  // smoke 0..3
    EXPECT_EQ(per_kind[1], 12); // surface 0..2, sub-index 0 and 1
    EXPECT_EQ(per_kind[2], 18); // impact 0..8
}

TEST(EffectCheck, BlendExpectationRules)
{
    auto texel = [](uint16_t c, uint8_t a, uint8_t out[4]) {
        for (int k = 0; k < 3; ++k)
            out[k] = taxi_check_replicated_expand((c >> (5 * k)) & 31u);
        out[3] = a;
    };
    const struct {
        uint16_t obj;
        uint8_t obj_alpha;
        uint16_t bg;
        uint8_t bg_alpha;
        uint16_t control, blend;
        uint8_t want[4];
    } rows[] = {
        // A transparent OBJ texel leaves the backdrop colour and alpha 0.
        {0x7FFF, 0, 0x7FFF, 255, 1u << 10, 0x0808, {17, 19, 23, 0}},
        // Coefficients clamp at 16, channels at 31: white over white stays white.
        {0x7FFF, 255, 0x7FFF, 255, 1u << 10, 0x1F1F, {255, 255, 255, 255}},
        // 16 + 0 keeps the OBJ colour: 4 in red floor-expands to 32 (33 replicated).
        {0x0004, 255, 0x7C00, 255, 1u << 10, 0x0010, {32, 0, 0, 255}},
        // Half and half of red 31 and blue 31.
        {0x001F, 255, 0x7C00, 255, 1u << 10, 0x0808, {123, 0, 123, 255}},
        // The background is the backdrop (alpha 0) and only BG2 may be the
        // second target: the OBJ's own texel, unblended.
        {0x001F, 255, 0x7C00, 0, 1u << 10, 0x0808, {255, 0, 0, 255}},
        {0x001F, 255, 0x7C00, 0, 1u << 13, 0x0808, {123, 0, 123, 255}},
        // Control 0: every opaque OBJ pixel its own colour.
        {0x0004, 255, 0x7C00, 255, 0, 0x1F1F, {33, 0, 0, 255}},
    };
    for (const auto &r : rows) {
        uint8_t obj[4], bg[4], got[4];
        texel(r.obj, r.obj_alpha, obj);
        texel(r.bg, r.bg_alpha, bg);
        taxi_blend_check_expected(obj, bg, r.control, r.blend, got);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(got), 4), std::string(reinterpret_cast<const char *>(r.want), 4))
            << std::hex << r.obj << " " << r.bg << " " << r.control << " " << r.blend << std::dec << " got "
            << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << "," << int(got[3]);
    }
}

class EffectChecks : public GpuFrame {
protected:
    taxi_effect_asset asset{};
    void SetUp() override
    {
        GpuFrame::SetUp();
        ASSERT_NO_FATAL_FAILURE(bind_size(256, 256));
        const std::string path = std::string(KESTRIVE_ASSET_DIR) + "/effects/sprites.qve";
        ASSERT_EQ(taxi_effect_asset_load(&asset, path.c_str()), 0) << path;
    }
    void TearDown() override
    {
        taxi_effect_asset_free(&asset);
        GpuFrame::TearDown();
    }
};

// The generated sheet passes; a texel made half transparent (which the OBJ
// program leaves out, as the handheld knows only opaque and transparent
// pixels) is caught, as is a missing frame.
TEST_F(EffectChecks, SpritesPassAndAHalfTransparentTexelIsCaught)
{
    testing::internal::CaptureStdout();
    EXPECT_STREQ(check_effect_sprites(&asset, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS effect GPU shader: 38 original frames/banks, 716800 field pixels; four matrices, both field "
              "sizes, native and2x sampling. Diagnostic only.\n");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    taxi_effect_frame f{};
    ASSERT_EQ(taxi_effect_asset_frame(&asset, 1, 10, 8, 0, &f), 1);
    const size_t at = static_cast<size_t>(f.pixels - asset.image);
    size_t texel = 0;
    while (texel < size_t(f.width) * f.height && f.pixels[4 * texel + 3] == 0)
        ++texel;
    ASSERT_LT(texel, size_t(f.width) * f.height);
    asset.image[at + 4 * texel + 3] = 64;
    EXPECT_STREQ(check_effect_sprites(&asset, 0), "Effect GPU texel mismatch.");
    EXPECT_STREQ(check_effect_sprites(nullptr, 0), "Effect GPU fixture missing.");
}

TEST_F(EffectChecks, ForcedBlendMatchesTheRgb555Arithmetic)
{
    testing::internal::CaptureStdout();
    EXPECT_STREQ(check_native_obj_blending(0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS forced semi-OBJ GPU: 4096 pixels, BG2/backdrop targets, keyed source zero, coefficient0/8/16/31 "
              "clamp; native RGB555 oracle.\n");
    EXPECT_EQ(obj_shader.active_owner, 0);
}

// A real smoke draw over the live taxi art composes as the handheld's blend
// says, at every cap and on both layers; with the effect pixels hidden the
// missing smoke is caught, and the OBJ path's background is put back.
TEST_F(GpuDrive, SmokeCompositionCatchesAMissingSmokeSprite)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), 2));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    const taxi_compose_drive d = compose();
    uint32_t witnesses = 0;
    testing::internal::CaptureStdout();
    EXPECT_STREQ(check_live_smoke_composition(&d, &witnesses), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("PASS actual smoke draw: 196608 pixels, "), std::string::npos);
    EXPECT_GT(witnesses, 0u);
    EXPECT_EQ(source_objects.background, 0u);
    EXPECT_EQ(source_objects.background_valid, 0);
    source_objects.hide_effect_pixels = 1;
    EXPECT_STREQ(check_live_smoke_composition(&d, nullptr), "Actual smoke draw overlaps/composes incorrectly.");
    source_objects.hide_effect_pixels = 0;
}

} // namespace
