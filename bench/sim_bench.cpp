// Driving maths and loaders: the rotations run for every vertex of every
// drawn effect and world object, the random draw for every owner each tick,
// and a world load at every scene change.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_assets.h"
#include "sim/math/random.h"
#include "sim/math/rotation.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/world/world_asset.h"

namespace {

void BM_RotateY(benchmark::State &state)
{
    const int32_t *trig = bench_runtime_tables()->trig;
    taxi_point p{12345, 678, -9012}, out;
    int32_t angle = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(taxi_rotate_y(&out, &p, angle, trig));
        angle += 37;
    }
}
BENCHMARK(BM_RotateY);

using rotate_three_fn = taxi_point *(*)(taxi_point *, const taxi_point *, int32_t, int32_t, int32_t,
                                        const int32_t *);

// A rotation by three angles, the angles stepping on every call.
template <rotate_three_fn Rotate>
void rotate_three(benchmark::State &state)
{
    const int32_t *trig = bench_runtime_tables()->trig;
    taxi_point p{12345, 678, -9012}, out;
    int32_t angle = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Rotate(&out, &p, angle, angle * 3, angle * 7, trig));
        angle += 37;
    }
}

void BM_RotatePoint(benchmark::State &state) { rotate_three<taxi_rotate_point>(state); }
BENCHMARK(BM_RotatePoint);

void BM_RotateCamera(benchmark::State &state) { rotate_three<taxi_rotate_camera>(state); }
BENCHMARK(BM_RotateCamera);

void BM_VectorAngle(benchmark::State &state)
{
    const int16_t *table = bench_runtime_tables()->arctan;
    int32_t a = -5000, out = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(taxi_vector_angle(a, 3000 - a, table, &out));
        a = a > 5000 ? -5000 : a + 13;
    }
}
BENCHMARK(BM_VectorAngle);

void BM_RandomRange(benchmark::State &state)
{
    uint32_t word = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(taxi_random_range(&word, 0, 99));
}
BENCHMARK(BM_RandomRange);

// A city's world and specials loaded and freed (city 1 or 2): the read, the
// checks, the cell table, the polygons' footprints and the ground grid.
void BM_WorldLoad(benchmark::State &state)
{
    const std::string city = "city" + std::to_string(state.range(0));
    const std::string path = bench_asset((city + ".qvw").c_str());
    const std::string specials = bench_asset((city + "-special.qvs").c_str());
    for (auto _ : state) {
        taxi_world_asset world;
        std::memset(&world, 0, sizeof world);
        if (taxi_world_asset_load(&world, path.c_str()) != 0 ||
            taxi_world_asset_load_special(&world, specials.c_str()) != 0) {
            state.SkipWithError("the city did not load");
            break;
        }
        benchmark::DoNotOptimize(world.cells);
        taxi_world_asset_free(&world);
    }
}
BENCHMARK(BM_WorldLoad)->ArgName("city")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_RuntimeLoad(benchmark::State &state)
{
    const std::string path = bench_asset("driving.qvr");
    auto tables = std::make_unique<taxi_runtime_asset>();
    for (auto _ : state) {
        if (taxi_runtime_asset_load(tables.get(), path.c_str()) != 0) {
            state.SkipWithError("driving.qvr did not load");
            break;
        }
        benchmark::DoNotOptimize(tables->trig[1]);
    }
}
BENCHMARK(BM_RuntimeLoad);

} // namespace

BENCHMARK_MAIN();
