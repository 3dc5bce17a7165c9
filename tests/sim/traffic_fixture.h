#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/traffic/traffic_asset.h"
#include "sim/traffic/traffic_presentation.h"
#include "sim/traffic/traffic_scene.h"
#include "sim/vehicle/vehicle.h"
#include "sim/vehicle/vehicle_body.h"
#include "sim/vehicle/vehicle_start.h"
#include "tests/sim/drive_fixture.h"
#include "tests/support/fixture.h"

// The generated traffic of a compact city with its world and the runtime tables,
// and the records a traffic tick works with, wired as the live tick wires
// them.

struct traffic_fixture_loaded {
    taxi_traffic_assets assets;
    traffic_fixture_loaded(const char *folder, int city)
    {
        std::memset(&assets, 0, sizeof assets);
        EXPECT_EQ(taxi_traffic_assets_load(&assets, fixture_asset_path(folder).c_str(), uint32_t(city)), 0);
    }
    ~traffic_fixture_loaded() { taxi_traffic_assets_free(&assets); }
};

// Compact city 1 or 2, or with `playable` the playable city, loaded once for
// the test program.
inline const taxi_traffic_assets *traffic_fixture_assets(int city, bool playable = false)
{
    static traffic_fixture_loaded city1("compact/traffic", 1), city2("compact/traffic", 2);
    static traffic_fixture_loaded playable1("traffic", 1), playable2("traffic", 2);
    if (playable)
        return city == 1 ? &playable1.assets : &playable2.assets;
    return city == 1 ? &city1.assets : &city2.assets;
}

// The world of compact city 1 or 2, or of the playable one.
inline const taxi_world_asset *traffic_fixture_world(int city, bool playable = false)
{
    return playable ? drive_fixture_playable_city(city - 1) : drive_fixture_city(city - 1);
}

inline taxi_vehicle_body traffic_fixture_body(const taxi_vehicle &v) { return taxi_vehicle_body_of(&v); }

inline void traffic_fixture_set_body(taxi_vehicle *v, const taxi_vehicle_body &b) { taxi_vehicle_body_store(v, &b); }

// A vehicle started from the generated block on the ground at (x, z) of a
// city, facing `heading` (4,096 to a turn; 3,072 is east), moving at `speed`
// in `gear`.
inline taxi_vehicle traffic_fixture_vehicle(int city, int32_t x, int32_t z, uint16_t heading, int32_t speed,
                                            uint8_t gear = 2, bool playable = false)
{
    taxi_vehicle v{};
    taxi_drive_context c{};
    const taxi_spawn_marker marker = {x, TAXI_HEIGHT_UNKNOWN, z, heading, 0};
    EXPECT_EQ(taxi_simulation_start(&v, &c, drive_fixture_runtime()->vehicles[0].bytes, 584, &marker, 0,
                                    taxi_world_asset_ground, traffic_fixture_world(city, playable)),
              1);
    v.drivetrain.speed = speed;
    v.drivetrain.gear = gear;
    return v;
}

// The per-tick records of the traffic and a scene over them, with a taxi
// parked at the city's start as the scene's vehicle: on the west ring road
// between its two lanes, 512 from each and so out of reach of passing cars
// while it stands (its contact circle is then 384).
struct traffic_fixture_tick {
    int city;
    taxi_vehicle taxi;
    std::vector<taxi_traffic_actor> actors = std::vector<taxi_traffic_actor>(TAXI_TRAFFIC_ACTORS);
    std::vector<taxi_traffic_presentation> presentations = std::vector<taxi_traffic_presentation>(TAXI_TRAFFIC_ACTORS);
    taxi_traffic_globals globals{};
    uint8_t timer = 0;
    uint32_t random = 12345;
    uint32_t counter = 0;
    uint32_t sizes[3] = {};
    taxi_traffic_scene scene{};

    // With `playable`, in the playable city, the taxi at its start.
    explicit traffic_fixture_tick(int c, uint8_t level = 128, bool playable = false)
        : city(c), taxi(traffic_fixture_vehicle(c, runtime(playable)->spawns[c - 1].x, runtime(playable)->spawns[c - 1].z,
                                                3072, 0, 2, playable))
    {
        const taxi_traffic_assets *assets = traffic_fixture_assets(city, playable);
        scene.vehicle = &taxi;
        scene.vehicle_x = traffic_fixture_body(taxi).position.x;
        scene.vehicle_z = traffic_fixture_body(taxi).position.z;
        EXPECT_EQ(taxi_traffic_actors_reinitialize(actors.data(), actors.size(),
                                                   size_t(taxi_traffic_density(level)), sizes),
                  0);
        scene.ticks = 1;
        scene.delta = 1;
        scene.sound_enable = 1;
        scene.grid = &assets->grid;
        scene.roads = assets->roads;
        scene.trig = drive_fixture_runtime()->trig;
        scene.arctan = drive_fixture_runtime()->arctan;
        scene.globals = &globals;
        scene.timer = &timer;
        scene.random = &random;
        scene.counter = &counter;
        scene.spacing = static_cast<uint8_t>(taxi_traffic_spacing(level));
        scene.sizes = sizes;
        scene.obstacle = taxi_world_asset_obstacle;
        scene.height = taxi_world_asset_height;
        scene.world = traffic_fixture_world(city, playable);
        scene.presentations = presentations.data();
        scene.capacity = presentations.size();
    }
    static const taxi_runtime_asset *runtime(bool playable)
    {
        return playable ? drive_fixture_playable_runtime() : drive_fixture_runtime();
    }
    traffic_fixture_tick(const traffic_fixture_tick &) = delete;
    traffic_fixture_tick &operator=(const traffic_fixture_tick &) = delete;

    // The camera above and behind nothing in particular: at (x, 1,024, z)
    // looking along +z.
    void eye(int32_t x, int32_t z)
    {
        scene.eye_x = x;
        scene.eye_y = 1024;
        scene.eye_z = z;
    }
};

// A road's points and its length.
inline const taxi_road_point *traffic_fixture_road(int city, int id, uint64_t *count)
{
    const taxi_ai_path &road = traffic_fixture_assets(city)->roads[id];
    *count = road.count;
    return taxi_road_points(&road);
}

// An actor following road `id` of a city at tick distance `position`.
inline taxi_traffic_actor traffic_fixture_actor_on(int city, int id, int32_t position)
{
    taxi_traffic_actor a{};
    a.state = TAXI_TRAFFIC_FOLLOWING;
    a.road = uint32_t(id);
    uint64_t count;
    const taxi_road_point *points = traffic_fixture_road(city, id, &count);
    EXPECT_EQ(taxi_traffic_path_initialize(points, count, position, &a.cursor), 0);
    a.x = a.cursor.x;
    a.z = a.cursor.z;
    a.heading = -int32_t{a.cursor.heading};
    return a;
}
