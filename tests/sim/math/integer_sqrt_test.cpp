/*
 * Checks three integer square roots: a 32-bit one, a 64-bit one and one taken over the sum of two
 * squares. The first two must return the exact floor, which is tested at perfect squares, one
 * below them and at the ends of each width. The third must keep 32-bit wrap-around, so for large
 * inputs its result is not the true distance.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/math/integer_sqrt.h"

// Floors of square roots at the edges of the squares and of both widths.
TEST(IntegerSqrt, FloorsAtTheSquaresAndTheWidthsEnds)
{
    struct root_case {
        const char *name;
        uint64_t value;
        uint64_t root;
    };
    const std::vector<root_case> cases32 = {
        {"0", 0, 0},
        {"1", 1, 1},
        {"3 below 2 squared", 3, 1},
        {"4", 4, 2},
        {"65,535 squared", 4294836225u, 65535},
        {"one below 65,535 squared", 4294836224u, 65534},
        {"2^30, the first bit tried", 0x40000000u, 32768},
        {"2^31", 0x80000000u, 46340},
        {"the largest 32-bit value", 0xFFFFFFFFu, 65535},
    };
    for (const root_case &c : cases32)
        EXPECT_EQ(taxi_isqrt_u32(static_cast<uint32_t>(c.value)), c.root) << c.name;

    const std::vector<root_case> cases64 = {
        {"0", 0, 0},
        {"2^32", uint64_t{1} << 32, 65536},
        {"one below 2^32", 0xFFFFFFFFu, 65535},
        {"2^62, the first bit tried", uint64_t{1} << 62, uint64_t{1} << 31},
        {"4,294,967,295 squared", 0xFFFFFFFE00000001u, 0xFFFFFFFFu},
        {"one below it", 0xFFFFFFFE00000000u, 0xFFFFFFFEu},
        {"the largest 64-bit value", UINT64_MAX, 0xFFFFFFFFu},
    };
    for (const root_case &c : cases64)
        EXPECT_EQ(taxi_isqrt_u64(c.value), c.root) << c.name;
}

// The two-axis distance forms its squares and their sum in 32 bits with
// wrap-around and reads the sum unsigned.
TEST(IntegerSqrt, TheSquaresWrapIn32Bits)
{
    struct squares_case {
        const char *name;
        int32_t a, b;
        uint32_t root;
    };
    // For 46,341 on both axes the true sum is 4,294,976,562; less 2^32 it is 9,266, whose root is
    // 96. For 65,535 the sum wraps to 4,294,705,154, just 2 below 65,534 squared, so the root is
    // 65,533.
    const std::vector<squares_case> cases = {
        {"3, 4", 3, 4, 5},
        {"negative offsets", -3, -4, 5},
        {"a sum above 2^31 read unsigned", 40000, 30000, 50000},
        {"65,536 squared wraps to 0", 65536, 0, 0},
        {"each square wraps negative, their sum wraps past 2^32", 46341, 46341, 96},
        {"65,535 on both axes", 65535, 65535, 65533},
    };
    for (const squares_case &c : cases)
        EXPECT_EQ(taxi_isqrt_squares(c.a, c.b), c.root) << c.name;
}
