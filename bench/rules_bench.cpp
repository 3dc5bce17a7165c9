// One ordinary passenger frame on a full city scene: 128 customers on city1
// (the generated city's customers repeated up to the scene's capacity), the
// taxi rolling between them with a fare aboard, so that the search, every
// customer's idle and boarding steps, the frame selection of the near ones,
// the delivery test and the clocks all run. The whole-scene copy (8,052
// bytes) that makes a refused frame leave the scene untouched is part of the
// frame, and so of the measurement.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_assets.h"
#include "rules/fares/passenger_scene.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/world/world_asset.h"

namespace {

struct full_city {
    std::unique_ptr<taxi_runtime_asset> runtime = std::make_unique<taxi_runtime_asset>();
    taxi_world_asset world{};
    taxi_passenger_asset asset{};
    std::unique_ptr<taxi_passenger_scene> scene = std::make_unique<taxi_passenger_scene>();
    bool ready = false;
    full_city()
    {
        if (taxi_runtime_asset_load(runtime.get(), bench_asset("driving.qvr").c_str()) != 0 ||
            taxi_world_asset_load(&world, bench_asset("city1.qvw").c_str()) != 0 ||
            taxi_passenger_asset_load(&asset, bench_asset("city1.qvp").c_str()) != 0 || asset.customer_count == 0)
            return;
        const uint32_t generated = asset.customer_count;
        for (uint32_t i = generated; i < TAXI_PASSENGER_MAX_CUSTOMERS; ++i)
            asset.customers.push_back(asset.customers[i % generated]);
        asset.customer_count = TAXI_PASSENGER_MAX_CUSTOMERS;
        const uint32_t seed = 1;
        ready = taxi_passenger_scene_init_live(scene.get(), &asset, &world, 0, 0, &seed, nullptr, nullptr) == 0;
        scene->pickup.destination_aboard = scene->destinations[0];
        scene->customers[0].flags = TAXI_CUSTOMER_ABOARD;
        scene->session.trip = {0, -1, 1 << 30, 1 << 30, 0, 256, 256, 0, 1, 1, 12, {}};
        scene->session.main_clock = 1 << 30;
    }
    ~full_city()
    {
        taxi_world_asset_free(&world);
        taxi_passenger_asset_free(&asset);
    }
};

void BM_PassengerFrame(benchmark::State &state)
{
    static full_city city;
    if (!city.ready) {
        state.SkipWithError("generated assets missing");
        return;
    }
    taxi_cash_glyphs cash;
    taxi_cash_glyphs_init(&cash);
    taxi_passenger_frame_input in{};
    in.taxi_x = 5000;
    in.taxi_z = 5000;
    in.speed = 8000;
    in.ticks = 1;
    in.cash = &cash;
    taxi_passenger_frame_events events{};
    int32_t step = 0;
    for (auto _ : state) {
        in.taxi_x = 3000 + (step++ & 4095);
        const int r = taxi_passenger_scene_frame_observed(city.scene.get(), &city.asset, &city.world,
                                                          city.runtime.get(), &in, &events, nullptr, nullptr);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(events);
    }
}
BENCHMARK(BM_PassengerFrame);

// The frame's share of copying: the scene out into the working copy and
// back, as a frame that succeeds does.
void BM_PassengerSceneCopy(benchmark::State &state)
{
    static full_city city;
    if (!city.ready) {
        state.SkipWithError("generated assets missing");
        return;
    }
    auto work = std::make_unique<taxi_passenger_scene>();
    for (auto _ : state) {
        *work = *city.scene;
        benchmark::DoNotOptimize(work.get());
        *city.scene = *work;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PassengerSceneCopy);

} // namespace

BENCHMARK_MAIN();
