/*
 * Checks the shared helpers against fixed expected values: 32-bit arithmetic that wraps, division
 * by reciprocal, little-endian reads, whole-file reads and path formatting. The cases sit at the
 * edges, where a helper must wrap, refuse or report failure. Most tests stand alone, but the
 * cursor test depends on its order of reads, since each one moves the cursor and a failure sticks.
 * The file test writes its own eight-byte input first.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "common/file.h"
#include "common/le.h"
#include "common/path.h"
#include "common/reciprocal.h"
#include "common/wrap.h"
#include "tests/support/fixture.h"

TEST(Wrap, ArithmeticFollowsTheHandheldRules)
{
    EXPECT_EQ(taxi_wrap_add(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(taxi_wrap_sub(INT32_MIN, 1), INT32_MAX);
    EXPECT_EQ(taxi_wrap_mul(0x10000, 0x10000), 0);
    // 46341 squared is 2147488281, just past INT32_MAX, so taking off 2^32 leaves -2147479015.
    EXPECT_EQ(taxi_wrap_mul(46341, 46341), -2147479015);
    EXPECT_EQ(taxi_wrap_neg(INT32_MIN), INT32_MIN);
    EXPECT_EQ(taxi_wrap_abs(INT32_MIN), INT32_MIN);
    EXPECT_EQ(taxi_wrap_shl(-1, 31), INT32_MIN);
    EXPECT_EQ(taxi_asr(-1, 4), -1);
    // The shift rounds down, so -17 / 16 gives -2, while the division below rounds toward zero. A
    // count past 31 leaves just the sign.
    EXPECT_EQ(taxi_asr(-17, 4), -2);
    EXPECT_EQ(taxi_asr(INT32_MIN, 40), -1);
    EXPECT_EQ(taxi_div_trunc(-7, 2), -3);
    EXPECT_EQ(taxi_div_trunc(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(taxi_rem_trunc(-7, 2), -1);
    EXPECT_EQ(taxi_rem_trunc(INT32_MIN, -1), 0);
    EXPECT_EQ(taxi_sign_extend(0x7FFFF, 20), 524287);
    EXPECT_EQ(taxi_sign_extend(0x80000, 20), -524288);
    // Bits above the given width are ignored: the low 20 bits here are all ones, hence -1.
    EXPECT_EQ(taxi_sign_extend(0x1FFFFF, 20), -1);
    EXPECT_EQ(taxi_sign_extend(-0x100000 + 5, 20), 5);
    EXPECT_EQ(taxi_sign_extend(INT32_MIN, 32), INT32_MIN);
}

// The reciprocal quotient is the truncating quotient for every divisor it
// takes: each divisor with the dividends about 0, about the multiples of the
// divisor and at both ends of the range, and a spread of others; and the
// byte table is the same reciprocals.
TEST(Reciprocal, QuotientsEqualTheDivision)
{
    uint32_t seed = 77;
    auto check = [](int32_t n, uint32_t d) {
        // Both sides are widened because int32_t with uint32_t would divide as unsigned, spoiling
        // negative dividends.
        const int32_t expected = static_cast<int32_t>(int64_t{n} / int64_t{d});
        // A failed ASSERT here leaves the lambda, not the test, so later pairs are still checked.
        ASSERT_EQ(taxi_div_reciprocal(n, taxi_reciprocal_of(d)), expected) << n << " / " << d;
    };
    for (uint32_t d = 1; d <= 65535; ++d) {
        const int32_t edges[8] = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, -2};
        for (int32_t n : edges)
            check(n, d);
        // The largest multiple of d within INT32_MAX; for d = 65535 it is 32768 * 65535 =
        // 2147450880.
        const int64_t top = INT32_MAX / int64_t{d} * d;
        for (int64_t k : {int64_t{d}, top, -top}) {
            for (int64_t off = -1; off <= 1; ++off) {
                const int64_t n = k + off;
                // With d = 1, top is INT32_MAX itself, so top + 1 must be skipped before the
                // narrowing cast.
                if (n >= INT32_MIN && n <= INT32_MAX)
                    check(static_cast<int32_t>(n), d);
            }
        }
        for (int i = 0; i < 8; ++i) {
            // The seed carries over between divisors and starts fixed, so dividends vary yet every
            // run repeats them.
            seed = seed * 1664525u + 1013904223u;
            check(static_cast<int32_t>(seed), d);
        }
    }
    for (uint32_t d = 1; d <= 128; ++d)
        EXPECT_EQ(kTaxiByteReciprocals[d], taxi_reciprocal_of(d)) << d;
}

TEST(LittleEndian, FieldsAndCursor)
{
    const uint8_t bytes[] = {'Q', 'V', 'W', '1', 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0x01};
    EXPECT_EQ(taxi_le_u32(bytes + 4), 0x12345678u);
    EXPECT_EQ(taxi_le_i16(bytes + 8), -1);

    taxi_le_cursor c;
    taxi_le_cursor_init(&c, bytes, sizeof bytes);
    EXPECT_EQ(taxi_le_cursor_tag(&c, "QVW1"), 1);
    EXPECT_EQ(taxi_le_cursor_u32(&c), 0x12345678u);
    EXPECT_EQ(taxi_le_cursor_i16(&c), -1);
    EXPECT_EQ(c.failed, 0);
    // Tag, u32 and i16 take 4 + 4 + 2 of the 11 bytes.
    EXPECT_EQ(taxi_le_cursor_remaining(&c), 1u);
    // A read past the end fails, yields zero and stays failed.
    EXPECT_EQ(taxi_le_cursor_u16(&c), 0);
    EXPECT_EQ(c.failed, 1);
    EXPECT_EQ(taxi_le_cursor_u8(&c), 0);
    // One byte was never consumed, but a failed cursor reports nothing left.
    EXPECT_EQ(taxi_le_cursor_remaining(&c), 0u);

    taxi_le_cursor wrong;
    taxi_le_cursor_init(&wrong, bytes, sizeof bytes);
    EXPECT_EQ(taxi_le_cursor_tag(&wrong, "QVR1"), 0);
    EXPECT_EQ(wrong.failed, 1);
}

TEST(WholeFile, SizeLimitsAndEndOfFile)
{
    std::string dir = fixture_temp_dir();
    std::string path = dir + "/eight.bin";
    fixture_write(path, {1, 2, 3, 4, 5, 6, 7, 8});

    // Starts non-empty so that a size of 8 shows the old content was replaced, not appended to.
    std::vector<uint8_t> out{9};
    EXPECT_EQ(taxi_file_read_all(path.c_str(), 8, 8, &out), 0);
    EXPECT_EQ(out.size(), 8u);
    std::vector<uint8_t> untouched{9};
    EXPECT_EQ(taxi_file_read_all(path.c_str(), 9, 100, &untouched), -1);
    EXPECT_EQ(taxi_file_read_all(path.c_str(), 0, 7, &untouched), -1);
    EXPECT_EQ(taxi_file_read_all((dir + "/missing").c_str(), 0, 7, &untouched), -1);
    // None of the three refusals, too small, too large or missing, may alter the caller's vector.
    EXPECT_EQ(untouched, std::vector<uint8_t>{9});

    uint8_t exact[8];
    EXPECT_EQ(taxi_file_read_exact(path.c_str(), exact, 8), 0);
    EXPECT_EQ(exact[7], 8);
    uint8_t shorter[7];
    EXPECT_EQ(taxi_file_read_exact(path.c_str(), shorter, 7), -1) << "a spare byte must be refused";
    uint8_t longer[9];
    EXPECT_EQ(taxi_file_read_exact(path.c_str(), longer, 9), -1) << "a short file must be refused";
}

TEST(PathFormat, TooLongIsAnErrorNotATruncation)
{
    char buf[8];
    EXPECT_EQ(taxi_path_format(buf, sizeof buf, "%s/%u", "ab", 12u), 0);
    EXPECT_STREQ(buf, "ab/12");
    // Seven characters and the terminator exactly fill the buffer; an eighth fails and leaves an
    // empty string.
    EXPECT_EQ(taxi_path_format(buf, sizeof buf, "%s", "1234567"), 0);
    EXPECT_EQ(taxi_path_format(buf, sizeof buf, "%s", "12345678"), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(taxi_path_format(nullptr, 4, "x"), -1);
}
