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

// The ramp's footprint on the south ring road (see add_ramp).
struct ramp_footprint {
    int32_t x0, x1, z0, z1;
};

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

// The perimeter wall: on each side, pieces of solid footprint kWall thick
// that rise from the drivable edge (their lowest edge, wound so that its
// normal points back into the city) to kWallRise at the outside, mitred at
// the corners so that the footprints tile the whole ring; plus the drawn
// vertical face on the drivable edge.
void add_perimeter(builder *b, const layout &l)
{
    const int32_t inner = l.size - 2 * kWall; // side of the drivable square
    const side_frame sides[4] = {
        {kWall, kWall, 1, 0, 0, -1},                         // south: inner line z = kWall
        {l.size - kWall, kWall, 0, 1, 1, 0},                 // east
        {l.size - kWall, l.size - kWall, -1, 0, 0, 1},       // north
        {kWall, l.size - kWall, 0, -1, -1, 0},               // west
    };
    for (const side_frame &f : sides) {
        for (int32_t u0 = -kWall; u0 < inner + kWall; u0 += kWallSegment) {
            int32_t u1 = std::min(u0 + kWallSegment, inner + kWall);
            int32_t a = std::clamp(u0, 0, inner), e = std::clamp(u1, 0, inner);
            int32_t x[4], z[4];
            frame_point(f, a, 0, &x[0], &z[0]);
            frame_point(f, e, 0, &x[1], &z[1]);
            frame_point(f, u1, kWall, &x[2], &z[2]);
            frame_point(f, u0, kWall, &x[3], &z[3]);
            uint16_t solid[4] = {b->vertex(x[0], 0, z[0]), b->vertex(x[1], 0, z[1]), b->vertex(x[2], kWallRise, z[2]),
                                 b->vertex(x[3], kWallRise, z[3])};
            // Both normals face the drivable side.
            const double in[3] = {double(-f.wx), 0, double(-f.wz)};
            b->polygon(WORLD_GEN_MAT_WALL_SOLID, solid, 4, in);
            if (e > a) {
                uint16_t face[4] = {b->vertex(x[0], 0, z[0]), b->vertex(x[1], 0, z[1]),
                                    b->vertex(x[1], kWallFace, z[1]), b->vertex(x[0], kWallFace, z[0])};
                b->polygon(WORLD_GEN_MAT_WALL_FACE, face, 4, in);
            }
        }
    }
}

// A building: a solid pyramid of four triangles over the footprint (each
// base edge its lowest edge, wound so that its normal points out of the
// building), and the drawn box of four faces and a roof.
void add_building(builder *b, int32_t x0, int32_t z0)
{
    const int32_t x1 = x0 + kBlock, z1 = z0 + kBlock;
    const int32_t cx = x0 + kBlock / 2, cz = z0 + kBlock / 2;
    // Corners walked clockwise in the (x, z) plane: the outside of each base
    // edge is then on its left, where the push-out normal points.
    const int32_t ring[5][2] = {{x1, z0}, {x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}};
    const uint16_t apex = b->vertex(cx, kPeak, cz);
    for (int s = 0; s < 4; ++s) {
        const int32_t *p = ring[s], *q = ring[s + 1];
        double mid[3] = {double((p[0] + q[0]) / 2 - cx), 0, double((p[1] + q[1]) / 2 - cz)};
        uint16_t tri[3] = {b->vertex(p[0], 0, p[1]), b->vertex(q[0], 0, q[1]), apex};
        b->polygon(WORLD_GEN_MAT_WALL_SOLID, tri, 3, mid);
        uint16_t face[4] = {b->vertex(p[0], 0, p[1]), b->vertex(q[0], 0, q[1]), b->vertex(q[0], kBuildingFace, q[1]),
                            b->vertex(p[0], kBuildingFace, p[1])};
        b->polygon(WORLD_GEN_MAT_WALL_FACE, face, 4, mid);
    }
    uint16_t roof[4] = {b->vertex(x0, kBuildingFace, z0), b->vertex(x0, kBuildingFace, z1),
                        b->vertex(x1, kBuildingFace, z1), b->vertex(x1, kBuildingFace, z0)};
    b->polygon(WORLD_GEN_MAT_ROOF, roof, 4, kUp);
}

// A ramp on the north lane of the south ring road rising along +x to
// kRampRise, then dropping away: the drivable slope, its drawn back face and
// sides.
void add_ramp(builder *b, const layout &l)
{
    const ramp_footprint r = ramp_of(l);
    const int32_t x0 = r.x0, x1 = r.x1, z0 = r.z0, z1 = r.z1;
    uint16_t slope[4] = {b->vertex(x0, 0, z0), b->vertex(x0, 0, z1), b->vertex(x1, kRampRise, z1),
                         b->vertex(x1, kRampRise, z0)};
    b->polygon(WORLD_GEN_MAT_RAMP, slope, 4, kUp);
    const double east[3] = {1, 0, 0}, south[3] = {0, 0, -1}, north[3] = {0, 0, 1};
    uint16_t back[4] = {b->vertex(x1, 0, z0), b->vertex(x1, 0, z1), b->vertex(x1, kRampRise, z1),
                        b->vertex(x1, kRampRise, z0)};
    b->polygon(WORLD_GEN_MAT_WALL_FACE, back, 4, east);
    uint16_t side_s[3] = {b->vertex(x0, 0, z0), b->vertex(x1, 0, z0), b->vertex(x1, kRampRise, z0)};
    b->polygon(WORLD_GEN_MAT_WALL_FACE, side_s, 3, south);
    uint16_t side_n[3] = {b->vertex(x0, 0, z1), b->vertex(x1, kRampRise, z1), b->vertex(x1, 0, z1)};
    b->polygon(WORLD_GEN_MAT_WALL_FACE, side_n, 3, north);
}

} // namespace

world_gen_world world_gen_compact_scene(int scene)
{
    const layout l = scene_layout(scene);
    builder b;
    b.centre_x = l.size / 2;
    b.centre_z = l.size / 2;
    add_materials(&b.world);
    add_ground(&b, l);
    add_perimeter(&b, l);
    int middle = l.blocks / 2;
    for (int j = 0; j < l.blocks; ++j) {
        for (int i = 0; i < l.blocks; ++i) {
            if (l.plaza && i == middle && j == middle)
                continue;
            add_building(&b, kWall + kRoad + i * (kRoad + kBlock), kWall + kRoad + j * (kRoad + kBlock));
        }
    }
    add_ramp(&b, l);

    // Street lamps at the outer corners of the blocks, on the ring road's edge.
    const int32_t lamp = kWall + kRoad - 256;
    const int32_t far = l.size - lamp;
    const int32_t spots[4][2] = {{lamp, lamp}, {far, lamp}, {far, far}, {lamp, far}};
    for (const auto &spot : spots)
        b.world.specials.push_back({WORLD_GEN_MAT_SPECIAL, spot[0], 0, spot[1], -96, 0, 96, 640});

    b.world.columns = static_cast<uint32_t>(l.size / kCell);
    b.world.rows = static_cast<uint32_t>(l.size / kCell);
    b.world.cell_width = kCell;
    b.world.cell_depth = kCell;
    b.world.origin_x = 0;
    b.world.origin_z = 0;
    world_gen_fill_cells(&b.world, true);
    return b.world;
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
