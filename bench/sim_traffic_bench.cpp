// One traffic tick of the busiest level: 50 cars following a city's roads
// near the taxi, each stepped, tested against the taxi and presented (a
// ground height query, the view transform, the projection and the depth
// bucket). Arguments: the city (1 or 2) and whether the world's polygon
// footprints are used (1, as loaded) or the record is a copy without them
// (0), whose height queries test every polygon of the cell in full as they
// did before footprints existed: the two side by side are the before and
// after of that change.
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
    explicit traffic_world(uint32_t city)
    {
        std::memset(runtime.get(), 0, sizeof *runtime);
        std::memset(assets.get(), 0, sizeof *assets);
        const std::string name = "city" + std::to_string(city) + ".qvw";
        ready = taxi_runtime_asset_load(runtime.get(), bench_asset("driving.qvr").c_str()) == 0 &&
                taxi_world_asset_load(&world, bench_asset(name.c_str()).c_str()) == 0 &&
                taxi_traffic_assets_load(assets.get(), bench_asset("traffic").c_str(), city) == 0;
    }
    ~traffic_world()
    {
        taxi_world_asset_free(&world);
        taxi_traffic_assets_free(assets.get());
    }
};

const traffic_world &world_of(uint32_t city)
{
    static traffic_world one(1), two(2);
    return city == 1 ? one : two;
}

// The road position at z on the road's segment that runs north-south nearest
// to x.
int32_t position_at(const taxi_ai_path &road, int32_t x, int32_t z)
{
    const taxi_road_point *p = taxi_road_points(&road);
    int32_t best = 0;
    int64_t nearest = INT64_MAX;
    for (uint64_t k = 0; k + 1 < road.count; ++k) {
        const int32_t lo = p[k].z < p[k + 1].z ? p[k].z : p[k + 1].z, hi = p[k].z ^ p[k + 1].z ^ lo;
        const int64_t off = p[k].x > x ? int64_t{p[k].x} - x : int64_t{x} - p[k].x;
        if (p[k].x == p[k + 1].x && z >= lo && z <= hi && off < nearest) {
            nearest = off;
            const int64_t span = int64_t{p[k + 1].distance} - p[k].distance;
            best = p[k].distance + static_cast<int32_t>(span * (z - p[k].z) / (p[k + 1].z - p[k].z));
        }
    }
    return best;
}

void BM_TrafficTick50(benchmark::State &state)
{
    const uint32_t city = static_cast<uint32_t>(state.range(0));
    const traffic_world &w = world_of(city);
    if (!w.ready) {
        state.SkipWithError("generated assets missing");
        return;
    }
    taxi_world_asset queried = w.world;
    if (state.range(1) == 0)
        queried.footprints = nullptr;
    // The taxi parked at the city's start on the west ring road, between the
    // lanes of the two ring roads and out of reach of their cars.
    const taxi_spawn_marker &spawn = w.runtime->spawns[city - 1];
    taxi_vehicle taxi{};
    taxi_drive_context context{};
    if (taxi_simulation_start(&taxi, &context, w.runtime->vehicles[0].bytes, 584, &spawn, 0, taxi_world_asset_ground,
                              &w.world) != 1) {
        state.SkipWithError("vehicle start failed");
        return;
    }
    // 25 cars on each ring road's west side, 1,440 apart round the start,
    // all within the drawing range of the eye behind the taxi.
    std::vector<taxi_traffic_actor> start(TAXI_TRAFFIC_ACTORS);
    for (int i = 0; i < TAXI_TRAFFIC_ACTORS; ++i) {
        const int road = i % 2;
        const taxi_ai_path &path = w.assets->roads[road];
        taxi_traffic_actor &a = start[i];
        a.state = TAXI_TRAFFIC_FOLLOWING;
        a.variant = uint32_t(i % 3);
        a.road = uint32_t(road);
        const int32_t z = spawn.z + (i / 2 - 12) * 1440;
        taxi_traffic_path_initialize(taxi_road_points(&path), path.count, position_at(path, spawn.x, z), &a.cursor);
        a.x = a.cursor.x;
        a.z = a.cursor.z;
        a.heading = -int32_t{a.cursor.heading};
    }
    std::vector<taxi_traffic_actor> actors = start;
    std::vector<taxi_traffic_presentation> presentations(TAXI_TRAFFIC_ACTORS);
    taxi_traffic_globals globals{};
    uint8_t timer = 0;
    uint32_t random = 1, counter = 0;
    uint32_t sizes[3] = {TAXI_TRAFFIC_SIZE_0, TAXI_TRAFFIC_SIZE_1, TAXI_TRAFFIC_SIZE_2};
    taxi_traffic_scene scene{};
    scene.eye_x = spawn.x;
    scene.eye_y = 1024;
    scene.eye_z = spawn.z - 4000;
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
    scene.world = &queried;
    scene.presentations = presentations.data();
    scene.capacity = presentations.size();
    uint32_t tick = 0;
    for (auto _ : state) {
        // Every 128 ticks (4,096 units of driving) the cars start again, so
        // that all 50 stay in range of the eye.
        if ((++tick & 127) == 0)
            std::memcpy(actors.data(), start.data(), sizeof(taxi_traffic_actor) * actors.size());
        const int result = taxi_traffic_drive_update(actors.data(), TAXI_TRAFFIC_ACTORS, &scene, &taxi);
        if (result < 0) {
            state.SkipWithError("traffic tick failed");
            return;
        }
        benchmark::DoNotOptimize(presentations.data());
    }
    int drawn = 0;
    for (const taxi_traffic_presentation &p : presentations)
        drawn += p.prepared;
    state.counters["presented"] = drawn;
    state.SetItemsProcessed(state.iterations() * TAXI_TRAFFIC_ACTORS);
}
BENCHMARK(BM_TrafficTick50)
    ->ArgNames({"city", "footprints"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1});

} // namespace

BENCHMARK_MAIN();
