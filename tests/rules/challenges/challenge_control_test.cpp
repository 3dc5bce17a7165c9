#include <gtest/gtest.h>

#include <vector>

#include "rules/challenges/challenge_control.h"

// The challenge clocks, warnings, captures, time-outs and the Bound's fall
// and landing.

namespace {

taxi_challenge_step_input input_of(int32_t ticks, uint8_t sound = 1)
{
    taxi_challenge_step_input in{};
    in.ticks = ticks;
    in.sound = sound;
    return in;
}

TEST(ChallengeClock, WarningAndRunOut)
{
    const struct {
        int16_t clock;
        int32_t ticks;
        int16_t after;
        int warning, out;
    } cases[] = {
        {600, 1, 599, 1, 0}, {599, 1, 598, 0, 0}, {650, 60, 590, 1, 0}, {640, 60, 580, 1, 0},
        {700, 60, 640, 0, 0}, {40, 60, 0, 0, 1},  {600, 600, 0, 1, 1},  {1, 1, 0, 0, 1},
        {1200, 0x10001, 1199, 0, 0}, // only the low 16 bits of the ticks count
    };
    for (const auto &c : cases) {
        int16_t clock = c.clock;
        int warning = -1;
        EXPECT_EQ(taxi_challenge_clock_run(&clock, c.ticks, &warning), c.out) << c.clock << " - " << c.ticks;
        EXPECT_EQ(clock, c.after) << c.clock;
        EXPECT_EQ(warning, c.warning) << c.clock;
    }
    // 700 stepped by 60 to the end warns exactly once.
    int16_t clock = 700;
    int warnings = 0, warning = 0;
    while (!taxi_challenge_clock_run(&clock, 60, &warning))
        warnings += warning;
    warnings += warning;
    EXPECT_EQ(warnings, 1);
}

TEST(ChallengeFlag, CaptureWarningAndLowering)
{
    uint8_t success = 0, ended = 0;
    taxi_challenge_flag_state s{0, 601, 256};
    taxi_challenge_flag_events e{};
    // Captured in the tick in which the warning fell: voice 42 only.
    taxi_challenge_step_input in = input_of(2);
    in.course[0] = 1000;
    in.course[1] = 2000;
    in.course[2] = 1000 + 767;
    in.course[3] = 2000 - 767;
    taxi_challenge_flag_step(&s, &in, {&success, &ended}, &e);
    EXPECT_EQ(s.clock, 599);
    EXPECT_EQ(e.warning, 1);
    EXPECT_EQ(e.captured, 1);
    EXPECT_EQ(e.voice, 42);
    EXPECT_EQ(s.hit, 1);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(s.flag_timer, 254);
    // After the capture the clock stands and the timer runs to the lowering.
    in.ticks = 60;
    int lowered_at = 0;
    for (int k = 1; k <= 5 && !lowered_at; ++k) {
        taxi_challenge_flag_step(&s, &in, {&success, &ended}, &e);
        EXPECT_EQ(e.captured, 0);
        if (e.lowered)
            lowered_at = k;
    }
    EXPECT_EQ(lowered_at, 4); // 254 - 240 = 14 <= 16
    EXPECT_EQ(s.clock, 599);

    // 768 away on one axis is no capture; time-out wins over a hit in the
    // tick the clock reaches 0.
    taxi_challenge_flag_state t{0, 10, 256};
    success = ended = 0;
    in = input_of(10);
    in.course[2] = 768;
    taxi_challenge_flag_step(&t, &in, {&success, &ended}, &e);
    EXPECT_EQ(e.captured, 0);
    taxi_challenge_flag_state u{0, 10, 256};
    success = ended = 0;
    in.course[2] = 0;
    taxi_challenge_flag_step(&u, &in, {&success, &ended}, &e);
    EXPECT_EQ(e.captured, 0);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(u.clock, 0);

    // During the start sequence the clock stands but a capture counts.
    taxi_challenge_flag_state v{0, 1200, 256};
    success = ended = 0;
    in = input_of(1, 0);
    in.start_sequence = 1;
    taxi_challenge_flag_step(&v, &in, {&success, &ended}, &e);
    EXPECT_EQ(v.clock, 1200);
    EXPECT_EQ(e.captured, 1);
    EXPECT_EQ(e.voice, -1); // sound off
    // Paused: nothing at all.
    taxi_challenge_flag_state w{0, 1200, 256};
    in.paused = 2;
    taxi_challenge_flag_step(&w, &in, {&success, &ended}, &e);
    EXPECT_EQ(w.hit, 0);
    EXPECT_EQ(e.captured, 0);
}

TEST(ChallengeDrift, TimeOutJudgesTheCombosAndPauseStates)
{
    for (int32_t combos : {14, 15}) {
        int16_t clock = 30;
        uint8_t success = 0, ended = 0;
        taxi_challenge_drift_events e{};
        taxi_challenge_step_input in = input_of(60);
        in.course[0] = combos;
        taxi_challenge_drift_step(&clock, &in, {&success, &ended}, &e);
        EXPECT_EQ(ended, 1) << combos;
        EXPECT_EQ(success, combos >= 15 ? 1 : 0) << combos;
        EXPECT_EQ(e.success, success) << combos;
        EXPECT_EQ(e.warning, 0) << combos;
    }
    for (uint8_t paused : {1, 2}) {
        int16_t clock = 700, turn = 700;
        uint8_t success = 0, ended = 0;
        taxi_challenge_step_input in = input_of(200);
        in.paused = paused;
        taxi_challenge_drift_events e{};
        taxi_challenge_drift_step(&clock, &in, {&success, &ended}, &e);
        taxi_challenge_turn_events t{};
        taxi_challenge_turn_step(&turn, &in, {&success, &ended}, &t);
        EXPECT_EQ(clock, 700);
        EXPECT_EQ(turn, 700);
        EXPECT_EQ(e.paused, paused == 1 ? 1 : 0);
        EXPECT_EQ(t.paused, paused == 1 ? 1 : 0);
    }
    // The Turn times out without success and warns on the way.
    int16_t turn = 601;
    uint8_t success = 0, ended = 0;
    taxi_challenge_turn_events t{};
    taxi_challenge_step_input in = input_of(2);
    taxi_challenge_turn_step(&turn, &in, {&success, &ended}, &t);
    EXPECT_EQ(t.warning, 1);
    EXPECT_EQ(t.voice, 39);
    in.ticks = 600;
    taxi_challenge_turn_step(&turn, &in, {&success, &ended}, &t);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(t.warning, 0);
}

TEST(ChallengeBound, FallAndLanding)
{
    taxi_challenge_bound_state s{2400, 0, 0};
    uint8_t success = 0, ended = 0;
    taxi_challenge_bound_events e{};
    taxi_challenge_step_input in = input_of(1);
    in.course[0] = 640;
    taxi_challenge_bound_step(&s, &in, {&success, &ended}, &e);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(s.clock, 2399);
    in.course[0] = 639; // falls before the end: failure
    taxi_challenge_bound_step(&s, &in, {&success, &ended}, &e);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(e.landed, 0);
    in.course[0] = 26;
    taxi_challenge_bound_step(&s, &in, {&success, &ended}, &e);
    EXPECT_EQ(e.landed, 0);
    in.course[0] = 25;
    taxi_challenge_bound_step(&s, &in, {&success, &ended}, &e);
    EXPECT_EQ(e.landed, 1);
    EXPECT_EQ(e.landed_marker, 0xFF);
    ASSERT_EQ(e.voice_count, 2);
    EXPECT_EQ(e.voices[0], 78);
    EXPECT_EQ(e.voices[1], 46);
    EXPECT_EQ(e.voices[2], -1);
    taxi_challenge_bound_step(&s, &in, {&success, &ended}, &e);
    EXPECT_EQ(e.landed, 0); // only once
    EXPECT_EQ(s.landed, 1);
    EXPECT_EQ(s.clock, 2398); // the clock stopped at the end

    // The start sequence stands the clock, but a fall already fails.
    taxi_challenge_bound_state t{2400, 0, 0};
    success = ended = 0;
    in = input_of(1);
    in.start_sequence = 1;
    in.course[0] = 100;
    taxi_challenge_bound_step(&t, &in, {&success, &ended}, &e);
    EXPECT_EQ(t.clock, 2400);
    EXPECT_EQ(ended, 1);
    // Hold ignores the tick.
    taxi_challenge_bound_state u{2400, 0, 0};
    success = ended = 0;
    in.start_sequence = 0;
    in.hold = 1;
    taxi_challenge_bound_step(&u, &in, {&success, &ended}, &e);
    EXPECT_EQ(u.clock, 2400);
    EXPECT_EQ(ended, 0);
}

// After the end the Flag's timer and the Bound's landing test go on, until
// the result sequence has finished: then every step stops.
TEST(ChallengeControl, AfterTheEndUntilTheResultSequenceFinishes)
{
    for (uint8_t finished : {0, 1}) {
        uint8_t success = 1, ended = 1;
        taxi_challenge_flag_state flag{1, 500, 100};
        taxi_challenge_flag_events fe{};
        taxi_challenge_step_input in = input_of(90);
        in.result_finished = finished;
        taxi_challenge_flag_step(&flag, &in, {&success, &ended}, &fe);
        EXPECT_EQ(flag.flag_timer, finished ? 100 : 10) << int(finished);
        EXPECT_EQ(fe.lowered, finished ? 0 : 1) << int(finished);
        EXPECT_EQ(flag.clock, 500) << int(finished);

        success = 0;
        taxi_challenge_bound_state bound{300, 0, 0};
        taxi_challenge_bound_events be{};
        in.course[0] = TAXI_CHALLENGE_BOUND_LANDED;
        taxi_challenge_bound_step(&bound, &in, {&success, &ended}, &be);
        EXPECT_EQ(bound.landed, finished ? 0 : 1) << int(finished);
        EXPECT_EQ(be.voice_count, finished ? 0 : 2) << int(finished);
        EXPECT_EQ(bound.clock, 300) << int(finished);
    }
}

} // namespace
