#include "tools/assetgen/world_gen.h"

#include "tools/assetgen/world_gen_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <tuple>

const char *const world_gen_scene_names[WORLD_GEN_SCENES] = {"city1", "city2", "startup"};

namespace {

using namespace world_gen_detail;

// Layout, in world units (256 to a metre). Every length is a multiple of the
// 2,048-unit cell, so that ground quads, streets and blocks line up with the
// collision grid and a ground quad is listed in one cell alone. Every
// polygon stays well under 16,000 units a side so that the queries' 32-bit
// edge products cannot wrap.
constexpr int32_t kCell = 2048;        // collision cell side, and the ground quad side
constexpr int32_t kWall = 2048;        // perimeter wall footprint thickness
constexpr int32_t kRing = 6144;        // ring road width: four lanes of 1,536
constexpr int32_t kStreet = 4096;      // cross street width: two lanes of 2,048
constexpr int32_t kSidewalk = 1024;    // round each block, inside its edge
constexpr int32_t kAlley = 1024;       // between the buildings of a block
constexpr int32_t kWallSegment = 2048; // perimeter wall piece length
constexpr int32_t kWallRise = 4096;    // height of the solid wall's outer edge
constexpr int32_t kWallFace = 1536;    // height of the drawn wall face
constexpr int32_t kStorey = 768;
constexpr int32_t kRampLength = 4096;  // along the direction of travel
constexpr int32_t kRampWidth = 2048;
constexpr int32_t kRampRise = 768;
constexpr int32_t kLane = 1536;        // ring road lane width

// A ramp: its low end at (x, z), rising along +x or +z over kRampLength,
// kRampWidth across.
struct ramp_place {
    int32_t x, z;
    bool along_x;
};

struct layout {
    int blocks;        // blocks per side
    int32_t block;     // block side
    int32_t size;      // side of the whole square city
    std::vector<std::pair<int, int>> squares; // blocks (column, row) left open
    std::vector<ramp_place> ramps;            // the first is the ramp start's
    uint32_t seed;     // building heights
};

int32_t block_start(const layout &l, int i) { return kWall + kRing + i * (l.block + kStreet); }

// The first cross street (between block columns or rows k and k + 1).
int32_t street_start(const layout &l, int k) { return block_start(l, k) + l.block; }

layout scene_layout(int scene)
{
    layout l;
    switch (scene) {
    case 0: // 8 x 8 blocks of 48 m: 560 m a side
        l = {8, 12288, 0, {{2, 5}, {5, 2}, {3, 3}, {6, 6}}, {}, 0x9E3779B9u};
        break;
    case 1: // 9 x 9 blocks of 40 m: 552 m a side
        l = {9, 10240, 0, {{4, 4}, {1, 7}, {7, 1}}, {}, 0x85EBCA6Bu};
        break;
    default: // the start-up scene: one block inside the ring road, 104 m
        l = {1, 10240, 0, {}, {}, 0xC2B2AE35u};
        break;
    }
    l.size = 2 * (kWall + kRing) + l.blocks * l.block + (l.blocks - 1) * kStreet;
    // The ramp start's ramp on the middle lanes of the south ring road, its
    // top 10,240 short of the east wall, so that a straight drive jumps off
    // it, lands and meets the wall.
    l.ramps.push_back({l.size - kWall - kRing - 2 * kRampLength, kWall + kRing / 2 - kRampWidth / 2, true});
    if (l.blocks >= 4) {
        // Two on the street after the middle block, northward on its east
        // lane and further north on its west lane.
        l.ramps.push_back({street_start(l, l.blocks / 2 - 1) + kStreet / 2, block_start(l, 1) + kCell, false});
        l.ramps.push_back({street_start(l, l.blocks / 2 - 1), block_start(l, l.blocks - 2) + kCell, false});
    }
    return l;
}

// What lies along one axis at a coordinate: the perimeter wall's band, a
// road (the ring road or a street), or block k.
enum { BAND_WALL = -2, BAND_ROAD = -1 };

int band_at(const layout &l, int32_t c)
{
    if (c < kWall || c >= l.size - kWall)
        return BAND_WALL;
    for (int k = 0; k < l.blocks; ++k)
        if (c >= block_start(l, k) && c < block_start(l, k) + l.block)
            return k;
    return BAND_ROAD;
}

bool is_square(const layout &l, int column, int row)
{
    return std::find(l.squares.begin(), l.squares.end(), std::make_pair(column, row)) != l.squares.end();
}


ramp_footprint ramp_of(const ramp_place &r)
{
    if (r.along_x)
        return {r.x, r.x + kRampLength, r.z, r.z + kRampWidth};
    return {r.x, r.x + kRampWidth, r.z, r.z + kRampLength};
}

// Ground quads of one cell each: road where either axis crosses a road
// (inside the wall), pavement elsewhere (under the wall and the blocks), and
// water in the middle of each open square.
void add_ground(builder *b, const layout &l)
{
    for (int32_t z = 0; z < l.size; z += kCell) {
        for (int32_t x = 0; x < l.size; x += kCell) {
            // No ground lies under a ramp: the ground query takes the surface
            // nearest to the height of the last contact, so a road beneath
            // would always win over the ramp's foot and the ramp could never
            // be driven up.
            bool under_ramp = false;
            for (const ramp_place &rp : l.ramps) {
                const ramp_footprint r = ramp_of(rp);
                under_ramp = under_ramp || (x >= r.x0 && x + kCell <= r.x1 && z >= r.z0 && z + kCell <= r.z1);
            }
            if (under_ramp)
                continue;
            const int bx = band_at(l, x), bz = band_at(l, z);
            uint8_t material = WORLD_GEN_MAT_PAVEMENT;
            if (bx != BAND_WALL && bz != BAND_WALL && (bx == BAND_ROAD || bz == BAND_ROAD))
                material = WORLD_GEN_MAT_ROAD;
            if (bx >= 0 && bz >= 0 && is_square(l, bx, bz)) {
                const int32_t mx = block_start(l, bx) + l.block / 2, mz = block_start(l, bz) + l.block / 2;
                if (std::abs(x + kCell / 2 - mx) < kCell && std::abs(z + kCell / 2 - mz) < kCell)
                    material = WORLD_GEN_MAT_WATER;
            }
            add_ground_quad(b, material, x, x + kCell, z, z + kCell);
        }
    }
}

// The buildings of a block: two by two, kSidewalk in from the block's edge
// and kAlley apart, from two to eight storeys.
void add_block(builder *b, const layout &l, int column, int row)
{
    const int32_t side = (l.block - 2 * kSidewalk - kAlley) / 2;
    for (int k = 0; k < 4; ++k) {
        const uint32_t hash = (l.seed ^ uint32_t(column * 73 + row * 151 + k * 37)) * 2654435761u;
        const int32_t storeys = 2 + static_cast<int32_t>((hash >> 16) % 7);
        const int32_t x = block_start(l, column) + kSidewalk + (k & 1) * (side + kAlley);
        const int32_t z = block_start(l, row) + kSidewalk + (k >> 1) * (side + kAlley);
        add_building(b, x, z, side, storeys * kStorey, side);
    }
}

// The overhead sign ahead of the scene start: a two-sided board in the
// vertical plane x = start x, well above the road, not solid.
void add_sign(builder *b, const world_gen_spawn &start)
{
    const int32_t x = start.x, z0 = start.z + 6144, z1 = start.z + 8192, y0 = 1536, y1 = 2560;
    uint16_t board[4] = {b->vertex(x, y0, z0), b->vertex(x, y0, z1), b->vertex(x, y1, z1), b->vertex(x, y1, z0)};
    const double east[3] = {1, 0, 0};
    b->polygon(WORLD_GEN_MAT_SIGN, board, 4, east).flags = WORLD_GEN_POLYGON_TWO_SIDED;
}

// A roadside sign beside the scene start, for the traffic coming the other
// way: a board on the outer lane, in the vertical plane a little ahead of
// the start, facing back toward the start heading's opposite (+z), one-sided,
// in its flat colour and not solid. Standing upright it is neither a floor
// nor a wall to the queries, so it changes no contact or drive.
void add_roadside_sign(builder *b, const world_gen_spawn &start)
{
    const int32_t z = start.z + 768, x0 = kWall + 256, x1 = kWall + 1024, y1 = 512;
    uint16_t board[4] = {b->vertex(x0, 0, z), b->vertex(x1, 0, z), b->vertex(x1, y1, z), b->vertex(x0, y1, z)};
    const double north[3] = {0, 0, 1};
    b->polygon(WORLD_GEN_MAT_SIGN, board, 4, north);
}

// Two banners over the outer lane of the west ring road near the start, one
// for each view a drive's first fare is seen from when it stops: each in the
// flat colour, one-sided, upright (not solid, neither floor nor wall) and
// reaching out across an edge of its view, where the flat colour's clipped
// routine draws it (their corners run clockwise as their face is seen, the
// order that routine fills); each faces away from the settled start view,
// which therefore culls both.
// - Ahead, for the view behind the taxi standing at the first customer: a
//   board 3,000 to 5,000 along a line that leaves the start's lane 956 ahead
//   of the start, 15 degrees west of north. It faces east-north-east, so
//   only an eye north-east of that line sees its face: the settled start
//   view lies south-west of it.
// - Beside, for the view the camera's swing round after a reset passes
//   through (south-west of the start, close to the wall, looking north-east
//   at the taxi): a low board along the lane, 1,052 west of the start's
//   lane, facing west, so that only an eye on the outer lane sees it; it
//   reaches below the bottom of that view.
void add_lane_banners(builder *b, const world_gen_spawn &start)
{
    const double kSin = 0.25881904510252074, kCos = 0.96592582628906831; // 15 degrees
    const int32_t qx = start.x - 2, qz = start.z + 956;
    int32_t ends[2][2];
    for (int k = 0; k < 2; ++k) {
        const double t = k == 0 ? 3000.0 : 5000.0;
        ends[k][0] = qx - static_cast<int32_t>(std::lround(t * kSin));
        ends[k][1] = qz + static_cast<int32_t>(std::lround(t * kCos));
    }
    const int32_t y0 = 768, y1 = 1280;
    uint16_t ahead[4] = {b->vertex(ends[0][0], y0, ends[0][1]), b->vertex(ends[0][0], y1, ends[0][1]),
                         b->vertex(ends[1][0], y1, ends[1][1]), b->vertex(ends[1][0], y0, ends[1][1])};
    const double facing[3] = {kCos, 0, kSin};
    b->polygon(WORLD_GEN_MAT_SIGN, ahead, 4, facing);

    const int32_t x = start.x - 1052, z0 = start.z - 1680, z1 = start.z + 2320, top = 384;
    uint16_t beside[4] = {b->vertex(x, 0, z1), b->vertex(x, top, z1), b->vertex(x, top, z0), b->vertex(x, 0, z0)};
    const double west[3] = {-1, 0, 0};
    b->polygon(WORLD_GEN_MAT_SIGN, beside, 4, west);
}

} // namespace

void world_gen_fill_cells(world_gen_world *world, bool far_edges)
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
        // A far edge on a cell boundary belongs to the next cell's points,
        // where the neighbouring polygon covers them: the polygon is not
        // listed there.
        const int64_t last_x = max_x > min_x && !far_edges ? max_x - 1 : max_x;
        const int64_t last_z = max_z > min_z && !far_edges ? max_z - 1 : max_z;
        for (int64_t r = row_of(min_z); r <= row_of(last_z); ++r)
            for (int64_t c = column_of(min_x); c <= column_of(last_x); ++c)
                add(c, r, static_cast<uint16_t>(p));
    }
    for (size_t s = 0; s < world->specials.size(); ++s)
        add(column_of(world->specials[s].x), row_of(world->specials[s].z), static_cast<uint16_t>(0x8000 | s));
}

world_gen_world world_gen_scene(int scene)
{
    const layout l = scene_layout(scene);
    builder b(l.size);
    add_ground(&b, l);
    add_perimeter(&b, {l.size, kWall, kWallRise, kWallFace, kWallSegment, 0});
    for (int row = 0; row < l.blocks; ++row)
        for (int column = 0; column < l.blocks; ++column)
            if (!is_square(l, column, row))
                add_block(&b, l, column, row);
    for (const ramp_place &r : l.ramps)
        add_ramp(&b, ramp_of(r), r.along_x, kRampRise);
    add_sign(&b, world_gen_scene_spawn(scene));
    add_roadside_sign(&b, world_gen_scene_spawn(scene));
    if (scene == 0)
        add_lane_banners(&b, world_gen_scene_spawn(scene));

    // Street lamps on the sidewalk corners of every block, squares included.
    for (int row = 0; row < l.blocks; ++row) {
        for (int column = 0; column < l.blocks; ++column) {
            const int32_t x0 = block_start(l, column) + kSidewalk / 2, z0 = block_start(l, row) + kSidewalk / 2;
            const int32_t x1 = x0 + l.block - kSidewalk, z1 = z0 + l.block - kSidewalk;
            const int32_t spots[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
            for (const auto &spot : spots)
                add_lamp(&b, spot[0], spot[1]);
        }
    }

    return grid_world(&b, l.size, kCell, false);
}

namespace world_gen_detail {

void add_lamp(builder *b, int32_t x, int32_t z)
{
    b->world.specials.push_back({WORLD_GEN_MAT_SPECIAL, x, 0, z, -96, 0, 96, 640});
}

world_gen_world grid_world(builder *b, int32_t size, int32_t cell, bool far_edges)
{
    b->world.columns = static_cast<uint32_t>(size / cell);
    b->world.rows = static_cast<uint32_t>(size / cell);
    b->world.cell_width = cell;
    b->world.cell_depth = cell;
    b->world.origin_x = 0;
    b->world.origin_z = 0;
    world_gen_fill_cells(&b->world, far_edges);
    return b->world;
}

// The perimeter wall: on each side, pieces of solid footprint `wall` thick
// that rise from the drivable edge (their lowest edge, wound so that its
// normal points back into the city) to `rise` at the outside, mitred at the
// corners so that the footprints tile the whole ring; plus the drawn
// vertical face, `face` high, on the drivable edge.
void add_perimeter(builder *b, const perimeter_plan &w)
{
    const int32_t kWall = w.wall, kWallRise = w.rise, kWallFace = w.face;
    const int32_t inner = w.size - 2 * kWall; // side of the drivable square
    const side_frame sides[4] = {
        {kWall, kWall, 1, 0, 0, -1},                   // south: inner line z = kWall
        {w.size - kWall, kWall, 0, 1, 1, 0},           // east
        {w.size - kWall, w.size - kWall, -1, 0, 0, 1}, // north
        {kWall, w.size - kWall, 0, -1, -1, 0},         // west
    };
    for (const side_frame &f : sides) {
        for (int32_t a = 0, e = 0; a < inner; a = e) {
            // Pieces end on the multiples of the segment less the shift; the
            // end pieces reach out to the corner of the outside line.
            e = std::min(((a + w.shift) / w.segment + 1) * w.segment - w.shift, inner);
            const int32_t u0 = a == 0 ? -kWall : a, u1 = e == inner ? inner + kWall : e;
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
            uint16_t face[4] = {b->vertex(x[0], 0, z[0]), b->vertex(x[1], 0, z[1]), b->vertex(x[1], kWallFace, z[1]),
                                b->vertex(x[0], kWallFace, z[0])};
            b->polygon(WORLD_GEN_MAT_WALL_FACE, face, 4, in);
        }
    }
}

// A building of side `side` and face height `height`: a solid pyramid of
// four triangles over the footprint up to `apex` (each base edge its lowest
// edge, wound so that its normal points out of the building; an apex at
// least half the side high, so that no face is a floor), and the drawn box
// of four faces and a roof.
void add_building(builder *b, int32_t x0, int32_t z0, int32_t side, int32_t height, int32_t apex_height)
{
    const int32_t x1 = x0 + side, z1 = z0 + side;
    const int32_t cx = x0 + side / 2, cz = z0 + side / 2;
    // Corners walked clockwise in the (x, z) plane: the outside of each base
    // edge is then on its left, where the push-out normal points.
    const int32_t ring[5][2] = {{x1, z0}, {x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}};
    const uint16_t apex = b->vertex(cx, apex_height, cz);
    for (int s = 0; s < 4; ++s) {
        const int32_t *p = ring[s], *q = ring[s + 1];
        double mid[3] = {double((p[0] + q[0]) / 2 - cx), 0, double((p[1] + q[1]) / 2 - cz)};
        uint16_t tri[3] = {b->vertex(p[0], 0, p[1]), b->vertex(q[0], 0, q[1]), apex};
        b->polygon(WORLD_GEN_MAT_WALL_SOLID, tri, 3, mid);
        uint16_t face[4] = {b->vertex(p[0], 0, p[1]), b->vertex(q[0], 0, q[1]), b->vertex(q[0], height, q[1]),
                            b->vertex(p[0], height, p[1])};
        b->polygon(WORLD_GEN_MAT_WALL_FACE, face, 4, mid);
    }
    uint16_t roof[4] = {b->vertex(x0, height, z0), b->vertex(x0, height, z1), b->vertex(x1, height, z1),
                        b->vertex(x1, height, z0)};
    b->polygon(WORLD_GEN_MAT_ROOF, roof, 4, kUp);
}

// A ramp over a footprint rising along +x or +z to `kRampRise`, then
// dropping away: the drivable slope (attribute shaded), its drawn back face
// and sides.
void add_ramp(builder *b, const ramp_footprint &r, bool along_x, int32_t kRampRise)
{
    const int32_t x0 = r.x0, x1 = r.x1, z0 = r.z0, z1 = r.z1;
    const uint16_t shades[4] = {0x1000, 0x3000, 0x5000, 0x7000};
    const double east[3] = {1, 0, 0}, west[3] = {-1, 0, 0}, south[3] = {0, 0, -1}, north[3] = {0, 0, 1};
    if (along_x) {
        uint16_t slope[4] = {b->vertex(x0, 0, z0), b->vertex(x0, 0, z1), b->vertex(x1, kRampRise, z1),
                             b->vertex(x1, kRampRise, z0)};
        b->polygon(WORLD_GEN_MAT_RAMP, slope, 4, kUp, shades);
        uint16_t back[4] = {b->vertex(x1, 0, z0), b->vertex(x1, 0, z1), b->vertex(x1, kRampRise, z1),
                            b->vertex(x1, kRampRise, z0)};
        b->polygon(WORLD_GEN_MAT_WALL_FACE, back, 4, east);
        uint16_t side_s[3] = {b->vertex(x0, 0, z0), b->vertex(x1, 0, z0), b->vertex(x1, kRampRise, z0)};
        b->polygon(WORLD_GEN_MAT_WALL_FACE, side_s, 3, south);
        uint16_t side_n[3] = {b->vertex(x0, 0, z1), b->vertex(x1, kRampRise, z1), b->vertex(x1, 0, z1)};
        b->polygon(WORLD_GEN_MAT_WALL_FACE, side_n, 3, north);
        return;
    }
    uint16_t slope[4] = {b->vertex(x0, 0, z0), b->vertex(x0, kRampRise, z1), b->vertex(x1, kRampRise, z1),
                         b->vertex(x1, 0, z0)};
    b->polygon(WORLD_GEN_MAT_RAMP, slope, 4, kUp, shades);
    uint16_t back[4] = {b->vertex(x0, 0, z1), b->vertex(x1, 0, z1), b->vertex(x1, kRampRise, z1),
                        b->vertex(x0, kRampRise, z1)};
    b->polygon(WORLD_GEN_MAT_WALL_FACE, back, 4, north);
    uint16_t side_w[3] = {b->vertex(x0, 0, z0), b->vertex(x0, kRampRise, z1), b->vertex(x0, 0, z1)};
    b->polygon(WORLD_GEN_MAT_WALL_FACE, side_w, 3, west);
    uint16_t side_e[3] = {b->vertex(x1, 0, z0), b->vertex(x1, 0, z1), b->vertex(x1, kRampRise, z1)};
    b->polygon(WORLD_GEN_MAT_WALL_FACE, side_e, 3, east);
}

// The materials, and through them which drawing routine class each kind of
// polygon meets (the drawing picks it from the material's texture, its flag
// bits 0, 3 and 7 and its scroll word, and from the polygon's normal):
// - road, pavement: textured ground, flat slope class (textures 0 and 1);
// - wall face: textured, steep slope class (texture 2): the perimeter's face,
//   the buildings' sides, the ramps' back and sides;
// - roof, the start's two signs and the first city's two lane banners:
//   untextured, flags bit 7 clear, drawn in the material's flat colour;
// - ramp: untextured with flags bit 7 set, the attribute routines, its shade
//   words rising corner by corner (levels 1, 3, 5, 7);
// - water: textured with a scroll word, the scrolling path (texture 4): the
//   pools in the middle of the open squares;
// - special: the street lamps' billboards, a textured special (texture 3);
// - solid wall: collision only, never drawn (flags bit 0).
// The textures are the scene's indexed textures 0 to 4, each 64 x 64.
//
// The overhead sign stands in the vertical plane through the scene start
// along its heading, so the camera behind the vehicle sees it edge-on. The
// start view itself (facing north up the west ring road, the eye 532 up,
// level) reaches the textured ground (the flat slope rows for the large near
// quads, the plain textured routines for the rest), the wall faces' steep
// columns, the edge-on sign in its flat colour, the lamps' billboards
// (unclipped and clipped) and quads across the far plane. Nothing in it
// crosses the near plane: the ground under the eye lies below the view's
// bottom edge there, and the perimeter face 2,300 to the side enters the
// view only some 3,700 ahead. No roof, ramp or water is in sight, and the
// roadside sign beside the start shows it its back, so it is culled.
//
// The first frame of a drive is seen from where the camera's reset leaves
// it, half a turn round: 3,072 ahead of the vehicle, looking back south at
// it. That view sees the roadside sign face-on, 2,300 away, reaching out
// across the right-hand edge of the view, which the flat colour's clipped
// routine draws; nothing else in it is flat-coloured.
void add_materials(world_gen_world *world)
{
    static const struct {
        uint8_t palette;
        uint8_t texture;
        uint8_t flags;
        uint32_t scroll;
    } kinds[WORLD_GEN_MATERIALS] = {
        {16, 0, 0, 0},        // road
        {32, 1, 0, 0},        // pavement
        {48, 255, 0x01, 0},   // solid wall: collision only
        {64, 2, 0, 0},        // wall face
        {80, 255, 0, 0},      // roof: flat colour
        {96, 255, 0x80, 0},   // ramp: per-vertex shaded
        {112, 3, 0, 0},       // special billboards
        {128, 4, 0, 0x00030005}, // water: u 5, v 3 a tick
        {144, 255, 0, 0},     // overhead sign: flat colour
    };
    for (const auto &kind : kinds) {
        world_gen_material m{};
        for (int k = 0; k < 8; ++k) {
            m.bytes[2 * k] = static_cast<uint8_t>(kind.palette + k);
            m.bytes[2 * k + 1] = static_cast<uint8_t>(kind.palette + k);
        }
        m.bytes[16] = kind.texture;
        m.bytes[20] = kind.flags;
        for (int k = 0; k < 4; ++k)
            m.bytes[24 + k] = static_cast<uint8_t>(kind.scroll >> (8 * k));
        world->materials.push_back(m);
    }
}

} // namespace world_gen_detail

world_gen_plan world_gen_scene_plan(int scene)
{
    const layout l = scene_layout(scene);
    return {l.size, kWall, kRing, kStreet, l.block, l.blocks};
}

world_gen_spawn world_gen_scene_spawn(int scene)
{
    const layout l = scene_layout(scene);
    // Mid-way along the west ring road on its second lane, facing north (+z)
    // down a clear road.
    return {kWall + kLane + kLane / 2, l.size / 2, 0};
}

world_gen_spawn world_gen_scene_ramp_spawn(int scene)
{
    const ramp_place r = scene_layout(scene).ramps.front();
    // On the ramp's lane, 1,536 short of its foot. The vehicle's motion turns
    // its forward vector (0, 0, v) by the heading, which carries it along
    // (-v sin h, v cos h): heading 3,072 drives along +x, up the ramp.
    return {r.x - 1536, r.z + kRampWidth / 2, 3072};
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
