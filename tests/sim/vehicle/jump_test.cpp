/*
 * Runs the vehicle's height step, taxi_height_update, one tick at a time on a body over flat
 * ground and checks what it leaves behind. Each case builds a body, a jump record, a ground
 * contact and a world input with the helpers below, makes one call, then reads the results back.
 * The body carries height, state bits and spring values between the phases of a jump, the record
 * keeps the take-off point and the verdict, and the events report what happened in that tick. The
 * cases follow a jump in order, from take-off through flight to landing, and end with the distance
 * formula and the refused inputs.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "sim/vehicle/jump.h"
#include "tools/assetgen/runtime_gen.h"

namespace {

const int16_t *normal_angles()
{
    // The table is static, so it is built once and the pointer handed out stays valid after the
    // function returns.
    static const runtime_gen_tables tables = runtime_gen_default();
    return tables.normal_angles.data();
}

// A grounded body with z fixed at 500 and boost at 4,096, the value the cases treat as no boost.
// The spring constants are set because the springs run in grounded ticks; whatever is not assigned
// here starts at zero.
taxi_vehicle_body ground_body(int32_t x, int32_t y, int32_t dy)
{
    taxi_vehicle_body b{};
    b.position = {x, y, 500};
    b.displacement_y = dy;
    b.boost = 4096;
    b.state = TAXI_BODY_GROUNDED;
    b.spring.stiffness = TAXI_BODY_SPRING_STIFFNESS;
    b.spring.damping = TAXI_BODY_SPRING_DAMPING;
    return b;
}

// Level ground at the given height. The normal points straight up with length 127 x 32 = 4,064,
// and x and z stay zero.
taxi_vehicle_contact flat(int32_t height)
{
    taxi_vehicle_contact c{};
    c.height = height;
    c.normal_y = 127 * 32;
    c.flags = 1;
    return c;
}

// One tick of input. Rule byte 0x80 turns the challenge rules on and the challenge number picks
// which: 0 is the jump, 1 the flag and 5 the bound. Rank 3 is a marker that shows up in the jump
// record when a jump qualifies.
taxi_world_input input(uint8_t rule_byte, uint8_t challenge)
{
    taxi_world_input w{};
    w.delta = 1;
    w.rule_byte = rule_byte;
    w.challenge = challenge;
    w.rank = 3;
    return w;
}

} // namespace

TEST(Jump, TakeOffOrStayOnTheGround)
{
    struct ground_case {
        const char *name;
        uint8_t rule_byte, challenge;
        int32_t x, dy, boost, delta;
        bool takeoff;
        int16_t rate; // launch pitch rate
    };
    // A body leaves the ground when y + dy passes the ground by more than 32, so 32 stays and 33
    // goes. In the jump challenge x must also be past 35,328, which is why a rise of 100 still
    // stays there. The launch pitch rate grows with delta (-7 at 1, -21 at 3) and shrinks with
    // boost (-3 becomes -2).
    const std::vector<ground_case> cases = {
        {"y + dy = g + 32 stays", 0, 0, 1000, 32, 4096, 1, false, 0},
        {"one more takes off", 0, 0, 1000, 33, 4096, 1, true, -7},
        {"ordinary delta 3", 0, 0, 1000, 200, 4096, 3, true, -21},
        {"jump: crest before the ramp's end", 0x80, 0, 35328, 100, 4096, 1, false, 0},
        {"jump: past the ramp's end", 0x80, 0, 35329, 100, 4096, 1, true, -3},
        {"jump: with a boost", 0x80, 0, 35329, 100, 4710, 1, true, -2},
        {"bound", 0x80, 5, 1000, 100, 4096, 1, true, -10},
        {"flag challenge", 0x80, 1, 1000, 100, 4096, 1, true, -7},
        {"flag byte -96 is no challenge", 0xA0, 0, 1000, 100, 4096, 1, true, -7},
    };
    for (const ground_case &c : cases) {
        taxi_vehicle_body b = ground_body(c.x, 0, c.dy);
        b.boost = c.boost;
        // Starting values that tell the two outcomes apart: a grounded tick moves the pitch
        // position from 14 to 12, while a take-off leaves it at 14 and clears the roll rate.
        b.spring.pitch_position = 14; // the springs run only on the ground
        b.spring.roll_rate = 5;
        taxi_jump_record j{};
        // A marker point: it must survive a tick on the ground and be replaced by a take-off.
        j.takeoff = {1, 2, 3};
        const taxi_vehicle_contact ground = flat(0);
        taxi_world_input w = input(c.rule_byte, c.challenge);
        w.delta = c.delta;
        taxi_jump_events e;
        // Filled with junk so that the zero checks below prove the call itself clears the events
        // it does not raise.
        std::memset(&e, 0xAA, sizeof e);
        ASSERT_EQ(taxi_height_update(&b, &j, &ground, &w, normal_angles(), &e), 0) << c.name;
        EXPECT_EQ(b.vertical_speed, 0) << c.name;
        EXPECT_EQ(e.landed | e.qualified | e.tip | e.base_dollars | e.percentage, 0) << c.name;
        if (c.takeoff) {
            EXPECT_EQ(e.takeoff, 1) << c.name;
            EXPECT_EQ(b.state, TAXI_BODY_GROUNDED | TAXI_BODY_AIRBORNE) << c.name;
            EXPECT_EQ(b.position.y, c.dy) << c.name;
            EXPECT_EQ(j.takeoff.x, c.x) << c.name;
            // The take-off point is where the body stood before this tick's displacement, so its y
            // is 0 although the body has already risen by dy.
            EXPECT_EQ(j.takeoff.y, 0) << c.name;
            EXPECT_EQ(j.takeoff.z, 500) << c.name;
            EXPECT_EQ(b.spring.pitch_rate, c.rate) << c.name;
            EXPECT_EQ(b.spring.roll_rate, 0) << c.name;
            EXPECT_EQ(b.spring.pitch_position, 14) << c.name << ": no springs in a take-off tick";
        } else {
            EXPECT_EQ(e.takeoff, 0) << c.name;
            EXPECT_EQ(b.state, TAXI_BODY_GROUNDED) << c.name;
            // Staying means being put back on the ground: even the allowed rise of 32 is dropped.
            EXPECT_EQ(b.position.y, 0) << c.name;
            EXPECT_EQ(j.takeoff.x, 1) << c.name;
            EXPECT_EQ(b.spring.pitch_position, 12) << c.name << ": the springs ran";
        }
    }
}

TEST(Jump, FlightTipsByHeight)
{
    struct flight_case {
        int32_t y;
        uint8_t tip, base_dollars, percentage;
    };
    // Tips go up one step for each 512 above the ground, and a step starts one unit past its
    // boundary: 512 earns nothing, 513 earns 25 per cent. Past 2,048 the percentage returns to 0
    // and a whole base dollar takes its place.
    const std::vector<flight_case> cases = {
        {512, 0, 0, 0}, {513, 1, 0, 25}, {1024, 1, 0, 25}, {1025, 1, 0, 50},
        {1537, 1, 0, 75}, {2048, 1, 0, 75}, {2049, 1, 1, 0},
    };
    for (const flight_case &c : cases) {
        // The height is judged before the body moves: at y = 513 the tick ends at 503, below the
        // first step, and still earns the 25 per cent.
        taxi_vehicle_body b = ground_body(1000, c.y, -10);
        b.state |= TAXI_BODY_AIRBORNE;
        b.spring.pitch_rate = -7;
        b.spring.roll_rate = 2;
        b.spring.pitch_offset = 100;
        taxi_jump_record j{};
        j.takeoff = {1000 - 300, 0, 500 + 400};
        const taxi_vehicle_contact ground = flat(0);
        const taxi_world_input w = input(0, 0);
        taxi_jump_events e{};
        ASSERT_EQ(taxi_height_update(&b, &j, &ground, &w, normal_angles(), &e), 0) << c.y;
        EXPECT_EQ(b.position.y, c.y - 10) << c.y;
        // In the air the offsets simply add their rates, with no spring pulling back: 100 - 7 = 93
        // for pitch and 0 + 2 = 2 for roll.
        EXPECT_EQ(b.spring.pitch_offset, 93) << c.y;
        EXPECT_EQ(b.spring.roll_offset, 2) << c.y;
        EXPECT_EQ(e.tip, c.tip) << c.y;
        EXPECT_EQ(e.base_dollars, c.base_dollars) << c.y;
        EXPECT_EQ(e.percentage, c.percentage) << c.y;
        EXPECT_EQ(e.takeoff | e.landed, 0) << c.y;
    }

    // In a challenge the flight gives no tips.
    taxi_vehicle_body b = ground_body(1000, 3000, 0);
    b.state |= TAXI_BODY_AIRBORNE;
    taxi_jump_record j{};
    const taxi_vehicle_contact ground = flat(0);
    const taxi_world_input w = input(0x80, 5);
    taxi_jump_events e{};
    ASSERT_EQ(taxi_height_update(&b, &j, &ground, &w, normal_angles(), &e), 0);
    EXPECT_EQ(e.tip | e.base_dollars | e.percentage, 0);
}

TEST(Jump, LandingAndJumpJudging)
{
    struct landing_case {
        const char *name;
        uint8_t rule_byte;
        int32_t x, z;
        uint8_t judged_before;
        int32_t distance;
        uint8_t judged, finished, succeeded, qualified;
    };
    // A metre is 256 units, so 150 metres are 38,400 and a jump must exceed that to succeed.
    // Distance is recorded at ordinary landings too, but judging needs the jump challenge and a
    // landing past x = 35,328.
    const std::vector<landing_case> cases = {
        {"ordinary landing", 0, 38401, 0, 0, 38401, 0, 0, 0, 0},
        {"150 metres do not qualify", 0x80, 38400, 0, 0, 38400, 1, 1, 0, 0},
        {"more than 150 metres qualify", 0x80, 38401, 0, 0, 38401, 1, 1, 1, 1},
        {"landing before the ramp's end is not judged", 0x80, 35328, 0, 0, 35328, 0, 0, 0, 0},
        // 70,000 squared wraps a 32-bit sum to 605,032,704 (a distance of 24,597).
        {"long jumps keep their length", 0x80, 70000, 0, 0, 70000, 1, 1, 1, 1},
        {"diagonal", 0, 30000, 40000, 0, 50000, 0, 0, 0, 0},
        {"judged jumps stay frozen", 0x80, 50000, 0, 1, 5, 1, 0, 0, 0},
    };
    for (const landing_case &c : cases) {
        // At y = 20 with no displacement the body is within 32 of the ground, so the tick is a
        // landing in each case.
        taxi_vehicle_body b = ground_body(c.x, 20, 0);
        b.position.z = c.z;
        b.state |= TAXI_BODY_AIRBORNE;
        b.vertical_speed = 3000;
        b.spring.pitch_offset = -40;
        b.spring.roll_offset = 7;
        taxi_jump_record j{};
        j.judged = c.judged_before;
        // A distance no case could measure: it stays at 5 if a judged record is left alone, though
        // this landing at 50,000 would otherwise qualify.
        j.distance = c.judged_before ? 5 : 0;
        const taxi_vehicle_contact ground = flat(0);
        const taxi_world_input w = input(c.rule_byte, 0);
        taxi_jump_events e{};
        ASSERT_EQ(taxi_height_update(&b, &j, &ground, &w, normal_angles(), &e), 0) << c.name;
        EXPECT_EQ(e.landed, 1) << c.name;
        EXPECT_EQ(b.state, TAXI_BODY_GROUNDED) << c.name;
        EXPECT_EQ(b.position.y, 0) << c.name;
        EXPECT_EQ(b.vertical_speed, 0) << c.name;
        EXPECT_EQ(j.distance, c.distance) << c.name;
        EXPECT_EQ(j.judged, c.judged) << c.name;
        EXPECT_EQ(j.finished, c.finished) << c.name;
        EXPECT_EQ(j.succeeded, c.succeeded) << c.name;
        // The rank is taken from the input only when the jump qualifies; otherwise the record
        // keeps 0.
        EXPECT_EQ(j.rank, c.qualified ? 3 : 0) << c.name;
        EXPECT_EQ(e.qualified, c.qualified) << c.name;
        // The springs take over from the offsets reached and run at once:
        // (-40 << 12) / 57,344 = -2 gives the velocity 2; / 28,672 = -5:
        // P' = -40 + 2 + 5 = -33.
        EXPECT_EQ(b.spring.pitch_position, -33) << c.name;
        EXPECT_EQ(b.spring.pitch_velocity, 2) << c.name;
        EXPECT_EQ(b.spring.pitch_offset, -33) << c.name;
    }
}

// The jump distance is measured from the take-off point: in flight to the
// body's y before the tick, at a landing to the ground. With the take-off
// point 1,600 behind at height 1,450 over ground at 250 (T = 282 with delta
// 1): landing from y = 270, sqrt(1,600^2 + (1,450 - 250)^2) = 2,000; flying
// at y = 900, sqrt(1,600^2 + (1,450 - 900)^2) = 1,691, and 650 above the
// ground earns the 25 per cent tip. In the Jump challenge a take-off 3,000
// above ground at 100, landed on from y = 120, is 38,284 along:
// sqrt(38,284^2 + 3,000^2) = 38,401 qualifies (from y it would be 38,399).
TEST(Jump, DistanceFromTheTakeOffHeight)
{
    struct flight_case {
        const char *name;
        uint8_t rule_byte;
        int32_t takeoff_x, takeoff_y, x, y, ground;
        int32_t distance, y_after;
        uint8_t landed, tip, percentage, succeeded;
    };
    // With dy = -200 the first case falls to 70, below 282, and lands. Measuring it from y = 270
    // would give 1,988 instead of 2,000. The second falls to 700 and flies on; measuring from
    // there would give 1,767 instead of 1,691.
    const std::vector<flight_case> cases = {
        {"landing", 0, 1000, 1450, 2600, 270, 250, 2000, 250, 1, 0, 0, 0},
        {"in flight", 0, 1000, 1450, 2600, 900, 250, 1691, 700, 0, 1, 25, 0},
        {"judged landing", 0x80, -2284, 3100, 36000, 120, 100, 38401, 100, 1, 0, 0, 1},
    };
    for (const flight_case &c : cases) {
        taxi_vehicle_body b = ground_body(c.x, c.y, -200);
        b.state |= TAXI_BODY_AIRBORNE;
        taxi_jump_record j{};
        j.takeoff = {c.takeoff_x, c.takeoff_y, 500};
        const taxi_vehicle_contact ground = flat(c.ground);
        const taxi_world_input w = input(c.rule_byte, 0);
        taxi_jump_events e{};
        ASSERT_EQ(taxi_height_update(&b, &j, &ground, &w, normal_angles(), &e), 0) << c.name;
        EXPECT_EQ(j.distance, c.distance) << c.name;
        EXPECT_EQ(b.position.y, c.y_after) << c.name;
        EXPECT_EQ(e.landed, c.landed) << c.name;
        EXPECT_EQ(e.tip, c.tip) << c.name;
        EXPECT_EQ(e.percentage, c.percentage) << c.name;
        EXPECT_EQ(j.succeeded, c.succeeded) << c.name;
        EXPECT_EQ(e.qualified, c.succeeded) << c.name;
        EXPECT_EQ(j.takeoff.y, c.takeoff_y) << c.name << ": the take-off point stays";
    }
}

TEST(Jump, DistanceIsFormedWide)
{
    const taxi_point from = {0, 0, 0};
    // 65,535 is the largest length whose square fits 32 unsigned bits; 65,536 squared is exactly
    // 2^32, which a 32-bit sum would turn into 0.
    EXPECT_EQ(taxi_jump_distance(&from, 65535, 0, 0), 65535);
    EXPECT_EQ(taxi_jump_distance(&from, 65536, 0, 0), 65536);
    EXPECT_EQ(taxi_jump_distance(&from, -100000, 0, 0), 100000);
    EXPECT_EQ(taxi_jump_distance(&from, 3, 4, 0), 5);
    // The root is cut down to a whole number: the square root of 2 gives 1.
    EXPECT_EQ(taxi_jump_distance(&from, 1, 1, 0), 1);
    // Differences wrap as 32-bit values before squaring, as the handheld's do.
    const taxi_point far = {INT32_MAX, 0, 0};
    // The true difference is -4,294,967,295, which wraps to 1.
    EXPECT_EQ(taxi_jump_distance(&far, INT32_MIN, 0, 0), 1);
}

TEST(Jump, RefusalsWriteNothing)
{
    // A rise of 100 would be a take-off on good ground, so an unchanged body shows that the
    // contact is refused before any movement.
    taxi_vehicle_body b = ground_body(0, 0, 100);
    taxi_jump_record j{};
    taxi_world_input w = input(0, 0);
    taxi_jump_events e{};
    const taxi_vehicle_body body_before = b;
    // INT32_MIN as a height stands for no ground, and a normal with y = 0 is refused as well.
    taxi_vehicle_contact no_height = flat(INT32_MIN);
    taxi_vehicle_contact no_normal = flat(0);
    no_normal.normal_y = 0;
    taxi_vehicle_contact bad_normal = flat(0);
    bad_normal.normal_x = 4097; // the slope step refuses it
    for (const taxi_vehicle_contact *c : {&no_height, &no_normal}) {
        EXPECT_EQ(taxi_height_update(&b, &j, c, &w, normal_angles(), &e), -1);
        EXPECT_EQ(std::memcmp(&b, &body_before, sizeof b), 0);
    }
    // Without displacement the tick takes the grounded path, which is where the slope step meets
    // the oversized normal.
    b = ground_body(0, 0, 0);
    const taxi_vehicle_body still = b;
    EXPECT_EQ(taxi_height_update(&b, &j, &bad_normal, &w, normal_angles(), &e), -1);
    EXPECT_EQ(std::memcmp(&b, &still, sizeof b), 0);
    EXPECT_EQ(taxi_height_update(&b, &j, &no_normal, &w, nullptr, &e), -1);
}
