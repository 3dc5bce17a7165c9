// The earned evaluation's look-ahead on city1 with the busiest traffic: one
// qualifying tick's batch, a one-step baseline and seven candidates of eight
// steps each, from a copy of the live drive.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_assets.h"
#include "bench/bench_city.h"
#include "diag/earned/earned_forecast.h"
#include "host/drive/drive_session.h"
#include "host/drive/drive_tick.h"

namespace {

void BM_EarnedLiveBatch(benchmark::State &state)
{
    std::vector<uint8_t> save;
    const taxi_drive_options o = bench_busy_city_options(save);
    // The deleter frees what the session holds and then the session itself, so each early return
    // below cleans up, also when init or load has failed part way.
    struct session_free {
        void operator()(taxi_drive_session *s) const
        {
            taxi_drive_session_free(s);
            delete s;
        }
    };
    std::unique_ptr<taxi_drive_session, session_free> s(new taxi_drive_session());
    const taxi_drive_hooks hooks{};
    if (taxi_drive_session_init(s.get(), &o, &hooks) != 0 ||
        taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr) != 0) {
        state.SkipWithError(s->failure ? s->failure : "drive load failed");
        return;
    }
    // Cleared after the load and before the first tick, so the ticks below run without an active
    // game start.
    s->game_start.active = 0;
    taxi_xbox_pad pad;
    taxi_xbox_decode(&pad, 0, 0, 0, 255, 0);
    const taxi_drive_tick_script script{0, 0, 0, 0, 0, 1};
    // These ticks come before the state is captured and outside the timed loop. The loop itself
    // never ticks the session, so it measures the forecasts alone.
    for (int t = 0; t < 120; ++t) {
        taxi_drive_tick_state tick;
        if (taxi_drive_tick(s.get(), &pad, &script, &tick) != 0) {
            state.SkipWithError("drive tick failed");
            return;
        }
    }
    const taxi_forecast_context context = earned_forecast_context(s.get());
    auto live = std::make_unique<taxi_forecast_state>();
    earned_eval_state(s.get(), &driving_buttons, live.get());
    taxi_xbox_pad candidates[7];
    earned_live_candidates(&pad, candidates);
    // Eight steps of one tick each. The baseline is given a count of 1 and the candidates 8, so
    // one iteration asks for 1 + 7 * 8 = 57 steps.
    const int32_t ticks[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    auto baseline = std::make_unique<taxi_forecast_result>();
    taxi_candidate_forecasts forecasts;
    for (auto _ : state) {
        // A failed baseline short-circuits the candidates, and either failure ends the benchmark
        // with an error instead of a time.
        if (earned_forecast(live.get(), &context, &pad, ticks, 1, baseline.get()) != 0 ||
            earned_candidates(live.get(), &context, candidates, 7, ticks, 8, &forecasts) != 0) {
            state.SkipWithError("forecast failed");
            return;
        }
        benchmark::DoNotOptimize(forecasts);
    }
    // Taken from the last iteration and the first candidate only: 1 if that one came out clear,
    // otherwise 0.
    state.counters["clear"] = double(forecasts.outcomes[0].status == TAXI_CANDIDATE_CLEAR);
}
BENCHMARK(BM_EarnedLiveBatch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
