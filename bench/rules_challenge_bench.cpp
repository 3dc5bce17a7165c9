// One tick of each challenge controller, and the Ball's balloon step with all
// 20 balloons standing: the live tick runs one of them every gameplay tick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/bench_assets.h"
#include "rules/challenges/challenge_ball.h"
#include "rules/challenges/challenge_control.h"
#include "rules/challenges/challenge_course.h"

namespace {

taxi_challenge_step_input tick_input()
{
    taxi_challenge_step_input in{};
    in.sound = 1;
    in.ticks = 1;
    return in;
}

// The clocks are set back each tick so that every iteration counts down
// from the same value instead of running out.
void BM_FlagStep(benchmark::State &state)
{
    taxi_challenge_flag_state s{};
    taxi_challenge_step_input in = tick_input();
    in.course[2] = 100000; // the flag far away: the capture test runs and fails
    uint8_t success = 0, ended = 0;
    taxi_challenge_flag_events e{};
    for (auto _ : state) {
        taxi_challenge_flag_begin(&s);
        taxi_challenge_flag_step(&s, &in, {&success, &ended}, &e);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_FlagStep);

void BM_DriftStep(benchmark::State &state)
{
    int16_t clock = 0;
    taxi_challenge_step_input in = tick_input();
    uint8_t success = 0, ended = 0;
    taxi_challenge_drift_events e{};
    for (auto _ : state) {
        clock = 1800;
        taxi_challenge_drift_step(&clock, &in, {&success, &ended}, &e);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_DriftStep);

void BM_TurnStep(benchmark::State &state)
{
    int16_t clock = 0;
    taxi_challenge_step_input in = tick_input();
    uint8_t success = 0, ended = 0;
    taxi_challenge_turn_events e{};
    for (auto _ : state) {
        clock = 2100;
        taxi_challenge_turn_step(&clock, &in, {&success, &ended}, &e);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_TurnStep);

void BM_BoundStep(benchmark::State &state)
{
    taxi_challenge_bound_state s{};
    taxi_challenge_step_input in = tick_input();
    in.course[0] = 1024;
    uint8_t success = 0, ended = 0;
    taxi_challenge_bound_events e{};
    for (auto _ : state) {
        s.clock = 2400;
        taxi_challenge_bound_step(&s, &in, {&success, &ended}, &e);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_BoundStep);

// The Ball's course control on the generated course: 20 balloons standing,
// moving with a velocity each, the vehicle out of reach.
void BM_BallStep20(benchmark::State &state)
{
    auto course = std::make_unique<taxi_challenge_ball_course>();
    if (!bench_runtime_load().loaded ||
        taxi_challenge_ball_course_load(course.get(), std::string(KESTRIVE_ASSET_DIR).c_str()) != 0) {
        state.SkipWithError("generated assets missing");
        return;
    }
    taxi_customer balls[20] = {};
    taxi_challenge_ball_course_actors(course.get(), balls);
    taxi_challenge_ball_state s{};
    taxi_vehicle vehicle{};
    vehicle.motion.position = {-100000, 0, -100000};
    taxi_challenge_step_input in = tick_input();
    uint8_t success = 0, ended = 0;
    taxi_challenge_ball_events e{};
    const int32_t *trig = bench_runtime_tables()->trig;
    for (auto _ : state) {
        taxi_challenge_ball_begin(&s);
        for (auto &v : s.velocity)
            v = {2000, 0, -2000};
        taxi_challenge_ball_course_control(course.get(), &s, balls, &vehicle, &in, {&success, &ended}, &e, trig);
        benchmark::DoNotOptimize(balls);
    }
    taxi_challenge_ball_course_free(course.get());
}
BENCHMARK(BM_BallStep20);

// The pop of one balloon among 20 close together: the impulse with its 19
// square roots and directions.
void BM_BallImpulse20(benchmark::State &state)
{
    if (!bench_runtime_load().loaded) {
        state.SkipWithError("generated assets missing");
        return;
    }
    const int32_t *trig = bench_runtime_tables()->trig;
    taxi_customer balls[20] = {};
    for (int i = 0; i < 20; ++i) {
        balls[i].flags = 1;
        balls[i].x = 1000 * (i % 5);
        balls[i].z = 1200 * (i / 5);
    }
    taxi_challenge_ball_state s{};
    for (auto _ : state) {
        taxi_challenge_ball_impulse(&s, balls, 7, trig, trig + 4096, taxi_integer_root);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_BallImpulse20);

} // namespace

BENCHMARK_MAIN();
