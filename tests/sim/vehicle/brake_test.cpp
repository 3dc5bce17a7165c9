#include <gtest/gtest.h>

#include <cstring>

#include "sim/vehicle/brake.h"
#include "tests/sim/vehicle_fixture.h"

namespace {

taxi_drivetrain first_gear(int32_t speed)
{
    taxi_vehicle v;
    taxi_drive_context c;
    vehicle_fixture_start(&v, &c, 0, {0, 0, 0}, 0);
    v.drivetrain.gear = 1;
    v.drivetrain.speed = speed;
    v.drivetrain.rpm = 3000;
    v.drivetrain.window_a = v.drivetrain.window_b = v.drivetrain.window_c = 40;
    v.drivetrain.boost_c = 9;
    return v.drivetrain;
}

taxi_brake_record record(bool brake, bool finished = false, uint8_t rule_byte = 0, bool succeeded = false)
{
    taxi_brake_record r{};
    r.delta = 1;
    r.brake = brake;
    r.finished = finished;
    r.rule_byte = rule_byte;
    r.succeeded = succeeded;
    r.gear_sounds = 1;
    return r;
}

} // namespace

// Braking takes its work off the kinetic energy: at 60,000 the energy is
// ((600 x 3,750) / 256 = 8,789) x 3,750 / 256 = 128,745; braking (block 0:
// 2 x 66,000) takes 132,000 / 60 = 2,200 a tick, leaving
// n = (126,545 << 8) / 600 = 53,992 and the speed floor(sqrt(n)) << 8 =
// 232 << 8 = 59,392. The loss of 608 a tick is (608 x 60 << 12) / 40,181 =
// 3,718 of deceleration, a 32nd of it at once; the engine follows the
// wheels in first gear at 5,542 rpm.
TEST(Brake, BrakingTakesWorkOffTheEnergy)
{
    struct row {
        const char *name;
        int32_t speed;
        bool reverse_selected, brake;
        int32_t boost_a;
        int32_t speed_after, decel_after;
        int16_t rpm_after;
        uint8_t timer_after;
        int32_t windows_after;
    };
    const row rows[] = {
        {"braking", 60000, false, true, 0, 59392, 116, 5542, 128, 0},
        // Rolling forward with reverse selected drags with the base force
        // alone (66,000 / 60 = 1,100 a tick) and is no braking.
        {"forward against reverse", 60000, true, false, 0, 59648, 67, 5568, 0, 40},
        // Rolling back in drive while boost A runs drags with four times it.
        {"backward against drive, boosted", -60000, false, false, 50, -58880, -214, 3000, 0, 40},
        {"coasting forward: nothing", 60000, false, false, 0, 60000, 0, 3000, 0, 40},
    };
    for (const row &r : rows) {
        taxi_drivetrain d = first_gear(r.speed);
        if (r.reverse_selected)
            d.flags = TAXI_DRIVER_REVERSE;
        d.boost_a = r.boost_a;
        d.shift_timer = r.speed < 0 ? 1 : 0; // backing: keep the engine speed out of it
        taxi_brake_record rec = record(r.brake);
        uint8_t stop = 0x55;
        taxi_brake_events events{};
        ASSERT_EQ(taxi_brake_update(&d, &rec, &stop, &events), 0) << r.name;
        EXPECT_EQ(d.speed, r.speed_after) << r.name;
        EXPECT_EQ(d.deceleration, r.decel_after) << r.name;
        EXPECT_EQ(d.rpm, r.rpm_after) << r.name;
        EXPECT_EQ(d.brake_timer, r.timer_after) << r.name;
        EXPECT_EQ(d.window_a, r.windows_after) << r.name;
        EXPECT_EQ(d.window_c, r.windows_after) << r.name;
        EXPECT_EQ(d.boost_c, r.windows_after ? 9 : 0) << r.name;
        EXPECT_EQ(stop, r.speed_after == r.speed ? 0x55 : 0) << r.name << ": the stop flag is written when the step acts";
        EXPECT_EQ(events.stop_count, 0u) << r.name;
    }
}

// Rolling forward at 60,000 with reverse selected drags with the base force
// (66,000), plus five times it while boost B runs and three times it while
// the boost factor is above 4,710; a running boost A counts only in drive.
// From the energy 128,745: 1,100 a tick leaves n = (127,645 << 8) / 600 =
// 54,461 (233 << 8 = 59,648); 6,600 leaves 52,115 (228: 58,368); 4,400
// leaves 53,053 (230: 58,880); 9,900 leaves 50,707 (225: 57,600).
TEST(Brake, AgainstReverseByBoost)
{
    struct row {
        const char *name;
        int32_t boost_a, boost_b, boost_factor;
        int32_t speed_after;
    };
    const row rows[] = {
        {"base force", 0, 0, 4096, 59648},
        {"boost B", 0, 30, 4096, 58368},
        {"boost factor above 4,710", 0, 0, 4711, 58880},
        {"boost factor at 4,710", 0, 0, 4710, 59648},
        {"both", 0, 30, 5324, 57600},
        {"boost A only counts in drive", 50, 0, 4096, 59648},
    };
    for (const row &r : rows) {
        taxi_drivetrain d = first_gear(60000);
        d.flags = TAXI_DRIVER_REVERSE;
        d.boost_a = r.boost_a;
        d.boost_b = r.boost_b;
        d.boost_factor = r.boost_factor;
        taxi_brake_record rec = record(false);
        uint8_t stop = 0x55;
        taxi_brake_events events{};
        ASSERT_EQ(taxi_brake_update(&d, &rec, &stop, &events), 0) << r.name;
        EXPECT_EQ(d.speed, r.speed_after) << r.name;
        // No braking: the boosts and windows stay.
        EXPECT_EQ(d.boost_b, r.boost_b) << r.name;
        EXPECT_EQ(d.window_b, 40) << r.name;
        EXPECT_EQ(d.brake_timer, 0) << r.name;
    }
}

// Braking from 1,000: the energy (62 x 600 / 256 = 145) x 62 / 256 = 35 is
// gone in one tick; stopping sounds once, unless the throttle is on or
// gear sounds are off.
TEST(Brake, BrakingToRestSoundsTheStop)
{
    struct row {
        const char *name;
        bool accelerate, sounds;
        uint32_t stops;
    };
    const row rows[] = {{"stop", false, true, 1}, {"on the throttle", true, true, 0}, {"sounds off", false, false, 0}};
    for (const row &r : rows) {
        taxi_drivetrain d = first_gear(1000);
        taxi_brake_record rec = record(true);
        rec.accelerate = r.accelerate;
        rec.gear_sounds = r.sounds;
        uint8_t stop = 0;
        taxi_brake_events events{};
        ASSERT_EQ(taxi_brake_update(&d, &rec, &stop, &events), 0) << r.name;
        EXPECT_EQ(d.speed, 0) << r.name;
        EXPECT_EQ(d.rpm, 0) << r.name; // the wheels stand; the gear clamp lifts it to idle later
        EXPECT_EQ(events.stop_count, r.stops) << r.name;
        EXPECT_EQ(events.stop_id, r.stops ? 24u : 0u) << r.name;
    }
}

// The end of a drive stops the vehicle with the braking force; a succeeded
// challenge is left to roll, a failed one is stopped.
TEST(Brake, EndOfDriveStops)
{
    struct row {
        const char *name;
        uint8_t rule_byte;
        bool succeeded;
        uint8_t stop;
        int32_t speed_after;
    };
    const row rows[] = {
        {"ordinary drive", 0, false, 1, 59392},
        {"ordinary drive, succeeded means nothing", 0, true, 1, 59392},
        {"failed challenge", 0x80, false, 1, 59392},
        {"succeeded challenge rolls on", 0x80, true, 0x55, 60000},
        {"-96 is no challenge", 0xA0, true, 1, 59392},
    };
    for (const row &r : rows) {
        taxi_drivetrain d = first_gear(60000);
        taxi_brake_record rec = record(false, true, r.rule_byte, r.succeeded);
        uint8_t stop = 0x55;
        taxi_brake_events events{};
        ASSERT_EQ(taxi_brake_update(&d, &rec, &stop, &events), 0) << r.name;
        EXPECT_EQ(stop, r.stop) << r.name;
        EXPECT_EQ(d.speed, r.speed_after) << r.name;
    }
}

TEST(Brake, RefusalsWriteNothing)
{
    struct row {
        const char *name;
        int32_t mass, delta;
        uint8_t gear;
    };
    const row rows[] = {{"mass 1: no half mass", 1, 1, 1}, {"zero delta", 1200, 0, 1}, {"gear 8", 1200, 1, 8}};
    for (const row &r : rows) {
        taxi_drivetrain d = first_gear(60000);
        d.mass = r.mass;
        d.gear = r.gear;
        const taxi_drivetrain before = d;
        taxi_brake_record rec = record(true);
        rec.delta = r.delta;
        uint8_t stop = 0x55;
        taxi_brake_events events{};
        EXPECT_EQ(taxi_brake_update(&d, &rec, &stop, &events), -1) << r.name;
        EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0) << r.name;
        EXPECT_EQ(stop, 0x55) << r.name;
    }
}
