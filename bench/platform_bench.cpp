// Costs of the platform services that run every main-loop turn or frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/platform.h"

namespace {

// The pacer reads the counter in a tight loop between message pumps.
void counter_read(benchmark::State &state)
{
    taxi_platform_clock_ops clock{};
    taxi_platform_clock_ops_posix(&clock);
    for (auto _ : state)
        benchmark::DoNotOptimize(clock.counter(clock.self));
}
BENCHMARK(counter_read);

void counter_to_ns(benchmark::State &state)
{
    int64_t counts = 9223372036854;
    for (auto _ : state) {
        benchmark::DoNotOptimize(counts);
        benchmark::DoNotOptimize(taxi_platform_counter_to_ns(counts, TAXI_PLATFORM_COUNTER_FREQUENCY));
    }
}
BENCHMARK(counter_to_ns);

intptr_t quiet_proc(void *, taxi_platform_window *, uint32_t, uintptr_t, intptr_t) { return 0; }

// A turn that is not due pumps an empty queue.
void empty_pump(benchmark::State &state)
{
    static taxi_platform_window_fake fake;
    taxi_platform_window_fake_init(&fake);
    taxi_platform_window_ops ops{};
    taxi_platform_window_ops_fake(&ops, &fake);
    ops.register_class(ops.self, "C", 0, quiet_proc, nullptr);
    taxi_platform_window *w = nullptr;
    ops.create(ops.self, "C", "", TAXI_WS_OVERLAPPEDWINDOW, 64, 64, &w);
    taxi_platform_message m;
    for (auto _ : state) {
        ops.post(ops.self, w, TAXI_WM_MOUSEMOVE, 0, 0);
        while (ops.peek(ops.self, &m))
            ops.dispatch(ops.self, &m);
    }
}
BENCHMARK(empty_pump);

// One preview frame: 240x160 stretched into a 1264x721 client area.
void canvas_frame(benchmark::State &state)
{
    taxi_platform_canvas_fake fake{};
    fake.client_width = 1264;
    fake.client_height = 721;
    taxi_platform_canvas_ops ops{};
    taxi_platform_canvas_ops_fake(&ops, &fake);
    int stand_in = 0;
    taxi_platform_canvas *canvas = nullptr;
    ops.open(ops.self, reinterpret_cast<taxi_platform_window *>(&stand_in), &canvas);
    taxi_platform_image *image = nullptr;
    ops.image_create(ops.self, 240, 160, &image);
    std::vector<uint8_t> pixels(240 * 160 * 4, 0x5A);
    for (auto _ : state) {
        ops.image_set_rows(ops.self, image, pixels.data(), 240, 160);
        ops.fill_black(ops.self, canvas, 0, 0, 1264, 721);
        ops.stretch(ops.self, canvas, 91, 0, 1081, 721, image, 0, 0, 240, 160);
    }
    ops.image_destroy(ops.self, image);
    ops.close(ops.self, canvas);
}
BENCHMARK(canvas_frame);

// The pad adapter samples up to five slots a turn; with no pad each sample
// still looks for newly plugged ones.
void pad_sample_empty_slot(benchmark::State &state)
{
    taxi_platform_pad_ops pads{};
    taxi_platform_pad_ops_sdl(&pads);
    if (pads.load(pads.self) != 0) {
        state.SkipWithError("no pad library");
        return;
    }
    taxi_platform_pad_state s{};
    for (auto _ : state)
        benchmark::DoNotOptimize(pads.get_state(pads.self, 0, &s));
    taxi_platform_system_shutdown();
}
BENCHMARK(pad_sample_empty_slot);

} // namespace

BENCHMARK_MAIN();
