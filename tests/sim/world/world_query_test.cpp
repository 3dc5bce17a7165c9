#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sim/world/world_asset.h"
#include "sim/world/world_query.h"
#include "common/wrap.h"
#include "sim/world/world_asset.h"
#include "sim/world/world_footprint.h"
#include "sim/world/world_ground_cells.h"
#include "sim/world/world_query.h"
#include "tests/sim/allocation_counter.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/world_gen.h"

namespace {

constexpr int32_t kUnknown = INT32_MIN;

// A loaded world that frees itself.
struct loaded_world {
    taxi_world_asset world;
    loaded_world() { std::memset(&world, 0, sizeof world); }
    ~loaded_world() { taxi_world_asset_free(&world); }
};

// A compact test city ("compact/<name>.qvw"), or with `playable` the city
// itself.
void load_scene(loaded_world *w, const char *name, bool playable = false)
{
    const std::string file = (playable ? std::string() : std::string("compact/")) + name + ".qvw";
    ASSERT_EQ(taxi_world_asset_load(&w->world, fixture_asset_path(file.c_str()).c_str()), 0) << file;
}

void load_generated(loaded_world *w, const world_gen_world &gen)
{
    std::string path = fixture_temp_dir() + "/world.qvw";
    fixture_write(path, world_gen_bytes(gen));
    ASSERT_EQ(taxi_world_asset_load(&w->world, path.c_str()), 0);
}

world_gen_polygon polygon(uint8_t material, std::vector<uint16_t> corners, int8_t nx, int8_t ny, int8_t nz)
{
    world_gen_polygon p{};
    p.material = material;
    for (int k = 0; k < 4; ++k)
        p.vertex[k] = k < static_cast<int>(corners.size()) ? corners[k] : 0xFFFF;
    p.normal[0] = p.normal2[0] = nx;
    p.normal[1] = p.normal2[1] = ny;
    p.normal[2] = p.normal2[2] = nz;
    return p;
}

world_gen_material material(uint8_t flags)
{
    world_gen_material m{};
    m.bytes[16] = 255;
    m.bytes[20] = flags;
    return m;
}

// One 2048-unit cell holding, in list order, a bridge deck at y = 1000
// over x 512..1536 (material 1), the road under it at y = 0 (material 0)
// and a ceiling at y = 2000 whose normal faces down (material 2). The
// road's vertex phases rise with z from 0 to 4,096.
world_gen_world stacked_world()
{
    world_gen_world w{};
    w.vertices = {
        {0, 0, 0, 0},          {0, 0, 2048, 4096},       {2048, 0, 2048, 4096},    {2048, 0, 0, 0},
        {512, 1000, 0, 0},     {512, 1000, 2048, 0},     {1536, 1000, 2048, 0},    {1536, 1000, 0, 0},
        {0, 2000, 0, 0},       {0, 2000, 2048, 0},       {2048, 2000, 2048, 0},    {2048, 2000, 0, 0},
    };
    w.polygons = {polygon(0, {0, 1, 2, 3}, 0, 127, 0), polygon(1, {4, 5, 6, 7}, 0, 127, 0),
                  polygon(2, {8, 9, 10, 11}, 0, -127, 0)};
    w.materials = {material(0), material(0), material(0)};
    w.columns = w.rows = 1;
    w.cell_width = w.cell_depth = 2048;
    w.cells = {{false, {1, 0, 2}}};
    return w;
}

// One cell: a quad folded along its diagonal 0-2 (normals (10, 120, 0) and
// (-10, 120, 0)), then a solid triangle over x 1024..2048.
world_gen_world fold_and_wall_world()
{
    world_gen_world w{};
    w.vertices = {{0, 0, 0, 0}, {0, 0, 2048, 0}, {2048, 0, 2048, 0}, {2048, 0, 0, 0},
                  {1024, 0, 0, 0}, {1024, 0, 2048, 0}, {2048, 512, 1024, 0}};
    world_gen_polygon fold = polygon(0, {0, 1, 2, 3}, 10, 120, 0);
    fold.normal2[0] = -10;
    w.polygons = {fold, polygon(1, {4, 5, 6}, -120, 40, 0)};
    w.materials = {material(0), material(TAXI_WORLD_MATERIAL_SOLID)};
    w.columns = w.rows = 1;
    w.cell_width = w.cell_depth = 2048;
    w.cells = {{false, {0, 1}}};
    return w;
}

// A cheap reproducible stream of random words.
int32_t random_word(uint32_t *seed)
{
    *seed = *seed * 1664525u + 1013904223u;
    return static_cast<int32_t>(*seed ^ (*seed >> 15));
}

// Every world query over `world` gives the same answer and the same bytes as
// over the same record without its ground grid and footprints, which walks
// and tests every listed polygon in full; and the ground scan over the bare
// tables of the point's cell agrees.
void same_answers_as_the_full_walk(const taxi_world_asset &world, const taxi_point &p, const std::string &where)
{
    taxi_world_asset full = world;
    full.footprints = nullptr;
    full.ground_cells = nullptr;
    taxi_ground_result g[2];
    taxi_obstacle_result o[2];
    taxi_vehicle_contact c[2];
    int32_t h[2];
    int answers[2][4];
    for (int k = 0; k < 2; ++k) {
        const taxi_world_asset *w = k == 0 ? &world : &full;
        std::memset(&g[k], 0x5A, sizeof g[k]);
        std::memset(&o[k], 0x5A, sizeof o[k]);
        std::memset(&c[k], 0x5A, sizeof c[k]);
        h[k] = 0x5A5A5A5A;
        answers[k][0] = taxi_world_asset_ground(w, &p, &g[k]);
        answers[k][1] = taxi_world_asset_obstacle(w, &p, &o[k]);
        answers[k][2] = taxi_world_asset_contact(w, &p, &c[k]);
        answers[k][3] = taxi_world_asset_height(w, &p, &h[k]);
    }
    for (int q = 0; q < 4; ++q)
        ASSERT_EQ(answers[0][q], answers[1][q]) << where << " query " << q;
    ASSERT_EQ(std::memcmp(&g[0], &g[1], sizeof g[0]), 0) << where;
    ASSERT_EQ(std::memcmp(&o[0], &o[1], sizeof o[0]), 0) << where;
    ASSERT_EQ(std::memcmp(&c[0], &c[1], sizeof c[0]), 0) << where;
    ASSERT_EQ(h[0], h[1]) << where;
    // The height scan answers as the ground scan does.
    ASSERT_EQ(answers[0][3], answers[0][0]) << where;
    ASSERT_EQ(h[0], g[0].height) << where;
    // And as the scan over the bare tables of the cell found by the
    // truncating divisions.
    const int64_t column = (int64_t{p.x} - world.origin_x) / world.cell_width;
    const int64_t row = (int64_t{p.z} - world.origin_z) / world.cell_depth;
    if (column < 0 || row < 0 || column >= world.columns || row >= world.rows)
        return;
    uint32_t n = 0;
    const uint16_t *entries =
        taxi_world_cell_entries(world.cells[static_cast<size_t>(row * world.columns + column)], &n);
    if (!entries)
        return;
    taxi_ground_result bare;
    std::memset(&bare, 0x5A, sizeof bare);
    ASSERT_EQ(taxi_ground_candidates(world.vertices, world.vertex_count, world.polygons, world.polygon_count,
                                     world.material_count, entries, static_cast<int32_t>(n), &p, &bare),
              answers[0][0])
        << where;
    ASSERT_EQ(std::memcmp(&bare, &g[0], sizeof bare), 0) << where;
}

} // namespace

// Points over the generated cities: the ground under the point is the
// polygon nearest the point's height. Hand values: the floors are flat at 0
// and the roofs at 1536 (corner constant 1536 x 127 = 195,072, a multiple of
// 256, / 127 = 1536); the city1 ramp's byte normal is (-23, 125, 0) and its
// first corner (4096, 0, 1536), so at x = 5120 the height is
// ((-94,208 AND ~0xFF) + 117,760) / 125 = 188.
TEST(WorldQuery, GeneratedCityPointsGroundOnTheNearestFloor)
{
    struct row {
        const char *name;
        const char *scene;
        taxi_point point;
        int32_t height;
        uint16_t material;
        int32_t normal_x, normal_y;
    };
    const row rows[] = {
        {"road", "city1", {2100, 0, 6200}, 0, WORLD_GEN_MAT_ROAD, 0, 4064},
        {"road from above", "city1", {2100, 900, 6200}, 0, WORLD_GEN_MAT_ROAD, 0, 4064},
        {"pavement under the perimeter wall", "city1", {500, 0, 6200}, 0, WORLD_GEN_MAT_PAVEMENT, 0, 4064},
        {"roof nearer than the floor", "city1", {4000, 1500, 3500}, 1536, WORLD_GEN_MAT_ROOF, 0, 4064},
        {"floor nearer than the roof", "city1", {4000, 700, 3500}, 0, WORLD_GEN_MAT_PAVEMENT, 0, 4064},
        {"equally near: the earlier polygon", "city1", {4000, 768, 3500}, 0, WORLD_GEN_MAT_PAVEMENT, 0, 4064},
        {"ramp", "city1", {5120, 200, 2048}, 188, WORLD_GEN_MAT_RAMP, -736, 4000},
        {"road beside the ramp top", "city1", {5120, 0, 2048}, 0, WORLD_GEN_MAT_ROAD, 0, 4064},
        {"city2 plaza", "city2", {8000, 0, 8000}, 0, WORLD_GEN_MAT_PAVEMENT, 0, 4064},
        {"city2 road", "city2", {14000, 0, 4000}, 0, WORLD_GEN_MAT_ROAD, 0, 4064},
    };
    for (const row &r : rows) {
        loaded_world w;
        load_scene(&w, r.scene);
        taxi_ground_result g;
        ASSERT_EQ(taxi_world_asset_ground(&w.world, &r.point, &g), 1) << r.name;
        EXPECT_EQ(g.height, r.height) << r.name;
        EXPECT_EQ(g.material, r.material) << r.name;
        EXPECT_EQ(g.normal_x, r.normal_x) << r.name;
        EXPECT_EQ(g.normal_y, r.normal_y) << r.name;
        EXPECT_EQ(g.normal_z, 0) << r.name;
        EXPECT_EQ(w.world.polygons[g.polygon].material, r.material) << r.name;
        EXPECT_EQ(g.phase_flag, 1) << r.name;

        int32_t height = 12345;
        EXPECT_EQ(taxi_world_asset_height(&w.world, &r.point, &height), 1) << r.name;
        EXPECT_EQ(height, r.height) << r.name;
    }
}

TEST(WorldQuery, UnknownHeightTakesTheFirstCoveringPolygonWithoutMaterialOrPhase)
{
    loaded_world w;
    load_scene(&w, "city1");
    // Inside a building: the floor quad comes before the roof in the cell.
    const taxi_point p = {4000, kUnknown, 3500};
    taxi_ground_result g;
    ASSERT_EQ(taxi_world_asset_ground(&w.world, &p, &g), 1);
    EXPECT_EQ(g.height, 0);
    EXPECT_EQ(g.material, TAXI_GROUND_NO_MATERIAL);
    EXPECT_EQ(w.world.polygons[g.polygon].material, WORLD_GEN_MAT_PAVEMENT);
    EXPECT_EQ(g.phase, 0u);
    EXPECT_EQ(g.phase_flag, 0);
}

// The solid footprints of the walls and buildings report the point inside
// with the polygon's stored corners, for the movement to push out of.
TEST(WorldQuery, GeneratedWallFootprintsAreSolid)
{
    loaded_world w;
    load_scene(&w, "city1");
    struct row {
        const char *name;
        taxi_point point;
        int32_t corners;
        taxi_point corner[4];
    };
    const row rows[] = {
        // The west wall piece over z 6144..8192, rising outward to x = 0.
        {"perimeter wall", {500, 0, 6200}, 4, {{1024, 0, 8192}, {1024, 0, 6144}, {0, 2048, 6144}, {0, 2048, 8192}}},
        // The south face of the pyramid over the block at 3072..5120.
        {"building", {4000, 0, 3500}, 3, {{5120, 0, 3072}, {3072, 0, 3072}, {4096, 4096, 4096}, {0, 0, 0}}},
    };
    for (const row &r : rows) {
        taxi_obstacle_result o;
        ASSERT_EQ(taxi_world_asset_obstacle(&w.world, &r.point, &o), 2) << r.name;
        EXPECT_EQ(o.height, INT32_MAX) << r.name;
        EXPECT_EQ(w.world.materials[w.world.polygons[o.polygon].material].flags & TAXI_WORLD_MATERIAL_SOLID, 1)
            << r.name;
        EXPECT_EQ(o.corner_count, r.corners) << r.name;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(o.corners[k].x, r.corner[k].x) << r.name << " corner " << k;
            EXPECT_EQ(o.corners[k].y, r.corner[k].y) << r.name << " corner " << k;
            EXPECT_EQ(o.corners[k].z, r.corner[k].z) << r.name << " corner " << k;
        }
    }

    // Elsewhere the obstacle query finds the drivable surface nearest the
    // point: the road, or the ramp when the point rides on it.
    struct open_row {
        const char *name;
        taxi_point point;
        int32_t height;
    };
    const open_row open[] = {
        {"road", {2100, 0, 6200}, 0},
        {"road, height unknown", {2100, kUnknown, 6200}, 0},
        {"ramp", {5120, 200, 2048}, 188},
        {"beside the ramp", {5120, 10, 2048}, 0},
        // With the height unknown the first surface answers at once: the
        // floor listed before the building's solid faces.
        {"building, height unknown", {4000, kUnknown, 3500}, 0},
    };
    for (const open_row &r : open) {
        taxi_obstacle_result o;
        ASSERT_EQ(taxi_world_asset_obstacle(&w.world, &r.point, &o), 1) << r.name;
        EXPECT_EQ(o.height, r.height) << r.name;
        EXPECT_EQ(o.polygon, -1) << r.name;
        EXPECT_EQ(o.corner_count, 0) << r.name;
    }
}

// Off the grid nothing is found: the ground's material preset is 0 without a
// cell and 0xFFFF in a cell with no ground for the point. The column
// division truncates, so the band one cell wide left of the origin is still
// column 0.
TEST(WorldQuery, PointsOffTheGrid)
{
    loaded_world w;
    load_scene(&w, "city1");
    struct row {
        const char *name;
        taxi_point point;
        uint16_t material;
    };
    const row rows[] = {
        {"one unit left of the origin: column 0, outside its floor", {-1, 0, 6200}, TAXI_GROUND_NO_MATERIAL},
        {"2047 left: still column 0", {-2047, 0, 6200}, TAXI_GROUND_NO_MATERIAL},
        {"a full cell left: no cell", {-2048, 0, 6200}, 0},
        {"past the last column", {12288, 0, 6200}, 0},
        {"past the last row", {2100, 0, 12288}, 0},
        {"before the first row", {2100, 0, -5000}, 0},
    };
    for (const row &r : rows) {
        taxi_ground_result g;
        std::memset(&g, 0x5A, sizeof g);
        ASSERT_EQ(taxi_world_asset_ground(&w.world, &r.point, &g), 0) << r.name;
        EXPECT_EQ(g.height, kUnknown) << r.name;
        EXPECT_EQ(g.normal_x | g.normal_y | g.normal_z, 0) << r.name;
        EXPECT_EQ(g.polygon, -1) << r.name;
        EXPECT_EQ(g.material, r.material) << r.name;
        EXPECT_EQ(g.phase_flag, 0) << r.name;

        int32_t height = 12345;
        EXPECT_EQ(taxi_world_asset_height(&w.world, &r.point, &height), 0) << r.name;
        EXPECT_EQ(height, kUnknown) << r.name;

        taxi_obstacle_result o;
        std::memset(&o, 0x5A, sizeof o);
        EXPECT_EQ(taxi_world_asset_obstacle(&w.world, &r.point, &o), 0) << r.name;
        EXPECT_EQ(o.height, kUnknown) << r.name;
        EXPECT_EQ(o.polygon, -1) << r.name;
        EXPECT_EQ(o.corner_count, 0) << r.name;

        // Without a cell the contact record is left alone; in a cell
        // without ground it takes the material 0xFFFF.
        taxi_vehicle_contact c;
        std::memset(&c, 0x5A, sizeof c);
        EXPECT_EQ(taxi_world_asset_contact(&w.world, &r.point, &c), 0) << r.name;
        EXPECT_EQ(c.material, r.material == 0 ? 0x5A5A5A5Au : 0xFFFFu) << r.name;
        EXPECT_EQ(c.height, 0x5A5A5A5A) << r.name;
    }
}

// Stacked floors in one cell: the bridge deck's corner constant
// 1000 x 127 = 127,000 loses its low byte (126,976) and gives the height
// 126,976 / 127 = 999; the downward ceiling's -254,000 becomes -254,208 and
// gives 2,001. The road's phase at z = 1024 is half of 4,096, with 8
// fraction bits 524,288.
TEST(WorldQuery, StackedFloorsPickTheNearestAndTheFirstWhenHeightIsUnknown)
{
    loaded_world w;
    load_generated(&w, stacked_world());
    struct row {
        const char *name;
        int32_t y;
        int result;
        int32_t height;
        int16_t polygon;
        uint16_t material;
        int32_t normal_y;
        int32_t phase_flag;
        uint32_t phase;
    };
    const row rows[] = {
        {"just above the road", 100, 1, 0, 0, 0, 4064, 1, 524288},
        {"just under the bridge", 900, 1, 999, 1, 1, 4064, 1, 0},
        {"under the ceiling", 1900, 1, 2001, 2, 2, -4064, 1, 0},
        {"height unknown: first in the list", kUnknown, 1, 999, 1, TAXI_GROUND_NO_MATERIAL, 4064, 0, 0},
    };
    for (const row &r : rows) {
        const taxi_point p = {1024, r.y, 1024};
        taxi_ground_result g;
        ASSERT_EQ(taxi_world_asset_ground(&w.world, &p, &g), r.result) << r.name;
        EXPECT_EQ(g.height, r.height) << r.name;
        EXPECT_EQ(g.polygon, r.polygon) << r.name;
        EXPECT_EQ(g.material, r.material) << r.name;
        EXPECT_EQ(g.normal_y, r.normal_y) << r.name;
        EXPECT_EQ(g.phase_flag, r.phase_flag) << r.name;
        EXPECT_EQ(g.phase, r.phase) << r.name;
    }

    // A ceiling is no drivable surface: under it the obstacle query finds
    // the bridge.
    const taxi_point under = {1024, 1900, 1024};
    taxi_obstacle_result o;
    ASSERT_EQ(taxi_world_asset_obstacle(&w.world, &under, &o), 1);
    EXPECT_EQ(o.height, 999);
    const taxi_point unknown = {1024, kUnknown, 1024};
    ASSERT_EQ(taxi_world_asset_obstacle(&w.world, &unknown, &o), 1);
    EXPECT_EQ(o.height, 999);
}

// A folded quadrilateral: a point on the diagonal 0-2 (E = 0) uses the first
// triangle, normal (10, 120, 0): h = -(1024 x 10) / 120 = -85; off the
// diagonal on the far side the second, (-10, 120, 0): 15,000 / 120 = 125.
// The solid triangle behind the fold in the list still wins the obstacle
// query, overwriting the fold's height.
TEST(WorldQuery, QuadDiagonalAndSolidAfterASurface)
{
    loaded_world w;
    load_generated(&w, fold_and_wall_world());
    taxi_ground_result g;
    const taxi_point diagonal = {1024, 0, 1024};
    ASSERT_EQ(taxi_world_asset_ground(&w.world, &diagonal, &g), 1);
    EXPECT_EQ(g.height, -85);
    EXPECT_EQ(g.normal_x, 320);
    const taxi_point second = {1500, 0, 500};
    ASSERT_EQ(taxi_world_asset_ground(&w.world, &second, &g), 1);
    EXPECT_EQ(g.height, 125);
    EXPECT_EQ(g.normal_x, -320);

    const taxi_point inside = {1500, 0, 1000};
    taxi_obstacle_result o;
    ASSERT_EQ(taxi_world_asset_obstacle(&w.world, &inside, &o), 2);
    EXPECT_EQ(o.height, INT32_MAX);
    EXPECT_EQ(o.polygon, 1);
    EXPECT_EQ(o.corner_count, 3);
    EXPECT_EQ(o.corners[2].y, 512);
    EXPECT_EQ(o.corners[3].x | o.corners[3].y | o.corners[3].z, 0);
    // Outside the wall the fold is the surface.
    const taxi_point outside = {500, 0, 1500};
    ASSERT_EQ(taxi_world_asset_obstacle(&w.world, &outside, &o), 1);
    EXPECT_EQ(o.height, -41); // -(500 x 10) / 120 truncated, first triangle
}

// The bare scans refuse any index out of range in the list, even after an
// earlier polygon matched, and leave the result as it was. The material
// check keeps a scan from reporting a material that readers of the material
// table would look up beyond its end.
TEST(WorldQuery, ScansRefuseIndicesOutOfRange)
{
    const taxi_world_vertex vertices[4] = {{0, 0, 0, 0}, {0, 0, 2048, 0}, {2048, 0, 2048, 0}, {2048, 0, 0, 0}};
    taxi_world_polygon polygons[2] = {};
    for (taxi_world_polygon &p : polygons) {
        p.normal[1] = p.normal2[1] = 127;
        p.vertex[0] = 0;
        p.vertex[1] = 1;
        p.vertex[2] = 2;
        p.vertex[3] = 3;
    }
    polygons[1].material = 1;
    taxi_world_material materials[2] = {};
    const taxi_point p = {1000, 0, 1000};

    struct row {
        const char *name;
        std::vector<uint16_t> entries;
        uint32_t vertex_count, polygon_count, material_count;
        int ground, obstacle;
    };
    const std::vector<row> rows = {
        {"a match", {0}, 4, 2, 2, 1, 1},
        {"specials skipped", {0x8000, 0xC123, 0}, 4, 2, 2, 1, 1},
        {"polygon index past the table after a match", {0, 2}, 4, 2, 2, -1, -1},
        {"vertex index past the table", {0}, 3, 2, 2, -1, -1},
        {"material past the table", {0, 1}, 4, 2, 1, -1, -1},
        {"polygon count above 32,768", {0}, 4, 32769, 2, -1, -1},
        {"material count above 256", {0}, 4, 2, 257, -1, -1},
        {"nothing listed", {}, 4, 2, 2, 0, 0},
    };
    for (const row &r : rows) {
        taxi_ground_result g;
        std::memset(&g, 0x5A, sizeof g);
        int32_t n = static_cast<int32_t>(r.entries.size());
        int ground = taxi_ground_candidates(vertices, r.vertex_count, polygons, r.polygon_count, r.material_count,
                                            r.entries.data(), n, &p, &g);
        EXPECT_EQ(ground, r.ground) << r.name;
        if (ground < 0) {
            EXPECT_EQ(g.height, 0x5A5A5A5A) << r.name << ": a refused scan writes nothing";
        }
        int32_t height = 77;
        EXPECT_EQ(taxi_ground_height_candidates(vertices, r.vertex_count, polygons, r.polygon_count,
                                                r.material_count, r.entries.data(), n, &p, &height),
                  r.ground)
            << r.name;
        EXPECT_EQ(height, ground < 0 ? 77 : ground == 1 ? 0 : kUnknown) << r.name;
        taxi_obstacle_result o;
        std::memset(&o, 0x5A, sizeof o);
        EXPECT_EQ(taxi_obstacle_candidates(vertices, r.vertex_count, polygons, r.polygon_count, materials,
                                           r.material_count, r.entries.data(), n, &p, &o),
                  r.obstacle)
            << r.name;
    }

    // Null tables with counts, a negative count and a null result.
    const uint16_t one[1] = {0};
    taxi_ground_result g;
    EXPECT_EQ(taxi_ground_candidates(nullptr, 4, polygons, 2, 2, one, 1, &p, &g), -1);
    EXPECT_EQ(taxi_ground_candidates(vertices, 4, nullptr, 2, 2, one, 1, &p, &g), -1);
    EXPECT_EQ(taxi_ground_candidates(vertices, 4, polygons, 2, 2, nullptr, 1, &p, &g), -1);
    EXPECT_EQ(taxi_ground_candidates(vertices, 4, polygons, 2, 2, one, -1, &p, &g), -1);
    EXPECT_EQ(taxi_ground_candidates(vertices, 4, polygons, 2, 2, one, 1, &p, nullptr), -1);
    taxi_obstacle_result o;
    EXPECT_EQ(taxi_obstacle_candidates(vertices, 4, polygons, 2, nullptr, 2, one, 1, &p, &o), -1);

    // The world queries refuse a null or empty world.
    taxi_world_asset empty;
    std::memset(&empty, 0, sizeof empty);
    EXPECT_EQ(taxi_world_asset_ground(&empty, &p, &g), -1);
    EXPECT_EQ(taxi_world_asset_ground(nullptr, &p, &g), -1);
    EXPECT_EQ(taxi_world_asset_obstacle(&empty, &p, &o), -1);
    int32_t height = 0;
    EXPECT_EQ(taxi_world_asset_height(&empty, &p, &height), -1);
}

// Every world query refuses a null world, a world without an image or
// without its cell table, a null point and a null result, and writes
// nothing.
TEST(WorldQuery, WorldQueriesRefuseBadArguments)
{
    loaded_world w;
    load_scene(&w, "city1");
    taxi_world_asset empty;
    std::memset(&empty, 0, sizeof empty);
    taxi_world_asset no_cells = w.world; // a view: w still owns the buffers
    no_cells.cells = nullptr;
    const taxi_point road = {2100, 0, 6200};

    struct query {
        const char *name;
        taxi_world_query_fn fn;
        size_t result_size;
    };
    const query queries[] = {
        {"ground", taxi_world_asset_ground, sizeof(taxi_ground_result)},
        {"height", taxi_world_asset_height, sizeof(int32_t)},
        {"contact", taxi_world_asset_contact, sizeof(taxi_vehicle_contact)},
        {"obstacle", taxi_world_asset_obstacle, sizeof(taxi_obstacle_result)},
    };
    struct row {
        const char *name;
        const taxi_world_asset *world;
        const taxi_point *point;
        bool result;
    };
    const row rows[] = {
        {"null world", nullptr, &road, true},
        {"no image", &empty, &road, true},
        {"no cell table", &no_cells, &road, true},
        {"null point", &w.world, nullptr, true},
        {"null result", &w.world, &road, false},
    };
    for (const query &q : queries) {
        // The road point is found by every query of the loaded world.
        uint8_t found[64];
        ASSERT_EQ(q.fn(&w.world, &road, found), 1) << q.name;
        for (const row &r : rows) {
            uint8_t result[64];
            std::memset(result, 0x5A, sizeof result);
            EXPECT_EQ(q.fn(r.world, r.point, r.result ? result : nullptr), -1) << q.name << ": " << r.name;
            for (size_t k = 0; k < q.result_size; ++k)
                ASSERT_EQ(result[k], 0x5A) << q.name << ": " << r.name << " wrote byte " << k;
        }
    }
}

// The surface phase across a triangle A (0, 1024) w 65,000, B (1024, 1024)
// w 500, C (0, 0) w 65,000. At (256, 512): the first side is B to C at
// t = 2,048 (x 512); 500 and 65,000 are more than half a turn apart, so 500
// becomes 66,036 and the side's phase is 66,036 - 518 = 65,518; the second
// side A to C gives x 0 and 65,000; u = 2,048 and the value is
// 65,518 x 256 - (518 x 2,048 >> 4) = 16,706,304 (phase 65,259). At
// (700, 900) the first side's phase 65,910 wraps to 374; the pair
// (374, 65,000) unwraps to (65,910, 65,000), u = 910, and the value
// 65,910 x 256 - 51,757 = 16,821,203 wraps to 43,987 (phase 171.8): the
// interpolation runs through 65,535 and 0, not through 32,768.
TEST(WorldQuery, SurfacePhaseInterpolatesAcrossTheWrap)
{
    const taxi_world_vertex a = {0, 0, 1024, 65000}, b = {1024, 0, 1024, 500}, c = {0, 0, 0, 65000};
    struct row {
        const char *name;
        int32_t px, pz;
        int result;
        uint32_t value;
    };
    const row rows[] = {
        {"mid-triangle", 256, 512, 1, 16706304},
        {"past the wrap", 700, 900, 1, 43987},
        {"below the triangle: no side spans", 100, -1, 0, 99},
        {"above it", 100, 1025, 0, 99},
    };
    for (const row &r : rows) {
        uint32_t value = 99;
        EXPECT_EQ(taxi_ground_contact(r.px, r.pz, &a, &b, &c, &value), r.result) << r.name;
        EXPECT_EQ(value, r.value) << r.name;
    }
}

TEST(WorldQuery, ContactCopiesFoundGround)
{
    taxi_ground_result g{};
    g.height = 188;
    g.normal_x = -736;
    g.normal_y = 4000;
    g.material = 5;
    g.phase = 0x123456;
    g.phase_flag = 1;

    taxi_vehicle_contact c;
    std::memset(&c, 0xEE, sizeof c);
    c.flags = 0x80;
    ASSERT_EQ(taxi_world_contact(&c, &g), 1);
    EXPECT_EQ(c.material, 5u);
    EXPECT_EQ(c.height, 188);
    EXPECT_EQ(c.normal_x, -736);
    EXPECT_EQ(c.normal_y, 4000);
    EXPECT_EQ(c.normal_z, 0);
    EXPECT_EQ(c.flags, 0x81);
    EXPECT_EQ(c.cleared[0] | c.cleared[1] | c.cleared[2], 0);
    EXPECT_EQ(c.phase, 0x123456u);

    // Without a computed phase the old one stays; a zero normal is ground
    // without a contact.
    g.phase_flag = 0;
    g.phase = 7;
    g.normal_x = g.normal_y = 0;
    ASSERT_EQ(taxi_world_contact(&c, &g), 0);
    EXPECT_EQ(c.phase, 0x123456u);
    EXPECT_EQ(c.flags, 0x81);

    // No ground: nothing written.
    g.height = kUnknown;
    g.material = 9;
    EXPECT_EQ(taxi_world_contact(&c, &g), 0);
    EXPECT_EQ(c.material, 5u);
    EXPECT_EQ(taxi_world_contact(nullptr, &g), 0);

    // Through the world: the contact query grounds the point with its phase.
    loaded_world w;
    load_generated(&w, stacked_world());
    const taxi_point p = {1024, 100, 1024};
    taxi_vehicle_contact world_contact{};
    ASSERT_EQ(taxi_world_asset_contact(&w.world, &p, &world_contact), 1);
    EXPECT_EQ(world_contact.material, 0u);
    EXPECT_EQ(world_contact.height, 0);
    EXPECT_EQ(world_contact.normal_y, 4064);
    EXPECT_EQ(world_contact.flags, TAXI_CONTACT_GROUND);
    EXPECT_EQ(world_contact.phase, 524288u);
}

namespace {

// A ground query that answers with a fixed result and records the point it
// was asked at.
struct scripted_ground {
    int answer;
    taxi_ground_result found;
    taxi_point asked;
};

int scripted_ground_query(const void *world, const taxi_point *point, void *result)
{
    auto *s = static_cast<scripted_ground *>(const_cast<void *>(world));
    s->asked = *point;
    if (s->answer == 1)
        *static_cast<taxi_ground_result *>(result) = s->found;
    return s->answer;
}

} // namespace

TEST(WorldQuery, GroundUnderAMarkerAsksAtAnUnknownHeight)
{
    taxi_ground_result floor{};
    floor.height = 188;
    floor.normal_y = 4064;
    taxi_ground_result flat = floor;
    flat.normal_y = 0;
    struct ground_case {
        const char *name;
        int answer;
        taxi_ground_result found;
        int expected;
        int32_t height;
    };
    const std::vector<ground_case> cases = {
        {"ground with a normal", 1, floor, 1, 188},
        {"ground with a zero normal is none", 1, flat, 0, -5},
        {"no ground", 0, floor, 0, -5},
        {"an answer of 2 is refused", 2, floor, -1, -5},
        {"an error is refused", -1, floor, -1, -5},
    };
    for (const ground_case &c : cases) {
        scripted_ground s{c.answer, c.found, {0, 0, 0}};
        int32_t height = -5;
        uint8_t bytes[3] = {7, 7, 7};
        EXPECT_EQ(taxi_ground_under(scripted_ground_query, &s, 300, -400, &height, bytes), c.expected) << c.name;
        EXPECT_EQ(s.asked.x, 300) << c.name;
        EXPECT_EQ(s.asked.y, kUnknown) << c.name;
        EXPECT_EQ(s.asked.z, -400) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
        const int cleared = c.expected == 1 ? 0 : 7;
        EXPECT_EQ(bytes[0], cleared) << c.name;
        EXPECT_EQ(bytes[1], cleared) << c.name;
        EXPECT_EQ(bytes[2], cleared) << c.name;
    }

    scripted_ground s{1, floor, {0, 0, 0}};
    int32_t height = 0;
    uint8_t bytes[3] = {};
    EXPECT_EQ(taxi_ground_under(nullptr, &s, 0, 0, &height, bytes), -1);
    EXPECT_EQ(taxi_ground_under(scripted_ground_query, &s, 0, 0, nullptr, bytes), -1);
    EXPECT_EQ(taxi_ground_under(scripted_ground_query, &s, 0, 0, &height, nullptr), -1);
}

// Any geometry and any point: the edge, height and phase arithmetic wraps
// instead of overflowing (the sanitizer build stops on any signed
// overflow), whatever the scan then reports.
TEST(WorldQuery, ExtremeGeometryWraps)
{
    uint32_t seed = 99;
    auto next = [&seed] { return random_word(&seed); };
    int found = 0;
    for (int iteration = 0; iteration < 20000; ++iteration) {
        const bool near = iteration % 2 == 0; // half of them small enough to hit
        taxi_world_vertex v[4];
        for (taxi_world_vertex &c : v)
            c = {near ? next() % 5000 : next(), near ? next() % 3000 : next(), near ? next() % 5000 : next(), next()};
        taxi_world_polygon p{};
        for (int k = 0; k < 3; ++k) {
            p.normal[k] = static_cast<int8_t>(next());
            p.normal2[k] = static_cast<int8_t>(next());
        }
        p.vertex[0] = 0;
        p.vertex[1] = 1;
        p.vertex[2] = 2;
        p.vertex[3] = next() % 2 ? 3 : 0xFFFF;
        taxi_world_material m{};
        m.flags = static_cast<uint8_t>(next() & 1);
        const uint16_t entries[1] = {0};
        const taxi_point point = {near ? next() % 5000 : next(), next() % 4 ? next() : INT32_MIN,
                                  near ? next() % 5000 : next()};
        taxi_ground_result g;
        taxi_obstacle_result o;
        uint32_t phase = 0;
        int ground = taxi_ground_candidates(v, 4, &p, 1, 1, entries, 1, &point, &g);
        int obstacle = taxi_obstacle_candidates(v, 4, &p, 1, &m, 1, entries, 1, &point, &o);
        taxi_ground_contact(point.x, point.z, &v[0], &v[1], &v[2], &phase);
        ASSERT_TRUE(ground == 0 || ground == 1);
        ASSERT_TRUE(obstacle >= 0 && obstacle <= 2);
        found += ground;
    }
    EXPECT_GT(found, 100);
}

// Footprints of single polygons: an axis-aligned floor square with even
// corners has its rounded edges exactly on the corners (a clockwise square
// holds its edges), and its edge products stay in 32 bits up to
// 2^31 / (2 x 1,024) - 1,024 = 1,047,551 beyond it; a wall face has no
// triangle that a scan tests; a floor with no area and corners out past 2^29
// are never passed over.
TEST(WorldQuery, FootprintsOfSinglePolygons)
{
    const taxi_world_vertex v[] = {
        {0, 0, 0, 0},        {0, 0, 1024, 0},    {1024, 0, 1024, 0}, {1024, 0, 0, 0},    // square
        {0, 500, 0, 0},      {0, 500, 1024, 0},                                            // face tops
        {600000000, 0, 0, 0}, {600000000, 0, 1024, 0},                                     // far out
    };
    const taxi_world_material materials[2] = {{}, {{}, 255, 0, 0, TAXI_WORLD_MATERIAL_SOLID, {}, {}}};
    auto polygon = [](uint8_t material, uint16_t a, uint16_t b, uint16_t c, uint16_t d, int8_t ny) {
        taxi_world_polygon p{};
        p.material = material;
        p.normal[1] = p.normal2[1] = ny;
        p.normal[0] = p.normal2[0] = static_cast<int8_t>(ny ? 0 : 127);
        p.vertex[0] = a, p.vertex[1] = b, p.vertex[2] = c, p.vertex[3] = d;
        return p;
    };
    const taxi_world_polygon square = polygon(0, 0, 1, 2, 3, 127);
    const taxi_world_footprint f = taxi_world_footprint_of(v, &square, materials);
    EXPECT_EQ(f.min_x, 0);
    EXPECT_EQ(f.max_x, 1024);
    EXPECT_EQ(f.min_z, 0);
    EXPECT_EQ(f.max_z, 1024);
    EXPECT_EQ(f.reach, 1047551);
    EXPECT_FALSE(taxi_world_footprint_excludes(f, 1024, 0)) << "a corner is inside";
    EXPECT_TRUE(taxi_world_footprint_excludes(f, 1025, 0));
    EXPECT_TRUE(taxi_world_footprint_excludes(f, 1024 + 1047551, 0));
    EXPECT_FALSE(taxi_world_footprint_excludes(f, 1024 + 1047552, 0)) << "beyond the reach: tested";

    const taxi_world_polygon face = polygon(0, 0, 1, 5, 4, 0);
    const taxi_world_footprint e = taxi_world_footprint_of(v, &face, materials);
    EXPECT_EQ(e.reach, INT32_MAX);
    EXPECT_TRUE(taxi_world_footprint_excludes(e, 0, 0)) << "not even its own corner";
    const taxi_world_polygon solid_face = polygon(1, 0, 1, 5, 4, 0);
    EXPECT_EQ(taxi_world_footprint_of(v, &solid_face, materials).reach, 0) << "a solid with no area: tested";

    const taxi_world_polygon line = polygon(0, 0, 1, 1, 0xFFFF, 127);
    EXPECT_EQ(taxi_world_footprint_of(v, &line, materials).reach, 0);
    const taxi_world_polygon far = polygon(0, 6, 7, 2, 0xFFFF, 127);
    EXPECT_EQ(taxi_world_footprint_of(v, &far, materials).reach, 0);
}

// The footprints and the ground grid change no answer: every world query
// over a loaded world gives the same result and the same bytes as over the
// same record without them, which tests every listed polygon in full. Over the
// generated cities, and over worlds of random polygons (slivers, corners
// repeated, corners far out, random normals and solids) in one cell that
// covers nearly every point, queried near their corners and anywhere.
TEST(WorldQuery, FootprintsChangeNoAnswer)
{
    uint32_t seed = 2024;
    auto next = [&seed] { return random_word(&seed); };
    const auto compare = same_answers_as_the_full_walk;

    int hits = 0;
    for (int k = 0; k < 5; ++k) {
        const char *const scenes[5] = {"city1", "city2", "startup", "city1", "city2"};
        const char *scene = scenes[k];
        loaded_world w;
        load_scene(&w, scene, k < 3);
        ASSERT_NE(w.world.footprints, nullptr);
        ASSERT_NE(w.world.ground_cells, nullptr);
        const int32_t side = static_cast<int32_t>(w.world.columns) * w.world.cell_width;
        for (int i = 0; i < 20000; ++i) {
            const taxi_point p = {static_cast<int32_t>(taxi_u32(next()) % uint32_t(side + 4096)) - 2048,
                                  i % 5 ? next() % 6000 : INT32_MIN,
                                  static_cast<int32_t>(taxi_u32(next()) % uint32_t(side + 4096)) - 2048};
            compare(w.world, p, std::string(scene) + " at " + std::to_string(p.x) + ", " + std::to_string(p.z));
            taxi_ground_result g;
            hits += taxi_world_asset_ground(&w.world, &p, &g) == 1;
        }
        // Every corner of every polygon and the points around it.
        for (uint32_t v = 0; v < w.world.vertex_count; v += 7) {
            for (int d = 0; d < 9; ++d) {
                const taxi_point p = {w.world.vertices[v].x + d % 3 - 1, w.world.vertices[v].y,
                                      w.world.vertices[v].z + d / 3 - 1};
                compare(w.world, p, std::string(scene) + " by corner " + std::to_string(v));
            }
        }
    }
    EXPECT_GT(hits, 25000);

    for (int round = 0; round < 40; ++round) {
        world_gen_world gen{};
        for (int i = 0; i < 64; ++i) {
            int32_t x, z;
            switch (next() & 3) {
            case 0: // small
                x = next() % 5000, z = next() % 5000;
                break;
            case 1: // anywhere
                x = next(), z = next();
                break;
            case 2: // about the 2^29 limit
                x = (1 << 29) + next() % 4, z = next() % 5000;
                break;
            default: // next to the one before: slivers and repeats
                x = gen.vertices.empty() ? 0 : taxi_wrap_add(gen.vertices.back().x, next() % 3);
                z = gen.vertices.empty() ? 0 : taxi_wrap_add(gen.vertices.back().z, next() % 2);
                break;
            }
            gen.vertices.push_back({x, next() % 4000, z, next() & 0xFFFF});
        }
        gen.materials = {material(0), material(TAXI_WORLD_MATERIAL_SOLID)};
        std::vector<uint16_t> entries;
        for (int i = 0; i < 48; ++i) {
            world_gen_polygon p{};
            p.material = static_cast<uint8_t>(next() & 1);
            const int first = static_cast<int>(taxi_u32(next()) % 60);
            for (int k = 0; k < 4; ++k)
                p.vertex[k] = static_cast<uint16_t>(next() % 4 ? first + k : taxi_u32(next()) % 64);
            if (next() & 1)
                p.vertex[3] = 0xFFFF;
            for (int k = 0; k < 3; ++k) {
                p.normal[k] = static_cast<int8_t>(next());
                p.normal2[k] = static_cast<int8_t>(next());
            }
            if (next() & 1)
                p.normal[1] = p.normal2[1] = 127; // a floor
            gen.polygons.push_back(p);
            entries.push_back(static_cast<uint16_t>(i));
        }
        gen.columns = gen.rows = 1;
        gen.cell_width = gen.cell_depth = INT32_MAX;
        gen.cells = {{false, entries}};
        loaded_world w;
        load_generated(&w, gen);
        for (int i = 0; i < 3000; ++i) {
            const taxi_world_vertex &v = w.world.vertices[taxi_u32(next()) % w.world.vertex_count];
            taxi_point p;
            switch (i % 3) {
            case 0:
                p = {taxi_wrap_add(v.x, next() % 4), v.y, taxi_wrap_add(v.z, next() % 4)};
                break;
            case 1:
                p = {taxi_wrap_add(v.x, next() % 70000), next() % 4 ? v.y + next() % 100 : INT32_MIN,
                     taxi_wrap_add(v.z, next() % 70000)};
                break;
            default:
                p = {next(), next(), next()};
                break;
            }
            p.x = p.x == INT32_MIN ? 0 : p.x; // the one x with no cell
            compare(w.world, p, "round " + std::to_string(round) + " point " + std::to_string(i));
        }
    }
}

// The height scan stands for the ground scan wherever the traffic asks: the
// same answer and the same height at every point of a 128-unit grid over
// both cities and the band around them (rows shifted by a unit in turn), at
// heights between and above the floors and at an unknown height, with and
// without the footprints.
TEST(WorldQuery, HeightScanMatchesTheGroundScanOverTheCities)
{
    const int32_t heights[3] = {INT32_MIN, 700, 2600};
    for (const char *scene : {"city1", "city2"}) {
        loaded_world w;
        load_scene(&w, scene, true);
        taxi_world_asset bare = w.world;
        bare.footprints = nullptr;
        const int32_t side = static_cast<int32_t>(w.world.columns) * w.world.cell_width;
        int points = 0, floors = 0;
        for (const taxi_world_asset *world : {&w.world, &bare}) {
            for (int32_t z = -1000; z <= side + 1000; z += 128) {
                for (int32_t x = -1000; x <= side + 1000; x += 128) {
                    for (int32_t y : heights) {
                        const taxi_point p = {x + z / 128 % 2, y, z};
                        taxi_ground_result g;
                        int32_t h = 0x5A5A5A5A;
                        const int ground = taxi_world_asset_ground(world, &p, &g);
                        ASSERT_EQ(taxi_world_asset_height(world, &p, &h), ground)
                            << scene << " at " << p.x << ", " << y << ", " << z;
                        ASSERT_EQ(h, g.height) << scene << " at " << p.x << ", " << y << ", " << z;
                        floors += ground == 1;
                        ++points;
                    }
                }
            }
        }
        EXPECT_GT(floors, points / 2) << scene;
    }
}

// The ground grid keeps for each cell only what can hold a point of that
// cell. Over random grids (origins about the wrap, cells whose sides are and
// are not powers of two, lists naming a polygon twice, specials, empty cells
// and empty lists, polygons across several cells) every query answers as the
// full walk does, at the cells' borders either side, in the band before the
// origin and anywhere in a cell. A world that would need too large a grid
// loads without one and answers the same.
TEST(WorldQuery, GroundGridChangesNoAnswerOverRandomGrids)
{
    uint32_t seed = 77;
    auto next = [&seed] { return random_word(&seed); };
    auto below = [&next](uint32_t n) { return static_cast<int32_t>(taxi_u32(next()) % n); };
    const int32_t sides[] = {256, 1000, 1024, 777, 4096, 65536};
    const int32_t origins[] = {0, -3000, 12345, INT32_MAX - 3000, INT32_MIN + 100, -70000};
    int hits = 0;
    for (int round = 0; round < 48; ++round) {
        world_gen_world gen{};
        gen.columns = 1 + taxi_u32(below(5));
        gen.rows = 1 + taxi_u32(below(5));
        gen.cell_width = sides[below(6)];
        gen.cell_depth = sides[below(6)];
        gen.origin_x = origins[round % 6];
        gen.origin_z = origins[round / 6 % 6];
        const int32_t wide = static_cast<int32_t>(gen.columns) * gen.cell_width;
        const int32_t deep = static_cast<int32_t>(gen.rows) * gen.cell_depth;
        for (int i = 0; i < 48; ++i) {
            int32_t x, z;
            if (i % 4 != 0) { // next to the corner before
                x = taxi_wrap_add(gen.vertices.back().x, below(6001) - 3000);
                z = taxi_wrap_add(gen.vertices.back().z, below(6001) - 3000);
            } else { // over the grid and a cell beyond
                x = taxi_wrap_add(gen.origin_x, below(uint32_t(wide + 2 * gen.cell_width)) - gen.cell_width);
                z = taxi_wrap_add(gen.origin_z, below(uint32_t(deep + 2 * gen.cell_depth)) - gen.cell_depth);
            }
            gen.vertices.push_back({x, below(2000), z, below(65536)});
        }
        gen.materials = {material(0), material(TAXI_WORLD_MATERIAL_SOLID)};
        for (int i = 0; i < 40; ++i) {
            world_gen_polygon p{};
            p.material = static_cast<uint8_t>(below(4) == 0);
            const int first = below(44);
            for (int k = 0; k < 4; ++k)
                p.vertex[k] = static_cast<uint16_t>(first + k);
            if (next() & 1)
                p.vertex[3] = 0xFFFF;
            for (int8_t *normal : {p.normal, p.normal2}) {
                normal[0] = static_cast<int8_t>(below(61) - 30);
                normal[1] = static_cast<int8_t>(below(4) == 0 ? next() : 90 + below(38)); // mostly floors
                normal[2] = static_cast<int8_t>(below(61) - 30);
            }
            gen.polygons.push_back(p);
        }
        for (uint32_t c = 0; c < gen.columns * gen.rows; ++c) {
            world_gen_cell cell{};
            const int kind = below(8);
            cell.empty = kind == 0;
            for (int i = 0; kind > 1 && i < 1 + below(10); ++i) {
                const int pick = below(8);
                if (pick == 0)
                    cell.entries.push_back(static_cast<uint16_t>(TAXI_WORLD_ENTRY_SPECIAL | below(4)));
                else if (pick == 1 && !cell.entries.empty())
                    cell.entries.push_back(cell.entries.front());
                else
                    cell.entries.push_back(static_cast<uint16_t>(below(40)));
            }
            gen.cells.push_back(cell);
        }
        loaded_world w;
        load_generated(&w, gen);
        ASSERT_NE(w.world.ground_cells, nullptr) << "round " << round;
        for (int i = 0; i < 1500; ++i) {
            // A cell's border (either side), anywhere in it, or the band
            // before the origin; the column and row past the last are off
            // the grid.
            auto along = [&](uint32_t cells, int32_t side) {
                const int32_t start = taxi_wrap_mul(below(cells + 1), side);
                const int32_t offsets[] = {-1, 0, 1, side - 1, side, below(uint32_t(side)), -below(uint32_t(side))};
                return taxi_wrap_add(start, offsets[below(7)]);
            };
            const taxi_point p = {taxi_wrap_add(gen.origin_x, along(gen.columns, gen.cell_width)),
                                  i % 4 ? below(2500) : INT32_MIN,
                                  taxi_wrap_add(gen.origin_z, along(gen.rows, gen.cell_depth))};
            same_answers_as_the_full_walk(w.world, p, "round " + std::to_string(round) + " point " +
                                                          std::to_string(p.x) + ", " + std::to_string(p.z));
            taxi_ground_result g;
            hits += taxi_world_asset_ground(&w.world, &p, &g) == 1;
        }
    }
    EXPECT_GT(hits, 5000);

    // 16,383 flat squares stacked 7 units apart over a 3 x 3 grid, named
    // twice over (32,768 polygons) by every cell: 589,824 triangles.
    world_gen_world big{};
    const int levels = 16383;
    for (int level = 0; level < levels; ++level) {
        const int32_t y = level * 7;
        for (const auto &corner : {std::pair{-100, -100}, {-100, 4000}, {4000, 4000}, {4000, -100}})
            big.vertices.push_back({corner.first, y, corner.second, level});
    }
    big.materials = {material(0)};
    std::vector<uint16_t> all;
    for (int i = 0; i < 32768; ++i) {
        const uint16_t v = static_cast<uint16_t>(i % levels * 4);
        big.polygons.push_back(polygon(0, {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3)}, 0, 127, 0));
        all.push_back(static_cast<uint16_t>(i));
    }
    big.columns = big.rows = 3;
    big.cell_width = big.cell_depth = 1024;
    big.cells.assign(9, {false, all});
    loaded_world w;
    load_generated(&w, big);
    ASSERT_NE(w.world.footprints, nullptr);
    EXPECT_EQ(w.world.ground_cells, nullptr);
    // Nearest to 1000: level 143 at y 1001, whose plane constant
    // 1001 x 127 = 127,127 keeps 126,976, / 127 = 999.
    const taxi_point p = {500, 1000, 500};
    taxi_ground_result g;
    ASSERT_EQ(taxi_world_asset_ground(&w.world, &p, &g), 1);
    EXPECT_EQ(g.polygon, 143);
    EXPECT_EQ(g.height, 999);
    for (int i = 0; i < 24; ++i) {
        const taxi_point q = {below(3300) - 150, i % 3 ? below(120000) : INT32_MIN, below(3300) - 150};
        same_answers_as_the_full_walk(w.world, q, "stack at " + std::to_string(q.x) + ", " + std::to_string(q.z));
    }
}

// The surface phase as a straightforward reading of its rule: the first
// side along C-A, A-B, B-C and the second along A-C, B-A, C-B, each the first
// along which z falls and which spans pz, then the interpolation along z and
// across x. taxi_ground_contact gives the same over random triangles, flat
// and sheer ones, corners far out and phases about the wrap.
TEST(WorldQuery, SurfacePhaseMatchesItsRuleOverRandomTriangles)
{
    auto unwrap = [](int32_t *p, int32_t *q) {
        if (taxi_wrap_abs(taxi_wrap_sub(*p, *q)) > 32768) {
            if (*p < *q)
                *p = taxi_wrap_add(*p, 65536);
            else
                *q = taxi_wrap_add(*q, 65536);
        }
    };
    auto side_at = [&](const taxi_world_vertex *f, const taxi_world_vertex *t, int32_t pz, int32_t *x, int32_t *w) {
        const int32_t along = taxi_div_trunc(taxi_wrap_mul(taxi_wrap_sub(pz, f->z), 4096), taxi_wrap_sub(t->z, f->z));
        *x = taxi_wrap_add(f->x, taxi_asr(taxi_wrap_mul(taxi_wrap_sub(t->x, f->x), along), 12));
        int32_t wf = f->phase, wt = t->phase;
        unwrap(&wf, &wt);
        *w = taxi_wrap_add(wf, taxi_asr(taxi_wrap_mul(taxi_wrap_sub(wt, wf), along), 12)) & 0xFFFF;
    };
    auto rule = [&](int32_t px, int32_t pz, const taxi_world_vertex *a, const taxi_world_vertex *b,
                    const taxi_world_vertex *c, uint32_t *value) {
        const taxi_world_vertex *first[3][2] = {{c, a}, {a, b}, {b, c}};
        const taxi_world_vertex *second[3][2] = {{a, c}, {b, a}, {c, b}};
        const taxi_world_vertex *const *s1 = nullptr, *const *s2 = nullptr;
        auto spans = [pz](const taxi_world_vertex *const side[2]) {
            return side[0]->z > side[1]->z && pz <= side[0]->z && pz >= side[1]->z;
        };
        for (int k = 0; k < 3 && !s1; ++k)
            s1 = spans(first[k]) ? first[k] : nullptr;
        for (int k = 0; k < 3 && !s2; ++k)
            s2 = spans(second[k]) ? second[k] : nullptr;
        if (!s1 || !s2)
            return 0;
        int32_t x1, w1, x2, w2;
        side_at(s1[0], s1[1], pz, &x1, &w1);
        side_at(s2[0], s2[1], pz, &x2, &w2);
        const int32_t across =
            x2 == x1 ? 0 : taxi_div_trunc(taxi_wrap_mul(taxi_wrap_sub(px, x1), 4096), taxi_wrap_sub(x2, x1));
        unwrap(&w1, &w2);
        *value = taxi_u32(taxi_wrap_add(taxi_wrap_mul(w1, 256), taxi_asr(taxi_wrap_mul(taxi_wrap_sub(w2, w1), across), 4))) &
                 0xFFFFFFu;
        return 1;
    };
    uint32_t seed = 5;
    auto next = [&seed] { return random_word(&seed); };
    int found = 0;
    for (int i = 0; i < 200000; ++i) {
        const int32_t scale = i % 4 == 0 ? INT32_MAX : 1 << (4 + i % 13);
        taxi_world_vertex v[3];
        for (taxi_world_vertex &corner : v) {
            corner = {next() % scale, 0, next() % scale, i % 3 ? next() & 0xFFFF : next()};
            if (i % 5 == 0)
                corner.z = v[0].z; // a side along x
        }
        const taxi_world_vertex &from = v[taxi_u32(next()) % 3];
        const int32_t px = taxi_wrap_add(from.x, next() % 64), pz = i % 7 ? taxi_wrap_add(from.z, next() % 64) : from.z;
        uint32_t expected = 0x5A5A5A5A, value = 0x5A5A5A5A;
        const int result = rule(px, pz, &v[0], &v[1], &v[2], &expected);
        ASSERT_EQ(taxi_ground_contact(px, pz, &v[0], &v[1], &v[2], &value), result) << "triangle " << i;
        ASSERT_EQ(value, expected) << "triangle " << i;
        found += result;
    }
    EXPECT_GT(found, 50000);
}

// The queries run in the vehicle step several times a tick: none of them
// may allocate.
TEST(WorldQuery, QueriesAllocateNothing)
{
    loaded_world w;
    load_scene(&w, "city2");
    taxi_ground_result g;
    taxi_obstacle_result o;
    taxi_vehicle_contact c{};
    int32_t h = 0;
    int found = 0;
    {
        // The counter sees an allocation.
        allocation_scope probe;
        void *volatile block = ::operator new(16);
        ::operator delete(block);
        EXPECT_EQ(probe.count(), 1u);
    }
    // Called the way the vehicle, traffic and effects call them: through
    // the query callback with the world as user data.
    const taxi_world_query_fn ground = taxi_world_asset_ground, height = taxi_world_asset_height,
                              contact = taxi_world_asset_contact, obstacle = taxi_world_asset_obstacle;
    const void *user = &w.world;
    allocation_scope scope;
    for (int32_t z = -1000; z < 17000; z += 250) {
        for (int32_t x = -1000; x < 17000; x += 250) {
            const taxi_point p = {x, (x + z) % 2000, z};
            found += ground(user, &p, &g) == 1;
            found += height(user, &p, &h) == 1;
            found += contact(user, &p, &c) == 1;
            found += obstacle(user, &p, &o) > 0;
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_GT(found, 10000);
}
