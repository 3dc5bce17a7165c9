// The follow camera and the actor effects run once a gameplay tick: one
// camera step (followers, offsets and the view) and one effects tick with a
// full pool (emission, the pool step over nine live slots and their nine
// sprite requests).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_assets.h"
#include "common/wrap.h"
#include "sim/effects/actor_effects.h"
#include "sim/camera/follow_camera.h"
#include "sim/math/random.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

int flat_ground(const void *, const taxi_point *, void *result)
{
    *static_cast<int32_t *>(result) = 0;
    return 1;
}

void BM_FollowCameraStep(benchmark::State &state)
{
    const int32_t *trig = bench_runtime_tables()->trig;
    auto v = std::make_unique<taxi_vehicle>();
    std::memset(v.get(), 0, sizeof *v);
    v->drivetrain.boost_factor = 5000;
    taxi_vehicle_body body;
    std::memset(&body, 0, sizeof body);
    body.position = {4000, 64, 6000};
    body.pitch = 4090;
    taxi_vehicle_body_store(v.get(), &body);
    taxi_follow_camera cam{};
    cam.mode = 2;
    const taxi_follow_camera_input in{1, 1, 0, 0, 0, 0, 0, 0};
    taxi_camera_view view;
    int32_t heading = 0;
    for (auto _ : state) {
        // The vehicle keeps turning, so the heading always lags.
        heading = taxi_wrap_add(heading, 300 << 12);
        std::memcpy(reinterpret_cast<uint8_t *>(v.get()) + TAXI_VEHICLE_BODY_OFFSET +
                        offsetof(taxi_vehicle_body, travel_heading),
                    &heading, sizeof heading);
        benchmark::DoNotOptimize(taxi_follow_camera_step(&cam, v.get(), &in, trig, &view));
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_FollowCameraStep);

void BM_ActorEffectsTickFullPool(benchmark::State &state)
{
    const int32_t *trig = bench_runtime_tables()->trig;
    taxi_body_point_set points;
    const taxi_point at = {4000, 64, 6000};
    taxi_body_points(&points, &at, 0, 0, 0, 0, trig);
    // Surface pairs, smoke and a boost pair: nine live slots, three of them
    // following the ground.
    taxi_actor_effects full;
    taxi_actor_effects_cold_init(&full);
    taxi_effect_input in{};
    in.material_flags = 0x04;
    in.speed = 60000;
    in.boost_factor = 4096;
    in.context_flag = 1;
    in.ticks = 1;
    in.sixty = 60;
    taxi_actor_effects_step(&full, &points, &in, flat_ground, nullptr);
    in.material_flags = 0;
    in.boost_factor = 5000;
    in.accelerate = 1;
    taxi_actor_effects_step(&full, &points, &in, flat_ground, nullptr);
    taxi_actor_effects_impact(&full, 5, 0, 1, 60);
    int live = 0;
    for (const taxi_effect_slot &s : full.pool.slots)
        live += s.kind != 0;
    if (live != TAXI_EFFECT_SLOTS)
        state.SkipWithError("the pool is not full");
    const taxi_point eye = {4000, 500, 9000};
    taxi_effect_request requests[TAXI_EFFECT_SLOTS];
    uint32_t random_state = 1;
    for (auto _ : state) {
        taxi_actor_effects e = full;
        benchmark::DoNotOptimize(taxi_actor_effects_step(&e, &points, &in, flat_ground, nullptr));
        benchmark::DoNotOptimize(taxi_actor_effects_sprites(&e, &eye, 0, 2048, 0, trig, 192, 120, 80, in.speed, 0,
                                                            taxi_random_range, &random_state, requests));
        benchmark::DoNotOptimize(requests);
    }
}
BENCHMARK(BM_ActorEffectsTickFullPool);

} // namespace

BENCHMARK_MAIN();
