/*
 * Plays whole challenge drives tick by tick and checks that controller, save record and result
 * text agree on the outcome. Apart from the jump, which is driven inside its test, a run helper
 * loads a generated course, starts a challenge_drive on its assets, repeats vehicle step and
 * controller until the run is over, and returns a plain summary. The tests then pass values from
 * that summary to the completion and string calls on a save block. The vehicle steps first in each
 * tick, so the controller judges the position just reached. Tick indices start at 0: an event at
 * index t has used t + 1 ticks of the clock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rules/challenges/challenge_ball.h"
#include "rules/challenges/challenge_control.h"
#include "rules/challenges/challenge_record.h"
#include "rules/fares/passenger_scene.h"
#include "tests/rules/challenge_inserts.h"
#include "tests/rules/challenge_drive.h"

// Scripted runs of the challenges on the generated courses, with the real
// vehicle step: each run reaches its end, is judged by its controller and has
// its record inserted with its result texts; each also times out when the
// script idles.

namespace {


// The course loaders get this asset root; the jump test instead hands the challenge-worlds folder
// straight to taxi_challenge_assets_load.
std::string root() { return fixture_asset_path(""); }

// A zeroed save block holds no records, so the first insert of a run must come out in row 0. Byte
// 0 marks a challenge drive, and only slot 0 is named because the runs here all complete for slot
// 0.
struct save {
    uint8_t bytes[512] = {};
    save()
    {
        bytes[0] = 0x80;
        std::memcpy(bytes + 8, "KES", 3);
    }
};

// Returns a std::string so that EXPECT_EQ against the char arrays in the result texts compares
// characters, not pointers. The argument is the time used, so callers subtract the remaining clock
// first.
std::string time_text(int32_t elapsed)
{
    char t[9];
    taxi_challenge_time_text(t, elapsed, 0);
    return t;
}

const uint8_t kGas = TAXI_COMMAND_ACCELERATE;

TEST(ChallengeRun, JumpLandsBeyond150MetresAndIsRecorded)
{
    taxi_challenge_assets a{};
    ASSERT_EQ(taxi_challenge_assets_load(&a, fixture_asset_path("challenge-worlds").c_str(), 0), 0);
    challenge_drive d;
    d.start(a);
    int takeoff_x = 0;
    bool landed = false;
    // Full throttle is the whole script. The 1,800-tick limit only keeps a vehicle that never
    // lands from looping forever; the assertion after the loop then reports it.
    while (d.ticks < 1800 && !landed) {
        ASSERT_EQ(d.step(kGas), 0);
        if (d.world_events.jump.takeoff)
            takeoff_x = d.x();
        landed = d.world_events.jump.landed != 0;
    }
    ASSERT_TRUE(landed);
    // The record is read in place from the drive context, so distance, judged and succeeded are
    // what the vehicle step itself left there.
    const taxi_jump_record *jump = reinterpret_cast<const taxi_jump_record *>(d.context.jump);
    EXPECT_GT(takeoff_x, TAXI_JUMP_RAMP_END_X);
    // Distances are in 1/256 metre, so the bound is 38,400.
    EXPECT_GE(jump->distance, 150 * 256);
    EXPECT_EQ(jump->judged, 1);
    EXPECT_EQ(jump->succeeded, 1);
    EXPECT_EQ(d.world_events.jump.qualified, 1);

    save s;
    uint8_t place = 0;
    // The completion takes the jump events as plain bytes, so the order and size of that struct's
    // members are part of the contract: moving one changes which byte the completion reads as
    // which flag.
    const uint8_t *flags = reinterpret_cast<const uint8_t *>(&d.world_events.jump);
    ASSERT_EQ(taxi_challenge_distance_complete(s.bytes, 0, 1, jump, &place, flags, &kChallengeInserts), 1);
    taxi_challenge_result_strings texts{};
    ASSERT_EQ(taxi_challenge_jump_strings(&texts, s.bytes, 0, jump->distance, "--"), 0);
    char expected[32];
    // Splits the distance the way the text needs it: 38,528 would give 38,528 >> 8 = 150 metres
    // and 128 x 100 >> 8 = 50 hundredths.
    ASSERT_EQ(taxi_challenge_distance_text(expected, sizeof expected, static_cast<uint32_t>(jump->distance >> 8),
                                           static_cast<uint32_t>((jump->distance & 255) * 100 >> 8)),
              0);
    EXPECT_STREQ(texts.current, expected);
    EXPECT_STREQ(texts.records[0], expected);
    EXPECT_STREQ(texts.holders[0], "KES");
    taxi_challenge_assets_free(&a);
}

// The Flag: drive at the flag until it is caught, or idle until the clock
// runs out.
struct flag_run {
    // Tick indices stay -1 until their event happens, which keeps "never" apart from an event at
    // tick 0.
    int captured_at = -1, ended_at = -1, warnings = 0, warning_at = -1, lowered_at = -1;
    std::vector<int32_t> voices;
    int16_t clock = 0;
    uint8_t success = 0, ended = 0;
};

// Each tick moves the vehicle, runs the flag controller and notes its events. A caught flag keeps
// the loop going after the run has ended, until the flag is lowered; a timed-out run stops soon
// after its end.
flag_run run_flag(bool drive)
{
    flag_run r;
    auto course = std::make_unique<taxi_challenge_flag_course>();
    EXPECT_EQ(taxi_challenge_flag_course_load(course.get(), root().c_str()), 0);
    taxi_customer flag{};
    EXPECT_EQ(taxi_challenge_flag_course_actor(course.get(), &flag), 1);
    challenge_drive d;
    d.start(course->assets);
    taxi_challenge_flag_state state{};
    taxi_challenge_flag_begin(&state);
    // The lowering comes 239 ticks after the capture, so 1,400 ticks cover a capture up to index
    // 1,160. A later one would leave lowered_at at -1.
    for (int t = 0; t < 1400 && r.lowered_at < 0; ++t) {
        EXPECT_EQ(d.step(drive ? kGas : 0), 0);
        taxi_challenge_step_input in{};
        in.sound = 1;
        in.ticks = 1;
        taxi_challenge_flag_events e{};
        EXPECT_EQ(taxi_challenge_flag_course_control(course.get(), &flag, &d.vehicle, &state, &in,
                                                     {&r.success, &r.ended}, &e),
                  0);
        // A negative voice means that none was asked for this tick; 0 would count as a voice.
        if (e.voice >= 0)
            r.voices.push_back(e.voice);
        if (e.warning) {
            ++r.warnings;
            r.warning_at = t;
        }
        if (e.captured)
            r.captured_at = t;
        if (e.lowered && r.lowered_at < 0) {
            r.lowered_at = t;
            // Bit 0 must be clear and bit 1 set; a test of bit 0 alone would accept an actor with
            // both clear.
            EXPECT_EQ(flag.flags & 3, 2); // gone
        }
        if (r.ended && r.ended_at < 0)
            r.ended_at = t;
        // A failed run goes on for a few ticks past its end, so a second warning or a further
        // voice after the time-out would show up in the counts.
        if (r.ended && !r.success && t > r.ended_at + 10)
            break;
    }
    r.clock = state.clock;
    taxi_challenge_flag_course_free(course.get());
    return r;
}

TEST(ChallengeRun, FlagIsCaughtOrTimesOut)
{
    const flag_run caught = run_flag(true);
    ASSERT_GE(caught.captured_at, 0);
    EXPECT_EQ(caught.success, 1);
    // The capture ends the run on its own tick, and that tick is still taken off the clock, hence
    // the + 1 in the next check.
    EXPECT_EQ(caught.ended_at, caught.captured_at);
    EXPECT_EQ(caught.clock, 1200 - (caught.captured_at + 1));
    // The capture voice is the only one, so the flag is also caught before the low-clock warning,
    // whose voice 39 the idle run hears at index 600.
    EXPECT_EQ(caught.voices, std::vector<int32_t>{42});
    EXPECT_EQ(caught.lowered_at, caught.captured_at + 239); // timer 256 down to 16, the capture tick included
    save s;
    uint8_t place = 0;
    taxi_challenge_flag_events e{};
    e.captured = 1;
    // The completion gets the remaining clock, while the text shows the time used; both must lead
    // back to the same capture tick.
    ASSERT_EQ(taxi_challenge_flag_complete(s.bytes, 0, 0, caught.clock, &e, &place, &kChallengeInserts), 1);
    taxi_challenge_result_strings texts{};
    ASSERT_EQ(taxi_challenge_flag_strings(&texts, s.bytes, 0, caught.clock, "--"), 0);
    EXPECT_EQ(texts.current, time_text(caught.captured_at + 1));
    EXPECT_EQ(texts.records[0], time_text(caught.captured_at + 1));

    const flag_run idle = run_flag(false);
    EXPECT_EQ(idle.captured_at, -1);
    EXPECT_EQ(idle.success, 0);
    // The 1,200th tick has index 1,199.
    EXPECT_EQ(idle.ended_at, 1199);
    EXPECT_EQ(idle.warnings, 1);
    EXPECT_EQ(idle.warning_at, 600); // the 601st tick takes the clock from 600 to 599
    EXPECT_EQ(idle.voices, std::vector<int32_t>{39});
    EXPECT_EQ(idle.clock, 0);
}

struct ball_run {
    // pushed counts the balloons that are no longer where they started, popped ones included.
    int popped = 0, ended_at = -1, warnings = 0, pushed = 0;
    uint8_t success = 0, ended = 0, all_popped = 0;
    int16_t clock = 0;
};

ball_run run_ball(bool drive)
{
    ball_run r;
    auto course = std::make_unique<taxi_challenge_ball_course>();
    EXPECT_EQ(taxi_challenge_ball_course_load(course.get(), root().c_str()), 0);
    taxi_customer balls[20] = {};
    EXPECT_EQ(taxi_challenge_ball_course_actors(course.get(), balls), 1);
    // The starting positions are copied before the first tick, since the controller moves the
    // balloons in place.
    taxi_customer initial[20];
    std::memcpy(initial, balls, sizeof initial);
    challenge_drive d;
    d.start(course->assets);
    taxi_challenge_ball_state state{};
    taxi_challenge_ball_begin(&state);
    // 2,800 ticks outlast the 2,700-tick clock, so an idle run ends through its time-out and not
    // through this limit.
    for (int t = 0; t < 2800 && !r.ended; ++t) {
        // Aim at the nearest live balloon ahead.
        int target = -1;
        // The code takes the first balloon in array order that is live and not already popping; no
        // distance is compared. A popping one is passed over so that the vehicle turns to the next
        // target at once.
        for (int i = 0; i < 20 && target < 0; ++i)
            if ((balls[i].flags & 1) && !taxi_ball_popping(&balls[i]))
                target = i;
        if (drive && target >= 0)
            EXPECT_EQ(d.steer_to(balls[target].x, balls[target].z), 0);
        else
            EXPECT_EQ(d.step(0), 0);
        taxi_challenge_step_input in{};
        in.sound = 1;
        in.ticks = 1;
        taxi_challenge_ball_events e{};
        EXPECT_EQ(taxi_challenge_ball_course_control(course.get(), &state, balls, &d.vehicle, &in,
                                                     {&r.success, &r.ended}, &e, d.runtime->trig),
                  0);
        // The mask has one bit for each balloon popped this tick, so two pops in the same tick
        // count as two.
        r.popped += __builtin_popcount(e.popped_mask);
        r.warnings += e.warning;
        r.all_popped |= e.all_popped;
        if (r.ended)
            r.ended_at = t;
    }
    // Only x and z are compared, so a change in height alone does not count as a push.
    for (int i = 0; i < 20; ++i)
        r.pushed += balls[i].z != initial[i].z || balls[i].x != initial[i].x;
    r.clock = state.clock;
    taxi_challenge_ball_course_free(course.get());
    return r;
}

TEST(ChallengeRun, BallBalloonsArePoppedAndPushed)
{
    const ball_run won = run_ball(true);
    EXPECT_EQ(won.popped, 20);
    EXPECT_EQ(won.all_popped, 1);
    EXPECT_EQ(won.success, 1);
    EXPECT_GE(won.pushed, 19); // every pop but the last pushes the balloons still standing
    EXPECT_EQ(won.clock, 2700 - (won.ended_at + 1));
    // The warning comes when the clock falls from 600 to 599. Out of 2,700 ticks that is index
    // 2,100, so a run that ends earlier must have none.
    EXPECT_EQ(won.warnings, won.ended_at >= 2100 ? 1 : 0);
    save s;
    uint8_t place = 0;
    taxi_challenge_ball_events e{};
    e.all_popped = 1;
    ASSERT_EQ(taxi_challenge_ball_complete(s.bytes, 0, 0, won.clock, &e, &place, &kChallengeInserts), 1);
    taxi_challenge_result_strings texts{};
    ASSERT_EQ(taxi_challenge_ball_strings(&texts, s.bytes, 0, won.clock, "--"), 0);
    EXPECT_EQ(texts.current, time_text(2700 - won.clock));

    const ball_run idle = run_ball(false);
    EXPECT_EQ(idle.popped, 0);
    EXPECT_EQ(idle.success, 0);
    EXPECT_EQ(idle.ended_at, 2699);
    EXPECT_EQ(idle.warnings, 1);
    EXPECT_EQ(idle.pushed, 0);
}

// The Drift: flick into a circle (reverse, drive, steer with R held) until
// the spin count reaches the target, then let go of the throttle, which ends
// the flick and the counting, and wait for the clock.
struct drift_run {
    // last keeps the events of the final tick, because the completion reads its success flag from
    // them after the run is over.
    int16_t combos = 0;
    uint8_t success = 0, ended = 0;
    int ended_at = -1, warnings = 0;
    taxi_challenge_drift_events last{};
};

// Reaching the target does not end the run: success is decided when the clock runs out, so the
// script has to stop the spin count and then wait. A target of 0 brakes from the first tick and
// serves as the idle run.
drift_run run_drift(int16_t target)
{
    drift_run r;
    taxi_challenge_drift_course course{};
    EXPECT_EQ(taxi_challenge_drift_course_load(&course, root().c_str()), 0);
    challenge_drive d;
    d.start(course.assets);
    int16_t clock = 0;
    uint8_t option = 0;
    EXPECT_EQ(taxi_challenge_drift_begin(&clock, &d.context, &option), 0);
    int phase = 0;
    for (int t = 0; t < 1900 && !r.ended; ++t) {
        // Braking replaces the throttle as soon as the count is reached. Staying on the gas could
        // add more spins, and the tests expect exactly 15 and 14.
        if (d.context.motion.spins >= target || target == 0)
            EXPECT_EQ(d.step(TAXI_COMMAND_BRAKE), 0);
        else if (t < 120)
            EXPECT_EQ(d.step(kGas), 0);
        else if (phase == 0)
            EXPECT_EQ(d.step(kGas, 0, 1, 1), 0); // reverse
        else if (phase == 1)
            EXPECT_EQ(d.step(kGas, 1, 0, 1), 0); // drive: opens the flick window
        else
            EXPECT_EQ(d.step(kGas | TAXI_COMMAND_LEFT, 0, 0, 1), 0); // steering arms it
        // From tick 120 the phase moves on every tick: 120 reverses, 121 drives and 122 steers. It
        // then keeps steering while the flick lasts and starts over at reverse once flick_state is
        // 0, so each attempt gets at least one steering tick.
        if (t >= 120)
            phase = phase >= 2 && d.vehicle.drivetrain.flick_state == 0 ? 0 : phase + 1;
        taxi_challenge_step_input in{};
        in.sound = 1;
        in.ticks = 1;
        EXPECT_EQ(taxi_challenge_drift_course_control(&course, &d.context, &clock, &in, {&r.success, &r.ended},
                                                      &r.last),
                  0);
        r.warnings += r.last.warning;
        if (r.ended)
            r.ended_at = t;
    }
    // The controller reports the outcome twice, through the two pointers and in the drive context,
    // and both must agree.
    EXPECT_EQ(d.context.succeeded, r.success);
    EXPECT_EQ(d.context.finished, r.ended);
    r.combos = d.context.motion.spins;
    taxi_challenge_drift_course_free(&course);
    return r;
}

// Fifteen and fourteen sit on either side of the limit. Both runs last the full 1,800 ticks, so
// only the spin count separates success from failure.
TEST(ChallengeRun, DriftSucceedsWithFifteenCombosAndFailsWithFourteen)
{
    const drift_run won = run_drift(15);
    EXPECT_EQ(won.combos, 15);
    EXPECT_EQ(won.ended_at, 1799);
    EXPECT_EQ(won.success, 1);
    EXPECT_EQ(won.last.success, 1);
    EXPECT_EQ(won.warnings, 1);
    save s;
    uint8_t place = 0;
    ASSERT_EQ(taxi_challenge_drift_complete(s.bytes, 0, 0, won.combos, &won.last, &place, &kChallengeInserts), 1);
    taxi_challenge_result_strings texts{};
    ASSERT_EQ(taxi_challenge_drift_strings(&texts, s.bytes, 0, won.combos, "--"), 0);
    EXPECT_STREQ(texts.current, "15");
    EXPECT_STREQ(texts.records[0], "15");

    const drift_run lost = run_drift(14);
    EXPECT_EQ(lost.combos, 14);
    EXPECT_EQ(lost.ended_at, 1799);
    EXPECT_EQ(lost.success, 0);
    // The block already holds the winning record; the failed run must return 0 and insert nothing.
    EXPECT_EQ(taxi_challenge_drift_complete(s.bytes, 0, 0, lost.combos, &lost.last, &place, &kChallengeInserts), 0);
    const drift_run idle = run_drift(0);
    EXPECT_EQ(idle.combos, 0);
    EXPECT_EQ(idle.success, 0);
}

// Turn and Bound through the passenger scene's challenge frames: drive up to
// the course's customer and stop, wait while the customer walks over and
// boards, drive to the destination and stop on it; the frame's delivery with
// clock left is the host's success. Idle, the run brakes to its time-out.
// `control` runs the course's controller for one tick with the vehicle's
// height and gives its warning.
struct course_run {
    // lowest starts at the largest value so that the first tick's height replaces it.
    int boarded_at = -1, delivered_at = -1, ended_at = -1, warnings = 0;
    uint8_t success = 0, ended = 0;
    int32_t lowest = INT32_MAX;
};

// The three callables hold what differs between the courses: place puts the customer on its stand,
// frame runs the passenger scene for one tick, and control runs the course's clock. Within a tick
// the order is vehicle step, frame, control, then the delivery check.
template <typename Course, typename Place, typename Frame, typename Control>
course_run deliver(const Course &course, int limit, bool drive, Place place, Frame frame, Control control)
{
    course_run r;
    challenge_drive d;
    d.start(course.assets);
    auto scene = std::make_unique<taxi_passenger_scene>();
    EXPECT_EQ(taxi_passenger_scene_init(scene.get(), &course.actors, &course.assets.world, 0, 0), 0);
    scene->customers[0].y = d.y();
    EXPECT_EQ(place(&course, &scene->customers[0]), 0);
    // The session carries the same challenge-drive value as byte 0 of the save block.
    scene->session.settings[0] = 0x80;
    // A copy, because the customer walks to the vehicle later while the steering target must stay
    // put.
    const taxi_customer stand = scene->customers[0];
    const taxi_passenger_asset_destination &goal = course.actors.destinations[0];
    for (int t = 0; t < limit && !r.ended; ++t) {
        const bool aboard = scene->pickup.destination_aboard != -1;
        // Before boarding, the target lies 600 units short of the customer in z, so the taxi stops
        // near the stand and not on it; afterwards it is the destination itself.
        const int32_t tx = aboard ? goal.x : stand.x, tz = aboard ? goal.z : stand.z - 600;
        // Brake when the stopping distance reaches the target: the speed in
        // world units a second is speed / 16, and braking takes off about
        // 2,000 of them a second.
        const double gap = std::hypot(double(d.x() - tx), double(d.z() - tz));
        const double v = std::abs(d.vehicle.motion.speed) / 16.0;
        // Stopping from v takes v x v / (2 x 2,000) units, plus a margin of 300. A speed of 32,000
        // is 2,000 units a second, so braking starts 1,000 + 300 = 1,300 units before the target.
        const bool closing = gap < v * v / 4000 + 300;
        // The taxi also holds still while the customer is walking, even if it stopped outside the
        // braking distance; driving off would move the spot the customer is heading for.
        if (drive && !closing && !scene->pickup.walking)
            EXPECT_EQ(d.steer_to(tx, tz), 0);
        else
            EXPECT_EQ(d.step(TAXI_COMMAND_BRAKE), 0);
        r.lowest = std::min(r.lowest, d.y());
        taxi_passenger_frame_input in{};
        in.taxi_x = d.x();
        in.taxi_y = d.y();
        in.taxi_z = d.z();
        in.speed = d.vehicle.motion.speed;
        in.ticks = 1;
        // The ground is looked up from a point 64 units above the vehicle, and the frame gets the
        // material found there.
        const taxi_point at = {d.x(), d.y() + 64, d.z()};
        taxi_ground_result g{};
        taxi_world_asset_ground(&course.assets.world, &at, &g);
        in.material = g.material;
        taxi_passenger_frame_events e{};
        uint8_t out = 0;
        EXPECT_EQ(frame(scene.get(), &course, d.runtime.get(), &in, &e, &out), 0) << t;
        if (scene->pickup.destination_aboard != -1 && r.boarded_at < 0)
            r.boarded_at = t;
        // The clock is run before the delivery is accepted. If the time-out falls on the same
        // tick, ended is already set and the delivery no longer counts.
        r.warnings += control(&d.context, d.y(), &r.success, &r.ended);
        if (e.delivered && out == 1 && !r.ended) {
            r.delivered_at = t;
            r.success = 1;
            r.ended = 1;
        }
        if (r.ended)
            r.ended_at = t;
    }
    return r;
}

// The first course value is the vehicle's height, which the controllers of Turn and Bound receive
// each tick.
taxi_challenge_step_input tick_input(int32_t height)
{
    taxi_challenge_step_input in{};
    in.sound = 1;
    in.ticks = 1;
    in.course[0] = height;
    return in;
}

// The limit of 2,200 ticks lies past the 2,100-tick clock, so an idle run reaches its time-out.
// The clock belongs to the caller and holds the remaining ticks on return.
course_run run_turn(bool drive, int16_t *clock)
{
    taxi_challenge_turn_course course{};
    EXPECT_EQ(taxi_challenge_turn_course_load(&course, root().c_str()), 0);
    uint8_t option = 0;
    EXPECT_EQ(taxi_challenge_turn_begin(clock, &option), 0);
    const course_run r = deliver(
        course, 2200, drive, taxi_challenge_turn_course_actor,
        [](taxi_passenger_scene *scene, const taxi_challenge_turn_course *c, const taxi_runtime_asset *rt,
           const taxi_passenger_frame_input *in, taxi_passenger_frame_events *e, uint8_t *out) {
            return taxi_passenger_scene_turn_frame(scene, &c->actors, &c->assets.world, rt, in, e, out);
        },
        [&](taxi_drive_context *context, int32_t height, uint8_t *success, uint8_t *ended) {
            const taxi_challenge_step_input in = tick_input(height);
            taxi_challenge_turn_events e{};
            EXPECT_EQ(taxi_challenge_turn_course_control(&course, context, clock, &in, {success, ended}, &e), 0);
            return int{e.warning};
        });
    taxi_challenge_turn_course_free(&course);
    return r;
}

// Bound keeps its clock inside a state struct, so the remaining ticks are copied out after the
// run. The 2,500-tick limit leaves room for the 2,400-tick clock.
course_run run_bound(bool drive, int16_t *clock)
{
    taxi_challenge_bound_course course{};
    EXPECT_EQ(taxi_challenge_bound_course_load(&course, root().c_str()), 0);
    taxi_challenge_bound_state state{};
    uint8_t option = 0;
    EXPECT_EQ(taxi_challenge_bound_begin(&state, &option), 0);
    const course_run r = deliver(
        course, 2500, drive, taxi_challenge_bound_course_actor,
        [](taxi_passenger_scene *scene, const taxi_challenge_bound_course *c, const taxi_runtime_asset *rt,
           const taxi_passenger_frame_input *in, taxi_passenger_frame_events *e, uint8_t *out) {
            return taxi_passenger_scene_bound_frame_observed(scene, &c->actors, &c->assets.world, rt, in, e, out,
                                                             nullptr, nullptr);
        },
        [&](taxi_drive_context *context, int32_t height, uint8_t *success, uint8_t *ended) {
            const taxi_challenge_step_input in = tick_input(height);
            taxi_challenge_bound_events e{};
            EXPECT_EQ(taxi_challenge_bound_course_control(&course, context, &state, &in, {success, ended}, &e), 0);
            return int{e.warning};
        });
    *clock = state.clock;
    taxi_challenge_bound_course_free(&course);
    return r;
}

TEST(ChallengeRun, TurnAndBoundDeliverTheirCustomerOrTimeOut)
{
    int16_t clock = 0;
    const course_run turn = run_turn(true, &clock);
    ASSERT_GE(turn.boarded_at, 0);
    ASSERT_GT(turn.delivered_at, turn.boarded_at);
    EXPECT_EQ(turn.success, 1);
    // The delivery tick has already been taken off: a delivery at index 999 would leave 2,100 -
    // 1,000 = 1,100 ticks.
    EXPECT_EQ(clock, 2100 - (turn.delivered_at + 1));
    EXPECT_EQ(turn.warnings, 0);
    save s;
    uint8_t place = 0;
    ASSERT_EQ(taxi_challenge_turn_complete(s.bytes, 0, 0, clock, 1, &place, &kChallengeInserts), 1);
    taxi_challenge_result_strings texts{};
    ASSERT_EQ(taxi_challenge_turn_strings(&texts, s.bytes, 0, clock, "--"), 0);
    EXPECT_EQ(texts.current, time_text(turn.delivered_at + 1));
    // Same block and clock as the insert above; only the delivered argument is 0, and that alone
    // makes the call return 0.
    EXPECT_EQ(taxi_challenge_turn_complete(s.bytes, 0, 0, clock, 0, &place, &kChallengeInserts), 0); // not delivered

    const course_run turn_idle = run_turn(false, &clock);
    EXPECT_EQ(turn_idle.boarded_at, -1);
    EXPECT_EQ(turn_idle.ended_at, 2099);
    EXPECT_EQ(turn_idle.success, 0);
    EXPECT_EQ(turn_idle.warnings, 1);

    const course_run bound = run_bound(true, &clock);
    ASSERT_GT(bound.delivered_at, bound.boarded_at);
    // Needed besides the check before it: a boarding that never happened is -1, which any delivery
    // tick would exceed.
    ASSERT_GE(bound.boarded_at, 0);
    EXPECT_GT(bound.lowest, TAXI_CHALLENGE_BOUND_FLOOR); // stayed on the course floor
    EXPECT_EQ(bound.success, 1);
    EXPECT_EQ(clock, 2400 - (bound.delivered_at + 1));
    // Turn's record is already in this block, yet Bound's time is expected in its own first row
    // below.
    ASSERT_EQ(taxi_challenge_bound_complete(s.bytes, 0, 0, clock, 1, &place, &kChallengeInserts), 1);
    ASSERT_EQ(taxi_challenge_bound_strings(&texts, s.bytes, 0, clock, "--"), 0);
    EXPECT_EQ(texts.current, time_text(bound.delivered_at + 1));
    EXPECT_EQ(texts.records[0], time_text(bound.delivered_at + 1));

    const course_run bound_idle = run_bound(false, &clock);
    EXPECT_EQ(bound_idle.ended_at, 2399);
    EXPECT_EQ(bound_idle.success, 0);
    EXPECT_EQ(bound_idle.warnings, 1);
}

} // namespace
