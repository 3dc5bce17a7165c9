#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/vehicle/body_spring.h"
#include "tools/assetgen/runtime_gen.h"

namespace {

taxi_body_spring start_spring()
{
    taxi_body_spring s{};
    s.stiffness = TAXI_BODY_SPRING_STIFFNESS;
    s.damping = TAXI_BODY_SPRING_DAMPING;
    return s;
}

} // namespace

TEST(BodySpring, SpringsWithTheStartDivisors)
{
    struct spring_case {
        const char *name;
        int32_t p, v, q, w;
        int32_t p_after, v_after, q_after, w_after;
    };
    const std::vector<spring_case> cases = {
        // (14 << 12) / 57,344 = 1: t = -1 falls in the dead band; P loses 57,344 / 28,672 = 2.
        {"dead band", 14, 0, 14, 0, 12, 0, 12, 0},
        // P' = 1 - 5 - 0 = -4 swings through zero: the pitch stops dead, the roll does not.
        {"sign change", 1, -5, 1, -5, 0, 0, -4, -5},
        // 4,096,000 / 57,344 = 71 and / 28,672 = 142 (both truncated).
        {"large", 1000, 50, -1000, -50, 837, -21, -837, 21},
        // P << 12 wraps to 0 in 32 bits, so nothing pulls the spring back.
        {"shift wraps", 0x00100000, 0, 0x00100000, 0, 0x00100000, 0, 0x00100000, 0},
    };
    for (const spring_case &c : cases) {
        taxi_body_spring s = start_spring();
        s.pitch_position = c.p;
        s.pitch_velocity = c.v;
        s.roll_position = c.q;
        s.roll_velocity = c.w;
        ASSERT_EQ(taxi_body_springs(&s), 0) << c.name;
        EXPECT_EQ(s.pitch_position, c.p_after) << c.name;
        EXPECT_EQ(s.pitch_offset, c.p_after) << c.name;
        EXPECT_EQ(s.pitch_velocity, c.v_after) << c.name;
        EXPECT_EQ(s.roll_position, c.q_after) << c.name;
        EXPECT_EQ(s.roll_offset, c.q_after) << c.name;
        EXPECT_EQ(s.roll_velocity, c.w_after) << c.name;
    }
}

TEST(BodySpring, ZeroDivisorIsRefused)
{
    for (int which = 0; which < 2; ++which) {
        taxi_body_spring s = start_spring();
        s.pitch_position = 100;
        (which == 0 ? s.stiffness : s.damping) = 0;
        taxi_body_spring before = s;
        EXPECT_EQ(taxi_body_springs(&s), -1);
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
    }
    EXPECT_EQ(taxi_body_springs(nullptr), -1);
}

TEST(BodySpring, SlopeFollowing)
{
    const runtime_gen_tables tables = runtime_gen_default();
    const int16_t *angles = tables.normal_angles.data(); // asin: component 4,096 gives 1,024
    struct align_case {
        const char *name;
        int32_t nx, nz, delta;
        int32_t a, b;        // slope pitch and roll before
        int16_t ra, rb;      // rates before
        int32_t a_after, b_after;
        int16_t ra_after, rb_after;
    };
    const std::vector<align_case> cases = {
        // No change of target: a rate of 3 decays by 5 to 0 without crossing it.
        {"rate decays", 0, 0, 5, 0, 0, 3, -3, 0, 0, 0, 0},
        // Pitch from z: d = 1,024 / 4 = 256, rate 256 - 1 = 255, A = 256 + 255.
        // Roll from -x: e = -256, rate -255, B = -511.
        {"quarter turn", 4096, 4096, 1, 0, 0, 0, 0, 511, -511, 255, -255},
        // (0 - 3) / 4 truncates to 0: a small error stays.
        {"truncating", 0, 0, 1, 3, -3, 0, 0, 3, -3, 0, 0},
    };
    for (const align_case &c : cases) {
        taxi_body_spring s = start_spring();
        s.slope_pitch = c.a;
        s.slope_roll = c.b;
        s.pitch_rate = c.ra;
        s.roll_rate = c.rb;
        const int32_t normal[3] = {c.nx, 0, c.nz};
        ASSERT_EQ(taxi_body_align(&s, normal, c.delta, angles), 0) << c.name;
        EXPECT_EQ(s.slope_pitch, c.a_after) << c.name;
        EXPECT_EQ(s.slope_roll, c.b_after) << c.name;
        EXPECT_EQ(s.pitch_rate, c.ra_after) << c.name;
        EXPECT_EQ(s.roll_rate, c.rb_after) << c.name;
        EXPECT_EQ(s.slope_middle, 0) << c.name;
    }

    // A component outside the table's range is refused and nothing changes.
    const int32_t bad[][3] = {{4097, 0, 0}, {0, 0, -4097}};
    for (const auto &n : bad) {
        taxi_body_spring s = start_spring();
        s.pitch_rate = 9;
        taxi_body_spring before = s;
        EXPECT_EQ(taxi_body_align(&s, n, 1, angles), -1);
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
    }
    const int32_t edge[3] = {-4096, 0, 4096};
    taxi_body_spring s = start_spring();
    EXPECT_EQ(taxi_body_align(&s, edge, 1, angles), 0);
}
