#include <gtest/gtest.h>

#include <cstring>

#include "common/numeral.h"

namespace {

struct numeral_case {
    const char *text;
    int u_status;
    uint32_t u_value;
    int i_status;
    int32_t i_value;
    size_t end; // where a read that succeeds leaves the cursor
};

// The scanf-like rules at their edges: the blanks skipped, one sign, the
// digits that end the number, and the 32-bit limits of each conversion.
TEST(Numeral, ReadsAsTheLibraryConversionsDo)
{
    const numeral_case cases[] = {
        {"0", 0, 0, 0, 0, 1},
        {" \t\r\n\f\v42", 0, 42, 0, 42, 8},
        {"+7", 0, 7, 0, 7, 2},
        {"5x", 0, 5, 0, 5, 1},
        {"-1", 0, 4294967295u, 0, -1, 2},
        {"4294967295", 0, 4294967295u, -1, 0, 10},
        {"4294967296", -1, 0, -1, 0, 0},
        {"99999999999999999999", -1, 0, -1, 0, 0},
        {"2147483647", 0, 2147483647u, 0, 2147483647, 10},
        {"2147483648", 0, 2147483648u, -1, 0, 10},
        {"-2147483648", 0, 2147483648u, 0, INT32_MIN, 11},
        {"-2147483649", 0, 2147483647u, -1, 0, 11},
        {"", -1, 0, -1, 0, 0},
        {"  ", -1, 0, -1, 0, 0},
        {"-", -1, 0, -1, 0, 0},
        {"+-3", -1, 0, -1, 0, 0},
        {"x5", -1, 0, -1, 0, 0},
    };
    for (const numeral_case &c : cases) {
        SCOPED_TRACE(c.text);
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(c.text);
        const size_t size = std::strlen(c.text);
        size_t pos = 0;
        uint32_t u = 0xABCDu;
        ASSERT_EQ(taxi_numeral_u32(bytes, size, &pos, &u), c.u_status);
        EXPECT_EQ(u, c.u_status == 0 ? c.u_value : 0xABCDu);
        EXPECT_EQ(pos, c.u_status == 0 ? c.end : 0u);
        pos = 0;
        int32_t i = 0x1234;
        ASSERT_EQ(taxi_numeral_i32(bytes, size, &pos, &i), c.i_status);
        EXPECT_EQ(i, c.i_status == 0 ? c.i_value : 0x1234);
        EXPECT_EQ(pos, c.i_status == 0 ? c.end : 0u);
    }
}

// The size bounds the read, a cursor part way reads from there, and a missing
// pointer is refused with nothing written.
TEST(Numeral, StaysInsideItsBytesAndRefusesMissingPointers)
{
    const uint8_t text[] = {'1', '2', ' ', '3', '4', '9'};
    size_t pos = 0;
    uint32_t u = 0;
    ASSERT_EQ(taxi_numeral_u32(text, 2, &pos, &u), 0);
    EXPECT_EQ(u, 12u);
    ASSERT_EQ(taxi_numeral_u32(text, 5, &pos, &u), 0);
    EXPECT_EQ(u, 34u);
    EXPECT_EQ(pos, 5u);
    EXPECT_EQ(taxi_numeral_u32(text, 5, &pos, &u), -1);

    int32_t i = 7;
    pos = 0;
    EXPECT_EQ(taxi_numeral_u32(nullptr, 5, &pos, &u), -1);
    EXPECT_EQ(taxi_numeral_u32(text, 5, nullptr, &u), -1);
    EXPECT_EQ(taxi_numeral_u32(text, 5, &pos, nullptr), -1);
    EXPECT_EQ(taxi_numeral_i32(nullptr, 5, &pos, &i), -1);
    EXPECT_EQ(taxi_numeral_i32(text, 5, nullptr, &i), -1);
    EXPECT_EQ(taxi_numeral_i32(text, 5, &pos, nullptr), -1);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(u, 34u);
    EXPECT_EQ(i, 7);
}

} // namespace
