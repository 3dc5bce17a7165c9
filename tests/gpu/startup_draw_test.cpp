/*
 * Plays the startup sequence on the CPU, uploads its last frame as a texture, draws that and reads
 * the window back. The pixels are compared with the uploaded texels, then with a stored golden.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/graphics/graphics_package.h"
#include "frontend/screens/startup_gl.h"
#include "frontend/screens/startup_sequence.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/gpu_golden.h"

namespace {

// The intro drawn in a 1280x720 window: every handheld pixel is the CPU
// composition of the frame, with black bars beside it; kept as a golden.
TEST_F(GpuFrame, StartupIntroDrawsItsComposition)
{
    taxi_graphics_package package{};
    ASSERT_EQ(taxi_graphics_package_load(&package, fixture_asset_path("title/native-startup-title.qvg").c_str()), 0);
    auto assets = std::make_unique<taxi_startup_animation_assets>();
    ASSERT_EQ(taxi_startup_animation_load(assets.get(), fixture_asset_path("startup-animation").c_str()), 0);
    auto seq = std::make_unique<taxi_startup_sequence>();
    ASSERT_EQ(taxi_startup_sequence_begin(seq.get(), package.image, package.size, assets.get(), 1), nullptr);
    std::vector<uint16_t> frame(240 * 160);
    // Each pass is given the same buffer, so only the 240th frame reaches the upload.
    for (int t = 0; t < 240; ++t)
        ASSERT_EQ(taxi_startup_sequence_frame(seq.get(), 0, 0, frame.data(), nullptr), 0);

    auto texture = std::make_unique<taxi_startup_texture>();
    taxi_startup_texture_upload(texture.get(), frame.data());
    ASSERT_NO_FATAL_FAILURE(bind_size(1280, 720));
    draw_startup_sequence(texture.get(), 1280, 720);
    const std::vector<uint8_t> rows = gpu_read_frame(1280, 720);
    gpu_frame_pixels read{1280, 720, std::vector<uint8_t>(rows.size())};
    // The read-back starts at the bottom row, so the rows are turned over: row 0 goes to 719, row
    // 719 to 0.
    for (int32_t y = 0; y < 720; ++y)
        std::memcpy(&read.rgba[size_t(719 - y) * 1280 * 4], &rows[size_t(y) * 1280 * 4], 1280 * 4);
    const gpu_rgb_image sample = gpu_golden_handheld_sample(read);
    int differing = 0;
    // Texels take four bytes and samples three; alpha is left out, and a pixel counts once however
    // many channels differ.
    for (size_t i = 0; i < frame.size(); ++i)
        differing += std::memcmp(&texture->rgba[4 * i], &sample.rgb[3 * i], 3) != 0;
    EXPECT_EQ(differing, 0);
    // At 720 rows the 3:2 picture is 1080 wide, leaving (1280 - 1080) / 2 = 100 columns each side,
    // so x = 20 lies in the left bar.
    EXPECT_EQ(read.at(20, 360)[0] + read.at(20, 360)[1] + read.at(20, 360)[2], 0) << "the bars are black";
    gpu_golden_check("intro-1280x720-0240", sample);
    taxi_startup_texture_release(texture.get());
    taxi_graphics_package_release(&package);
}

} // namespace
