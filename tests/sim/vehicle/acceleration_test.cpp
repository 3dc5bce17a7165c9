#include <gtest/gtest.h>

#include <cstring>

#include "sim/vehicle/acceleration.h"
#include "tests/sim/vehicle_fixture.h"

namespace {

taxi_drivetrain drivetrain(uint8_t gear, int32_t speed, int16_t rpm)
{
    taxi_vehicle v;
    taxi_drive_context c;
    vehicle_fixture_start(&v, &c, 0, {0, 0, 0}, 0);
    v.drivetrain.gear = gear;
    v.drivetrain.speed = speed;
    v.drivetrain.rpm = rpm;
    return v.drivetrain;
}

taxi_acceleration_record record(bool accelerate, int32_t delta = 1)
{
    taxi_acceleration_record r{};
    r.delta = delta;
    r.ticks = 1;
    r.accelerate = accelerate;
    return r;
}

int step(taxi_drivetrain *d, const taxi_acceleration_record &r, taxi_acceleration_context *c)
{
    taxi_drive_event_list e{};
    return taxi_acceleration_update(d, &r, c, vehicle_fixture_tables()->trig, &e);
}

} // namespace

// Full throttle from rest in first gear (block 0, hand values as in the
// driver step's engage tick): a = 26,388, speed 439, and the wheels turn
// the engine at 38 rpm (the gear clamp lifts it to idle afterwards).
// Boost A, fired by its window, adds (((100 x a) / 100) << 13) >> 12 = 2a:
// 79,164, speed 1,319; boost C on top of it doubles on again: 237,492,
// speed 3,958. Boost B adds (50 x a) / 100 in reverse: -26,391 - 13,195.
TEST(Acceleration, ThrottleAndBoosts)
{
    struct row {
        const char *name;
        bool reverse;
        int32_t window_a, window_b, window_c, boost_b;
        int32_t speed, last, decel;
        int16_t rpm;
        int32_t factor, boost_a_after, boost_c_after;
        uint8_t fired;
        int32_t mark;
    };
    const row rows[] = {
        {"plain", false, 0, 0, 0, 0, 439, 26388, -84, 38, 4096, 0, 0, 0, 0},
        {"boost A fires", false, 100, 50, 0, 0, 1319, 79164, -252, 116, 4710, 100, 0, 1, 0},
        {"boost C on A", false, 100, 0, 100, 0, 3958, 237492, -756, 362, 5324, 100, 100, 1, 8192},
        {"boost B in reverse", true, 0, 0, 0, 50, -659, -39586, 0, 0, 4096, 0, 0, 0, 0},
    };
    for (const row &r : rows) {
        taxi_drivetrain d = drivetrain(1, 0, 800);
        if (r.reverse)
            d.flags = TAXI_DRIVER_REVERSE;
        d.window_a = r.window_a;
        d.window_b = r.window_b;
        d.window_c = r.window_c;
        d.boost_b = r.boost_b;
        d.flick_state = TAXI_FLICK_REVERSE;
        taxi_acceleration_context c{};
        c.flick_window = 30;
        c.spin_angle = 77;
        ASSERT_EQ(step(&d, record(true), &c), 0) << r.name;
        EXPECT_EQ(d.speed, r.speed) << r.name;
        EXPECT_EQ(d.last_acceleration, r.last) << r.name;
        if (!r.reverse) {
            EXPECT_EQ(d.deceleration, r.decel) << r.name;
            EXPECT_EQ(d.rpm, r.rpm) << r.name;
            EXPECT_EQ(d.top_speed, r.speed) << r.name;
        } else {
            EXPECT_EQ(d.reverse_timer, 128) << r.name;
            EXPECT_EQ(d.top_speed, 0) << r.name;
        }
        EXPECT_EQ(d.torque_scale, 4092) << r.name; // the boost factor is read before it fires
        EXPECT_EQ(d.boost_factor, r.factor) << r.name;
        EXPECT_EQ(d.boost_a, r.boost_a_after) << r.name;
        EXPECT_EQ(d.boost_b, r.reverse ? 50 : r.window_b) << r.name;
        EXPECT_EQ(d.boost_c, r.boost_c_after) << r.name;
        EXPECT_EQ(c.boost_a_fired, r.fired) << r.name;
        EXPECT_EQ(c.boost_c_mark, r.mark) << r.name;
        // Boost A ends the flick.
        EXPECT_EQ(d.flick_state, r.fired ? 0 : 1) << r.name;
        EXPECT_EQ(c.flick_window, r.fired ? 0 : 30) << r.name;
        EXPECT_EQ(c.spin_angle, r.fired ? 0 : 77) << r.name;
    }
}

// The torque scale returns to 4,096 under a boost and otherwise falls 4 a
// tick to 3,584, compared unsigned (a scale that would go below 0 stays
// where the subtraction put it).
TEST(Acceleration, TorqueScale)
{
    struct row {
        int32_t factor, scale, ticks, after;
    };
    const row rows[] = {{4710, 3600, 1, 4096}, {4096, 4096, 1, 4092}, {4096, 3586, 1, 3584},
                        {4096, 3584, 1, 3584}, {4096, 100, 30, -20}};
    for (const row &r : rows) {
        taxi_drivetrain d = drivetrain(0, 0, 800);
        d.boost_factor = r.factor;
        d.torque_scale = r.scale;
        taxi_acceleration_record rec = record(false);
        rec.ticks = r.ticks;
        taxi_acceleration_context c{};
        ASSERT_EQ(step(&d, rec, &c), 0) << r.scale;
        EXPECT_EQ(d.torque_scale, r.after) << r.scale;
    }
}

// Off the throttle the boosts end, except during a shift; in neutral the
// smoothed deceleration eases toward 0 by a 32nd.
TEST(Acceleration, OffTheThrottle)
{
    taxi_drivetrain d = drivetrain(0, 5000, 800);
    d.boost_a = 40;
    d.boost_b = 40;
    d.deceleration = 320;
    taxi_acceleration_context c{};
    ASSERT_EQ(step(&d, record(false), &c), 0);
    EXPECT_EQ(d.boost_a, 0);
    EXPECT_EQ(d.boost_b, 0);
    EXPECT_EQ(d.speed, 5000);
    EXPECT_EQ(d.deceleration, 310);

    d.boost_a = 40;
    d.shift_timer = 3;
    ASSERT_EQ(step(&d, record(false), &c), 0);
    EXPECT_EQ(d.boost_a, 40);
}

// In a challenge that is finished and failed the vehicle gets no drive at
// all; a succeeded one still drives.
TEST(Acceleration, FinishedFailedChallengeChangesNothing)
{
    for (uint8_t succeeded : {0, 1}) {
        taxi_drivetrain d = drivetrain(1, 0, 800);
        const taxi_drivetrain before = d;
        taxi_acceleration_record rec = record(true);
        rec.rule_byte = 0x80;
        rec.finished = 1;
        rec.succeeded = succeeded;
        taxi_acceleration_context c{};
        ASSERT_EQ(step(&d, rec, &c), 0);
        EXPECT_EQ(std::memcmp(&d, &before, sizeof d) == 0, succeeded == 0) << int{succeeded};
    }
}

TEST(Acceleration, Refusals)
{
    struct row {
        const char *name;
        uint8_t gear;
        int32_t speed;
        bool accelerate;
        int32_t delta;
        int field; // 0 none, 1 mass, 2 radius, 3 circumference
        int status;
    };
    const row rows[] = {
        {"zero mass", 1, 1000, true, 1, 1, -1},
        {"zero driven radius", 1, 1000, true, 1, 2, -1},
        {"zero driven circumference off the throttle", 1, 1000, false, 1, 3, -1},
        {"gear 8 moving", 8, 1000, false, 1, 0, -1},
        {"gear 8 at rest off the throttle needs no ratio", 8, 0, false, 1, 0, 0},
        {"zero delta", 1, 1000, true, 0, 0, -1},
        {"a delta of 61 ticks: 60 / 61 = 0", 1, 1000, true, 61, 0, -1},
    };
    for (const row &r : rows) {
        taxi_drivetrain d = drivetrain(r.gear, r.speed, 3000);
        vehicle_fixture_zero_divisor(&d, r.field);
        const taxi_drivetrain before = d;
        taxi_acceleration_context c{};
        EXPECT_EQ(step(&d, record(r.accelerate, r.delta), &c), r.status) << r.name;
        if (r.status != 0) {
            EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0) << r.name;
        }
    }
}

// The integration alone gives the engage tick from its torque and ratio.
TEST(Acceleration, IntegrateAlone)
{
    taxi_drivetrain d = drivetrain(1, 0, 800);
    taxi_drive_event_list e{};
    ASSERT_EQ(taxi_acceleration_integrate(&d, 232, 53042, 1, 1, vehicle_fixture_tables()->trig, &e), 0);
    EXPECT_EQ(d.speed, 439);
    EXPECT_EQ(d.last_acceleration, 26388);
    EXPECT_EQ(d.rpm, 38);
    EXPECT_EQ(d.deceleration, -84);
    EXPECT_EQ(taxi_acceleration_integrate(&d, 232, 53042, 1, 1, nullptr, &e), -1);
}
