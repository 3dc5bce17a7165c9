/*
 * Ticks the live credits into their fade-out, draws them through the frame composer, then composes
 * them again on the CPU and compares pixel by pixel. Both pictures come from credits_live_compose,
 * so the comparison checks the upload, darkening and scaling, while a fault in the composition
 * itself can show only in the golden image. No tick may come between the draw and the second
 * composition, or the two would show different moments.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/screens/credits_live.h"
#include "gpu/frame_compose.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/gpu_golden.h"

namespace {

// The frame draws the live credits: every handheld pixel of a 1280x720
// frame (scaled by 4.5, centred between black bars) is the CPU composition
// darkened by the brightness, and the picture is kept as a golden image.
TEST_F(GpuFrame, LiveCreditsDrawTheirComposition)
{
    static int32_t sine[4096];
    for (int32_t i = 0; i < 4096; ++i)
        sine[i] = static_cast<int32_t>(256 * std::sin(i * 2 * 3.14159265358979 / 4096));
    taxi_save_block block{};
    taxi_pc_display_settings display{};
    taxi_audio_settings audio{64, 64, 0, 0, 0};
    taxi_music_context music{};
    taxi_frontend fe{};
    taxi_frontend_init(&fe, &block, &display, &audio, &music, nullptr);
    fe.stage = TAXI_STAGE_GAMEPLAY;
    fe.city_fade.divider = fe.city_fade.reload = 1;
    const taxi_credits_entry entry{3, 1, 0, 0, 0, 0};
    ASSERT_EQ(credits_live_begin(&fe, &credits_live, 0, &entry, (std::string(KESTRIVE_ASSET_DIR) + "/credits").c_str(),
                                 sine),
              nullptr);
    // Into the fade-out, so that the darkening shows too.
    for (uint32_t t = 0; t < 520; ++t)
        ASSERT_EQ(credits_live_tick(&fe, &credits_live, t == 500 ? 1 : 0), nullptr);
    ASSERT_GT(credits_live.runtime.brightness, 0);

    taxi_frame_compose &f = frame_compose;
    taxi_frame_compose_reset(&f);
    glGenTextures(1, &f.screens.credits_texture);
    f.screens.credits_live_active = 1;
    f.screens.credits_compose = [](void *, uint16_t *out, uint16_t *brightness) {
        return credits_live_compose(&credits_live, out, brightness);
    };
    ASSERT_NO_FATAL_FAILURE(bind_size(1280, 720));
    ASSERT_EQ(draw(1280, 720), nullptr);
    const std::vector<uint8_t> rows = gpu_read_frame(1280, 720);
    gpu_frame_pixels frame{1280, 720, std::vector<uint8_t>(rows.size())};
    // gpu_read_frame gives the top row first, while gpu_frame_pixels holds rows as glReadPixels
    // does, bottom first, so row 0 goes to row 719.
    for (int32_t y = 0; y < 720; ++y)
        std::memcpy(&frame.rgba[size_t(719 - y) * 1280 * 4], &rows[size_t(y) * 1280 * 4], 1280 * 4);
    const gpu_rgb_image sample = gpu_golden_handheld_sample(frame);

    std::vector<uint16_t> words(240 * 160);
    uint16_t brightness = 0;
    ASSERT_EQ(credits_live_compose(&credits_live, words.data(), &brightness), 0);
    int differing = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const uint16_t c = taxi_palette_fade_darken_rgb555(words[i], brightness);
        // The bytes must match exactly, so the division truncates: level 16 gives 4080 / 31 = 131.
        const uint8_t expected[3] = {uint8_t((c & 31) * 255 / 31), uint8_t(((c >> 5) & 31) * 255 / 31),
                                     uint8_t(((c >> 10) & 31) * 255 / 31)};
        differing += std::memcmp(expected, &sample.rgb[3 * i], 3) != 0;
    }
    EXPECT_EQ(differing, 0);
    // The picture is 240 * 4.5 = 1080 wide, which leaves 100 columns on each side; x = 10 lies in
    // the left bar.
    EXPECT_EQ(frame.at(10, 360)[0] + frame.at(10, 360)[1] + frame.at(10, 360)[2], 0) << "the bars stay black";
    gpu_golden_check("credits-1280x720-fading", sample);

    // The reset below clears the texture's id, so the texture is deleted first.
    glDeleteTextures(1, &f.screens.credits_texture);
    frame_compose = taxi_frame_compose{};
    credits_live_end(&fe, &credits_live);
}

} // namespace
