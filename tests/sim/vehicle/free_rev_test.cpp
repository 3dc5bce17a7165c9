#include <gtest/gtest.h>

#include <cstring>

#include "sim/vehicle/free_rev.h"
#include "tests/sim/vehicle_fixture.h"

namespace {

taxi_drivetrain neutral(int32_t free_speed, int16_t rpm)
{
    taxi_vehicle v;
    taxi_drive_context c;
    vehicle_fixture_start(&v, &c, 0, {0, 0, 0}, 0);
    v.drivetrain.free_speed = free_speed;
    v.drivetrain.rpm = rpm;
    v.drivetrain.deceleration = 50;
    return v.drivetrain;
}

} // namespace

// Free revving through first gear (overall 53,042) on block 0:
// - throttle at idle: torque 118, force (118 x 53,042 / 1,323 x 24,576) >> 12
//   = 28,380, a = (28,380 << 12) / 1,200 = 96,870, free speed 96,870 / 60 =
//   1,614, which turns the engine at 142 rpm;
// - engine friction at 100,000: w = ((100,000 / 60) << 12) / 8,312 = 820,
//   torque (-39,781 x 820) >> 18 = -125, force -30,066, a = -102,625: 98,290
//   and 9,181 rpm;
// - a whole second at 100: friction -8, a = -6,553 with q = 1: held at 0;
// - over the rev limit the throttle gives nothing, and the engine follows
//   the free speed of 50,000 at 4,661 rpm.
TEST(FreeRev, EngineSpinsUpAndDown)
{
    struct row {
        const char *name;
        int32_t free_speed;
        int16_t rpm;
        uint8_t bits;
        int32_t delta;
        int32_t free_after;
        int16_t rpm_after;
        uint8_t flags_after;
    };
    const uint8_t kThrottle = TAXI_COMMAND_ACCELERATE;
    const row rows[] = {
        {"throttle at idle", 0, 800, kThrottle, 1, 1614, 142, 0},
        {"friction", 100000, 3000, 0, 1, 98290, 9181, 0},
        {"never below 0", 100, 800, 0, 60, 0, 0, 0},
        {"over the rev limit", 50000, 7000, kThrottle, 1, 50000, 4661, TAXI_DRIVER_OVER_REV},
    };
    for (const row &r : rows) {
        taxi_drivetrain d = neutral(r.free_speed, r.rpm);
        taxi_drive_event_list e{};
        ASSERT_EQ(taxi_free_rev(&d, r.delta, r.bits, &e), 0) << r.name;
        EXPECT_EQ(d.free_speed, r.free_after) << r.name;
        EXPECT_EQ(d.rpm, r.rpm_after) << r.name;
        EXPECT_EQ(d.flags, r.flags_after) << r.name;
        EXPECT_EQ(d.deceleration, 0) << r.name;
        EXPECT_EQ(d.speed, 0) << r.name;
    }
}

TEST(FreeRev, ShiftsNoDrivenWheelsAndRefusals)
{
    // During a shift, off the throttle: no friction and the engine speed is
    // left to the shift.
    taxi_drivetrain d = neutral(50000, 3000);
    d.shift_timer = 2;
    taxi_drive_event_list e{};
    ASSERT_EQ(taxi_free_rev(&d, 1, 0, &e), 0);
    EXPECT_EQ(d.free_speed, 50000);
    EXPECT_EQ(d.rpm, 3000);

    // No driven wheels: the torque is the force, (118 << 12) / 1,200 = 402,
    // free speed 6, and the engine reads 0.
    d = neutral(0, 800);
    d.flags = 2 << TAXI_DRIVER_WHEELS_SHIFT;
    ASSERT_EQ(taxi_free_rev(&d, 1, TAXI_COMMAND_ACCELERATE, &e), 0);
    EXPECT_EQ(d.free_speed, 6);
    EXPECT_EQ(d.rpm, 0);
    EXPECT_EQ(e.id[2], 1u);

    // A first gear of ratio 0 turns nothing, so neither mass nor delta matter.
    d = neutral(500, 800);
    d.gear_ratio[0] = 0;
    d.mass = 0;
    ASSERT_EQ(taxi_free_rev(&d, 0, TAXI_COMMAND_ACCELERATE, &e), 0);
    EXPECT_EQ(d.free_speed, 500);

    struct row {
        const char *name;
        int field;
        int32_t delta;
        uint8_t bits;
    };
    const row rows[] = {
        {"zero mass", 1, 1, TAXI_COMMAND_ACCELERATE},
        {"zero delta", 0, 0, TAXI_COMMAND_ACCELERATE},
        {"zero driven radius", 2, 1, TAXI_COMMAND_ACCELERATE},
        {"zero driven circumference off the throttle", 3, 1, 0},
    };
    for (const row &r : rows) {
        d = neutral(500, 800);
        vehicle_fixture_zero_divisor(&d, r.field);
        const taxi_drivetrain before = d;
        EXPECT_EQ(taxi_free_rev(&d, r.delta, r.bits, &e), -1) << r.name;
        EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0) << r.name;
    }
}
