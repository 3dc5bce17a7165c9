#include <gtest/gtest.h>

#include <cstring>

#include "sim/vehicle/gear.h"
#include "tests/sim/vehicle_fixture.h"

namespace {

struct geared {
    taxi_vehicle vehicle;
    taxi_drive_context context;
    taxi_driver_input input;
    taxi_drive_command command;
    taxi_drive_event_list events;
};

// Block 0 in `gear` at `speed` and `rpm`, with one tick of input.
geared setup(uint8_t gear, int32_t speed, int16_t rpm, const vehicle_fixture_controls &controls = {})
{
    geared g{};
    vehicle_fixture_start(&g.vehicle, &g.context, 0, {0, 0, 0}, 0);
    g.vehicle.drivetrain.gear = gear;
    g.vehicle.drivetrain.speed = speed;
    g.vehicle.drivetrain.rpm = rpm;
    vehicle_fixture_input(&g.input, &g.command, controls);
    g.input.command = g.command.bits;
    return g;
}

int update(geared *g) { return taxi_gear_update(&g->vehicle.drivetrain, &g->input, &g->context, &g->events); }

} // namespace

// A shift takes its ticks with the engine falling 100 rpm a tick unit, then
// engages the target and takes the engine speed from the wheels: second
// gear's overall ratio 8,602 x 15,155 >> 12 = 31,826; at 65,000 the wheels
// turn (65,000 x 60 / 8,312) = 469 times, and 469 x 31,826 >> 12 = 3,644 rpm.
TEST(Gear, ShiftRunsItsTicksThenEngages)
{
    geared g = setup(1, 65000, 6073);
    g.vehicle.drivetrain.target_gear = 2;
    g.vehicle.drivetrain.shift_timer = 2;
    ASSERT_EQ(update(&g), 0);
    EXPECT_EQ(g.vehicle.drivetrain.gear, 1);
    EXPECT_EQ(g.vehicle.drivetrain.rpm, 5973);
    EXPECT_EQ(g.vehicle.drivetrain.shift_timer, 1);
    ASSERT_EQ(update(&g), 0);
    EXPECT_EQ(g.vehicle.drivetrain.gear, 2);
    EXPECT_EQ(g.vehicle.drivetrain.rpm, 3644);
    EXPECT_EQ(g.vehicle.drivetrain.shift_timer, 0);
}

// With held shifts the shift waits while R or L is down and completes the
// tick they are let go.
TEST(Gear, HeldShiftWaitsForTheButtons)
{
    geared g = setup(1, 65000, 6073);
    g.vehicle.drivetrain.flags = TAXI_DRIVER_HELD_SHIFT;
    g.vehicle.drivetrain.target_gear = 2;
    g.vehicle.drivetrain.shift_timer = 5;
    g.input.command = TAXI_COMMAND_R;
    ASSERT_EQ(update(&g), 0);
    EXPECT_EQ(g.vehicle.drivetrain.shift_timer, 5);
    EXPECT_EQ(g.vehicle.drivetrain.gear, 1);
    g.input.command = 0;
    ASSERT_EQ(update(&g), 0);
    EXPECT_EQ(g.vehicle.drivetrain.shift_timer, 0);
    EXPECT_EQ(g.vehicle.drivetrain.gear, 2);
}

TEST(Gear, AutomaticShifting)
{
    struct row {
        const char *name;
        uint8_t gear;
        int32_t speed;
        int16_t rpm;
        uint8_t gear_after, target_after;
        int16_t timer_after;
    };
    const row rows[] = {
        {"upshift above 6,000", 2, 50000, 6001, 2, 3, 5},
        {"at 6,000 no upshift", 2, 50000, 6000, 2, 0, 0},
        {"top gear never upshifts", 5, 300000, 6400, 5, 0, 0},
        {"no upshift backwards", 2, -1, 6400, 2, 0, 0},
        {"from neutral straight into first", 0, 0, 6100, 1, 1, 5},
        {"downshift below 2,500", 3, 30000, 2499, 3, 2, 5},
        {"at 2,500 no downshift", 3, 30000, 2500, 3, 0, 0},
        {"no downshift from first", 1, 30000, 900, 1, 0, 0},
        {"no downshift backwards", 3, -1, 900, 3, 0, 0},
    };
    for (const row &r : rows) {
        geared g = setup(r.gear, r.speed, r.rpm);
        ASSERT_EQ(update(&g), 0) << r.name;
        EXPECT_EQ(g.vehicle.drivetrain.gear, r.gear_after) << r.name;
        EXPECT_EQ(g.vehicle.drivetrain.target_gear, r.target_after) << r.name;
        EXPECT_EQ(g.vehicle.drivetrain.shift_timer, r.timer_after) << r.name;
    }
}

// Leaving reverse sounds the shift, with its fast variant above 25 km/h
// either way; the drive action clears reverse and boost B and marks itself
// handled.
TEST(Gear, DriveActionSoundsAndWindows)
{
    struct row {
        const char *name;
        bool reverse_selected;
        int32_t speed;
        int16_t steering;
        uint8_t rule_byte;
        uint32_t sounds;
        int32_t window_a, window_c;
    };
    const row rows[] = {
        {"from reverse at 28,450", true, 28450, 0, 0, 1, 100, 0},
        {"from reverse at 28,451", true, 28451, 0, 0, 2, 100, 0},
        {"from reverse backing at -28,451", true, -28451, 0, 0, 2, 100, 0},
        {"already in drive: no sound", false, 28451, 0, 0, 0, 100, 0},
        {"turning: no boost window", false, 0, 768, 0, 0, 0, 0},
        {"fast in layout 0: windows A and C", false, 79660, -767, 0, 0, 100, 100},
        {"fast in layout 1: window A only", false, 79660, 0, 2, 0, 100, 0},
    };
    for (const row &r : rows) {
        geared g = setup(1, r.speed, 3000, {.drive = true, .gear_sounds = true});
        taxi_drivetrain &d = g.vehicle.drivetrain;
        if (r.reverse_selected)
            d.flags = TAXI_DRIVER_REVERSE;
        d.steering = r.steering;
        d.window_b = 50;
        d.boost_b = 7;
        d.boost_a = 9;
        g.input.rule_byte = r.rule_byte;
        ASSERT_EQ(update(&g), 0) << r.name;
        EXPECT_EQ(d.flags & TAXI_DRIVER_REVERSE, 0) << r.name;
        EXPECT_EQ(g.events.count, r.sounds) << r.name;
        if (r.sounds) {
            EXPECT_EQ(g.events.id[0], 25u) << r.name;
            EXPECT_EQ(g.events.id[1], r.sounds == 2 ? 43u : 0u) << r.name;
        }
        EXPECT_EQ(d.window_a, r.window_a) << r.name;
        EXPECT_EQ(d.window_c, r.window_c) << r.name;
        EXPECT_EQ(d.boost_a, r.window_c ? 0 : 9) << r.name;
        EXPECT_EQ(d.window_b, 0) << r.name;
        EXPECT_EQ(d.boost_b, 0) << r.name;
        EXPECT_EQ(d.boost_b_armed, 0) << r.name;
        EXPECT_EQ(d.drive_handled, 1) << r.name;
    }
}

// The flick: reverse while accelerating sets flick state 1; drive while
// still accelerating opens the 45-tick window. Selecting reverse off the
// throttle arms boost B's window instead, and the flick ends at once with
// the throttle off.
TEST(Gear, ReverseThenDriveOpensTheFlickWindow)
{
    geared g = setup(1, 0, 800, {.accelerate = true, .reverse = true});
    g.vehicle.drivetrain.window_a = 60;
    g.vehicle.drivetrain.boost_a = 60;
    ASSERT_EQ(update(&g), 0);
    taxi_drivetrain &d = g.vehicle.drivetrain;
    EXPECT_EQ(d.flags & TAXI_DRIVER_REVERSE, TAXI_DRIVER_REVERSE);
    EXPECT_EQ(d.flick_state, TAXI_FLICK_REVERSE);
    // A forward boost running under throttle arms boost B, and reverse ends A.
    EXPECT_EQ(d.window_b, 100);
    EXPECT_EQ(d.boost_b_armed, 1);
    EXPECT_EQ(d.drive_handled, 0);
    EXPECT_EQ(d.window_a, 0);
    EXPECT_EQ(d.boost_a, 0);

    vehicle_fixture_input(&g.input, &g.command, {.accelerate = true, .drive = true});
    ASSERT_EQ(update(&g), 0);
    EXPECT_EQ(d.flags & TAXI_DRIVER_REVERSE, 0);
    EXPECT_EQ(g.context.flick_window, 45);
    EXPECT_EQ(g.context.flick_active, 1);
    EXPECT_EQ(d.flick_state, TAXI_FLICK_REVERSE);

    geared off = setup(1, 0, 800, {.reverse = true});
    ASSERT_EQ(update(&off), 0);
    EXPECT_EQ(off.vehicle.drivetrain.flags & TAXI_DRIVER_REVERSE, TAXI_DRIVER_REVERSE);
    EXPECT_EQ(off.vehicle.drivetrain.flick_state, TAXI_FLICK_NONE);
    EXPECT_EQ(off.vehicle.drivetrain.window_b, 100);

    // In layout 1, reverse off the throttle and the brake at speed opens
    // window C.
    geared fast = setup(1, 79660, 3000, {.reverse = true});
    fast.input.rule_byte = 2;
    ASSERT_EQ(update(&fast), 0);
    EXPECT_EQ(fast.vehicle.drivetrain.window_c, 100);
}

// An armed flick counts the ticks its layout's button is held (an 8-bit
// sum, capped at 120) and ends with the throttle off, without the button,
// or below 30 km/h once fully held.
TEST(Gear, FlickHold)
{
    struct row {
        const char *name;
        uint8_t rule_byte;
        uint8_t held_key;
        bool accelerate;
        int32_t speed;
        uint8_t hold;
        int32_t ticks;
        uint8_t flick_after, hold_after;
    };
    const uint8_t kNone = 0xFF;
    const row rows[] = {
        {"R counts in layout 0", 0, TAXI_KEY_INDEX_R, true, 50000, 119, 1, 2, 120},
        {"L counts in layout 0", 0, TAXI_KEY_INDEX_L, true, 50000, 10, 3, 2, 13},
        {"capped at 120", 0, TAXI_KEY_INDEX_R, true, 50000, 120, 1, 2, 120},
        {"the sum is 8-bit", 0, TAXI_KEY_INDEX_R, true, 50000, 100, 200, 2, 44},
        {"full hold ends below 34,140", 0, TAXI_KEY_INDEX_R, true, 34139, 120, 1, 0, 0},
        {"full hold goes on at 34,140", 0, TAXI_KEY_INDEX_R, true, 34140, 120, 1, 2, 120},
        {"throttle off ends it", 0, TAXI_KEY_INDEX_R, false, 50000, 50, 1, 0, 0},
        {"without the button it ends", 0, kNone, true, 50000, 50, 1, 0, 0},
        {"layout 1 holds R only", 2, TAXI_KEY_INDEX_L, true, 50000, 50, 1, 0, 0},
        {"layout 2 holds A", 4, TAXI_KEY_INDEX_A, true, 50000, 50, 1, 2, 51},
        {"layout 3 has no button", 6, TAXI_KEY_INDEX_R, true, 50000, 50, 1, 0, 0},
    };
    for (const row &r : rows) {
        geared g = setup(3, r.speed, 3000, {.accelerate = r.accelerate});
        g.vehicle.drivetrain.flick_state = TAXI_FLICK_ARMED;
        g.vehicle.drivetrain.flick_hold = r.hold;
        g.input.rule_byte = r.rule_byte;
        g.input.ticks = r.ticks;
        if (r.held_key != kNone)
            g.input.held[r.held_key] = 1;
        g.context.flick_window = 30;
        g.context.spin_angle = 500;
        ASSERT_EQ(update(&g), 0) << r.name;
        EXPECT_EQ(g.vehicle.drivetrain.flick_state, r.flick_after) << r.name;
        EXPECT_EQ(g.vehicle.drivetrain.flick_hold, r.hold_after) << r.name;
        EXPECT_EQ(g.context.flick_window, r.flick_after ? 30 : 0) << r.name;
        EXPECT_EQ(g.context.spin_angle, r.flick_after ? 500 : 0) << r.name;
    }
}

// The flick's button is a held key of the tick, not a gear request: a drive
// request (what a scripted flick asks for) reopens the window of an armed
// flick but does not hold it; the held shoulder key does, request or not.
TEST(Gear, AGearRequestDoesNotHoldAnArmedFlick)
{
    struct row {
        const char *name;
        bool drive, shoulder;
        uint8_t flick_after, hold_after;
        int32_t window_after;
    };
    const row rows[] = {
        {"drive request, shoulder released", true, false, 0, 0, 0},
        {"drive request, shoulder held", true, true, 2, 11, 45},
        {"no request, shoulder held", false, true, 2, 11, 30},
    };
    for (const row &r : rows) {
        geared g = setup(3, 50000, 3000, {.accelerate = true, .drive = r.drive});
        g.vehicle.drivetrain.flick_state = TAXI_FLICK_ARMED;
        g.vehicle.drivetrain.flick_hold = 10;
        g.input.held[TAXI_KEY_INDEX_R] = r.shoulder ? 1 : 0;
        g.context.flick_window = 30;
        ASSERT_EQ(update(&g), 0) << r.name;
        EXPECT_EQ(g.vehicle.drivetrain.flick_state, r.flick_after) << r.name;
        EXPECT_EQ(g.vehicle.drivetrain.flick_hold, r.hold_after) << r.name;
        EXPECT_EQ(g.context.flick_window, r.window_after) << r.name;
    }
}

TEST(Gear, StopOrFreezeChangesNothingAndABadGearFails)
{
    for (int which = 0; which < 2; ++which) {
        geared g = setup(1, 65000, 6100, {.accelerate = true, .reverse = true, .gear_sounds = true});
        g.vehicle.drivetrain.shift_timer = 3;
        (which ? g.input.freeze : g.input.stop) = 1;
        const geared before = g;
        ASSERT_EQ(update(&g), 0);
        EXPECT_EQ(std::memcmp(&g.vehicle, &before.vehicle, sizeof g.vehicle), 0);
        EXPECT_EQ(std::memcmp(&g.context, &before.context, sizeof g.context), 0);
        EXPECT_EQ(std::memcmp(&g.events, &before.events, sizeof g.events), 0);
    }
    // A shift ending in a gear past 7 cannot take its engine speed.
    geared g = setup(7, 65000, 3000);
    g.vehicle.drivetrain.target_gear = 8;
    g.vehicle.drivetrain.shift_timer = 1;
    const taxi_drivetrain before = g.vehicle.drivetrain;
    EXPECT_EQ(update(&g), -1);
    EXPECT_EQ(std::memcmp(&g.vehicle.drivetrain, &before, sizeof before), 0);
    EXPECT_EQ(taxi_gear_update(nullptr, &g.input, &g.context, &g.events), -1);
}

// The rev limit: with a gear in, the engine is held to 6,500 rpm and the
// speeds to what 6,500 rpm allows: first gear (6,500 x 4,096 / 53,042) x
// 8,312 / 60 = 69,405; backwards the reverse ratio (-13,517 x 15,155 >> 12 =
// -50,013) allows 73,699, and the limited speed takes the ratio's sign, even
// a forward free-revving speed.
TEST(Gear, ClampHoldsTheRevLimit)
{
    struct row {
        const char *name;
        uint8_t gear;
        int16_t rpm;
        int32_t speed, free_speed;
        int status;
        int16_t rpm_after;
        int32_t speed_after, free_after;
    };
    const row rows[] = {
        {"over the limit", 1, 7000, 0, 0, 0, 6500, 0, 0},
        {"under idle", 1, 700, 0, 0, 0, 800, 0, 0},
        {"neutral: no limit", 0, 7000, 80000, 90000, 0, 7000, 80000, 90000},
        {"neutral under idle", 0, 700, 0, 0, 0, 800, 0, 0},
        {"first gear speeds", 1, 3000, 80000, 90000, 0, 3000, 69405, 69405},
        {"at the limit", 1, 3000, 69405, -69405, 0, 3000, 69405, -69405},
        {"backwards", 1, 3000, -80000, 80000, 0, 3000, -73699, -73699},
        {"gear 8", 8, 3000, 0, 0, -1, 3000, 0, 0},
    };
    for (const row &r : rows) {
        geared g = setup(r.gear, r.speed, r.rpm);
        g.vehicle.drivetrain.free_speed = r.free_speed;
        EXPECT_EQ(taxi_gear_clamp(&g.vehicle.drivetrain), r.status) << r.name;
        EXPECT_EQ(g.vehicle.drivetrain.rpm, r.rpm_after) << r.name;
        EXPECT_EQ(g.vehicle.drivetrain.speed, r.speed_after) << r.name;
        EXPECT_EQ(g.vehicle.drivetrain.free_speed, r.free_after) << r.name;
    }
}

// The engine-speed floor after engaging: the engine holds half the floor
// while the wheels turn it slower, and the floor sinks by 50 a tick unit;
// once the wheels catch up the floor is gone.
TEST(Gear, EngineSpeedFloorAndDrivenWheels)
{
    geared g = setup(1, 1614, 800);
    taxi_drivetrain &d = g.vehicle.drivetrain;
    d.rpm_floor = 800;
    // 1,614 turns the engine at (96,840 / 8,312 = 11) x 53,042 >> 12 = 142.
    ASSERT_EQ(taxi_gear_rpm_from_ratio(&d, 1, 53042, &g.events), 0);
    EXPECT_EQ(d.rpm, 400);
    EXPECT_EQ(d.rpm_floor, 750);
    d.speed = 65000; // 6,073 rpm
    ASSERT_EQ(taxi_gear_rpm_from_ratio(&d, 1, 53042, &g.events), 0);
    EXPECT_EQ(d.rpm, 6073);
    EXPECT_EQ(d.rpm_floor, -1);

    // No driven wheels: the engine reads 0 and the list's fourth word says so.
    d.flags = 2 << TAXI_DRIVER_WHEELS_SHIFT;
    ASSERT_EQ(taxi_gear_rpm_from_ratio(&d, 1, 53042, &g.events), 0);
    EXPECT_EQ(d.rpm, 0);
    EXPECT_EQ(g.events.id[2], 1u);
    EXPECT_EQ(g.events.count, 0u);

    // A driven tyre without a circumference fails.
    d.flags = 1 << TAXI_DRIVER_WHEELS_SHIFT;
    d.tyre1_circumference = 0;
    d.rpm = 1234;
    EXPECT_EQ(taxi_gear_rpm_from_ratio(&d, 1, 53042, &g.events), -1);
    EXPECT_EQ(d.rpm, 1234);
}
