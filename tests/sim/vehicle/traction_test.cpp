#include <gtest/gtest.h>

#include <cstring>

#include "sim/vehicle/traction.h"
#include "tests/sim/vehicle_fixture.h"

namespace {

taxi_traction_record demand(int32_t longitudinal, int32_t lateral, int32_t speed, uint8_t flick = 0,
                            uint8_t hold = 0, uint8_t state = TAXI_STATE_GROUND)
{
    taxi_traction_record r{};
    r.longitudinal = longitudinal;
    r.lateral = lateral;
    r.grip_longitudinal = 4096;
    r.grip_lateral = 4096;
    r.speed = speed;
    r.grip = 1;
    r.flick_state = flick;
    r.flick_hold = hold;
    r.state = state;
    return r;
}

int step(taxi_traction_record *r, taxi_traction_state *s, taxi_tip_event *e)
{
    const taxi_runtime_asset *t = vehicle_fixture_tables();
    return taxi_traction_step(r, s, t->trig, t->arctan, e);
}

} // namespace

// The grip ellipse of block 0 is 1.5 x 4,096 = 6,144 each way. Along one
// axis the demand is its magnitude; on the diagonal (4,000, 4,000) the
// demand sqrt(32,000,000) = 5,656 meets the grip at 315 degrees,
// cos = 2,896 >> 4 = 181: (181 x 6,144 << 4) >> 12 = 4,344 each way,
// sqrt(2 x 4,344^2) = 6,143 - it holds; (4,400, 4,400) gives 6,222 and slides.
//
// Unequal grips, longitudinal 4,096 and lateral 2,048: an ellipse of 6,144
// by 3,072. The longitudinal grip goes with the cosine of the demand's
// angle and the lateral one with the sine, and a pure braking demand has
// the angle 3,072 (cosine 0), so braking meets 3,072 and cornering 6,144.
// Off the axes the arctangent index, the quadrant and the side of the
// diagonal decide; e.g. (3,534, 2,356): index 2,356 x 256 / 3,534 = 170,
// arctangent 382, |A| <= |L| so t = 1,024 - 382 = 642, L > 0 and A >= 0
// give the angle 4,096 - 642 = 3,454: cosine 141, sine -214;
// gx = (141 x 6,144 << 4) >> 12 = 3,384, gy = (-214 x 3,072 << 4) >> 12 =
// -2,568, sqrt(3,384^2 + 2,568^2) = 4,248 against a demand of 4,247: it
// holds, and (3,537, 2,358) at 4,250 slides. (1,862, 5,586): index 85,
// arctangent 209, |A| > |L| so t = 209, angle 3,887: cosine 242, sine -81;
// gx = 5,808, gy = -972, grip 5,888 against a demand of 5,888.
TEST(Traction, GripEllipse)
{
    struct row {
        const char *name;
        int32_t longitudinal, lateral;
        int32_t grip;
        int32_t grip_lateral = 4096; // the longitudinal grip is 4,096
    };
    const row rows[] = {
        {"braking inside", 6144, 0, 1},
        {"braking past", 6145, 0, 0},
        {"cornering inside", 0, -6144, 1},
        {"cornering past", 0, 6145, 0},
        {"diagonal inside", 4000, 4000, 1},
        {"diagonal past", 4400, 4400, 0},
        {"accelerating past", -4400, -4400, 0},
        {"unequal: braking inside", 3072, 0, 1, 2048},
        {"unequal: braking past", 3073, 0, 0, 2048},
        {"unequal: accelerating past", -3073, 0, 0, 2048},
        {"unequal: cornering inside", 0, 6144, 1, 2048},
        {"unequal: cornering past", 0, -6145, 0, 2048},
        // angle 3,454
        {"unequal: braking, left: inside", 3534, 2356, 1, 2048},
        {"unequal: braking, left: past", 3537, 2358, 0, 2048},
        // angle 642: cosine 141, sine 213, grip 4,240
        {"unequal: accelerating, left: inside", -3528, 2352, 1, 2048},
        {"unequal: accelerating, left: past", -3531, 2354, 0, 2048},
        // angle 2,048 + 642 = 2,690: cosine -142, sine -214, grip 4,267
        {"unequal: braking, right: inside", 3549, -2366, 1, 2048},
        {"unequal: braking, right: past", 3552, -2368, 0, 2048},
        // angle 2,048 - 642 = 1,406: cosine -142, sine 213, grip 4,260
        {"unequal: accelerating, right: inside", -3543, -2362, 1, 2048},
        {"unequal: accelerating, right: past", -3546, -2364, 0, 2048},
        // angle 3,887
        {"unequal: mostly cornering, braking: inside", 1862, 5586, 1, 2048},
        {"unequal: mostly cornering, braking: past", 1863, 5589, 0, 2048},
        // angle 2,048 - 209 = 1,839: cosine -243, sine 80, grip 5,910
        {"unequal: mostly cornering, accelerating: inside", -1869, -5607, 1, 2048},
        {"unequal: mostly cornering, accelerating: past", -1870, -5610, 0, 2048},
    };
    for (const row &r : rows) {
        taxi_traction_record t = demand(r.longitudinal, r.lateral, 30000);
        t.grip_lateral = r.grip_lateral;
        taxi_traction_state s{};
        taxi_tip_event e{};
        ASSERT_EQ(step(&t, &s, &e), 0) << r.name;
        EXPECT_EQ(t.grip, r.grip) << r.name;
        EXPECT_EQ(s.skid_latch, r.grip ? 0 : 1) << r.name;
        EXPECT_EQ(e.flag, r.grip ? 0u : 1u) << r.name;
    }
}

// The skid tip by speed: the first comparison signed, the rest unsigned.
TEST(Traction, SkidTipBySpeed)
{
    struct row {
        int32_t speed;
        uint32_t base, percent;
    };
    const row rows[] = {{45520, 0, 25}, {45521, 0, 50}, {91040, 0, 50}, {91041, 0, 75},
                        {136560, 0, 75}, {136561, 1, 0}, {-200000, 0, 25}};
    for (const row &r : rows) {
        taxi_traction_record t = demand(10000, 0, r.speed);
        taxi_traction_state s{};
        taxi_tip_event e{};
        ASSERT_EQ(step(&t, &s, &e), 0) << r.speed;
        EXPECT_EQ(e.flag, 1u) << r.speed;
        EXPECT_EQ(e.combo, 0u) << r.speed;
        EXPECT_EQ(e.base_dollars, r.base) << r.speed;
        EXPECT_EQ(e.percent, r.percent) << r.speed;
    }
    // One tip a skid: the latch holds it until the tyres grip again.
    taxi_traction_record t = demand(10000, 0, 50000);
    taxi_traction_state s{};
    s.skid_latch = 1;
    taxi_tip_event e{};
    ASSERT_EQ(step(&t, &s, &e), 0);
    EXPECT_EQ(t.grip, 0);
    EXPECT_EQ(e.flag, 0u);
    t = demand(100, 0, 50000);
    ASSERT_EQ(step(&t, &s, &e), 0);
    EXPECT_EQ(s.skid_latch, 0);
}

// An armed flick slides on a fraction of the tyres' grip (not of the 1.5
// times of the ellipse): a 32nd (128 each way) while the hold is short or
// the speed below 30 km/h, an 8th (512) when held through at speed or in a
// challenge.
TEST(Traction, ArmedFlickReducesTheGrip)
{
    struct row {
        const char *name;
        uint8_t hold;
        int32_t speed;
        uint8_t rule_byte, no_reduce, finished;
        int32_t window;
        int32_t demand;
        int32_t grip;
        uint8_t reduced;
    };
    const row rows[] = {
        {"short hold: a 32nd", 50, 50000, 0, 0, 0, 0, 129, 0, 1},
        {"short hold, within", 50, 50000, 0, 0, 0, 0, 128, 1, 1},
        {"held through at speed: an 8th", 120, 34140, 0, 0, 0, 0, 513, 0, 1},
        {"held through, within", 120, 34140, 0, 0, 0, 0, 512, 1, 1},
        {"held through slowly: a 32nd", 120, 34139, 0, 0, 0, 0, 129, 0, 1},
        {"challenge: an 8th", 0, 0, 0x80, 0, 0, 0, 512, 1, 1},
        {"the override byte keeps full grip", 50, 50000, 0, 1, 0, 0, 6144, 1, 0},
        {"a finished drive keeps full grip", 50, 50000, 0, 0, 1, 0, 6144, 1, 0},
        {"full grip with the window open keeps the flag", 50, 50000, 0, 1, 0, 10, 6144, 1, 1},
    };
    for (const row &r : rows) {
        taxi_traction_record t = demand(r.demand, 0, r.speed, TAXI_FLICK_ARMED, r.hold);
        taxi_traction_state s{};
        s.rule_byte = r.rule_byte;
        s.no_reduced_grip = r.no_reduce;
        s.finished = r.finished;
        s.flick_window = r.window;
        s.reduced_grip = 1;
        taxi_tip_event e{};
        ASSERT_EQ(step(&t, &s, &e), 0) << r.name;
        EXPECT_EQ(t.grip, r.grip) << r.name;
        EXPECT_EQ(s.reduced_grip, r.reduced) << r.name;
    }
}

TEST(Traction, DisengagedSlowsAndHugeDemandsAreRefused)
{
    taxi_traction_record t = demand(0, 0, 100000, 0, 0, TAXI_STATE_DISENGAGED);
    taxi_traction_state s{};
    taxi_tip_event e{};
    ASSERT_EQ(step(&t, &s, &e), 0);
    EXPECT_EQ(t.speed, 99487); // 100,000 x 4,075 >> 12

    // Above 2^23 the index product wraps negative: the arctangent index is
    // out of range and the step is refused with nothing written.
    t = demand(8388609, 8388609, 100000);
    const taxi_traction_record before = t;
    s.skid_latch = 7;
    EXPECT_EQ(step(&t, &s, &e), -1);
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
    EXPECT_EQ(s.skid_latch, 7);
    EXPECT_EQ(taxi_traction_step(&t, &s, nullptr, vehicle_fixture_tables()->arctan, &e), -1);
}

// The hook sees the records before and after each successful step.
TEST(Traction, ObserverSeesBeforeAndAfter)
{
    static int calls;
    static int32_t grip_before, grip_after;
    calls = 0;
    taxi_traction_observer([](const taxi_traction_record *before, const taxi_traction_state *,
                              const taxi_traction_record *after, const taxi_traction_state *state,
                              const taxi_tip_event *events) {
        ++calls;
        grip_before = before->grip;
        grip_after = after->grip;
        EXPECT_EQ(state->skid_latch, 1);
        EXPECT_EQ(events->flag, 1u);
    });
    taxi_traction_record t = demand(10000, 0, 50000);
    taxi_traction_state s{};
    taxi_tip_event e{};
    EXPECT_EQ(step(&t, &s, &e), 0);
    taxi_traction_observer(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(grip_before, 1);
    EXPECT_EQ(grip_after, 0);
}
