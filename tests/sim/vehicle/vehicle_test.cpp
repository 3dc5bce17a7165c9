#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/le.h"
#include "sim/vehicle/motion.h"
#include "sim/vehicle/orientation.h"
#include "sim/vehicle/vehicle.h"
#include "sim/vehicle/vehicle_config.h"
#include "sim/vehicle/vehicle_start.h"
#include "tests/sim/drive_fixture.h"
#include "tests/sim/vehicle_fixture.h"

namespace {

// Block 0's motion record on the ground at `speed` with the wheel at
// `steering`, and a motion context with tick delta 1.
struct moving {
    taxi_vehicle_motion motion;
    taxi_motion_context context;
    taxi_drive_command command;
};

moving setup(int32_t speed, int16_t steering, uint8_t command_bits = TAXI_COMMAND_ACCELERATE)
{
    taxi_vehicle v;
    taxi_drive_context c;
    vehicle_fixture_start(&v, &c, 0, {5000, 0, 7000}, 0);
    moving m{};
    m.motion = v.motion;
    m.motion.speed = speed;
    m.motion.response.steering = steering;
    m.context.delta = 1;
    m.command.bits = command_bits;
    return m;
}

int update(moving *m, taxi_motion_events *events)
{
    const taxi_runtime_asset *t = vehicle_fixture_tables();
    return taxi_vehicle_update(&m->motion, &m->context, &m->command, t->trig, t->arctan, events);
}

int orient(moving *m, taxi_tip_event *events)
{
    return taxi_orientation_step(&m->motion, &m->context, vehicle_fixture_tables()->trig, events);
}

} // namespace

// A vehicle block with unequal grips, longitudinal 4,096 and lateral 2,048,
// started in the city: the grip test of the motion update meets braking
// with 1.5 x 2,048 = 3,072 and cornering with 1.5 x 4,096 = 6,144 (the
// longitudinal grip goes with the cosine of the demand's angle, which is 0
// for pure braking). Standing still the lateral acceleration comes in by an
// 8th toward 0 before the test: 7,021 - 877 = 6,144 and 7,022 - 877 = 6,145.
TEST(Vehicle, UnequalGripsFromTheBlock)
{
    std::vector<uint8_t> block(drive_fixture_runtime()->vehicles[0].bytes,
                               drive_fixture_runtime()->vehicles[0].bytes + TAXI_VEHICLE_CONFIG_SIZE);
    taxi_le_put_i32(block.data() + TAXI_VCFG_GRIP_LONGITUDINAL, 4096);
    taxi_le_put_i32(block.data() + TAXI_VCFG_GRIP_LATERAL, 2048);
    taxi_vehicle v;
    taxi_drive_context c;
    ASSERT_EQ(taxi_simulation_start(&v, &c, block.data(), block.size(), &drive_fixture_runtime()->spawns[0], 0,
                                    taxi_world_asset_ground, drive_fixture_city(0)),
              1);
    EXPECT_EQ(v.motion.grip_longitudinal, 4096);
    EXPECT_EQ(v.motion.grip_lateral, 2048);

    struct row {
        const char *name;
        int32_t deceleration, lateral;
        int32_t grip;
    };
    const row rows[] = {
        {"braking inside", 3072, 0, 1},
        {"braking past", 3073, 0, 0},
        {"cornering inside", 0, 7021, 1},
        {"cornering past", 0, 7022, 0},
    };
    for (const row &r : rows) {
        moving m{};
        m.motion = v.motion;
        m.motion.speed = 0;
        m.motion.deceleration = r.deceleration;
        m.motion.lateral = r.lateral;
        m.context.delta = 1;
        taxi_motion_events e{};
        ASSERT_EQ(update(&m, &e), 0) << r.name;
        EXPECT_EQ(m.motion.grip, r.grip) << r.name;
        EXPECT_EQ(e.skid.flag, r.grip ? 0u : 1u) << r.name;
    }
}

// A turn at 100,000 with the wheel at full lock (1,536, sine 181) under
// throttle with grip: band 3 of the response curve at 87 km/h, gain 5,406:
// 224 + ((149 - 224) x 1,966 >> 12) = 188, load 2,048: 94; turn rate
// (94 x 181 << 4) >> 12 = 66, sine 25: s = 400, radius (332 << 12) / 400 =
// 3,399, circumference (3,397 x 25,734) >> 7 = 682,956; yaw
// ((100,000 / 60) << 12) / 682,956 = 9. The pivot point 216 ahead moves
// by (-3, 0, 0) (sine 9 = 3); the travel of 426,666 along heading 9 gives
// (-5,000 >> 12) - 3 = -5 and 426,666 >> 12 = 104. The lateral target
// (6,250^2) / ((3,397 x 40,181) / 32,768 = 4,165) = 9,378 comes in by an
// 8th: 1,172, and the body leans (-136 x 1,172 >> 12) / 4 = -9.
TEST(Vehicle, TurnAtSpeed)
{
    moving m = setup(100000, 1536);
    taxi_motion_events e{};
    ASSERT_EQ(update(&m, &e), 0);
    EXPECT_EQ(m.motion.turn_rate, 66);
    EXPECT_EQ(m.motion.heading, 9 << 12);
    EXPECT_EQ(m.motion.travel_heading, 9 << 12);
    EXPECT_EQ(m.motion.yaw, 0);
    EXPECT_EQ(m.motion.displacement.x, -5);
    EXPECT_EQ(m.motion.displacement.y, 0);
    EXPECT_EQ(m.motion.displacement.z, 104);
    EXPECT_EQ(m.motion.lateral, 1172);
    EXPECT_EQ(m.motion.grip, 1);
    EXPECT_EQ(m.motion.speed, 100000);
    EXPECT_EQ(m.motion.lean, -9);
    EXPECT_EQ(m.motion.position.x, 5000);
    EXPECT_EQ(m.motion.position.z, 7000);
    EXPECT_EQ(m.motion.state, TAXI_STATE_GROUND); // throttle with grip sets no response bit
    EXPECT_EQ(m.motion.response.speed, 100000);
    EXPECT_EQ(e.heading.flag | e.skid.flag, 0u);
}

// The lateral acceleration comes in by 1 / (8 / delta) of the way to its
// target (9,378 for the turn above): a quarter with a delta of 2, all of it
// with 8, and with a delta above 8 it stays.
TEST(Vehicle, LateralFollowsOverEightTickUnits)
{
    struct row {
        int32_t delta, lateral;
    };
    const row rows[] = {{1, 1172}, {2, 2344}, {8, 9378}, {9, 0}};
    for (const row &r : rows) {
        moving m = setup(100000, 1536);
        m.context.delta = r.delta;
        taxi_motion_events e{};
        ASSERT_EQ(update(&m, &e), 0) << r.delta;
        EXPECT_EQ(m.motion.lateral, r.lateral) << r.delta;
    }
}

namespace {

struct hook_log {
    int motion, orientation, lean;
    int32_t motion_heading_before, motion_heading_after, motion_delta_before;
    int32_t orientation_heading_before, orientation_travel_before, orientation_travel_after;
    int32_t lean_before, lean_after, lean_lateral;
};
hook_log hooks;

} // namespace

// The hooks see the records before and after their steps: the motion hook
// the whole tick's turn (heading 0 to 9 << 12), the orientation hook the
// heading step after the turn (the travel heading catching up from 0), the
// lean hook the lean of the turn above (0 to -9). A refused update calls
// none of them.
TEST(Vehicle, HooksSeeBeforeAndAfter)
{
    taxi_motion_observer([](const taxi_vehicle_motion *before, const taxi_motion_context *context,
                            const taxi_drive_command *, const taxi_vehicle_motion *after) {
        ++hooks.motion;
        hooks.motion_heading_before = before->heading;
        hooks.motion_heading_after = after->heading;
        hooks.motion_delta_before = context->delta;
    });
    taxi_orientation_observer([](const taxi_orientation_before *before, const taxi_vehicle_motion *after,
                                 const taxi_tip_event *) {
        ++hooks.orientation;
        std::memcpy(&hooks.orientation_heading_before, before->motion + 16, 4);
        std::memcpy(&hooks.orientation_travel_before, before->motion + 20, 4);
        hooks.orientation_travel_after = after->travel_heading;
    });
    taxi_vehicle_response_observer([](const taxi_lean_record *before, const taxi_lean_record *after) {
        ++hooks.lean;
        hooks.lean_before = before->lean;
        hooks.lean_after = after->lean;
        hooks.lean_lateral = after->lateral;
    });

    hooks = {};
    moving m = setup(100000, 1536);
    taxi_motion_events e{};
    EXPECT_EQ(update(&m, &e), 0);
    EXPECT_EQ(hooks.motion, 1);
    EXPECT_EQ(hooks.motion_heading_before, 0);
    EXPECT_EQ(hooks.motion_heading_after, 9 << 12);
    EXPECT_EQ(hooks.motion_delta_before, 1);
    EXPECT_EQ(hooks.orientation, 1);
    EXPECT_EQ(hooks.orientation_heading_before, 9 << 12);
    EXPECT_EQ(hooks.orientation_travel_before, 0);
    EXPECT_EQ(hooks.orientation_travel_after, 9 << 12);
    EXPECT_EQ(hooks.lean, 1);
    EXPECT_EQ(hooks.lean_before, 0);
    EXPECT_EQ(hooks.lean_after, -9);
    EXPECT_EQ(hooks.lean_lateral, 1172);

    hooks = {};
    m = setup(426750, 1536);
    EXPECT_EQ(update(&m, &e), -1);
    EXPECT_EQ(hooks.motion + hooks.orientation + hooks.lean, 0);

    taxi_motion_observer(nullptr);
    taxi_orientation_observer(nullptr);
    taxi_vehicle_response_observer(nullptr);
}

// Small turn rates are raised to +-11 before the radius: at 30,000 the
// response is 261, so a wheel at 13 (sine 5) turns at 5 and one at -5
// (sine -2) at -3. Turn rate 11 (sine 4, s = 64) gives r2 = 21,246 and the
// lateral target 1,875^2 / 26,052 = 134; -11 (sine -5, s = -80) gives
// r2 = -17,000 and -168. Standing still nothing turns.
TEST(Vehicle, SmallTurnRatesAndStandingStill)
{
    struct row {
        const char *name;
        int32_t speed;
        int16_t steering;
        int16_t turn_rate;
        int32_t lateral;
    };
    const row rows[] = {
        {"5 becomes 11", 30000, 13, 11, 16},
        {"-3 becomes -11", 30000, -5, -11, -21},
        {"standing still", 0, 1536, 463 * 181 * 16 >> 12, 0},
    };
    for (const row &r : rows) {
        moving m = setup(r.speed, r.steering);
        taxi_motion_events e{};
        ASSERT_EQ(update(&m, &e), 0) << r.name;
        EXPECT_EQ(m.motion.turn_rate, r.turn_rate) << r.name;
        EXPECT_EQ(m.motion.lateral, r.lateral) << r.name;
        EXPECT_EQ(m.motion.heading, 0) << r.name;
        EXPECT_EQ(m.motion.displacement.x, 0) << r.name;
    }
}

// A refused steering response, or a zero delta, fails the update with
// nothing committed.
TEST(Vehicle, FailedUpdateCommitsNothing)
{
    moving m = setup(426750, 1536);
    const moving before = m;
    taxi_motion_events e;
    std::memset(&e, 0x33, sizeof e);
    EXPECT_EQ(update(&m, &e), -1);
    EXPECT_EQ(std::memcmp(&m.motion, &before.motion, sizeof m.motion), 0);
    EXPECT_EQ(std::memcmp(&m.context, &before.context, sizeof m.context), 0);
    EXPECT_EQ(e.heading.flag, 0x33333333u);
    m.context.delta = 0;
    m.motion.speed = 1000;
    EXPECT_EQ(update(&m, &e), -1);
    EXPECT_EQ(m.motion.speed, 1000);
}

// Released yaw: while sliding the accumulator gains the lateral
// acceleration each tick and the slide counter 2 a tick unit up to 128; the
// heading takes accumulator / (counter / 16) of it, so the longer the slide
// the slower it catches up. Gripping, the counter falls by 4 and the share
// is counter / 4.
TEST(Vehicle, SlideReleasesYawSlowly)
{
    struct row {
        const char *name;
        int32_t grip;
        int16_t slide;
        int32_t yaw;
        int16_t slide_after;
        int32_t heading_after, yaw_after;
    };
    const row rows[] = {
        {"sliding, counter 64: a quarter", 0, 62, 0, 64, 250, 750},
        {"sliding, counter under 16: all of it", 0, 4, 0, 6, 1000, 0},
        {"the counter stops at 128", 0, 127, 0, 128, 125, 875},
        {"gripping, counter 96: a 24th", 1, 100, 2400, 96, 100, 2300},
        {"gripping, counter gone: all of it", 1, 3, 2400, 0, 2400, 0},
    };
    for (const row &r : rows) {
        moving m = setup(20000, 0);
        m.motion.grip = r.grip;
        m.motion.slide = r.slide;
        m.motion.yaw = r.yaw;
        m.motion.lateral = 1000;
        taxi_tip_event e{};
        ASSERT_EQ(orient(&m, &e), 0) << r.name;
        EXPECT_EQ(m.motion.slide, r.slide_after) << r.name;
        EXPECT_EQ(m.motion.heading, r.heading_after) << r.name;
        EXPECT_EQ(m.motion.yaw, r.yaw_after) << r.name;
    }
}

// The travel heading lags the heading by the slide counter (an 8th of it,
// a quarter with an armed flick), and travelling well sideways scrubs
// speed: 50,000 x 3,809 >> 12 = 46,496. With the yaw still to come the body
// pivots about the point 216 behind: heading 68 to 1,024 moves it by
// (216 - 21, 0 + 215).
TEST(Vehicle, TravelLagScrubAndPivot)
{
    struct row {
        const char *name;
        uint8_t flick;
        int32_t heading, yaw;
        int16_t slide;
        int32_t travel_after, heading_after, speed_after;
        int32_t dx, dz;
    };
    const row rows[] = {
        // Counter 76: (1,000 << 12) / 9 = 455,111 (angle 111, 889 behind).
        {"lagging and scrubbing", 0, 1000 << 12, 0, 80, 455111, 1000 << 12, 46496, 0, 0},
        // Armed: (1,000 << 12) / 19 = 215,578 (angle 52, 948 behind, past 512).
        {"armed flick lags less", 2, 1000 << 12, 0, 80, 215578, 1000 << 12, 46496, 0, 0},
        // Counter gone: the travel heading jumps to the heading.
        {"no slide: no lag", 0, 200 << 12, 0, 0, 200 << 12, 200 << 12, 50000, 0, 0},
        // Counter 60: the heading takes a 15th of 1,024 << 12 (279,620,
        // angle 68) and the travel (68 << 12) / 7 = 39,789; the body still
        // points to 1,024.
        {"pivot", 0, 0, 1024 << 12, 64, 39789, 279620, 46496, 195, 215},
    };
    for (const row &r : rows) {
        moving m = setup(50000, 0);
        m.motion.flick_state = r.flick;
        m.motion.heading = r.heading;
        m.motion.yaw = r.yaw;
        m.motion.slide = r.slide;
        taxi_tip_event e{};
        ASSERT_EQ(orient(&m, &e), 0) << r.name;
        EXPECT_EQ(m.motion.travel_heading, r.travel_after) << r.name;
        EXPECT_EQ(m.motion.heading, r.heading_after) << r.name;
        EXPECT_EQ(m.motion.speed, r.speed_after) << r.name;
        EXPECT_EQ(m.motion.position.x, 5000 + r.dx) << r.name;
        EXPECT_EQ(m.motion.position.z, 7000 + r.dz) << r.name;
    }

    // Heading dynamics off: the travel heading follows the heading and the
    // yaw is dropped.
    moving m = setup(50000, 0);
    m.motion.contact = TAXI_MOTION_GROUND;
    m.motion.heading = 5 << 12;
    m.motion.yaw = 777;
    taxi_tip_event e{};
    ASSERT_EQ(orient(&m, &e), 0);
    EXPECT_EQ(m.motion.travel_heading, 5 << 12);
    EXPECT_EQ(m.motion.yaw, 0);
    EXPECT_EQ(m.motion.heading, 5 << 12);
}

// Spins of an armed flick: the angle turned since the reference adds up;
// past 1,023 (909 in the Drift challenge) a spin counts. Outside challenges
// it tips by speed when the trip allows it; in the Drift two half spins
// make a spin.
TEST(Vehicle, SpinCounting)
{
    struct row {
        const char *name;
        uint8_t rule_byte, challenge, spin_events, finished;
        int32_t speed;
        uint32_t flag, base, percent;
        bool counted;
        int32_t spin_after;
        uint16_t half_spins;
    };
    const row rows[] = {
        {"tip at 50,000", 0, 0, 1, 0, 50000, 1, 0, 25, true, 0, 0},
        {"tip at 102,420", 0, 0, 1, 0, 102420, 1, 0, 50, true, 0, 0},
        {"base dollars above 136,560", 0, 0, 1, 0, 136561, 1, 1, 0, true, 0, 0},
        {"too slow for a tip", 0, 0, 1, 0, 45519, 0, 0, 0, true, 0, 0},
        {"no trip, no spins", 0, 0, 0, 0, 50000, 0, 0, 0, false, 0, 0},
        {"Drift: a half spin", 0x80, 3, 0, 0, 50000, 0, 0, 0, true, 114, 1},
        {"Drift finished: none", 0x80, 3, 0, 1, 50000, 0, 0, 0, false, 0, 0},
        {"other challenges: none", 0x80, 2, 1, 0, 50000, 0, 0, 0, false, 0, 0},
    };
    for (const row &r : rows) {
        moving m = setup(r.speed, 0);
        m.motion.flick_state = TAXI_FLICK_ARMED;
        m.motion.yaw = 1024 << 12; // released at once: a quarter turn this tick
        m.context.rule_byte = r.rule_byte;
        m.context.challenge = r.challenge;
        m.context.spin_events = r.spin_events;
        m.context.finished = r.finished;
        taxi_tip_event e{};
        ASSERT_EQ(orient(&m, &e), 0) << r.name;
        EXPECT_EQ(e.flag, r.flag) << r.name;
        EXPECT_EQ(e.combo, r.flag) << r.name;
        EXPECT_EQ(e.base_dollars, r.base) << r.name;
        EXPECT_EQ(e.percent, r.percent) << r.name;
        EXPECT_EQ(m.context.spin_angle, r.spin_after) << r.name;
        EXPECT_EQ(m.context.half_spins, r.half_spins) << r.name;
        EXPECT_EQ(m.context.spin_reference, r.counted ? 1024 << 12 : 0) << r.name;
    }

    // A second quarter turn in the Drift: 114 + 1,024 makes the second half
    // spin, and the spin count rises.
    moving m = setup(50000, 0);
    m.motion.flick_state = TAXI_FLICK_ARMED;
    m.context.rule_byte = 0x80;
    m.context.challenge = 3;
    taxi_tip_event e{};
    for (int k = 0; k < 2; ++k) {
        m.motion.yaw = 1024 << 12;
        ASSERT_EQ(orient(&m, &e), 0);
    }
    EXPECT_EQ(m.context.half_spins, 2);
    EXPECT_EQ(m.context.spins, 1);
    EXPECT_EQ(m.context.spin_angle, 228);
}

// The body leans a quarter of the way toward 45 or -136 times the lateral
// acceleration (in 1/4096), which counts only up to 10,240.
TEST(Vehicle, BodyLean)
{
    struct row {
        int32_t lateral, lean;
        uint8_t flags;
        int32_t lean_after;
    };
    const row rows[] = {
        {10240, 0, 0, -85},    // -136 x 10,240 >> 12 = -340
        {20000, 0, 0, -85},    // as 10,240
        {-20000, 0, 0, 85},
        {10240, 0, 0x10, 28},  // 45 x 10,240 >> 12 = 112
        {0, -100, 0, -75},
    };
    for (const row &r : rows) {
        taxi_lean_record l{};
        l.lateral = r.lateral;
        l.lean = r.lean;
        l.flags = r.flags;
        taxi_vehicle_response_step(&l);
        EXPECT_EQ(l.lean, r.lean_after) << r.lateral << " " << int{r.flags};
        EXPECT_EQ(l.lateral, r.lateral);
    }
    taxi_vehicle_response_step(nullptr);
}
