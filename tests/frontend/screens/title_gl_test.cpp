#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/screens/title_gl.h"
#include "gpu/gl_entry.h"
#include "gpu/render_target.h"
#include "gpu/scene_mesh.h"
#include "platform/gl_context.h"
#include "tests/frontend/menu_fixture.h"

namespace {

// A headless context, the live title over the generated assets, and a
// render target to draw it into.
class TitleWindow : public ::testing::Test {
protected:
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_context *context = nullptr;
    taxi_render_target target = {240, 160};
    taxi_title_live *live = new taxi_title_live{};

    void SetUp() override
    {
        taxi_platform_gl_ops_sdl(&gl);
        ASSERT_EQ(gl.create_headless(gl.self, 240, 160, &context), 0);
        taxi_gpu_set_gl(&gl);
    }
    void TearDown() override
    {
        taxi_title_live_release(live);
        delete live;
        taxi_render_target_release(&target);
        original_text_texture_table = taxi_text_texture_table{};
        taxi_gpu_set_gl(nullptr);
        if (context)
            gl.destroy(gl.self, context);
    }
    // Draws the title at width x height and reads it back, rows top first.
    std::vector<uint8_t> draw(int32_t width, int32_t height)
    {
        taxi_render_target_release(&target);
        EXPECT_EQ(taxi_render_target_create(&target, &gl, width, height, 0), nullptr);
        taxi_render_target_bind(&target);
        glViewport(0, 0, width, height);
        draw_native_title_check(live, width, height);
        std::vector<uint8_t> bottom_up(size_t(width) * height * 4), out(bottom_up.size());
        glFinish();
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&out[size_t(y) * width * 4], &bottom_up[size_t(height - 1 - y) * width * 4], size_t(width) * 4);
        return out;
    }
    void frames(int32_t n, uint32_t keys = 0)
    {
        uint32_t random = 1;
        for (int32_t i = 0; i < n; ++i) {
            taxi_title_output out{};
            ASSERT_EQ(title_live_frame(live, &random, keys, 0, &out), nullptr) << i;
        }
    }
};

// The handheld picture at scale s from x0, sampled at pixel centres.
std::vector<uint8_t> sample(const std::vector<uint8_t> &frame, int32_t width, int32_t height)
{
    const double s = height / 160.0, x0 = (width - 240 * s) / 2;
    std::vector<uint8_t> out(240 * 160 * 4);
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 240; ++x)
            std::memcpy(&out[size_t(y * 240 + x) * 4],
                        &frame[(size_t((y + 0.5) * s) * size_t(width) + size_t(x0 + (x + 0.5) * s)) * 4], 4);
    return out;
}

} // namespace

// The live title: the first frame black under the fade-in, then after the
// scroll the composed title, drawn across the full height of any target
// with the bars beside it in the picture's first colour.
TEST_F(TitleWindow, DrawsTheComposedTitleScaledAndCentred)
{
    live->readback_check = 1;
    ASSERT_EQ(title_live_begin(live, (std::string(KESTRIVE_ASSET_DIR) + "/").c_str()), nullptr);
    EXPECT_EQ(live->uploads, 1u);
    std::vector<uint8_t> first = draw(240, 160);
    for (size_t i = 0; i < first.size(); i += 4)
        ASSERT_EQ(first[i] | first[i + 1] | first[i + 2], 0) << "black at the start of the fade-in: " << i / 4;
    frames(40);
    EXPECT_EQ(live->uploads, 41u);
    ASSERT_EQ(live->runtime.scroll_position >> 8, 272);
    const std::vector<uint8_t> cpu(live->pixels, live->pixels + sizeof live->pixels);
    EXPECT_EQ(draw(240, 160), cpu);
    const std::vector<uint8_t> wide = draw(1280, 720);
    EXPECT_EQ(sample(wide, 1280, 720), cpu);
    menu_golden_check("title", sample(wide, 1280, 720));
    const std::vector<uint8_t> full = draw(1920, 1080);
    EXPECT_EQ(sample(full, 1920, 1080), cpu);
    for (const int32_t x : {0, 149, 1770, 1919})
        EXPECT_EQ(std::memcmp(&full[size_t(540 * 1920 + x) * 4], live->pixels, 3), 0) << "bar at x " << x;
    EXPECT_NE(std::memcmp(&full[size_t(540 * 1920 + 150) * 4], live->pixels, 3), 0) << "the picture starts at 150";
    // Beginning again restarts the fade-in and the scroll on the package already loaded.
    ASSERT_EQ(title_live_begin(live, "/nonexistent/"), nullptr);
    EXPECT_EQ(live->runtime.scroll_position, 0);
    EXPECT_EQ(live->runtime.fade.active, 1);
}

// The package is needed once: without it the title does not begin.
TEST_F(TitleWindow, MissingPackageEndsTheRun)
{
    EXPECT_STREQ(title_live_begin(live, "/nonexistent/"), "Native title data package unavailable or invalid.");
    EXPECT_STREQ(title_live_begin(nullptr, "/"), "Native title package path invalid.");
    taxi_title_output out{};
    EXPECT_STREQ(title_live_frame(live, nullptr, 0, 0, &out), "Native title frame failed.");
}
