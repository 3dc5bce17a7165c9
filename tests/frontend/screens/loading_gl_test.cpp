#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/screens/loading_gl.h"
#include "gpu/gl_entry.h"
#include "gpu/render_target.h"
#include "gpu/scene_mesh.h"
#include "platform/gl_context.h"
#include "tests/frontend/menu_fixture.h"

namespace {

// A headless context with a render target of the window's size bound.
class LoadingWindow : public ::testing::Test {
protected:
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_context *context = nullptr;
    taxi_render_target target = {3840, 2160};
    taxi_loading_sources *sources = new taxi_loading_sources{};
    taxi_loading_textures textures{};

    void SetUp() override
    {
        ASSERT_EQ(taxi_loading_sources_load(sources, KESTRIVE_ASSET_DIR, 0), nullptr);
        taxi_platform_gl_ops_sdl(&gl);
        ASSERT_EQ(gl.create_headless(gl.self, 240, 160, &context), 0);
        taxi_gpu_set_gl(&gl);
    }
    void TearDown() override
    {
        taxi_loading_textures_release(&textures);
        taxi_render_target_release(&target);
        original_text_texture_table = taxi_text_texture_table{};
        taxi_gpu_set_gl(nullptr);
        if (context)
            gl.destroy(gl.self, context);
        taxi_loading_sources_free(sources);
        delete sources;
    }
    // Draws the screen at width x height and reads it back, rows top first.
    std::vector<uint8_t> draw(int32_t width, int32_t height)
    {
        taxi_render_target_release(&target);
        EXPECT_EQ(taxi_render_target_create(&target, &gl, width, height, 0), nullptr);
        taxi_render_target_bind(&target);
        glViewport(0, 0, width, height);
        draw_loading_preview(&textures, sources, width, height);
        std::vector<uint8_t> bottom_up(size_t(width) * height * 4), out(bottom_up.size());
        glFinish();
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&out[size_t(y) * width * 4], &bottom_up[size_t(height - 1 - y) * width * 4], size_t(width) * 4);
        return out;
    }
};

} // namespace

// The window shows the composed loading screen: at 240x160 pixel for pixel
// the pictures of the CPU composition at each cap, at four times that size
// scaled by 4, and in a wider window centred between black bars.
TEST_F(LoadingWindow, DrawsTheComposedScreenScaledAndCentred)
{
    ASSERT_EQ(taxi_loading_textures_create(&textures, sources, 8, 2, 0), nullptr);
    menu_golden_check("loading-cap8", draw(240, 160));
    for (int16_t cap : {int16_t(0), int16_t(20), int16_t(31)}) {
        loading_cap_upload(&textures, sources, cap, 2);
        menu_golden_check(("loading-cap" + std::to_string(cap)).c_str(), draw(240, 160));
    }
    const std::vector<uint8_t> big = draw(960, 640);
    menu_golden_check("loading-cap31", menu_fixture_sample(big, 960, 4, 0));
    const std::vector<uint8_t> wide = draw(1280, 640);
    menu_golden_check("loading-cap31", menu_fixture_sample(wide, 1280, 4, 160));
    for (int32_t y = 0; y < 640; y += 7)
        for (int32_t x : {0, 159, 1120, 1279}) {
            const uint8_t *px = &wide[(size_t(y) * 1280 + size_t(x)) * 4];
            ASSERT_TRUE(px[0] == 0 && px[1] == 0 && px[2] == 0) << x << "," << y << ": the bars are black";
        }
}

// Every texture holds its source at the cap it was uploaded at; the font
// cells are registered as text (nearest even with smoothed scenery).
TEST_F(LoadingWindow, TexturesHoldTheirSourcesAtTheCap)
{
    ASSERT_EQ(taxi_loading_textures_create(&textures, sources, 15, 4, 1), nullptr);
    std::vector<uint8_t> want(240 * 160 * 4), got(240 * 160 * 4);
    for (uint32_t k : {0u, 1u, 3u, 4u, 5u, 5u + 224u + 33u, 900u}) {
        int32_t w = 0, h = 0;
        taxi_loading_texture_pixels(sources, k, 15, 4, want.data(), &w, &h);
        glBindTexture(GL_TEXTURE_2D, textures.ids[k]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        EXPECT_EQ(std::memcmp(want.data(), got.data(), size_t(w) * h * 4), 0) << k;
        GLint filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
        EXPECT_EQ(filter, k >= 5 ? GL_NEAREST : GL_LINEAR) << k;
        EXPECT_EQ(taxi_text_texture_registered(&original_text_texture_table, textures.ids[k]), k >= 5 ? 1 : 0) << k;
    }
    // The animation texture shows the frame asked for.
    int32_t w = 0, h = 0;
    taxi_loading_texture_pixels(sources, 4, 31, 3, want.data(), &w, &h);
    EXPECT_EQ(std::memcmp(want.data(), sources->animation + 3 * 8192, 8192), 0);
}

// The cache check re-derives every texture at caps 0, 15 and 31 (twice) and
// leaves the requested cap uploaded.
TEST_F(LoadingWindow, CacheCheckRestoresTheRequestedCap)
{
    ASSERT_EQ(taxi_loading_textures_create(&textures, sources, 20, 2, 0), nullptr);
    const char *pass = nullptr;
    EXPECT_EQ(taxi_loading_cache_check(&textures, sources, 20, 2, &pass), nullptr);
    EXPECT_STREQ(pass, "PASS loading cache: all901 GPU textures match immutable source at0/15/31/repeated31, "
                       "requested cap restored.");
    menu_golden_check("loading-cap20", draw(240, 160));
}
