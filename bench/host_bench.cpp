// Session host and host services: the handheld clock's conversion of real
// time into frames, and the presentation pacer's deadline error on the real
// clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/frame_pacer.h"
#include "host/clock/clock.h"
#include "host/clock/host_time.h"

namespace {

// One loop turn's conversion: irregular elapsed times around a 60 FPS frame.
void BM_ClockAdvance(benchmark::State &state)
{
    uint64_t phase = 0;
    uint32_t lcg = 1;
    uint64_t frames_total = 0;
    for (auto _ : state) {
        lcg = lcg * 1664525u + 1013904223u;
        uint32_t frames = 0;
        taxi_clock_advance(&phase, 16000000u + (lcg >> 12), &frames);
        frames_total += frames;
        benchmark::DoNotOptimize(phase);
    }
    benchmark::DoNotOptimize(frames_total);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClockAdvance);

int count_frame(void *user, uint32_t)
{
    ++*static_cast<uint64_t *>(user);
    return 0;
}

// The native elapsed clock step: 0.1 s (five or six frames) per call, each
// frame handed to its service.
void BM_HostTimeAdvanceServiced(benchmark::State &state)
{
    taxi_host_time clock = {};
    taxi_host_time_reset(&clock);
    uint64_t served = 0;
    for (auto _ : state) {
        int32_t frames = 0;
        taxi_host_time_advance_serviced(&clock, 100000000u, count_frame, &served, &frames);
        benchmark::DoNotOptimize(frames);
    }
    state.counters["frames_per_call"] =
        benchmark::Counter(static_cast<double>(served) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_HostTimeAdvanceServiced);

// The nearest-rank percentile `p` (0..100) of the values; 0 for none. The
// values are reordered.
double percentile(std::vector<double> *values, double p)
{
    if (values->empty())
        return 0.0;
    const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(values->size())));
    const size_t at = std::clamp<size_t>(rank, 1, values->size()) - 1;
    std::nth_element(values->begin(), values->begin() + static_cast<std::ptrdiff_t>(at), values->end());
    return (*values)[at];
}

// Pacing at 60 FPS on the system clock: each iteration waits for one
// deadline as the main loop does (frame_due until it answers 1) and records
// how late the presentation came: the mean, the 99th percentile and the
// maximum, in microseconds.
void BM_FramePacerDeadlineError60(benchmark::State &state)
{
    taxi_platform_clock_ops clock = {};
    taxi_platform_clock_ops_posix(&clock);
    presentation_clock = clock;
    presentation_frame_rate = 60;
    precise_presentation_wait = static_cast<uint8_t>(state.range(0));
    presentation_timer_release();
    presentation_timer_initialized = 0;

    taxi_frame_pacer pacer = {};
    frame_pacer_start(&pacer, &clock);
    const double us_per_count = 1e6 / static_cast<double>(pacer.counter_frequency);
    double late_sum = 0.0;
    double late_max = 0.0;
    std::vector<double> lateness;
    lateness.reserve(static_cast<size_t>(std::max<int64_t>(state.max_iterations, 0)));
    uint64_t calls = 0;
    for (auto _ : state) {
        const uint64_t n = pacer.next_frame;
        const int64_t deadline = pacer.start_counter + static_cast<int64_t>(n / 60) * pacer.counter_frequency +
                                 static_cast<int64_t>(n % 60) * pacer.counter_frequency / 60;
        int64_t now = clock.counter(clock.self);
        while (frame_due(&pacer, now) == 0) {
            ++calls;
            now = clock.counter(clock.self);
        }
        const double late = static_cast<double>(now - deadline) * us_per_count;
        late_sum += late;
        late_max = std::max(late_max, late);
        lateness.push_back(late);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["late_mean_us"] = benchmark::Counter(late_sum / iterations);
    state.counters["late_p99_us"] = benchmark::Counter(percentile(&lateness, 99.0));
    state.counters["late_max_us"] = benchmark::Counter(late_max);
    state.counters["missed"] = benchmark::Counter(static_cast<double>(pacer.missed_frames));
    state.counters["waits_per_frame"] = benchmark::Counter(static_cast<double>(calls) / iterations);

    presentation_timer_release();
    presentation_timer_initialized = 0;
    precise_presentation_wait = 0;
}
BENCHMARK(BM_FramePacerDeadlineError60)->Arg(0)->Arg(1)->ArgName("precise")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
