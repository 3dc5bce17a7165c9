#include <gtest/gtest.h>

#include <cstring>

#include "sim/vehicle/steering.h"
#include "tests/sim/vehicle_fixture.h"

// The wheel: the stick beyond +-7 sets it directly (8 times the value, as a
// 16-bit number, within the lock) with the steer bits of its side; the
// digital bits turn it by rate x delta (128 for block 0) and with neither
// it returns toward the centre. Steering while the flick window is open
// arms a flick whose reverse was selected.
TEST(Steering, Input)
{
    struct row {
        const char *name;
        int16_t analogue;
        uint8_t bits;
        int16_t position;
        uint8_t hold;
        int32_t window;
        uint8_t flick;
        int16_t position_after;
        uint8_t bits_after, flick_after;
    };
    const uint8_t L = TAXI_COMMAND_LEFT, R = TAXI_COMMAND_RIGHT, A = TAXI_COMMAND_ACCELERATE;
    const row rows[] = {
        {"stick 7: the buttons steer", 7, 0, 200, 0, 0, 0, 72, 0, 0},
        {"stick -7: the buttons steer", -7, L, 0, 0, 0, 0, 128, L, 0},
        {"stick 8", 8, A, 0, 0, 0, 0, 64, A | R, 0},
        {"stick -8", -8, A | R, 0, 0, 0, 0, -64, A | L, 0},
        {"stick beyond the lock", 300, 0, 0, 0, 0, 0, 1536, R, 0},
        {"stick 4,096 wraps to -32,768", 4096, 0, 0, 0, 0, 0, -1536, R, 0},
        {"the stick steers while held", 8, 0, 500, 1, 0, 0, 64, R, 0},
        {"left to the lock", 0, L, 1500, 0, 0, 0, 1536, L, 0},
        {"right to the lock", 0, R, -1500, 0, 0, 0, -1536, R, 0},
        {"left wins over right", 0, L | R, 0, 0, 0, 0, 128, L | R, 0},
        {"centring from the left", 0, 0, 100, 0, 0, 0, 0, 0, 0},
        {"centring from the right", 0, 0, -200, 0, 0, 0, -72, 0, 0},
        {"held: nothing moves", 0, L, 500, 1, 0, 0, 500, L, 0},
        {"steering in the window arms the flick", 0, R, 0, 0, 45, 1, -128, R, 2},
        {"no window, no flick", 0, R, 0, 0, 0, 1, -128, R, 1},
        {"centring arms nothing", 0, 0, 0, 0, 45, 1, 0, 0, 1},
    };
    for (const row &r : rows) {
        taxi_drivetrain d{};
        d.steering = r.position;
        d.flick_state = r.flick;
        d.flick_hold = 33;
        taxi_drive_command c{};
        c.bits = r.bits;
        c.steering = r.analogue;
        ASSERT_EQ(taxi_steering_input(&d, &c, 128, 1, r.hold, r.window), 0) << r.name;
        EXPECT_EQ(d.steering, r.position_after) << r.name;
        EXPECT_EQ(c.bits, r.bits_after) << r.name;
        EXPECT_EQ(d.flick_state, r.flick_after) << r.name;
        EXPECT_EQ(d.flick_hold, r.flick_after == 2 && r.flick == 1 ? 0 : 33) << r.name;
    }
    taxi_drive_command c{};
    EXPECT_EQ(taxi_steering_input(nullptr, &c, 128, 1, 0, 0), -1);
}

// rate x delta saturates at 32,767: from 1,024 x 32 = 32,768 on the wheel
// goes to the lock of its side (as 16 bits the step would be -32,768 and
// turn it the wrong way past the lock), and a centring wheel reaches 0.
TEST(Steering, LargeStepsSaturate)
{
    struct row {
        const char *name;
        uint16_t rate;
        int32_t delta;
        uint8_t bits;
        int16_t position, position_after;
    };
    const row rows[] = {
        {"32,767 to the left lock", 32767, 1, TAXI_COMMAND_LEFT, -1536, 1536},
        {"1,024 x 32 to the left lock", 1024, 32, TAXI_COMMAND_LEFT, 0, 1536},
        {"1,024 x 32 to the right lock", 1024, 32, TAXI_COMMAND_RIGHT, 0, -1536},
        {"65,535 x 2 to the left lock", 65535, 2, TAXI_COMMAND_LEFT, -1000, 1536},
        {"1,024 x 64 centres from the left", 1024, 64, 0, 1500, 0},
        {"1,024 x 64 centres from the right", 1024, 64, 0, -1500, 0},
    };
    for (const row &r : rows) {
        taxi_drivetrain d{};
        d.steering = r.position;
        taxi_drive_command c{};
        c.bits = r.bits;
        ASSERT_EQ(taxi_steering_input(&d, &c, r.rate, r.delta, 0, 0), 0) << r.name;
        EXPECT_EQ(d.steering, r.position_after) << r.name;
    }
}

namespace {

// A response's input with the wheel 1,536 off centre.
taxi_steering_state steering_state(int32_t speed, int32_t grip, uint8_t flick, uint8_t state, uint8_t contact)
{
    taxi_steering_state s{};
    s.speed = speed;
    s.grip = grip;
    s.flick_state = flick;
    s.state = state;
    s.contact = contact;
    s.steering = 1536;
    return s;
}

} // namespace

// The steering response's load factor and its bits: sliding off the
// throttle steers harder (2,662), sliding under throttle less (1,843) and
// an armed flick sliding slowly most (7,372 at rest, with the flick gain
// 12,288: 2,046 x 7,372 >> 12 = 3,682, turn rate 2,603). Without heading
// dynamics the limit field caps the response at (2,048 x 4,710 >>> 12) x
// 927 >> 12 = 532; with state bit 3 the rate is divided instead of shifted.
TEST(Steering, Response)
{
    struct row {
        const char *name;
        int32_t speed;
        int32_t grip;
        uint8_t flick, state, contact, command;
        int32_t limit;
        int32_t turn_rate;
        uint8_t state_after;
        int32_t limit_reached;
    };
    const uint8_t kAccel = TAXI_COMMAND_ACCELERATE, kBoth = TAXI_COMMAND_ACCELERATE | TAXI_COMMAND_BRAKE;
    const uint8_t kDyn = TAXI_MOTION_GROUND | TAXI_MOTION_DYNAMICS;
    const row rows[] = {
        // At rest the response is 927; 463 x 181 << 4 >> 12 = 327.
        {"gripping under throttle", 0, 1, 0, 0x10, kDyn, kAccel, 0, 327, 0x10, 0},
        {"gripping off the throttle", 0, 1, 0, 0x70, kDyn, 0, 0, 327, 0x30, 0},
        {"throttle and brake count as off", 0, 1, 0, 0x10, kDyn, kBoth, 0, 327, 0x30, 0},
        {"sliding off the throttle", 0, 0, 0, 0x10, kDyn, 0, 0, 602 * 181 * 16 >> 12, 0x30, 0},
        {"sliding under throttle", 0, 0, 0, 0x10, kDyn, kAccel, 0, 417 * 181 * 16 >> 12, 0x50, 0},
        {"armed flick sliding at rest", 0, 0, 2, 0x10, kDyn, kAccel, 0, 2603, 0x30, 0},
        {"no dynamics: the limit field", 0, 1, 0, 0x10, 1, kAccel, 300, 300 * 181 * 16 >> 12, 0x10, 0},
        {"no dynamics: capped", 0, 1, 0, 0x10, 1, kAccel, 600, 532 * 181 * 16 >> 12, 0x10, 1},
        {"disengaged divides", 0, 1, 0, 0x18, kDyn, kAccel, 0, 463 * 181 * 16 / 16384, 0x18, 0},
        // Between bands: at 42,675 (37 km/h, band 1, gain 5,488) the
        // response is 533 + ((304 - 533) x 1,966 >> 12) = 423, loaded 211.
        // Backwards the curve band is the same but the gain is judged on
        // the signed speed, 5,570: 541 + ((308 - 541) x 1,966 >> 12) = 429,
        // loaded 214.
        {"between bands", 42675, 1, 0, 0x10, kDyn, kAccel, 0, 211 * 181 * 16 >> 12, 0x10, 0},
        {"between bands backwards", -42675, 1, 0, 0x10, kDyn, kAccel, 0, 214 * 181 * 16 >> 12, 0x10, 0},
    };
    const taxi_runtime_asset *t = vehicle_fixture_tables();
    for (const row &r : rows) {
        taxi_steering_state s = steering_state(r.speed, r.grip, r.flick, r.state, r.contact);
        s.limit = r.limit;
        taxi_drive_command c{};
        c.bits = r.command;
        int32_t turn = -99;
        ASSERT_EQ(taxi_steering_response(&s, &c, 0, t->trig, &turn), 0) << r.name;
        EXPECT_EQ(turn, r.turn_rate) << r.name;
        EXPECT_EQ(s.state, r.state_after) << r.name;
        EXPECT_EQ(s.limit_reached, r.limit_reached) << r.name;
    }
}

// The gain: an armed flick steers with 12,288, or 8,192 in a challenge (a
// rule byte below -96 as signed), unless the drive is disengaged; otherwise
// the gain falls by speed band, judged on the signed speed, so that backing
// up keeps the slowest band's 5,570. Sliding armed at rest the load is
// 7,372: with 8,192 the response is 8,192 x 682 >> 12 = 1,364, out
// 7,372 x 1,364 >> 12 = 2,454, turn rate (2,454 x 181 << 4) >> 12 = 1,735;
// disengaged the band gain gives 927, out 1,668 and (1,668 x 181 << 4) /
// 16,384 = 294. At 256,050 (225 km/h, band 9, frac 0) the response is
// 5,160 x 34 >> 12 = 42 forward (loaded 21, turn rate 14) and
// 5,570 x 34 >> 12 = 46 backward (loaded 23, turn rate 16).
TEST(Steering, ResponseGain)
{
    struct row {
        const char *name;
        int32_t speed;
        int32_t grip;
        uint8_t flick, state, rule_byte;
        int32_t turn_rate;
        uint8_t state_after;
    };
    const row rows[] = {
        {"armed flick", 0, 0, 2, 0x10, 0, 2603, 0x30},
        {"armed flick in a challenge", 0, 0, 2, 0x10, 0x80, 1735, 0x30},
        {"-97 is a challenge", 0, 0, 2, 0x10, 0x9F, 1735, 0x30},
        {"-96 is no challenge", 0, 0, 2, 0x10, 0xA0, 2603, 0x30},
        {"disengaged: the band gain", 0, 0, 2, 0x18, 0x80, 294, 0x38},
        {"band 9 forward", 256050, 1, 0, 0x10, 0, 14, 0x10},
        {"band 9 backward: the slowest band's gain", -256050, 1, 0, 0x10, 0, 16, 0x10},
    };
    const taxi_runtime_asset *t = vehicle_fixture_tables();
    for (const row &r : rows) {
        taxi_steering_state s =
            steering_state(r.speed, r.grip, r.flick, r.state, TAXI_MOTION_GROUND | TAXI_MOTION_DYNAMICS);
        taxi_drive_command c{};
        c.bits = TAXI_COMMAND_ACCELERATE;
        int32_t turn = -99;
        ASSERT_EQ(taxi_steering_response(&s, &c, r.rule_byte, t->trig, &turn), 0) << r.name;
        EXPECT_EQ(turn, r.turn_rate) << r.name;
        EXPECT_EQ(s.state, r.state_after) << r.name;
    }
}

// The response curve ends at 426,749. The magnitude is compared unsigned:
// the most negative speed, whose negation stays negative, is refused with
// the others instead of reading the curve before its start.
TEST(Steering, ResponseSpeedLimit)
{
    const taxi_runtime_asset *t = vehicle_fixture_tables();
    struct row {
        int32_t speed;
        int status;
    };
    const row rows[] = {{426749, 0}, {-426749, 0}, {426750, -1}, {-426750, -1}, {INT32_MIN, -1}, {INT32_MAX, -1}};
    for (const row &r : rows) {
        taxi_steering_state s{};
        s.speed = r.speed;
        s.steering = 1536;
        s.contact = TAXI_MOTION_DYNAMICS;
        taxi_drive_command c{};
        int32_t turn = -99;
        const taxi_steering_state before = s;
        EXPECT_EQ(taxi_steering_response(&s, &c, 0, t->trig, &turn), r.status) << r.speed;
        if (r.status != 0) {
            EXPECT_EQ(turn, -99) << r.speed;
            EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << r.speed;
        }
    }
}

