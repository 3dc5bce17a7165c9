#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "sim/math/random.h"

namespace {

std::string read_back(std::FILE *f)
{
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    return text;
}

} // namespace

TEST(Random, SequenceFromStateZero)
{
    // Worked by hand from the generator's rule: 0 starts from 0x8CA4829C,
    // which is negative and takes the feedback XOR.
    struct {
        int32_t lo, hi;
        uint32_t state_after;
        int32_t result;
    } steps[] = {
        {0, 99, 0x1723A9DDu, 13},
        {0, 99, 0x284753BAu, 30},
        {-5, 5, 1452189556u, -1},
        {7, 7, 916088233u, 7},             // one value, and the state still advances
        {5, 4, 1798622034u, 5},            // n = 0: lo
        {0, INT32_MAX, 1307491813u, 1307491813}, // n wraps to INT32_MIN: the whole new state
        {INT32_MIN, INT32_MAX, 5918859u, INT32_MIN}, // n = 0 again
        {1000, 2000, 112501014u, 1626},
    };
    uint32_t state = 0;
    for (const auto &s : steps) {
        EXPECT_EQ(taxi_random_range(&state, s.lo, s.hi), s.result) << s.lo << ".." << s.hi;
        EXPECT_EQ(state, s.state_after) << s.lo << ".." << s.hi;
    }
    uint32_t high = 0xFFFFFFFFu;
    EXPECT_EQ(taxi_random_range(&high, 0, 9), 3);
    EXPECT_EQ(high, 1685640383u);
    EXPECT_EQ(taxi_random_range(nullptr, 4, 9), 4);
}

TEST(Random, FoldIsTheDrawAfterDoubling)
{
    uint32_t negative = 0x80000001u;
    EXPECT_EQ(taxi_random_fold(&negative), 0x1B872B40u);
    EXPECT_EQ(negative, 0x1B872B40u);
    uint32_t positive = 5;
    EXPECT_EQ(taxi_random_fold(&positive), 0x06000005u);
    // A draw from s equals the fold of 2s for any s other than 0.
    for (uint32_t s : {1u, 0x40000000u, 0x7FFFFFFFu, 0x9ABCDEF0u}) {
        uint32_t drawn = s, folded = s << 1;
        taxi_random_range(&drawn, 0, 0);
        taxi_random_fold(&folded);
        EXPECT_EQ(drawn, folded) << s;
    }
    EXPECT_EQ(taxi_random_fold(nullptr), 0u);
}

TEST(Random, TraceLinesAndLabels)
{
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(taxi_random_trace(f), "other");

    uint32_t state = 0;
    taxi_random_range(&state, 0, 99);
    EXPECT_STREQ(taxi_random_trace_label("pickup-first"), "pickup-first");
    taxi_random_range(&state, 0, 99);
    taxi_random_range_tagged(&state, -5, 5, "reward");
    taxi_random_range(&state, 7, 7); // the tag did not change the label
    taxi_random_range_tagged(&state, 5, 4, nullptr);
    uint32_t high = 0xFFFFFFFFu;
    taxi_random_range(&high, 0, 9);
    taxi_random_range(&state, 0, INT32_MAX);
    taxi_random_range(&state, INT32_MIN, INT32_MAX);
    // A new trace resets the label.
    EXPECT_STREQ(taxi_random_trace(f), "other");
    taxi_random_range(&state, 1000, 2000);
    EXPECT_STREQ(taxi_random_trace_label(nullptr), "other");
    EXPECT_STREQ(taxi_random_trace(nullptr), "other");
    taxi_random_range(&state, 0, 1); // not traced

    EXPECT_EQ(read_back(f), "other 0 0 99 388213213 13\n"
                            "pickup-first 388213213 0 99 675763130 30\n"
                            "reward 675763130 -5 5 1452189556 -1\n"
                            "pickup-first 1452189556 7 7 916088233 7\n"
                            "other 916088233 5 4 1798622034 5\n"
                            "pickup-first 4294967295 0 9 1685640383 3\n"
                            "pickup-first 1798622034 0 2147483647 1307491813 1307491813\n"
                            "pickup-first 1307491813 -2147483648 2147483647 5918859 -2147483648\n"
                            "other 5918859 1000 2000 112501014 1626\n");
    std::fclose(f);
}
