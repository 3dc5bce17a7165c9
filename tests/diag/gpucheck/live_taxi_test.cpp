#include "diag/gpucheck/live_taxi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The read-back is bottom-up: CPU row y pairs with GPU row 159 - y. An
// opaque layer pixel must show its RGB, any other the backdrop; one changed
// channel anywhere is named with both colours.
TEST(LiveTaxiCompare, OpaqueLayerOverTheBackdropAndOneChangedPixel)
{
    std::vector<uint8_t> layer(240 * 160 * 4, 0), gpu(layer.size());
    for (size_t i = 0; i < 240 * 160; ++i) {
        gpu[4 * i] = 17, gpu[4 * i + 1] = 33, gpu[4 * i + 2] = 49, gpu[4 * i + 3] = 255;
    }
    auto at_cpu = [&](uint32_t x, uint32_t y) { return &layer[(size_t(y) * 240 + x) * 4]; };
    auto at_gpu = [&](uint32_t x, uint32_t y) { return &gpu[(size_t(159 - y) * 240 + x) * 4]; };
    const uint8_t taxi[4] = {200, 100, 50, 255};
    for (uint32_t x = 10; x < 14; ++x) {
        std::copy(taxi, taxi + 4, at_cpu(x, 3));
        std::copy(taxi, taxi + 3, at_gpu(x, 3));
    }
    at_cpu(20, 5)[0] = 99; // colour under alpha 0 does not count
    uint32_t opaque = 0;
    taxi_live_taxi_mismatch m{};
    ASSERT_EQ(taxi_live_taxi_compare(gpu.data(), layer.data(), &opaque, &m), 0);
    EXPECT_EQ(opaque, 4u);

    at_gpu(12, 3)[1] = 101;
    ASSERT_EQ(taxi_live_taxi_compare(gpu.data(), layer.data(), &opaque, &m), -1);
    EXPECT_EQ(m.x, 12u);
    EXPECT_EQ(m.y, 3u);
    EXPECT_EQ(m.gpu[1], 101);
    EXPECT_EQ(m.cpu[1], 100);
    EXPECT_EQ(m.coverage, 1u);
    at_gpu(12, 3)[1] = 100;

    // The taxi drawn one row off: the backdrop pixel it lands on is caught.
    std::copy(taxi, taxi + 3, at_gpu(11, 4));
    ASSERT_EQ(taxi_live_taxi_compare(gpu.data(), layer.data(), &opaque, &m), -1);
    EXPECT_EQ(m.y, 4u);
    EXPECT_EQ(m.coverage, 0u);
    EXPECT_EQ(m.cpu[0], 17);
}

} // namespace
