// One traffic tick of the busiest level: 50 cars following city 1's roads,
// each stepped, tested against the taxi and presented (a ground height query,
// the view transform, the projection and the depth bucket).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_assets.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/traffic/traffic_asset.h"
#include "sim/traffic/traffic_update.h"
#include "sim/vehicle/vehicle_start.h"
#include "sim/world/world_asset.h"
#include "sim/world/world_query.h"

namespace {

struct traffic_world {
    std::unique_ptr<taxi_runtime_asset> runtime = std::make_unique<taxi_runtime_asset>();
    taxi_world_asset world{};
    std::unique_ptr<taxi_traffic_assets> assets = std::make_unique<taxi_traffic_assets>();
    bool ready = false;
    traffic_world()
    {
        std::memset(runtime.get(), 0, sizeof *runtime);
        std::memset(assets.get(), 0, sizeof *assets);
        ready = taxi_runtime_asset_load(runtime.get(), bench_asset("driving.qvr").c_str()) == 0 &&
                taxi_world_asset_load(&world, bench_asset("city1.qvw").c_str()) == 0 &&
                taxi_traffic_assets_load(assets.get(), bench_asset("traffic").c_str(), 1) == 0;
    }
    ~traffic_world()
    {
        taxi_world_asset_free(&world);
        taxi_traffic_assets_free(assets.get());
    }
};

void BM_TrafficTick50(benchmark::State &state)
{
    static traffic_world w;
    if (!w.ready) {
        state.SkipWithError("generated assets missing");
        return;
    }
    // The taxi parked at the city's start, between two lanes and out of reach.
    taxi_vehicle taxi{};
    taxi_drive_context context{};
    if (taxi_simulation_start(&taxi, &context, w.runtime->vehicles[0].bytes, 584, &w.runtime->spawns[0], 0,
                              taxi_world_asset_ground, &w.world) != 1) {
        state.SkipWithError("vehicle start failed");
        return;
    }
    // 30 cars spread round the ring road, 20 round the northern loop.
    std::vector<taxi_traffic_actor> actors(TAXI_TRAFFIC_ACTORS);
    for (int i = 0; i < TAXI_TRAFFIC_ACTORS; ++i) {
        const int road = i < 30 ? 0 : 1;
        const taxi_ai_path &path = w.assets->roads[road];
        const int32_t length = taxi_road_points(&path)[path.count - 1].distance;
        const int32_t position = road == 0 ? i * length / 30 : (i - 30) * length / 20;
        taxi_traffic_actor &a = actors[i];
        a.state = TAXI_TRAFFIC_FOLLOWING;
        a.variant = uint32_t(i % 3);
        a.road = uint32_t(road);
        taxi_traffic_path_initialize(taxi_road_points(&path), path.count, position, &a.cursor);
        a.x = a.cursor.x;
        a.z = a.cursor.z;
        a.heading = -int32_t{a.cursor.heading};
    }
    std::vector<taxi_traffic_presentation> presentations(TAXI_TRAFFIC_ACTORS);
    taxi_traffic_globals globals{};
    uint8_t timer = 0;
    uint32_t random = 1, counter = 0;
    uint32_t sizes[3] = {TAXI_TRAFFIC_SIZE_0, TAXI_TRAFFIC_SIZE_1, TAXI_TRAFFIC_SIZE_2};
    taxi_traffic_scene scene{};
    scene.eye_x = 6144;
    scene.eye_y = 1024;
    scene.eye_z = -4000;
    scene.ticks = scene.delta = 1;
    scene.sound_enable = 1;
    scene.grid = &w.assets->grid;
    scene.roads = w.assets->roads;
    scene.trig = w.runtime->trig;
    scene.arctan = w.runtime->arctan;
    scene.globals = &globals;
    scene.timer = &timer;
    scene.random = &random;
    scene.counter = &counter;
    scene.spacing = 12;
    scene.sizes = sizes;
    scene.obstacle = taxi_world_asset_obstacle;
    scene.height = taxi_world_asset_height;
    scene.world = &w.world;
    scene.presentations = presentations.data();
    scene.capacity = presentations.size();
    for (auto _ : state) {
        const int result = taxi_traffic_drive_update(actors.data(), TAXI_TRAFFIC_ACTORS, &scene, &taxi);
        if (result < 0) {
            state.SkipWithError("traffic tick failed");
            return;
        }
        benchmark::DoNotOptimize(presentations.data());
    }
    state.SetItemsProcessed(state.iterations() * TAXI_TRAFFIC_ACTORS);
}
BENCHMARK(BM_TrafficTick50);

} // namespace

BENCHMARK_MAIN();
