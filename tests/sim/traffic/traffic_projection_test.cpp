/*
 * Checks how a quad in view space becomes a screen rectangle and how its depth becomes a render
 * queue bucket. A projection holds the screen centre, the focal length and the depth range;
 * projecting adds focal x / depth to the centre, subtracts focal y / depth, and tells drawn (1),
 * out of range (0) and refused (-1) apart. The bucket follows a sine table over a quarter turn.
 * The rows concentrate on the integer edges: truncation, 32-bit wrapping, divisions that cannot be
 * made and limits that are off by one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "sim/traffic/traffic_projection.h"
#include "tests/sim/drive_fixture.h"

namespace {

const int32_t *sine() { return drive_fixture_runtime()->trig; }

} // namespace

TEST(TrafficProjection, StandardAndViewportProjections)
{
    taxi_projection p{};
    ASSERT_EQ(taxi_traffic_projection_normal(&p), &p);
    EXPECT_EQ(p.centre_x, 120);
    EXPECT_EQ(p.centre_y, 80);
    EXPECT_EQ(p.focal, 192);
    EXPECT_EQ(p.near_depth, 256);
    EXPECT_EQ(p.far_depth, 38400);
    EXPECT_EQ(taxi_traffic_projection_normal(nullptr), nullptr);

    // Centres truncate toward zero; the depth range is left alone.
    ASSERT_EQ(taxi_traffic_projection_viewport(&p, -3, 0, 0, 7), &p);
    // The halves are -3 / 2 = -1, where an arithmetic shift would give -2, and 7 / 2 = 3.
    EXPECT_EQ(p.centre_x, -1);
    EXPECT_EQ(p.centre_y, 3);
    EXPECT_EQ(p.focal, 192);
    EXPECT_EQ(p.near_depth, 256);
    EXPECT_EQ(p.far_depth, 38400);
}

// A quad is drawn when its depth lies strictly between near + 768 and far: with the standard
// projection 1,025 is the first depth and 38,399 the last. Both corners must share one depth,
// since the result is an upright rectangle.
TEST(TrafficProjection, QuadsProjectInsideTheDepthRangeOnly)
{
    taxi_projection normal;
    taxi_traffic_projection_normal(&normal);
    struct row {
        const char *name;
        taxi_projection_quad quad;
        taxi_projection projection;
        int result;
        taxi_screen_rect screen;
    };
    // Expected after result 0 as well as -1: the rectangle is written only when the quad is drawn.
    const taxi_screen_rect untouched = {7, 7, 7, 7};
    // Rectangles are not clipped to the screen, so negative edges are right here. The rows with
    // near depth -2,000 put the limit at -2,000 + 768 = -1,232, which is what lets depths 0 and -1
    // reach the division.
    const std::vector<row> rows = {
        // 120 + 192 x -570 / 1025 = 120 - 106; 80 - 192 x 641 / 1025 = 80 - 120.
        {"first depth drawn", {-570, 641, 1025, 570, 0, 1025}, normal, 1, {14, -40, 226, 80}},
        {"near limit + 768 is not drawn", {-570, 641, 1024, 570, 0, 1024}, normal, 0, untouched},
        {"last depth drawn", {-38399, 38399, 38399, 0, -200, 38399}, normal, 1, {-72, -112, 120, 81}},
        {"far depth is not drawn", {0, 0, 38400, 0, 0, 38400}, normal, 0, untouched},
        {"behind the eye", {0, 0, -5000, 0, 0, -5000}, normal, 0, untouched},
        {"corners at two depths", {0, 0, 2000, 0, 0, 2001}, normal, -1, untouched},
        // Quotients truncate toward zero: 192 x -7 / 2000 = -0, 192 x 7 / 2000 = 0.
        {"truncated toward zero", {-7, 7, 2000, 7, -7, 2000}, normal, 1, {120, 80, 120, 80}},
        // f x v wraps at 32 bits: 192 x 2^24 = 2^31 + 2^30 wraps to -2^30.
        {"products wrap", {1 << 24, 0, 2048, 0, 0, 2048}, normal, 1, {120 - (1 << 19), 80, 120, 80}},
        // At the deepest depth with the quotients' fast form (65,535), with
        // focal length 1: 2,147,385,345 = 65,535 x 32,767 exactly, one less
        // truncates to 32,766 (either sign), INT32_MIN / 65,535 = -32,768.5.
        {"quotients just below a whole number",
         {2147385344, -2147385344, 65535, 2147385345, INT32_MIN, 65535},
         {0, 0, 1, -2000, 70000},
         1,
         {32766, 32766, 32767, 32768}},
        // A near depth that lets a depth of 0 or -1 through: the division
        // cannot be made at 0, nor for INT32_MIN / -1.
        {"depth 0", {0, 0, 0, 0, 0, 0}, {120, 80, 192, -2000, 38400}, -1, untouched},
        {"INT32_MIN / -1", {1 << 25, 0, -1, 0, 0, -1}, {120, 80, 64, -2000, 38400}, -1, untouched},
        {"depth -1", {10, 0, -1, 0, 0, -1}, {120, 80, 192, -2000, 38400}, 1, {-1800, 80, 120, 80}},
    };
    for (const row &r : rows) {
        taxi_screen_rect screen = untouched;
        EXPECT_EQ(taxi_traffic_project(&r.quad, &r.projection, &screen), r.result) << r.name;
        EXPECT_EQ(screen.left, r.screen.left) << r.name;
        EXPECT_EQ(screen.top, r.screen.top) << r.name;
        EXPECT_EQ(screen.right, r.screen.right) << r.name;
        EXPECT_EQ(screen.bottom, r.screen.bottom) << r.name;
    }
    taxi_screen_rect screen;
    EXPECT_EQ(taxi_traffic_project(nullptr, &normal, &screen), -1);
    // The first row's quad is drawable, so the null argument alone accounts for the refusal.
    EXPECT_EQ(taxi_traffic_project(&rows[0].quad, nullptr, &screen), -1);
    EXPECT_EQ(taxi_traffic_project(&rows[0].quad, &normal, nullptr), -1);
}

TEST(TrafficProjection, DepthBucketsFollowTheQuarterSine)
{
    // The expected buckets rest on these two ends: with a peak of 256 the last bucket is (256 x
    // 127) >> 8 = 127, the highest the queue has.
    ASSERT_EQ(sine()[0], 0);
    ASSERT_EQ(sine()[1024], 256);
    struct row {
        const char *name;
        int32_t depth, offset, range;
        int result;
        int32_t bucket;
    };
    // s = max(0, depth - offset) x 1,024 / range; bucket = (sine[min(s, 1,024)] x 127) >> 8.
    const auto at = [](int s) { return (sine()[s] * 127) >> 8; };
    // One step is 38,400 / 1,024 = 37.5 units of depth, so 38 past the offset is the first whole
    // depth to reach index 1; 37 would still truncate to 0. Beyond the range the index stays at
    // 1,024, and on a refusal the marker -9 must remain.
    const std::vector<row> rows = {
        {"at the offset", 4608, 4608, 38400, 0, 0},
        {"nearer than the offset", 100, 4608, 38400, 0, 0},
        {"one step past the offset", 4608 + 38, 4608, 38400, 0, at(1)},
        {"half the range", 4608 + 19200, 4608, 38400, 0, at(512)},
        {"the far depth", 38400, 0, 38400, 0, 127},
        {"beyond the far depth", 1000000, 4608, 38400, 0, 127},
        {"range 0", 5000, 0, 0, -1, -9},
        {"negative range", 5000, 0, -1, -1, -9},
        // 2^21 x 1,024 wraps to INT32_MIN: a negative s is refused.
        {"the product wraps negative", 1 << 21, 0, 38400, -1, -9},
    };
    EXPECT_EQ(at(512), 89) << "181 x 127 >> 8";
    for (const row &r : rows) {
        int32_t bucket = -9;
        EXPECT_EQ(taxi_traffic_depth_bucket(r.depth, r.offset, r.range, sine(), &bucket), r.result) << r.name;
        EXPECT_EQ(bucket, r.bucket) << r.name;
    }

    // A table whose entries leave 0..256 would give buckets outside the
    // render queue's 128: refused.
    std::vector<int32_t> bad(sine(), sine() + 1025);
    // Each bad entry is reached by one of the calls below: depth 38,400 reads index 1,024 and
    // depth 0 reads index 0, where (-3 x 127) >> 8 = -2.
    bad[1024] = 260;
    bad[0] = -3;
    int32_t bucket = -9;
    EXPECT_EQ(taxi_traffic_depth_bucket(38400, 0, 38400, bad.data(), &bucket), -1) << "(260 x 127) >> 8 = 128";
    EXPECT_EQ(taxi_traffic_depth_bucket(0, 0, 38400, bad.data(), &bucket), -1) << "a negative bucket";
    EXPECT_EQ(bucket, -9);
    EXPECT_EQ(taxi_traffic_depth_bucket(0, 0, 38400, nullptr, &bucket), -1);
    EXPECT_EQ(taxi_traffic_depth_bucket(0, 0, 38400, sine(), nullptr), -1);
}
