// The vehicle's tick and the ground query: the live tick runs one driver
// step (drivetrain and motion) and several ground and obstacle queries for
// every gameplay tick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_assets.h"
#include "common/le.h"
#include "sim/vehicle/driver.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/vehicle/vehicle_config.h"
#include "sim/world/world_asset.h"
#include "sim/world/world_query.h"

namespace {

// A moving vehicle from block 0: second gear at 50 km/h, on the ground.
bool moving_vehicle(const taxi_runtime_asset *tables, taxi_vehicle *v)
{
    const uint8_t *block = tables->vehicles[0].bytes;
    taxi_vehicle_template t;
    if (taxi_vehicle_config_decode(&t, block, TAXI_VEHICLE_CONFIG_SIZE) != 0)
        return false;
    std::memset(v, 0, sizeof *v);
    taxi_drivetrain &d = v->drivetrain;
    d.flags = t.flags;
    d.state = TAXI_STATE_GROUND;
    d.top_gear = static_cast<int32_t>(t.top_gear);
    for (int g = 0; g < 7; ++g)
        d.gear_ratio[g] = t.gear_ratios[g];
    d.reverse_ratio = taxi_le_i32(block + TAXI_VCFG_REVERSE_RATIO);
    d.final_drive = t.final_drive;
    d.gear = 2;
    d.idle_rpm = t.idle_rpm;
    d.max_rpm = t.max_rpm;
    d.upshift_rpm = taxi_le_i16(block + TAXI_VCFG_UPSHIFT_RPM);
    d.downshift_rpm = taxi_le_i16(block + TAXI_VCFG_DOWNSHIFT_RPM);
    d.rpm = 3000;
    d.speed = 50 * 1138;
    d.tyre1_circumference = t.tyre1_circumference;
    d.tyre2_circumference = t.tyre2_circumference;
    d.rpm_floor = -1;
    d.efficiency = taxi_le_i32(block + TAXI_VCFG_EFFICIENCY);
    d.drag_a = t.drag_a;
    d.rolling = taxi_le_i32(block + TAXI_VCFG_ROLLING);
    d.drag_b = t.drag_b;
    d.mass = taxi_le_i32(block + TAXI_VCFG_MASS);
    d.tyre1_radius = t.tyre1_radius;
    d.tyre2_radius = t.tyre2_radius;
    for (int k = 0; k < 16; ++k)
        d.torque[k] = t.torque_curve[k];
    d.torque_scale = 4096;
    d.friction = taxi_le_i32(block + TAXI_VCFG_ENGINE_FRICTION);
    d.boost_factor = TAXI_BOOST_NONE;
    d.brake_a = taxi_le_i32(block + TAXI_VCFG_BRAKE_A);
    d.brake_b = taxi_le_i32(block + TAXI_VCFG_BRAKE_B);
    taxi_vehicle_motion &m = v->motion;
    m.grip = 1;
    m.speed = d.speed;
    m.contact = TAXI_MOTION_GROUND | TAXI_MOTION_DYNAMICS;
    m.state = TAXI_STATE_GROUND;
    m.speed_factor = 4096;
    m.boost_factor = TAXI_BOOST_NONE;
    m.wheelbase = t.wheelbase;
    m.grip_longitudinal = t.grip_longitudinal;
    m.grip_lateral = t.grip_lateral;
    m.steering_rate = taxi_le_u16(block + TAXI_VCFG_STEERING_RATE);
    return true;
}

// One driver step: steering, gears, engine, brake, grip and motion. The
// commands cycle through throttle, a weave and braking so that every path
// runs; the state is restored every 256 ticks to stay in range.
void BM_VehicleTick(benchmark::State &state)
{
    const taxi_runtime_asset *tables = bench_runtime_tables();
    taxi_vehicle start;
    if (!bench_runtime_loaded() || !moving_vehicle(tables, &start)) {
        state.SkipWithError("no runtime tables");
        return;
    }
    taxi_vehicle v = start;
    taxi_drive_context c;
    std::memset(&c, 0, sizeof c);
    taxi_driver_input input;
    std::memset(&input, 0, sizeof input);
    input.delta = 1;
    input.ticks = 1;
    taxi_drive_command command;
    std::memset(&command, 0, sizeof command);
    taxi_drive_world_events events;
    std::memset(&events, 0, sizeof events);
    unsigned tick = 0;
    for (auto _ : state) {
        unsigned phase = tick & 255;
        if (phase == 0)
            v = start;
        input.accelerate = phase < 200;
        input.brake = phase >= 200;
        command.bits = static_cast<uint8_t>((phase & 32 ? TAXI_COMMAND_LEFT : TAXI_COMMAND_RIGHT) |
                                            (input.accelerate ? TAXI_COMMAND_ACCELERATE : TAXI_COMMAND_BRAKE));
        int status = taxi_driver_step(&v, &c, &command, &input, 0, 0, tables->trig, tables->arctan, &events);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(v.motion.displacement);
        ++tick;
    }
}
BENCHMARK(BM_VehicleTick);

// One world query into its result record. Arguments: the scene (0 city1, 1
// city2); what the scan reads: 2 the world as loaded (the ground grid for the
// ground, contact and height queries, the cell's polygons behind their
// footprints for the obstacle query), 1 a copy without the ground grid,
// which walks the cell's polygons and passes over those whose footprint
// excludes the point, as the ground scan did before the grid existed, or 0
// a copy without footprints either, which tests every polygon of the cell in
// full as the scans did before footprints existed, so that side by side they
// are the before and after of each change on one world; and where the
// points fall: 0 scattered over the whole city and a margin off the grid
// (each query on cold memory), 1 within 32 m either way of a point that
// drives round the ring road at 100 km/h, as the vehicle's wheels and body
// points and the traffic near the camera ask.
template <typename Result, taxi_world_query_fn Query>
void world_query(benchmark::State &state)
{
    const char *const names[2] = {"city1.qvw", "city2.qvw"};
    const int scene = static_cast<int>(state.range(0));
    taxi_world_asset world;
    std::memset(&world, 0, sizeof world);
    if (scene < 0 || scene > 1 || taxi_world_asset_load(&world, bench_asset(names[scene]).c_str()) != 0) {
        state.SkipWithError("the city did not load");
        return;
    }
    taxi_world_asset queried = world;
    if (state.range(1) < 2)
        queried.ground_cells = nullptr;
    if (state.range(1) == 0)
        queried.footprints = nullptr;
    const bool local = state.range(2) == 1;
    const int32_t side = static_cast<int32_t>(world.columns) * world.cell_width;
    const int32_t lane = 5120, run = side - 2 * lane; // the ring road's middle
    Result result;
    uint32_t k = 0, travelled = 0;
    for (auto _ : state) {
        // A cheap walk over the points and a range of heights.
        k = k * 1664525u + 1013904223u;
        int32_t x, z;
        if (local) {
            // 100 km/h is 118 units a tick; a tick asks about ten queries.
            travelled = (travelled + 12) % uint32_t(4 * run);
            const int32_t along = static_cast<int32_t>(travelled % uint32_t(run)), leg = static_cast<int32_t>(travelled / uint32_t(run));
            const int32_t cx = leg == 0 ? lane + along : leg == 1 ? side - lane : leg == 2 ? side - lane - along : lane;
            const int32_t cz = leg == 0 ? lane : leg == 1 ? lane + along : leg == 2 ? side - lane : side - lane - along;
            x = cx + static_cast<int32_t>((k >> 16) & 16383) - 8192;
            z = cz + static_cast<int32_t>((k >> 2) & 16383) - 8192;
        } else {
            const uint32_t span = uint32_t(side) + uint32_t(side) / 16;
            x = static_cast<int32_t>((uint64_t{k >> 8} * span) >> 24) - side / 32;
            z = static_cast<int32_t>((uint64_t{(k * 2654435761u) >> 8} * span) >> 24) - side / 32;
        }
        const taxi_point p = {x, static_cast<int32_t>((k >> 4) & 2047), z};
        benchmark::DoNotOptimize(Query(&queried, &p, &result));
        benchmark::DoNotOptimize(result);
    }
    taxi_world_asset_free(&world);
}

void city_args(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"city", "scan", "along_a_drive"});
    for (int local = 0; local < 2; ++local)
        for (int scene = 0; scene < 2; ++scene)
            for (int scan = 0; scan < 3; ++scan)
                b->Args({scene, scan, local});
}

// The ground query, with the surface phase.
void BM_GroundQuery(benchmark::State &state) { world_query<taxi_ground_result, taxi_world_asset_ground>(state); }
BENCHMARK(BM_GroundQuery)->Apply(city_args);

// The height query the traffic cars make when they are presented.
void BM_HeightQuery(benchmark::State &state) { world_query<int32_t, taxi_world_asset_height>(state); }
BENCHMARK(BM_HeightQuery)->Apply(city_args);

// The obstacle query the movement calls for each step of its walk.
void BM_ObstacleQuery(benchmark::State &state)
{
    world_query<taxi_obstacle_result, taxi_world_asset_obstacle>(state);
}
BENCHMARK(BM_ObstacleQuery)->Apply(city_args);

} // namespace

BENCHMARK_MAIN();
