// One drive-world step: the driver step and the world update with its
// obstacle and ground queries, the per-tick cost of the player's vehicle.
// The vehicle drives a fixed loop in a city (accelerate, turn, brake) from
// its start marker, restarted every 2,000 ticks, so that it keeps meeting
// the ring road's lanes, the blocks' walls and the cross streets. Argument:
// the city (1 or 2).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_assets.h"
#include "sim/vehicle/drive_world.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/vehicle/vehicle_start.h"
#include "sim/world/world_asset.h"
#include "sim/world/world_query.h"

namespace {

struct bench_world {
    std::unique_ptr<taxi_runtime_asset> runtime = std::make_unique<taxi_runtime_asset>();
    taxi_world_asset city{};
    bool ready = false;
    explicit bench_world(int number)
    {
        std::memset(runtime.get(), 0, sizeof *runtime);
        const std::string name = "city" + std::to_string(number) + ".qvw";
        ready = taxi_runtime_asset_load(runtime.get(), bench_asset("driving.qvr").c_str()) == 0 &&
                taxi_world_asset_load(&city, bench_asset(name.c_str()).c_str()) == 0;
    }
    ~bench_world() { taxi_world_asset_free(&city); }
};

const bench_world &world(int number)
{
    static bench_world one(1), two(2);
    return number == 1 ? one : two;
}

uint8_t script_bits(int tick)
{
    int t = tick % 400;
    if (t < 150)
        return TAXI_COMMAND_ACCELERATE;
    if (t < 240)
        return TAXI_COMMAND_ACCELERATE | TAXI_COMMAND_LEFT;
    if (t < 300)
        return TAXI_COMMAND_ACCELERATE;
    if (t < 340)
        return TAXI_COMMAND_BRAKE;
    return TAXI_COMMAND_ACCELERATE | TAXI_COMMAND_RIGHT;
}

void BM_DriveWorldStep(benchmark::State &state)
{
    const int number = static_cast<int>(state.range(0));
    const bench_world &w = world(number);
    if (!w.ready) {
        state.SkipWithError("generated assets missing");
        return;
    }
    const taxi_runtime_asset *rt = w.runtime.get();
    taxi_vehicle v;
    taxi_drive_context c;
    auto restart = [&] {
        return taxi_simulation_start(&v, &c, rt->vehicles[0].bytes, TAXI_VEHICLE_CONFIG_SIZE, &rt->spawns[number - 1], 0,
                                     taxi_world_asset_ground, &w.city) == 1;
    };
    if (!restart()) {
        state.SkipWithError("start failed");
        return;
    }
    int tick = 0;
    for (auto _ : state) {
        taxi_drive_command cmd{};
        taxi_driver_input in{};
        cmd.bits = script_bits(tick);
        in.accelerate = (cmd.bits & TAXI_COMMAND_ACCELERATE) ? 1 : 0;
        in.brake = (cmd.bits & TAXI_COMMAND_BRAKE) ? 1 : 0;
        in.gear_sounds = 1;
        in.delta = 1;
        in.ticks = 1;
        taxi_drive_world_events ev;
        if (taxi_drive_world_step(&v, &c, &cmd, &in, 0, rt->trig, rt->arctan, rt->normal_angles,
                                  taxi_world_asset_obstacle, taxi_world_asset_ground, &w.city, &ev) != 0) {
            state.SkipWithError("step failed");
            return;
        }
        benchmark::DoNotOptimize(ev);
        if (++tick == 2000) {
            state.PauseTiming();
            tick = 0;
            restart();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DriveWorldStep)->ArgName("city")->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();
