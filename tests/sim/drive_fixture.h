#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "sim/vehicle/runtime_asset.h"
#include "sim/world/world_asset.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/compact_world_gen.h"
#include "tools/assetgen/runtime_gen.h"

// The generated driving runtime and the compact test cities, loaded once for
// the sim tests that drive a vehicle through them: they know those cities
// polygon by polygon (compact_world_gen.h). The runtime is the one written
// beside them, whose spawn markers stand in them.

struct drive_fixture_world {
    taxi_world_asset world{};
    drive_fixture_world(const char *scene)
    {
        std::string path = fixture_asset_path((std::string("compact/") + scene + ".qvw").c_str());
        EXPECT_EQ(taxi_world_asset_load(&world, path.c_str()), 0) << path;
    }
    ~drive_fixture_world() { taxi_world_asset_free(&world); }
};

// A runtime file of the generated set, loaded into a fresh record.
inline std::unique_ptr<taxi_runtime_asset> drive_fixture_load_runtime(const char *file)
{
    auto r = std::make_unique<taxi_runtime_asset>();
    std::memset(r.get(), 0, sizeof *r);
    EXPECT_EQ(taxi_runtime_asset_load(r.get(), fixture_asset_path(file).c_str()), 0) << file;
    return r;
}

inline const taxi_runtime_asset *drive_fixture_runtime()
{
    static std::unique_ptr<taxi_runtime_asset> runtime = drive_fixture_load_runtime("compact/driving.qvr");
    return runtime.get();
}

// scene 0 compact "city1", 1 compact "city2".
inline const taxi_world_asset *drive_fixture_city(int scene)
{
    static drive_fixture_world city1("city1"), city2("city2");
    return scene == 0 ? &city1.world : &city2.world;
}

// The playable city of a scene and the runtime whose spawn markers stand in
// the playable cities, for the tests that drive round them as a player
// would.
inline const taxi_world_asset *drive_fixture_playable_city(int scene)
{
    static drive_fixture_world city1("../city1"), city2("../city2");
    return scene == 0 ? &city1.world : &city2.world;
}

inline const taxi_runtime_asset *drive_fixture_playable_runtime()
{
    static std::unique_ptr<taxi_runtime_asset> runtime = drive_fixture_load_runtime("driving.qvr");
    return runtime.get();
}

// The generator's ramp start of a scene, decoded as a start marker: on the
// south ring road, driving east toward the ramp.
inline taxi_spawn_marker drive_fixture_ramp_marker(int scene)
{
    const world_gen_spawn s = world_gen_compact_ramp_spawn(scene);
    const std::array<uint8_t, 16> bytes = runtime_gen_spawn_marker(s.x, s.z, s.heading);
    taxi_spawn_marker m{};
    EXPECT_EQ(taxi_spawn_marker_decode(&m, bytes.data(), bytes.size()), 0);
    return m;
}
