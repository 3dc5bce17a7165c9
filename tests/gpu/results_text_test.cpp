#include "gpu/results_text.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/text/sdf_text.h"
#include "gpu/gl_overlay.h"
#include "tests/gpu/layer_golden.h"
#include "tools/assetgen/attract_gen.h"

namespace {

std::string sentence(const char *s) { return s ? s : "(none)"; }

// The results text over the generated prompt font (two variants) as row 1,
// its plain glyph textures made from the cells.
class ResultsText : public GpuLayer {
protected:
    taxi_layer_font font;
    taxi_results_text r{};

    void SetUp() override
    {
        GpuLayer::SetUp();
        const font_gen_font f = attract_gen_prompt_font();
        const std::vector<uint8_t> metrics = font_gen_metrics_bytes(f);
        ASSERT_EQ(taxi_layer_font_decode(&font, metrics.data(), metrics.size(), f.sheet.data(), f.sheet.size(), 2, 32,
                                         1),
                  0);
        r.fonts[1] = &font;
        glGenTextures(2 * 224, r.font_ids[1]);
        for (uint32_t i = 0; i < 2 * 224; ++i) {
            texture_mode_bind(r.font_ids[1][i], 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         taxi_layer_font_glyph(&font, i / 224, i % 224));
        }
        r.palette_cap = 31;
        r.sdf_expand = taxi_font_sdf_expand_rgba;
    }
    // The text drawn at 240x160 as the results screen does, in the alpha
    // test's state.
    std::vector<uint8_t> draw(uint8_t text_setting, uint32_t variant, const char *expected = nullptr)
    {
        r.text_setting = text_setting;
        size(240, 160);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.5f);
        taxi_gl_pixel_projection_push(240, 160);
        EXPECT_EQ(sentence(result_text(&r, 1, variant, 4, "RESULT 1,234.56", 120, 60, 1)), sentence(expected));
        EXPECT_EQ(sentence(result_text(&r, 1, variant, 2, "$99", 200, 100, 1)), sentence(expected));
        taxi_gl_projection_pop();
        glPopAttrib();
        return sampled(240, 160);
    }
};

} // namespace

TEST_F(ResultsText, SmoothedGlyphsLandWhereThePlainOnesDo)
{
    // Each handheld pixel centre samples its glyph pixel's own texel of the
    // fourfold field: the two drawings agree pixel for pixel.
    const std::vector<uint8_t> plain = draw(0, 1);
    const std::vector<uint8_t> smoothed = draw(1, 1);
    EXPECT_EQ(plain, smoothed);
    EXPECT_NE(plain, draw(0, 0));
    layer_golden_check("results-text", plain);
}

TEST_F(ResultsText, MakesEachDistanceFieldOnceAsATextTexture)
{
    draw(1, 0);
    uint32_t made = 0;
    for (uint32_t i = 0; i < 2 * 224; ++i)
        if (r.sdf_ids[1][i]) {
            ++made;
            EXPECT_EQ(taxi_text_texture_registered(&original_text_texture_table, r.sdf_ids[1][i]), 1) << i;
        }
    // "RESULT 1,234.56" and "$99": R E S U L T 1 , 2 3 4 . 5 6 $ 9 (the space
    // has a glyph of its own).
    EXPECT_EQ(made, 17u);
    const uint32_t first = r.sdf_ids[1]['R' - 32];
    draw(1, 0);
    EXPECT_EQ(r.sdf_ids[1]['R' - 32], first);
    // Outside the bank: a row past the three, a row without a font, a
    // variant or glyph past the font's own (it has two variants) or past the
    // bank's layout; none of them leaves a texture behind.
    struct request {
        uint32_t row, variant, glyph;
    };
    for (const request &q : {request{3, 0, 0}, request{0, 0, 0}, request{1, 2, 0}, request{1, 3, 0},
                             request{1, 0, 224}}) {
        uint32_t id = 0;
        EXPECT_EQ(sentence(result_text_texture(&r, q.row, q.variant, q.glyph, &id)),
                  "Results font SDF request outside source bank.")
            << q.row << " " << q.variant << " " << q.glyph;
        EXPECT_EQ(id, 0u);
    }
    EXPECT_EQ(r.sdf_ids[1][2 * 224], 0u);
}

TEST_F(ResultsText, FailsForAVariantOrAnExpansionItCannotUse)
{
    draw(0, 2, "Invalid results font palette.");
    draw(1, 2, "Invalid results font palette.");
    r.sdf_expand = [](const uint8_t *, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t *, size_t, uint32_t *,
                      uint32_t *) { return -1; };
    draw(1, 0, "Results font SDF expansion failed.");
    r.sdf_expand = [](const uint8_t *s, uint32_t w, uint32_t h, uint32_t f, uint32_t g, uint8_t *d, size_t n,
                      uint32_t *wo, uint32_t *ho) {
        const int got = taxi_font_sdf_expand_rgba(s, w, h, f, g, d, n, wo, ho);
        for (size_t i = 3; i < n; i += 4)
            d[i] = static_cast<uint8_t>(d[i] ^ 0x80);
        return got;
    };
    draw(1, 0, "Results font SDF changed source-center pixels.");
    // Without verification the same field is accepted.
    uint32_t id = 0;
    glGenTextures(1, &id);
    EXPECT_EQ(sentence(result_sdf_upload(&r, 1, 0, 'A' - 32, id, 31, 0)), sentence(nullptr));
}
