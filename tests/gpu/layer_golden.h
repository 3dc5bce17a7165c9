#pragma once

// The overlay layers' golden images: a layer is drawn headless at 1280x720
// over a known background, sampled at each handheld pixel centre into
// 240x160 and compared with tests/gpu/golden/<name>.bmp (README: the golden
// images).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/gpu/compose_fixture.h"
#include "tests/support/gpu_golden.h"

// A 240x160 RGBA frame (rows top first) against its golden image.
inline void layer_golden_check(const char *name, const std::vector<uint8_t> &rgba)
{
    gpu_rgb_image image{240, 160, std::vector<uint8_t>(240 * 160 * 3)};
    for (size_t i = 0; i < 240 * 160; ++i)
        std::memcpy(&image.rgb[3 * i], &rgba[4 * i], 3);
    gpu_golden_check(name, image);
}

// A context with a w x h target cleared to a dark grey-blue, the background
// the layers are drawn over.
class GpuLayer : public GpuFrame {
protected:
    void size(int32_t w, int32_t h)
    {
        bind_size(w, h);
        glClearColor(0.125f, 0.125f, 0.25f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The frame sampled into 240x160.
    static std::vector<uint8_t> sampled(int32_t w, int32_t h) { return GpuDrive::sample(GpuDrive::read(w, h), w, h); }
    void TearDown() override
    {
        original_text_texture_table = taxi_text_texture_table{};
        GpuFrame::TearDown();
    }
};

inline const std::string &layer_executable()
{
    static const std::string executable = std::string(KESTRIVE_ASSET_DIR) + "/../bin/kestrive";
    return executable;
}
