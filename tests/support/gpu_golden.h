#pragma once

// Golden pictures of GPU frames: an RGB image compared with
// tests/gpu/golden/<name>.bmp (24-bit, so that a person can open it), which
// `KESTRIVE_UPDATE_GOLDEN=1` rewrites instead. Frames are kept small: a
// full-size crop, or the frame sampled at each handheld pixel centre into a
// 240x160 image.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

// A read-back RGBA frame (rows bottom first, as glReadPixels gives them).
struct gpu_frame_pixels {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t *at(int32_t x, int32_t y) const // y from the top
    {
        return &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
    }
};

// An RGB image, rows top first.
struct gpu_rgb_image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

inline gpu_rgb_image gpu_golden_crop(const gpu_frame_pixels &f, int32_t x0, int32_t y0, int32_t w, int32_t h)
{
    gpu_rgb_image out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            std::memcpy(&out.rgb[(static_cast<size_t>(y) * w + x) * 3], f.at(x0 + x, y0 + y), 3);
    return out;
}

// The frame at each handheld pixel centre: ((i + 0.5) s + x0, (j + 0.5) s)
// with s = h / 160 and x0 = (w - 240 s) / 2.
inline gpu_rgb_image gpu_golden_handheld_sample(const gpu_frame_pixels &f)
{
    gpu_rgb_image out{240, 160, std::vector<uint8_t>(240 * 160 * 3)};
    const double s = f.height / 160.0, x0 = (f.width - 240 * s) / 2;
    for (int32_t j = 0; j < 160; ++j)
        for (int32_t i = 0; i < 240; ++i)
            std::memcpy(&out.rgb[(static_cast<size_t>(j) * 240 + i) * 3],
                        f.at(static_cast<int32_t>(x0 + (i + 0.5) * s), static_cast<int32_t>((j + 0.5) * s)), 3);
    return out;
}

inline std::vector<uint8_t> gpu_golden_bmp(const gpu_rgb_image &image)
{
    const uint32_t stride = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
    const uint32_t data = stride * static_cast<uint32_t>(image.height);
    std::vector<uint8_t> out(54 + data, 0);
    auto put32 = [&out](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            out[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + data);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(image.width));
    put32(22, static_cast<uint32_t>(image.height));
    out[26] = 1;
    out[28] = 24;
    put32(34, data);
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t *row = &out[54 + static_cast<size_t>(image.height - 1 - y) * stride];
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t *p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            row[3 * x] = p[2];
            row[3 * x + 1] = p[1];
            row[3 * x + 2] = p[0];
        }
    }
    return out;
}

// Compares with tests/<subsystem>/golden/<name>.bmp (rewritten instead under
// KESTRIVE_UPDATE_GOLDEN=1).
inline void golden_bmp_check(const char *subsystem, const char *name, const gpu_rgb_image &image)
{
    const std::string path =
        std::string(KESTRIVE_SOURCE_DIR) + "/tests/" + subsystem + "/golden/" + name + ".bmp";
    const std::vector<uint8_t> bytes = gpu_golden_bmp(image);
    const char *update = std::getenv("KESTRIVE_UPDATE_GOLDEN");
    if (update && std::strcmp(update, "1") == 0) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        fixture_write(path, bytes);
        std::printf("rewrote %s\n", path.c_str());
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing; KESTRIVE_UPDATE_GOLDEN=1 writes it";
    const std::vector<uint8_t> golden = fixture_read(path);
    ASSERT_EQ(golden.size(), bytes.size()) << path;
    const uint32_t stride = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const size_t at = 54 + static_cast<size_t>(image.height - 1 - y) * stride + 3 * static_cast<size_t>(x);
            ASSERT_TRUE(std::memcmp(&golden[at], &bytes[at], 3) == 0)
                << name << ": pixel (" << x << ", " << y << ") differs";
        }
    EXPECT_TRUE(golden == bytes) << name << ": header differs";
}

inline void gpu_golden_check(const char *name, const gpu_rgb_image &image) { golden_bmp_check("gpu", name, image); }
