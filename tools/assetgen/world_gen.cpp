#include "tools/assetgen/world_gen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <tuple>

const char *const world_gen_scene_names[WORLD_GEN_SCENES] = {"city1", "city2", "startup"};

namespace {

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

// Winding: every floor and every solid footprint is wound clockwise in the
// (x, z) plane (x east, z north). The queries' inside test counts the edge
// functions above 0; for a clockwise triangle they are all at most 0 inside,
// so points on an edge or corner count as inside and neighbouring polygons
// leave no crack along their shared edges. Counter-clockwise ones would lose
// their edges.
struct builder {
    world_gen_world world;
    int32_t centre_x = 0, centre_z = 0;
    std::map<std::tuple<int32_t, int32_t, int32_t>, uint16_t> vertex_index;

    // The surface phase of a point: its angle around the city centre, 0 along
    // +z rising toward +x, as 65,536 steps a turn. It rises steadily along the
    // ring road, which is what the attract driver reads as progress.
    int32_t phase_at(int32_t x, int32_t z) const
    {
        double a = std::atan2(static_cast<double>(x - centre_x), static_cast<double>(z - centre_z));
        if (a < 0)
            a += 2 * std::numbers::pi;
        return static_cast<int32_t>(std::floor(a / (2 * std::numbers::pi) * 65536.0)) & 0xFFFF;
    }

    uint16_t vertex(int32_t x, int32_t y, int32_t z)
    {
        auto key = std::make_tuple(x, y, z);
        auto it = vertex_index.find(key);
        if (it != vertex_index.end())
            return it->second;
        uint16_t index = static_cast<uint16_t>(world.vertices.size());
        world.vertices.push_back({x, y, z, phase_at(x, z)});
        vertex_index[key] = index;
        return index;
    }

    // Normal of the plane through three corners as signed bytes (127 for
    // 1.0: a byte cannot hold 128), turned to point along `toward`.
    static void plane_normal(const world_gen_vertex &a, const world_gen_vertex &b, const world_gen_vertex &c,
                             const double toward[3], int8_t out[3])
    {
        double u[3] = {double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
        double v[3] = {double(c.x - a.x), double(c.y - a.y), double(c.z - a.z)};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        double dot = n[0] * toward[0] + n[1] * toward[1] + n[2] * toward[2];
        double s = (dot < 0 ? -127.0 : 127.0) / len;
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<int8_t>(std::lround(n[k] * s));
    }

    // A polygon from three or four corners given in order; normals of both
    // triangles turned toward `toward`.
    void polygon(uint8_t material, const uint16_t *corners, int count, const double toward[3])
    {
        world_gen_polygon p{};
        p.material = material;
        for (int k = 0; k < 4; ++k)
            p.vertex[k] = k < count ? corners[k] : 0xFFFF;
        const auto &v = world.vertices;
        plane_normal(v[corners[0]], v[corners[1]], v[corners[2]], toward, p.normal);
        if (count == 4)
            plane_normal(v[corners[0]], v[corners[2]], v[corners[3]], toward, p.normal2);
        world.polygons.push_back(p);
    }
};

const double kUp[3] = {0, 1, 0};

void add_materials(world_gen_world *world)
{
    static const struct {
        uint8_t palette;
        uint8_t flags;
    } kinds[WORLD_GEN_MATERIALS] = {
        {16, 0},   // road
        {32, 0},   // pavement
        {48, 0x01}, // solid wall: collision only
        {64, 0},   // wall face
        {80, 0},   // roof
        {96, 0},   // ramp
        {112, 0},  // special billboards
    };
    for (const auto &kind : kinds) {
        world_gen_material m{};
        for (int k = 0; k < 8; ++k) {
            m.bytes[2 * k] = static_cast<uint8_t>(kind.palette + k);
            m.bytes[2 * k + 1] = static_cast<uint8_t>(kind.palette + k);
        }
        m.bytes[16] = 255; // untextured, drawn flat
        m.bytes[20] = kind.flags;
        world->materials.push_back(m);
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

void add_ground_quad(builder *b, uint8_t material, int32_t x0, int32_t x1, int32_t z0, int32_t z1)
{
    uint16_t c[4] = {b->vertex(x0, 0, z0), b->vertex(x0, 0, z1), b->vertex(x1, 0, z1), b->vertex(x1, 0, z0)};
    b->polygon(material, c, 4, kUp);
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

// Side frames of a square: u runs along the side, w away from the inner
// line (w = 0) outward. Walking +u at w = 0 goes counter-clockwise round the
// square in the (x, z) plane, so the square's inside lies to the left.
struct side_frame {
    int32_t x0, z0; // point at u = 0, w = 0
    int32_t ux, uz; // direction of u
    int32_t wx, wz; // direction of w
};

void frame_point(const side_frame &f, int32_t u, int32_t w, int32_t *x, int32_t *z)
{
    *x = f.x0 + f.ux * u + f.wx * w;
    *z = f.z0 + f.uz * u + f.wz * w;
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

void world_gen_fill_cells(world_gen_world *world)
{
    world->cells.assign(static_cast<size_t>(world->columns) * world->rows, world_gen_cell{true, {}});
    auto column_of = [&](int64_t x) {
        return std::clamp<int64_t>((x - world->origin_x) / world->cell_width, 0, world->columns - 1);
    };
    auto row_of = [&](int64_t z) {
        return std::clamp<int64_t>((z - world->origin_z) / world->cell_depth, 0, world->rows - 1);
    };
    auto add = [&](int64_t c, int64_t r, uint16_t entry) {
        world_gen_cell &cell = world->cells[static_cast<size_t>(r * world->columns + c)];
        cell.empty = false;
        cell.entries.push_back(entry);
    };
    for (size_t p = 0; p < world->polygons.size(); ++p) {
        const world_gen_polygon &poly = world->polygons[p];
        int count = poly.vertex[3] == 0xFFFF ? 3 : 4;
        int64_t min_x = INT64_MAX, max_x = INT64_MIN, min_z = INT64_MAX, max_z = INT64_MIN;
        for (int k = 0; k < count; ++k) {
            const world_gen_vertex &v = world->vertices[poly.vertex[k]];
            min_x = std::min<int64_t>(min_x, v.x);
            max_x = std::max<int64_t>(max_x, v.x);
            min_z = std::min<int64_t>(min_z, v.z);
            max_z = std::max<int64_t>(max_z, v.z);
        }
        for (int64_t r = row_of(min_z); r <= row_of(max_z); ++r)
            for (int64_t c = column_of(min_x); c <= column_of(max_x); ++c)
                add(c, r, static_cast<uint16_t>(p));
    }
    for (size_t s = 0; s < world->specials.size(); ++s)
        add(column_of(world->specials[s].x), row_of(world->specials[s].z), static_cast<uint16_t>(0x8000 | s));
}

world_gen_world world_gen_scene(int scene)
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
    world_gen_fill_cells(&b.world);
    return b.world;
}

world_gen_spawn world_gen_scene_spawn(int scene)
{
    const layout l = scene_layout(scene);
    // Mid-way along the west ring road, facing north (+z) down a clear road.
    return {kWall + kRoad / 2, l.size / 2, 0};
}

world_gen_spawn world_gen_scene_ramp_spawn(int scene)
{
    (void)scene; // the ramp's lane and foot lie alike in every scene
    // On the ramp's lane at the west end of the south ring road, short of the
    // ramp's foot. The vehicle's motion turns its forward vector (0, 0, v)
    // by the heading, which carries it along (-v sin h, v cos h): heading
    // 3,072 drives along +x, up the ramp.
    return {kWall + kRoad * 3 / 4, kWall + kRoad - kRampWidth / 2, 3072};
}

uint32_t world_gen_grid_offset(const world_gen_world &world)
{
    return static_cast<uint32_t>(20 + 16 * world.vertices.size() + 24 * world.polygons.size() +
                                 28 * world.materials.size());
}

std::vector<uint32_t> world_gen_cell_offsets(const world_gen_world &world)
{
    std::vector<uint32_t> offsets;
    uint32_t pos = world_gen_grid_offset(world) + 32;
    for (const world_gen_cell &cell : world.cells) {
        offsets.push_back(pos);
        pos += cell.empty ? 4 : static_cast<uint32_t>(28 + 2 * cell.entries.size());
    }
    return offsets;
}

std::vector<uint8_t> world_gen_bytes(const world_gen_world &world)
{
    std::vector<uint8_t> grid;
    assetgen_put_tag(&grid, "QVC1");
    assetgen_put_u32(&grid, world.columns);
    assetgen_put_u32(&grid, world.rows);
    assetgen_put_i32(&grid, world.cell_width);
    assetgen_put_i32(&grid, world.cell_depth);
    assetgen_put_i32(&grid, world.origin_x);
    assetgen_put_u32(&grid, 0); // not read
    assetgen_put_i32(&grid, world.origin_z);
    for (const world_gen_cell &cell : world.cells) {
        if (cell.empty) {
            assetgen_put_u32(&grid, 0xFFFFFFFFu);
            continue;
        }
        assetgen_put_u32(&grid, static_cast<uint32_t>(cell.entries.size()));
        assetgen_put_zeros(&grid, 24); // not read
        for (uint16_t e : cell.entries)
            assetgen_put_u16(&grid, e);
    }

    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVW1");
    assetgen_put_u32(&out, static_cast<uint32_t>(world.vertices.size()));
    assetgen_put_u32(&out, static_cast<uint32_t>(world.polygons.size()));
    assetgen_put_u32(&out, static_cast<uint32_t>(world.materials.size()));
    assetgen_put_u32(&out, static_cast<uint32_t>(grid.size()));
    for (const world_gen_vertex &v : world.vertices) {
        assetgen_put_i32(&out, v.x);
        assetgen_put_i32(&out, v.y);
        assetgen_put_i32(&out, v.z);
        assetgen_put_i32(&out, v.phase);
    }
    for (const world_gen_polygon &p : world.polygons) {
        assetgen_put_u8(&out, p.material);
        assetgen_put_u8(&out, p.flags);
        assetgen_put_bytes(&out, p.normal, 3);
        assetgen_put_bytes(&out, p.normal2, 3);
        for (uint16_t v : p.vertex)
            assetgen_put_u16(&out, v);
        assetgen_put_bytes(&out, p.texture, 8);
    }
    for (const world_gen_material &m : world.materials)
        assetgen_put_bytes(&out, m.bytes, sizeof m.bytes);
    out.insert(out.end(), grid.begin(), grid.end());
    return out;
}

std::vector<uint8_t> world_gen_special_bytes(const world_gen_world &world)
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVS1");
    assetgen_put_u32(&out, static_cast<uint32_t>(world.specials.size()));
    for (const world_gen_special &s : world.specials) {
        assetgen_put_u8(&out, s.material);
        assetgen_put_zeros(&out, 3);
        assetgen_put_i32(&out, s.x);
        assetgen_put_i32(&out, s.y);
        assetgen_put_i32(&out, s.z);
        assetgen_put_i32(&out, s.first_x);
        assetgen_put_i32(&out, s.second_y);
        assetgen_put_i32(&out, s.second_x);
        assetgen_put_i32(&out, s.first_y);
    }
    return out;
}

int world_gen_write(assetgen_output *out)
{
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        world_gen_world world = world_gen_scene(scene);
        std::string name = world_gen_scene_names[scene];
        if (assetgen_write_file(out, (name + ".qvw").c_str(), world_gen_bytes(world)) != 0 ||
            assetgen_write_file(out, (name + "-special.qvs").c_str(), world_gen_special_bytes(world)) != 0)
            return -1;
    }
    return 0;
}
