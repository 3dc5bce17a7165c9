#include <gtest/gtest.h>

#include "sim/vehicle/engine_curve.h"

// The curve of generated block 0 (75, 130, 160, 180, 192, 200, 192, 170,
// 120, 75, 40, 12, 0, 0, 0, 0 at 0, 1,000, ..., 15,000 rpm).
TEST(EngineCurve, Samples)
{
    const int32_t curve[16] = {75, 130, 160, 180, 192, 200, 192, 170, 120, 75, 40, 12, 0, 0, 0, 0};
    struct row {
        const char *name;
        int32_t rpm, flag, segment_speed, scale;
        int status;
        int32_t out;
    };
    const row rows[] = {
        // (800 << 12) / 1,000 = 3,276: 75 + (55 x 3,276 >> 12) = 118.
        {"idle", 800, 0, 0, 4096, 0, 118},
        {"on a point", 5000, 0, 0, 4096, 0, 200},
        // First gear: segment 5 from the upshift speed, fraction -17,203
        // from 800 rpm: 200 + 33 = 233, scaled by 4,092: 232.
        {"first gear at idle", 800, 1, 6000, 4092, 0, 232},
        {"segment 0 from a segment speed of 999", 800, 1, 999, 4096, 0, 118},
        {"segment speed 0: segment -1", 800, 1, 0, 4096, -1, -7},
        {"segment speed 16,000: segment 15", 800, 1, 16000, 4096, -1, -7},
        {"last segment", 14999, 0, 0, 4096, 0, 0},
        {"15,000 rpm: segment 15", 15000, 0, 0, 4096, -1, -7},
        // -1 rpm stays in segment 0: fraction (-1 << 12) / 1,000 = -4.
        {"just below 0", -1, 0, 0, 4096, 0, 74},
        {"-1,000 rpm", -1000, 0, 0, 4096, -1, -7},
        // The engine speed is a 16-bit value: 70,000 reads as 4,464.
        {"16-bit engine speed", 70000, 0, 0, 4096, 0, 195},
        {"half scale", 5000, 0, 0, 2048, 0, 100},
    };
    for (const row &r : rows) {
        int32_t out = -7;
        EXPECT_EQ(taxi_engine_curve_sample(curve, r.rpm, r.flag, r.segment_speed, r.scale, &out), r.status) << r.name;
        EXPECT_EQ(out, r.out) << r.name;
    }
    // The scaling shift is unsigned: a negative torque comes out large.
    const int32_t negative[16] = {-100, -100};
    int32_t out = 0;
    ASSERT_EQ(taxi_engine_curve_sample(negative, 0, 0, 0, 4096, &out), 0);
    EXPECT_EQ(out, 1048476); // (2^32 - 409,600) >> 12
    EXPECT_EQ(taxi_engine_curve_sample(nullptr, 0, 0, 0, 4096, &out), -1);
}
