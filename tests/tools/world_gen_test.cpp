/*
 * Builds each generated scene in memory and tests its geometry, its grid, its spawn point and its
 * ring road, then compares the serialized bytes of a tiny hand-made world with a written-out list.
 * The helpers repeat the footprint arithmetic of the game's queries: corners_of feeds inside, and
 * in_any_solid looks up a point's cell and tries the solid polygons listed there. That shortcut is
 * sound only while cells list whatever covers them, so a failure in FloorsWallsAndCells can make
 * the results of the spawn test meaningless. Each test generates its own world and keeps nothing
 * for the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/world_gen.h"

// Content rules of the generated scenes that driving depends on: walls that
// the obstacle query can find and push out of, floors the ground query reads,
// cells that list what covers them, and a ring road whose phases rise.

namespace {

// Exclusive limit on how far apart the two ends of a polygon side may be along any single axis;
// the straight length of a slanting side may exceed it.
constexpr int kPolygonSideLimit = 16000;

// The coordinates are 64 bits wide because edge multiplies differences of them: across a city
// 131,072 units wide a product reaches 2^34.
struct corner {
    int64_t x, y, z;
};

std::vector<corner> corners_of(const world_gen_world &w, const world_gen_polygon &p)
{
    // An index of 0xFFFF in the fourth place marks a triangle, which yields three corners; callers
    // tell the shapes apart by the size of the result.
    std::vector<corner> c;
    for (int k = 0; k < 4; ++k) {
        if (k == 3 && p.vertex[3] == 0xFFFF)
            break;
        const world_gen_vertex &v = w.vertices[p.vertex[k]];
        c.push_back({v.x, v.y, v.z});
    }
    return c;
}

// The edge function of the ground and obstacle queries, widened.
int64_t edge(const corner &p, const corner &q, int64_t px, int64_t pz)
{
    // This is the dot product of the side's normal (p.z - q.z, q.x - p.x) with the vector from its
    // midpoint to the point, so the sign tells the side and swapping p and q flips it. From (0, 0)
    // to (10, 0), the point (5, 5) gives 10 * 5 = 50.
    return (q.x - p.x) * (pz - ((p.z + q.z) >> 1)) + (p.z - q.z) * (px - ((p.x + q.x) >> 1));
}

bool in_triangle(const corner &a, const corner &b, const corner &c, int64_t px, int64_t pz)
{
    // Both windings are accepted, but zero counts as not positive: a point exactly on a side is
    // inside only where the interior gives negative values.
    int positive = (edge(a, b, px, pz) > 0) + (edge(b, c, px, pz) > 0) + (edge(c, a, px, pz) > 0);
    return positive == 0 || positive == 3;
}

// Inside the x-z footprint, with the queries' choice of triangle.
bool inside(const world_gen_world &w, const world_gen_polygon &p, int64_t px, int64_t pz)
{
    // The diagonal test fixes the winding of a quad: its interior must give values of zero or
    // less. For (0, 0), (0, 10), (10, 10), (10, 0) in x and z, the point (2, 5) gives 30 on the
    // diagonal and so picks the first triangle, whose sides give -20, -50 and -30. The same quad
    // listed the other way round would contain none of its interior points. Triangles work in
    // either winding.
    std::vector<corner> c = corners_of(w, p);
    if (c.size() == 3 || edge(c[0], c[2], px, pz) >= 0)
        return in_triangle(c[0], c[1], c[2], px, pz);
    return in_triangle(c[0], c[2], c[3], px, pz);
}

bool solid(const world_gen_world &w, const world_gen_polygon &p)
{
    // Bit 0 of material byte 20 separates the walls from the surfaces that the spawn test accepts
    // as ground.
    return w.materials[p.material].bytes[20] & 1;
}

bool floor_normal(const int8_t n[3])
{
    // The y part must be strictly the largest, so a tie such as (90, 90, 0) is not a floor. The
    // sign is ignored, so a normal pointing down passes too.
    return std::abs(n[1]) > std::abs(n[0]) && std::abs(n[1]) > std::abs(n[2]);
}

const world_gen_cell &cell_at(const world_gen_world &w, int64_t x, int64_t z)
{
    // Cells are stored row by row. Nothing is range-checked here, so the caller must pass a point
    // inside the grid.
    int64_t c = (x - w.origin_x) / w.cell_width, r = (z - w.origin_z) / w.cell_depth;
    return w.cells[static_cast<size_t>(r * w.columns + c)];
}

// An entry with bit 15 clear is a polygon index; with bit 15 set, the low 15 bits index the
// specials. Callers looking for a special must set that bit themselves.
bool listed(const world_gen_cell &cell, uint16_t entry)
{
    return std::find(cell.entries.begin(), cell.entries.end(), entry) != cell.entries.end();
}

// Inside a solid polygon listed in the point's cell (every polygon that
// covers a point is listed there: FloorsWallsAndCells checks it).
bool in_any_solid(const world_gen_world &w, int64_t x, int64_t z)
{
    // Points off the grid have no cell to look up and count as open, so callers that care about
    // leaving the city must check the bounds separately.
    if (x < w.origin_x || z < w.origin_z || x >= w.origin_x + int64_t{w.columns} * w.cell_width ||
        z >= w.origin_z + int64_t{w.rows} * w.cell_depth)
        return false;
    // The bit 15 test has to come first, since it keeps a special's entry from being used as a
    // polygon index.
    for (uint16_t e : cell_at(w, x, z).entries)
        if (!(e & 0x8000) && solid(w, w.polygons[e]) && inside(w, w.polygons[e], x, z))
            return true;
    return false;
}

// Taken from the columns alone, yet the tests use it as the extent along z as well, so they expect
// a square grid with its origin at 0.
int64_t side_of(const world_gen_world &w) { return int64_t{w.columns} * w.cell_width; }

} // namespace

TEST(WorldGen, FloorsWallsAndCells)
{
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        const std::string name = world_gen_scene_names[scene];
        const world_gen_world w = world_gen_scene(scene);
        const int64_t size = side_of(w);
        int64_t ground_area = 0;
        int solids = 0, ramps = 0;
        for (size_t i = 0; i < w.polygons.size(); ++i) {
            const world_gen_polygon &p = w.polygons[i];
            std::vector<corner> c = corners_of(w, p);
            // The drawing takes any fourth index with bit 15 set as a triangle.
            EXPECT_TRUE(p.vertex[3] == 0xFFFF || p.vertex[3] < 32768) << name << " polygon " << i;
            for (size_t k = 0; k < c.size(); ++k) {
                const corner &a = c[k], &b = c[(k + 1) % c.size()];
                EXPECT_LT(std::max({std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.z - b.z)}), kPolygonSideLimit)
                    << name << " polygon " << i;
            }
            if (p.material == WORLD_GEN_MAT_ROAD || p.material == WORLD_GEN_MAT_PAVEMENT ||
                p.material == WORLD_GEN_MAT_WATER) {
                ASSERT_EQ(c.size(), 4u);
                for (const corner &k : c)
                    EXPECT_EQ(k.y, 0) << name << " ground polygon " << i;
                EXPECT_EQ(p.normal[0] | p.normal[2] | p.normal2[0] | p.normal2[2], 0);
                EXPECT_EQ(p.normal[1], 127);
                EXPECT_EQ(p.normal2[1], 127);
                // Opposite corners give the exact area of a rectangle aligned with the axes; abs
                // is needed because the product is negative when the diagonal falls in one axis
                // and rises in the other.
                ground_area += std::abs((c[2].x - c[0].x) * (c[2].z - c[0].z));
            }
            if (p.material == WORLD_GEN_MAT_RAMP) {
                ++ramps;
                ground_area += std::abs((c[2].x - c[0].x) * (c[2].z - c[0].z)); // no road lies under it
                EXPECT_TRUE(floor_normal(p.normal)) << name;
                EXPECT_NE(p.normal[0] | p.normal[2], 0) << name << ": a ramp slopes";
                int64_t top = 0;
                for (const corner &k : c)
                    top = std::max(top, k.y);
                EXPECT_GE(top, 256) << name << ": high enough to leave the ground";
            }
            if (!solid(w, p))
                continue;
            ++solids;
            EXPECT_FALSE(floor_normal(p.normal)) << name << ": a wall is never a floor";
            // The lowest edge (earliest of equal mean heights) faces the
            // drivable side: its push-out normal (zi - zj, xj - xi) leads out
            // of every wall, and the footprint lies behind it at least 256
            // units deep.
            size_t lowest = 0;
            int64_t lowest_mean = INT64_MAX;
            for (size_t k = 0; k < c.size(); ++k) {
                // Corner heights 0, 0, 800, 800 give side means of 0, 400, 800, 400, so side 0 is
                // chosen. The strict comparison keeps the earliest of equal means.
                int64_t mean = (c[k].y + c[(k + 1) % c.size()].y) >> 1;
                if (mean < lowest_mean) {
                    lowest_mean = mean;
                    lowest = k;
                }
            }
            const corner &a = c[lowest], &b = c[(lowest + 1) % c.size()];
            double nx = double(a.z - b.z), nz = double(b.x - a.x);
            double len = std::sqrt(nx * nx + nz * nz);
            nx /= len;
            nz /= len;
            double depth = 0;
            // Depth is measured against the normal, from the chosen side to the farthest corner
            // behind it.
            for (const corner &k : c)
                depth = std::max(depth, -((k.x - a.x) * nx + (k.z - a.z) * nz));
            EXPECT_GE(depth, 256.0) << name << " wall " << i;
            int64_t mx = (a.x + b.x) / 2, mz = (a.z + b.z) / 2;
            int64_t out_x = mx + std::lround(nx * 96), out_z = mz + std::lround(nz * 96);
            // At 128 units in, half the least depth allowed, the sample should land within the
            // footprint.
            int64_t in_x = mx - std::lround(nx * 128), in_z = mz - std::lround(nz * 128);
            EXPECT_TRUE(inside(w, p, in_x, in_z)) << name << " wall " << i << ": footprint behind the edge";
            EXPECT_FALSE(in_any_solid(w, out_x, out_z)) << name << " wall " << i << ": pushed out into the open";
            // Needed beside the check above, because in_any_solid also returns false for a point
            // pushed out of the city.
            EXPECT_TRUE(out_x > 0 && out_z > 0 && out_x < size && out_z < size) << name << " wall " << i;
        }
        // An overlap could make up for a gap in this sum, so the sampling further down looks for
        // uncovered points as well.
        EXPECT_EQ(ground_area, size * size) << name << ": the ground covers the whole grid";
        EXPECT_GT(solids, 0) << name;
        EXPECT_GE(ramps, scene == 2 ? 1 : 3) << name;
        EXPECT_GE(w.polygons.size(), scene == 2 ? 100u : 5000u) << name;
        // Polygon indices have 15 bits in a cell entry, which allows 0 to 32,767.
        EXPECT_LE(w.polygons.size(), 32768u) << name;
        EXPECT_GE(size, scene == 2 ? 16384 : 512 * 256) << name << ": at least 512 m a side";

        // Every polygon that covers a point is listed in the point's cell:
        // each polygon against the points of its own bounds.
        for (size_t i = 0; i < w.polygons.size(); ++i) {
            const world_gen_polygon &p = w.polygons[i];
            // What is neither solid nor a floor is not held to this listing rule.
            if (!solid(w, p) && !floor_normal(p.normal))
                continue;
            int64_t x0 = INT64_MAX, x1 = INT64_MIN, z0 = INT64_MAX, z1 = INT64_MIN;
            for (const corner &k : corners_of(w, p)) {
                x0 = std::min(x0, k.x), x1 = std::max(x1, k.x), z0 = std::min(z0, k.z), z1 = std::max(z1, k.z);
            }
            // Samples lie at the middle of 256-unit squares: a lower bound of 300 starts at 256 +
            // 128 = 384. For a bound of 500 the start is also 384, before the polygon, and inside
            // rejects it.
            for (int64_t z = (z0 / 256) * 256 + 128; z <= z1; z += 256) {
                for (int64_t x = (x0 / 256) * 256 + 128; x <= x1; x += 256) {
                    if (x < size && z < size && inside(w, p, x, z)) {
                        ASSERT_TRUE(listed(cell_at(w, x, z), static_cast<uint16_t>(i)))
                            << name << " polygon " << i << " at " << x << ", " << z;
                    }
                }
            }
        }
        // Ground everywhere, grid lines and corners included: no cracks.
        for (int64_t z = 0; z < size; z += 512) {
            // Steps of 512 from 0 put many samples exactly on the seams between ground quads. They
            // count as covered because a point on a quad's side belongs to it.
            for (int64_t x = 0; x < size; x += 512) {
                bool covered = false;
                for (uint16_t e : cell_at(w, x, z).entries) {
                    // For a special the masked index picks an unrelated polygon, which the bit 15
                    // test below keeps from counting.
                    const world_gen_polygon &p = w.polygons[e & 0x7FFF];
                    covered = covered || (!(e & 0x8000) &&
                                          (p.material <= WORLD_GEN_MAT_PAVEMENT || p.material == WORLD_GEN_MAT_RAMP ||
                                           p.material == WORLD_GEN_MAT_WATER) &&
                                          inside(w, p, x, z));
                }
                ASSERT_TRUE(covered) << name << " no ground at " << x << ", " << z;
            }
        }
        // Specials are referenced from the cell of their anchor.
        ASSERT_GE(w.specials.size(), 2u) << name;
        for (size_t s = 0; s < w.specials.size(); ++s) {
            EXPECT_LT(w.specials[s].material, w.materials.size());
            EXPECT_TRUE(listed(cell_at(w, w.specials[s].x, w.specials[s].z), static_cast<uint16_t>(0x8000 | s)))
                << name << " special " << s;
        }
    }
}

TEST(WorldGen, SpawnIsOnGroundInsideAClosedWall)
{
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        const std::string name = world_gen_scene_names[scene];
        const world_gen_world w = world_gen_scene(scene);
        const world_gen_spawn spawn = world_gen_scene_spawn(scene);
        const int64_t size = side_of(w);
        const world_gen_cell &cell = cell_at(w, spawn.x, spawn.z);
        bool grounded = false;
        for (uint16_t e : cell.entries) {
            if (e & 0x8000)
                continue;
            const world_gen_polygon &p = w.polygons[e];
            if (!solid(w, p) && floor_normal(p.normal) && inside(w, p, spawn.x, spawn.z))
                grounded = true;
        }
        EXPECT_TRUE(grounded) << name;
        EXPECT_FALSE(in_any_solid(w, spawn.x, spawn.z)) << name;

        // Rays in every direction, stepped less than the thinnest wall,
        // meet a wall before they leave the city; the first metres ahead of
        // the spawn are clear road.
        for (int k = 0; k < 32; ++k) {
            double a = k * 2 * std::numbers::pi / 32;
            bool blocked = false;
            // The step is half the least wall depth of 256 checked above. From inside the square a
            // ray leaves after at most about 1.42 * size, so the bound of 2 * size does not end
            // the loop before the ray is blocked or escapes.
            for (int64_t d = 0; d < 2 * size && !blocked; d += 128) {
                int64_t x = spawn.x + std::lround(std::sin(a) * d), z = spawn.z + std::lround(std::cos(a) * d);
                // Tested before the lookup, so a ray that finds a gap in the outer wall fails here
                // at the border.
                ASSERT_TRUE(x > 0 && z > 0 && x < size && z < size) << name << " ray " << k << " escaped";
                blocked = in_any_solid(w, x, z);
            }
            EXPECT_TRUE(blocked) << name << " ray " << k;
        }
        // Headings count 4,096 to the turn, with 0 along +z and 1,024 along +x.
        double h = spawn.heading * 2 * std::numbers::pi / 4096;
        for (int64_t d = 0; d <= 1024; d += 64)
            EXPECT_FALSE(in_any_solid(w, spawn.x + std::lround(std::sin(h) * d), spawn.z + std::lround(std::cos(h) * d)))
                << name;
    }
}

TEST(WorldGen, RingRoadPhasesRiseOnceRoundTheLoop)
{
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        const std::string name = world_gen_scene_names[scene];
        const world_gen_world w = world_gen_scene(scene);
        const int64_t size = side_of(w);
        const int64_t lane = 4096, far = size - lane; // a line of ground corners along the ring road
        // West side northward, north side eastward, east southward, south
        // westward: the direction of the phases.
        std::vector<std::pair<int64_t, int64_t>> loop;
        // Each side leaves out its end point, which the next side adds as its start, so every
        // corner occurs once. For a size of 16,384, far is 12,288 and each side gives 4 points, 16
        // in all.
        for (int64_t z = lane; z < far; z += 2048)
            loop.push_back({lane, z});
        for (int64_t x = lane; x < far; x += 2048)
            loop.push_back({x, far});
        for (int64_t z = far; z > lane; z -= 2048)
            loop.push_back({far, z});
        for (int64_t x = far; x > lane; x -= 2048)
            loop.push_back({x, lane});
        std::vector<int32_t> phases;
        for (const auto &[x, z] : loop) {
            auto it = std::find_if(w.vertices.begin(), w.vertices.end(),
                                   [&](const world_gen_vertex &v) { return v.x == x && v.y == 0 && v.z == z; });
            ASSERT_NE(it, w.vertices.end()) << name << " no ground vertex at " << x << ", " << z;
            ASSERT_GE(it->phase, 0);
            ASSERT_LE(it->phase, 65535);
            phases.push_back(it->phase);
        }
        int64_t total = 0;
        for (size_t i = 0; i < phases.size(); ++i) {
            // The mask carries the difference across the wrap: from 65,000 to 200 it gives 736. A
            // step backwards by 100 becomes 65,436 and fails the limit of 8,192 below.
            int32_t step = (phases[(i + 1) % phases.size()] - phases[i]) & 0xFFFF;
            EXPECT_GT(step, 0) << name << " at " << i;
            EXPECT_LT(step, 8192) << name << " at " << i;
            total += step;
        }
        // Steps round a closed loop add up to a multiple of 65,536 whatever the phases are; this
        // check rules out zero turns and more than one.
        EXPECT_EQ(total, 65536) << name << ": one turn of the phase per lap";
    }
}

TEST(WorldGen, BytesFollowTheDescription)
{
    world_gen_world w{};
    // Negative and large values show the byte order and width: -2 must become FE FF FF FF, and the
    // phase 65,535 takes four bytes.
    w.vertices = {{1, -2, 3, 65535}};
    world_gen_polygon p{7, 1, {1, 2, 3}, {-1, -2, -3}, {0, 0, 0, 0xFFFF}, {9, 8, 7, 6, 5, 4, 3, 2}};
    w.polygons = {p};
    w.materials.resize(1);
    // Setting the last byte of the material proves that all 28 are written, in order.
    w.materials[0].bytes[27] = 0x42;
    w.columns = 2;
    w.rows = 1;
    w.cell_width = 100;
    w.cell_depth = 200;
    w.origin_x = -5;
    w.origin_z = -6;
    // The first cell is flagged and empty and must shrink to four FF bytes. The second takes 32
    // bytes: its count of 2 at the start and its two entries in the last four bytes.
    w.cells = {{true, {}}, {false, {0, 0x8001}}};
    w.specials = {{3, 10, 20, 30, 40, 50, 60, 70}};
    const std::vector<uint8_t> bytes = world_gen_bytes(w);
    const std::vector<uint8_t> expected = {
        'Q', 'V', 'W', '1', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 68, 0, 0, 0,     // header, grid 32 + 4 + 32
        1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0xFF, 0xFF, 0, 0,      // vertex
        7, 1, 1, 2, 3, 0xFF, 0xFE, 0xFD, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 9, 8, 7, 6, 5, 4, 3, 2, // polygon
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x42, // material
        'Q', 'V', 'C', '1', 2, 0, 0, 0, 1, 0, 0, 0, 100, 0, 0, 0, 200, 0, 0, 0,
        0xFB, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFA, 0xFF, 0xFF, 0xFF,             // grid header
        0xFF, 0xFF, 0xFF, 0xFF,                                                 // empty cell
        2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x80,
    };
    EXPECT_EQ(bytes, expected);
    // The grid follows the header of 20 bytes, one vertex of 16, one polygon of 24 and one
    // material of 28: 88 in all.
    EXPECT_EQ(world_gen_grid_offset(w), 88u);
    // Offsets count from the start of the whole output, not of the grid: 88 + 32 for the grid
    // header gives 120, and the empty cell's four bytes give 124.
    EXPECT_EQ(world_gen_cell_offsets(w), (std::vector<uint32_t>{120, 124}));
    const std::vector<uint8_t> specials = {'Q', 'V', 'S', '1', 1, 0, 0, 0, 3, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0,
                                           40, 0, 0, 0, 50, 0, 0, 0, 60, 0, 0, 0, 70, 0, 0, 0};
    EXPECT_EQ(world_gen_special_bytes(w), specials);
}
