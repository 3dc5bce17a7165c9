#include "tools/assetgen/compact_world_gen.h"

#include <algorithm>
#include <string>

#include "tools/assetgen/ai_path_gen.h"
#include "tools/assetgen/runtime_gen.h"
#include "tools/assetgen/traffic_gen.h"
#include "tools/assetgen/world_gen_builder.h"

namespace {

using namespace world_gen_detail;

// Layout, in world units (256 to a metre). Every polygon stays well under
// 16,000 units a side so that the queries' 32-bit edge products cannot wrap.
constexpr int32_t kQuad = 1024;        // ground quad side
constexpr int32_t kWall = 1024;        // perimeter wall footprint thickness
constexpr int32_t kRoad = 2048;        // road width
constexpr int32_t kBlock = 2048;       // building footprint side
constexpr int32_t kCell = 2048;        // collision cell side
constexpr int32_t kWallSegment = 2048; // perimeter wall piece length
constexpr int32_t kWallRise = 2048;    // height of the solid wall's outer edge
constexpr int32_t kWallFace = 1536;    // height of the drawn wall face
constexpr int32_t kPeak = 4096;        // apex of a building's solid pyramid
constexpr int32_t kBuildingFace = 1536;
constexpr int32_t kRampLength = 2048;  // along +x
constexpr int32_t kRampWidth = 1024;
constexpr int32_t kRampRise = 384;

struct layout {
    int blocks;       // buildings per side
    int32_t size;     // side of the whole square city
    bool plaza;       // leave the middle block open
    int32_t ramp_x;   // ramp start (low end)
};

layout scene_layout(int scene)
{
    switch (scene) {
    case 0:
        return {2, 2 * kWall + 3 * kRoad + 2 * kBlock, false, kWall + kRoad + kBlock / 2};
    case 1:
        return {3, 2 * kWall + 4 * kRoad + 3 * kBlock, true, kWall + 2 * kRoad + kBlock};
    default:
        return {1, 2 * kWall + 2 * kRoad + kBlock, false, kWall + kRoad};
    }
}

// Is a band coordinate (x or z) on a road rather than under a block or wall?
bool on_road(const layout &l, int32_t lo, int32_t hi)
{
    int32_t pos = kWall;
    for (int i = 0; i <= l.blocks; ++i) {
        if (lo >= pos && hi <= pos + kRoad)
            return true;
        pos += kRoad + kBlock;
    }
    return false;
}

// The ramp covers whole ground quads on the north lane of the south ring
// road, so that no road needs to lie under it.
ramp_footprint ramp_of(const layout &l)
{
    const int32_t z1 = kWall + kRoad;
    return {l.ramp_x, l.ramp_x + kRampLength, z1 - kRampWidth, z1};
}

void add_ground(builder *b, const layout &l)
{
    // No road lies under the ramp: the ground query takes the surface nearest
    // to the height of the last contact, so a road beneath would always win
    // over the ramp's foot and the ramp could never be driven up.
    const ramp_footprint r = ramp_of(l);
    for (int32_t z = 0; z < l.size; z += kQuad) {
        for (int32_t x = 0; x < l.size; x += kQuad) {
            if (x >= r.x0 && x + kQuad <= r.x1 && z >= r.z0 && z + kQuad <= r.z1)
                continue;
            bool road = (on_road(l, x, x + kQuad) || on_road(l, z, z + kQuad)) && x >= kWall && z >= kWall &&
                        x + kQuad <= l.size - kWall && z + kQuad <= l.size - kWall;
            add_ground_quad(b, road ? WORLD_GEN_MAT_ROAD : WORLD_GEN_MAT_PAVEMENT, x, x + kQuad, z, z + kQuad);
        }
    }
}

} // namespace

world_gen_world world_gen_compact_scene(int scene)
{
    const layout l = scene_layout(scene);
    builder b(l.size);
    add_ground(&b, l);
    add_perimeter(&b, {l.size, kWall, kWallRise, kWallFace, kWallSegment, kWall});
    int middle = l.blocks / 2;
    for (int j = 0; j < l.blocks; ++j) {
        for (int i = 0; i < l.blocks; ++i) {
            if (l.plaza && i == middle && j == middle)
                continue;
            add_building(&b, kWall + kRoad + i * (kRoad + kBlock), kWall + kRoad + j * (kRoad + kBlock), kBlock,
                         kBuildingFace, kPeak);
        }
    }
    add_ramp(&b, ramp_of(l), true, kRampRise);

    // Street lamps at the outer corners of the blocks, on the ring road's edge.
    const int32_t lamp = kWall + kRoad - 256;
    const int32_t far = l.size - lamp;
    const int32_t spots[4][2] = {{lamp, lamp}, {far, lamp}, {far, far}, {lamp, far}};
    for (const auto &spot : spots)
        add_lamp(&b, spot[0], spot[1]);

    return grid_world(&b, l.size, kCell, true);
}

world_gen_spawn world_gen_compact_spawn(int scene)
{
    const layout l = scene_layout(scene);
    // Mid-way along the west ring road, facing north (+z) down a clear road.
    return {kWall + kRoad / 2, l.size / 2, 0};
}

world_gen_spawn world_gen_compact_ramp_spawn(int scene)
{
    (void)scene; // the ramp's lane and foot lie alike in every scene
    // On the ramp's lane at the west end of the south ring road, short of the
    // ramp's foot. The vehicle's motion turns its forward vector (0, 0, v)
    // by the heading, which carries it along (-v sin h, v cos h): heading
    // 3,072 drives along +x, up the ramp.
    return {kWall + kRoad * 3 / 4, kWall + kRoad - kRampWidth / 2, 3072};
}

int32_t world_gen_compact_size(int scene) { return scene_layout(scene).size; }

std::vector<traffic_gen_road> traffic_gen_compact_roads(int city)
{
    // Lanes 1,024 wide on the 2,048 ring road and streets: a lane centre lies
    // 512 inside its edge.
    const int32_t s = world_gen_compact_size(city - 1);
    const int32_t o = kWall + kRoad / 4, far_o = s - o;          // the ring's outer lane
    const int32_t i = kWall + 3 * kRoad / 4, far_i = s - i;      // its inner lane
    const int32_t cross = kWall + kRoad + kBlock + 3 * kRoad / 4; // the first cross street's north lane
    return {
        traffic_gen_loop(0, {{o, o}, {far_o, o}, {far_o, far_o}, {o, far_o}}, TRAFFIC_GEN_SPEED),
        traffic_gen_loop(1, {{i, cross}, {i, far_i}, {far_i, far_i}, {far_i, cross}}, TRAFFIC_GEN_SPEED),
    };
}

ai_path_gen_ring ai_path_gen_compact_ring(int scene)
{
    // The middle of the ring road but for the south side, where the path
    // takes the outer lane, clear of the ramp on the inner one; the driver
    // looks only 300 phase steps ahead, well under a car's length here, so
    // each point is placed 1,500 steps further on.
    return {world_gen_compact_size(scene), 2048, 1536, 2000, 512, 1500};
}

int compact_gen_write(assetgen_output *out)
{
    runtime_gen_tables tables = runtime_gen_default();
    for (int scene = 0; scene < WORLD_GEN_COMPACT_SCENES; ++scene) {
        const std::string name = std::string("compact/") + world_gen_scene_names[scene];
        const world_gen_world world = world_gen_compact_scene(scene);
        if (assetgen_write_file(out, (name + ".qvw").c_str(), world_gen_bytes(world)) != 0 ||
            assetgen_write_file(out, (name + "-special.qvs").c_str(), world_gen_special_bytes(world)) != 0)
            return -1;
        const std::string path = std::string("compact/ai/") + world_gen_scene_names[scene] + "-path.qva";
        if (assetgen_write_file(out, path.c_str(), ai_path_gen_bytes(ai_path_gen_points(ai_path_gen_compact_ring(scene)))) !=
            0)
            return -1;
        const world_gen_spawn s = world_gen_compact_spawn(scene);
        tables.spawns[scene] = runtime_gen_spawn_marker(s.x, s.z, s.heading);

        const int city = scene + 1;
        const std::vector<traffic_gen_road> roads = traffic_gen_compact_roads(city);
        const std::string traffic = "compact/traffic/city" + std::to_string(city);
        if (assetgen_write_file(out, (traffic + "-grid.qvg").c_str(),
                                traffic_gen_grid_bytes(traffic_gen_grid_over(world_gen_compact_size(scene), roads))) != 0)
            return -1;
        for (const traffic_gen_road &road : roads) {
            char id[8];
            std::snprintf(id, sizeof id, "%03u", unsigned{road.id});
            if (assetgen_write_file(out, (traffic + "-road-" + id + ".qvrp").c_str(), traffic_gen_road_bytes(road)) != 0)
                return -1;
        }
    }
    return assetgen_write_file(out, "compact/driving.qvr", runtime_gen_bytes(tables));
}
