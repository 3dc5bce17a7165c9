/*
 * Tests the fixed-point angle code: decoding the sine, cosine and arctangent tables, rotating
 * points, and finding the angle of a vector or between two angles. A full turn is 4,096 units and
 * decoded sines are scaled by 256, so each rotation shifts its products down by 8. Rounding at
 * every step makes the order of the matrix products visible in the low bits, and the expected
 * values fix that order. The helpers load the tables from the generated runtime file, and the
 * tests pass them on to the functions.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "sim/math/rotation.h"
#include "sim/vehicle/runtime_asset.h"
#include "tests/support/fixture.h"

namespace {

// The trigonometric block decoded from the generated runtime file:
// round(4096 sin) >> 4, so sin(512) = cos(512) = 181 and sin(1024) = 256.
std::vector<int32_t> trig_block()
{
    // The size is checked twice on purpose. EXPECT reports a wrong size but carries on, and ASSERT
    // cannot be used in a function that returns a value, so the if keeps the decoder from reading
    // outside a short file.
    std::vector<uint8_t> file = fixture_asset_bytes("driving.qvr");
    std::vector<int32_t> trig(TAXI_TRIG_ENTRIES, 0x55555555);
    EXPECT_EQ(file.size(), size_t{TAXI_RUNTIME_FILE_SIZE});
    if (file.size() == TAXI_RUNTIME_FILE_SIZE) {
        EXPECT_EQ(taxi_trig_decode(trig.data(), file.data() + TAXI_RUNTIME_SINE_OFFSET,
                                   file.data() + TAXI_RUNTIME_COSINE_OFFSET),
                  4096);
    }
    return trig;
}

// The table has 257 entries because the index, 256 times the smaller component over the larger,
// includes both ends: 0 along an axis and 256 on a diagonal. If the file has the wrong size the
// table stays zero, which the caller's check of entry 256 catches.
std::vector<int16_t> arctan_table()
{
    std::vector<uint8_t> file = fixture_asset_bytes("driving.qvr");
    std::vector<int16_t> table(TAXI_ARCTAN_ENTRIES, 0);
    if (file.size() == TAXI_RUNTIME_FILE_SIZE) {
        EXPECT_EQ(taxi_angle_table_decode(table.data(), file.data() + TAXI_RUNTIME_ARCTAN_OFFSET), 257);
    }
    return table;
}

void expect_point(const taxi_point &p, int32_t x, int32_t y, int32_t z, const char *name)
{
    EXPECT_EQ(p.x, x) << name;
    EXPECT_EQ(p.y, y) << name;
    EXPECT_EQ(p.z, z) << name;
}

} // namespace

TEST(Rotation, TrigDecodeShiftsArithmetically)
{
    std::vector<int32_t> trig = trig_block();
    EXPECT_EQ(trig[0], 0);
    EXPECT_EQ(trig[512], 181);
    EXPECT_EQ(trig[1024], 256);
    EXPECT_EQ(trig[3072], -256);
    // One block holds both tables: sines at 0 to 4,095 and cosines from 4,096 on, indexed by the
    // same angle.
    EXPECT_EQ(trig[4096 + 0], 256);
    EXPECT_EQ(trig[4096 + 2048], -256);
    EXPECT_EQ(trig[22], 8);

    // -1 (0xFFFF) stays -1: the shift rounds toward minus infinity.
    uint8_t sine[8192] = {0xFF, 0xFF, 0x08, 0x00, 0x00, 0x80, 0xFF, 0x7F};
    uint8_t cosine[8192] = {0x00, 0x10, 0xF0, 0xFF};
    std::vector<int32_t> out(TAXI_TRIG_ENTRIES, 0);
    EXPECT_EQ(taxi_trig_decode(out.data(), sine, cosine), 4096);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], -2048);
    EXPECT_EQ(out[3], 2047);
    EXPECT_EQ(out[4096], 256);
    EXPECT_EQ(out[4097], -1);
    EXPECT_EQ(taxi_trig_decode(nullptr, sine, cosine), -1);
    EXPECT_EQ(taxi_trig_decode(out.data(), nullptr, cosine), -1);
    EXPECT_EQ(taxi_angle_table_decode(nullptr, sine), -1);
}

TEST(Rotation, RotateYRoundsDownAndKeepsTwentyFourBitsOfHeight)
{
    std::vector<int32_t> trig = trig_block();
    taxi_point out;
    taxi_point p{3, 5, -5};
    // x' = (3 x 181 + 5 x 181) >> 8 = 5; z' = (3 x 181 - 5 x 181) >> 8 = -362 >> 8 = -2.
    EXPECT_EQ(taxi_rotate_y(&out, &p, 512, trig.data()), &out);
    expect_point(out, 5, 5, -2, "eighth turn");

    // At a quarter turn the sine is 256 and the cosine 0, so x becomes -z and z becomes x. The
    // height keeps its low 24 bits with bit 23 as the sign, so 0x00800000 comes out negative.
    p = {100, 0x00800000, 7};
    taxi_rotate_y(&out, &p, 1024 + 4096 * 3, trig.data()); // only the low 12 bits count
    expect_point(out, -7, -0x00800000, 100, "quarter turn, bit 23 becomes the sign");

    // The low 24 bits of -0x00FFFFFF are 0x000001, so the height comes out as 1.
    p = {123456, -0x00FFFFFF, -654321};
    taxi_rotate_y(&out, &p, 3000, trig.data());
    expect_point(out, -665751, 1, -48852, "wrapping products");

    // The output may be the input.
    p = {3, 5, -5};
    // Both results need the old x and z, so neither input may be lost before the other result is
    // formed.
    taxi_rotate_y(&p, &p, 512, trig.data());
    expect_point(p, 5, 5, -2, "in place");

    EXPECT_EQ(taxi_rotate_y(nullptr, &p, 0, trig.data()), nullptr);
    EXPECT_EQ(taxi_rotate_y(&out, nullptr, 0, trig.data()), nullptr);
    EXPECT_EQ(taxi_rotate_y(&out, &p, 0, nullptr), nullptr);
}

TEST(Rotation, MatrixGroupingDecidesTheLowBits)
{
    std::vector<int32_t> trig = trig_block();
    taxi_point out;
    const taxi_point p{1000, -2000, 3000};
    // Rz (Rx Ry); grouping it as (Rz Rx) Ry would give (-1172, 3179, 1562).
    EXPECT_EQ(taxi_rotate_point(&out, &p, 300, 700, 1500, trig.data()), &out);
    expect_point(out, -1176, 3179, 1554, "point");
    // Ry (Rx Rz).
    EXPECT_EQ(taxi_rotate_camera(&out, &p, 300, 700, 1500, trig.data()), &out);
    expect_point(out, 2007, -1106, 2945, "camera");

    const taxi_point q{-77777, 12345, 99999};
    // Only the low 12 bits of each angle count: 6,000 acts as 6,000 - 4,096 = 1,904.
    taxi_rotate_point(&out, &q, 4095, 2049, 6000, trig.data());
    expect_point(out, -72864, -29461, -99951, "point, angles masked");
    taxi_rotate_camera(&out, &q, 4095, 2049, 6000, trig.data());
    expect_point(out, -79046, 4958, -99647, "camera, angles masked");

    const taxi_point zero_angles{5, -6, 7};
    // At angle 0 the cosine is exactly 256, so the shift by 8 gives back each coordinate without
    // loss, negative ones included.
    taxi_rotate_point(&out, &zero_angles, 0, 0, 0, trig.data());
    expect_point(out, 5, -6, 7, "identity");

    EXPECT_EQ(taxi_rotate_point(&out, &p, 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(taxi_rotate_camera(nullptr, &p, 0, 0, 0, trig.data()), nullptr);
}

TEST(Rotation, RotatePointsMatchesOnePointAtATime)
{
    std::vector<int32_t> trig = trig_block();
    const taxi_point points[3] = {{1000, -2000, 3000}, {-77777, 12345, 99999}, {5, -6, 7}};
    taxi_point out[3];
    // The array call returns 0 on success and must agree with the single-point function to the
    // last bit, so it has to group its matrices the same way.
    ASSERT_EQ(taxi_rotate_points(out, points, 3, 300, 700, 1500, trig.data()), 0);
    expect_point(out[0], -1176, 3179, 1554, "first");
    for (int i = 0; i < 3; ++i) {
        taxi_point one;
        taxi_rotate_point(&one, &points[i], 300, 700, 1500, trig.data());
        expect_point(out[i], one.x, one.y, one.z, "each");
    }
    const taxi_point kept = out[1];
    EXPECT_EQ(taxi_rotate_points(out, points, 3, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(taxi_rotate_points(out, nullptr, 3, 0, 0, 0, trig.data()), -1);
    expect_point(out[1], kept.x, kept.y, kept.z, "refused, untouched");
}

TEST(AngleDifference, ShortestTurnWithTheHalfTurnRule)
{
    // The result is the turn from a to b, after both are reduced to one turn: 4,095 to 1 is 2, not
    // -4,094. An exact half turn has two equal answers, and its sign is the opposite of the plain
    // difference: 0 to 2,048 gives -2,048 and 2,048 to 0 gives 2,048.
    struct {
        int32_t a, b, expected;
    } cases[] = {
        {0, 2048, -2048}, {2048, 0, 2048}, {4095, 1, 2}, {1, 4095, -2}, {5000, 904, 0},
        {0, 2047, 2047},  {0, 2049, -2047}, {-1, 0, 1},  {100, 100 + 4096 * 5, 0}, {3000, 1000, -2000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(taxi_angle_difference(c.a, c.b), c.expected) << c.a << " to " << c.b;
}

TEST(VectorAngle, QuadrantsZeroAndExtremes)
{
    std::vector<int16_t> table = arctan_table();
    // Both ends of the table are checked first, with ASSERT, because a table that failed to load
    // would make all the angles below meaningless. Entry 256 is 512, an eighth of a turn.
    ASSERT_EQ(table[0], 0);
    ASSERT_EQ(table[256], 512);
    struct {
        int32_t a, b, expected;
    } cases[] = {
        {0, 0, 1024},      // hi becomes 1, index 0, |b| not above |a|: (1024 - table[0]) & 0xFFF
        {100, 100, 512},   // index 256
        {0, 5, 0},         // along +z
        {5, 0, 1024},      // along +x
        {0, -5, 2048},
        {-5, 0, 3072},
        {-3, -3, 2560},
        {3, -3, 1536},
        {-3, 3, 3584},
        {INT32_MIN, INT32_MIN, 2560}, // both stay negative, equal: index 256
        {INT32_MAX, INT32_MAX, 512},  // the ratio is formed wide, so large components keep their angle
        {0x007FFFFF, 0x007FFFFF, 512},          // the largest components whose ratio fits 32 bits
        {0x007FFFFE, -0x003FFFFF, 1024 + 302},  // there too, index 128 exactly
        {0x00800000, 0x00800000, 512},
        {0x00800000, -0x00400000, 1024 + 302},
    };
    for (const auto &c : cases) {
        // The value -12345 is no possible angle, so an output that was never written cannot pass
        // for a result.
        int32_t out = -12345;
        EXPECT_EQ(taxi_vector_angle(c.a, c.b, table.data(), &out), 0) << c.a << ", " << c.b;
        EXPECT_EQ(out, c.expected) << c.a << ", " << c.b;
    }

    // INT32_MIN against a smaller magnitude gives a negative index: refused,
    // out untouched.
    const int32_t refused[][2] = {{INT32_MIN, 0}, {0, INT32_MIN}, {INT32_MAX, INT32_MIN}, {1, INT32_MIN}};
    for (const auto &r : refused) {
        int32_t out = -12345;
        EXPECT_EQ(taxi_vector_angle(r[0], r[1], table.data(), &out), -1) << r[0] << ", " << r[1];
        EXPECT_EQ(out, -12345);
    }
    int32_t out = 0;
    EXPECT_EQ(taxi_vector_angle(1, 1, nullptr, &out), -1);
    EXPECT_EQ(taxi_vector_angle(1, 1, table.data(), nullptr), -1);
}
