#include "diag/gpucheck/owned_lifecycle.h"

#include <gtest/gtest.h>

namespace {

// The first 64 uploads all show frame 0 and change the driver every upload;
// from 64 on the driver changes every 64 uploads and the frame follows u.
TEST(OwnedLifecycle, UploadOrder)
{
    const struct {
        uint32_t u, driver, frame;
    } rows[] = {
        {0, 0, 0}, {1, 1, 0}, {3, 3, 0}, {4, 0, 0}, {63, 3, 0},
        {64, 1, 0},   // u / 64 = 1; frame still 0 at 64
        {65, 1, 1},   // the first upload of frame 65 mod 64
        {127, 1, 63}, {128, 2, 0}, {255, 3, 63}, {256, 0, 0}, {2047, 31 % 4, 63},
    };
    for (const auto &r : rows) {
        uint32_t driver = 99, frame = 99;
        taxi_owned_lifecycle_step(r.u, &driver, &frame);
        EXPECT_EQ(driver, r.driver) << r.u;
        EXPECT_EQ(frame, r.frame) << r.u;
    }
}

} // namespace
