#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rules/fares/fare.h"

// The cent carry starts at exactly 100 cents, moves every whole dollar in
// them, and wraps the dollars.
TEST(Fare, TheCentCarryStartsAt100)
{
    struct carry_case {
        const char *name;
        int32_t dollars, cents;
        int32_t dollars_after, cents_after;
    };
    const std::vector<carry_case> cases = {
        {"99 stays", 5, 99, 5, 99},
        {"100 carries", 5, 100, 6, 0},
        {"101 keeps one", 5, 101, 6, 1},
        {"several dollars at once", 5, 250, 7, 50},
        {"negative cents stay", 5, -150, 5, -150},
        {"the dollars wrap", INT32_MAX, 100, INT32_MIN, 0},
    };
    for (const carry_case &c : cases) {
        int32_t dollars = c.dollars, cents = c.cents;
        taxi_fare_carry(&dollars, &cents);
        EXPECT_EQ(dollars, c.dollars_after) << c.name;
        EXPECT_EQ(cents, c.cents_after) << c.name;
    }
}
