// The whole live tick on city1: a passenger game with the busiest traffic
// (50 cars), customers, fares, effects, guidance and the game audio
// controller, the taxi driven round
// the ring road by the scripted driver's steering. Each part's share of the
// tick is reported as a counter in nanoseconds per tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_assets.h"
#include "bench/bench_city.h"
#include "host/drive/drive_sound.h"
#include "host/drive/drive_tick.h"
#include "tests/support/live_audio_setup.h"
#include "tests/support/scripted_steer.h"

namespace {

uint64_t steady_ns(void *)
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void BM_LiveTick(benchmark::State &state)
{
    std::vector<uint8_t> save;
    const taxi_drive_options o = bench_busy_city_options(save);
    taxi_drive_profile profile{nullptr, steady_ns, {}};
    taxi_drive_hooks hooks{};
    hooks.profile = &profile;
    struct session_free {
        void operator()(taxi_drive_session *s) const
        {
            taxi_drive_session_free(s);
            delete s;
        }
    };
    std::unique_ptr<taxi_drive_session, session_free> s(new taxi_drive_session());
    if (taxi_drive_session_init(s.get(), &o, &hooks) != 0 ||
        taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr) != 0) {
        state.SkipWithError(s->failure ? s->failure : "drive load failed");
        return;
    }
    live_audio_setup sound(&s->passenger_scene.random);
    if (sound.failure) {
        state.SkipWithError(sound.failure);
        return;
    }
    s->hooks.audio = taxi_drive_live_audio(s.get());
    if (taxi_drive_session_reset(s.get(), nullptr, nullptr) != 0) {
        state.SkipWithError(s->failure);
        return;
    }
    taxi_xbox_pad pad;
    taxi_xbox_disconnected(&pad);
    uint32_t corner = scripted_steer_first_corner(s.get());
    taxi_drive_tick_state out;
    // Warm up: the traffic comes out and the taxi gets going.
    for (int t = 0; t < 600; ++t) {
        const taxi_drive_tick_script script = scripted_steer(s.get(), &corner);
        if (taxi_drive_tick(s.get(), &pad, &script, &out) != 0) {
            state.SkipWithError(s->failure ? s->failure : "tick failed");
            return;
        }
    }
    profile = taxi_drive_profile{nullptr, steady_ns, {}};
    uint64_t ticks = 0;
    for (auto _ : state) {
        const taxi_drive_tick_script script = scripted_steer(s.get(), &corner);
        if (taxi_drive_tick(s.get(), &pad, &script, &out) != 0 || s->simulation_error) {
            state.SkipWithError(s->failure ? s->failure : "tick failed");
            break;
        }
        // The fare clock is topped up so that the game never ends.
        if (s->passenger_scene.session.main_clock < 600)
            s->passenger_scene.session.main_clock = 36000;
        ++ticks;
    }
    static const char *const names[TAXI_DRIVE_PARTS] = {"sound_input_ns", "fare_ns", "vehicle_ns", "effects_ns",
                                                        "passengers_ns", "camera_ns", "traffic_ns"};
    for (int p = 0; p < TAXI_DRIVE_PARTS; ++p)
        state.counters[names[p]] = ticks ? double(profile.total_ns[p]) / double(ticks) : 0;
    int active = 0;
    for (const taxi_traffic_actor &a : s->traffic_actors)
        active += a.state != 0;
    state.counters["cars"] = active;
    state.counters["sound_requests"] = double(native_sound_counts.audio_requests);
    state.SetItemsProcessed(int64_t(ticks));
}
BENCHMARK(BM_LiveTick);

} // namespace

BENCHMARK_MAIN();
