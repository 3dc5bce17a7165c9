#include "tools/assetgen/traffic_gen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "tools/assetgen/world_gen.h"

namespace {

// Cars keep right on the generated cities' streets (world_gen): the ring
// road's four lanes are 1,536 wide, so its outer lane, run
// counter-clockwise, has its centre 768 inside the wall and its inner lane,
// run clockwise, 768 inside the blocks; a cross street's two lanes are half
// its width each.
constexpr int32_t kLaneHalf = 768;

// Road 3 gives a taxi that drives on up the start lane after its first
// pickup cars to overtake closely: it runs north this far west of the start
// lane's centre, near enough for a near miss (767 on both axes) and too far
// for a contact (at most 576 at 200 km/h), and back south further west,
// clear of the outer lane. Its cars start on it well up the lane, and only
// the fourth of eight slots of a few of the lane's cells past the first
// fare's turn lists it (the others repeat the inner lane's road, so that
// every other spawn choice there is the same as without it): a taxi that
// waited 180 ticks by the first customer and then drives on up the lane
// passes those cells some 900 ticks in, while the session's fourth spawn
// is due (the inner lane's cars ahead keep refusing it), and overtakes the
// car it brings.
constexpr int32_t kOvertakeOffset = 640;
constexpr int32_t kOvertakeReturn = 1152;
constexpr int32_t kOvertakeFrom = 24576;  // ahead of the vehicle start
constexpr int32_t kOvertakeCells[2] = {10240, 18432}; // the listing cells' span, ahead of the start
constexpr int kOvertakeSlot = 3;

// Heading word of a direction: the angle from +z toward +x.
uint16_t heading_of(int32_t dx, int32_t dz)
{
    double a = std::atan2(static_cast<double>(dx), static_cast<double>(dz));
    if (a < 0)
        a += 2 * std::numbers::pi;
    return static_cast<uint16_t>(std::lround(a / (2 * std::numbers::pi) * 4096.0) & 0xFFF);
}

// A simple car seen from the side at an angle: wheels, body and cabin. The
// body's width follows the turn, wide side-on and narrow end-on.
void draw_frame(uint8_t *pixels, int frame, int variant)
{
    const double turn = frame * 2 * std::numbers::pi / 16;
    const int half = 22 + static_cast<int>(std::lround(36 * std::fabs(std::sin(turn))));
    const uint8_t body = static_cast<uint8_t>(16 + 16 * variant);
    auto put = [&](int x, int y, uint8_t index) {
        if (x >= 0 && x < 128 && y >= 0 && y < 64)
            pixels[y * 128 + x] = index;
    };
    for (int y = 30; y < 52; ++y)
        for (int x = 64 - half; x < 64 + half; ++x)
            put(x, y, static_cast<uint8_t>(body + (y - 30) / 4));
    const int cabin = half * 3 / 5;
    for (int y = 16; y < 30; ++y)
        for (int x = 64 - cabin; x < 64 + cabin; ++x)
            put(x, y, 2);
    for (int side = -1; side <= 1; side += 2) {
        const int cx = 64 + side * (half - 10);
        for (int y = 48; y < 60; ++y)
            for (int x = cx - 6; x < cx + 6; ++x)
                if ((x - cx) * (x - cx) + (y - 54) * (y - 54) <= 36)
                    put(x, y, 1);
    }
}

} // namespace

traffic_gen_road traffic_gen_loop(uint8_t id, const std::vector<std::pair<int32_t, int32_t>> &corners, int32_t speed)
{
    traffic_gen_road road{id, {}};
    int32_t distance = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const auto [x, z] = corners[i];
        const auto [nx, nz] = corners[(i + 1) % corners.size()];
        road.points.push_back({distance, x, z, heading_of(nx - x, nz - z), 0});
        distance += (std::abs(nx - x) + std::abs(nz - z)) / speed;
    }
    const traffic_gen_point &first = road.points.front();
    road.points.push_back({distance, first.x, first.z, first.heading, 0});
    return road;
}

std::vector<traffic_gen_road> traffic_gen_city_roads(int city)
{
    const world_gen_plan p = world_gen_scene_plan(city - 1);
    const int32_t o = p.wall + kLaneHalf, far_o = p.size - o;
    const int32_t i = p.wall + p.ring - kLaneHalf, far_i = p.size - i;
    // Road 2 runs clockwise round the streets after block 1 and before the
    // last block but one, clear of the ramp on the street after the middle
    // block: north on its west street's east lane, and so on round.
    const int32_t west = world_gen_block_start(p, 1) + p.block;
    const int32_t east = world_gen_block_start(p, p.blocks - 2) - p.street;
    const int32_t right = 3 * p.street / 4, left = p.street / 4;
    const world_gen_spawn start = world_gen_scene_spawn(city - 1);
    const int32_t up = start.x - kOvertakeOffset, down = start.x - kOvertakeReturn;
    const int32_t from = start.z + kOvertakeFrom, to = p.size - p.wall - p.ring;
    traffic_gen_road overtake = traffic_gen_loop(3, {{up, from}, {up, to}, {down, to}, {down, from}}, TRAFFIC_GEN_SPEED);
    for (int32_t z = start.z + kOvertakeCells[0]; z <= start.z + kOvertakeCells[1]; z += TRAFFIC_GEN_CELL)
        overtake.listed_at.push_back({start.x, z, kOvertakeSlot});
    return {
        traffic_gen_loop(0, {{o, o}, {far_o, o}, {far_o, far_o}, {o, far_o}}, TRAFFIC_GEN_SPEED),
        traffic_gen_loop(1, {{i, i}, {i, far_i}, {far_i, far_i}, {far_i, i}}, TRAFFIC_GEN_SPEED),
        traffic_gen_loop(2,
                         {{west + right, west + right},
                          {west + right, east + left},
                          {east + left, east + left},
                          {east + left, west + right}},
                         TRAFFIC_GEN_SPEED),
        overtake,
    };
}

std::pair<int32_t, int32_t> traffic_gen_road_position(const traffic_gen_road &road, int32_t distance)
{
    const auto &p = road.points;
    const int32_t length = p.back().distance;
    int32_t d = distance % length;
    if (d < 0)
        d += length;
    size_t k = 0;
    while (p[k + 1].distance <= d)
        ++k;
    const int32_t along = d - p[k].distance, span = p[k + 1].distance - p[k].distance;
    return {p[k].x + (p[k + 1].x - p[k].x) * along / span, p[k].z + (p[k + 1].z - p[k].z) * along / span};
}

traffic_gen_grid traffic_gen_city_grid(int city, const std::vector<traffic_gen_road> &roads)
{
    return traffic_gen_grid_over(world_gen_scene_plan(city - 1).size, roads);
}

traffic_gen_grid traffic_gen_grid_over(int32_t s, const std::vector<traffic_gen_road> &roads)
{
    // Whole cells over the whole city, the last one reaching past its edge.
    traffic_gen_grid grid{};
    grid.columns = static_cast<uint16_t>((s + TRAFFIC_GEN_CELL - 1) / TRAFFIC_GEN_CELL);
    grid.rows = grid.columns;
    grid.cell_width = grid.cell_depth = TRAFFIC_GEN_CELL;
    grid.cells.assign(size_t{grid.columns} * grid.rows, traffic_gen_cell{});
    // Each road in turn takes the next slot of every cell it enters, with the
    // tick distance at which it first does.
    auto take_slot = [&](size_t c, uint8_t id, int32_t d) {
        traffic_gen_cell &cell = grid.cells[c];
        int slot = 0;
        while (slot < 8 && cell.start[slot] != 0)
            ++slot;
        if (slot == 8)
            return;
        cell.used = 1;
        cell.road[slot] = id;
        // Never 0: a trailing start of 0 would not count as a slot.
        cell.start[slot] = static_cast<uint16_t>(std::max(1, d / 4));
    };
    auto cell_of = [&](int32_t x, int32_t z) {
        return size_t(z / TRAFFIC_GEN_CELL) * grid.columns + size_t(x / TRAFFIC_GEN_CELL);
    };
    for (const traffic_gen_road &road : roads) {
        if (!road.listed_at.empty())
            continue;
        std::vector<bool> entered(grid.cells.size(), false);
        for (int32_t d = 0; d < road.points.back().distance; ++d) {
            const auto [x, z] = traffic_gen_road_position(road, d);
            const size_t c = cell_of(x, z);
            if (entered[c])
                continue;
            entered[c] = true;
            take_slot(c, road.id, d);
        }
    }
    for (const traffic_gen_road &road : roads)
        for (const traffic_gen_listing &l : road.listed_at) {
            const size_t c = cell_of(l.x, l.z);
            traffic_gen_cell &cell = grid.cells[c];
            int crossing = 0;
            while (crossing < 8 && cell.start[crossing] != 0)
                ++crossing;
            auto repeat = [&](int from, int to) {
                for (int k = from; crossing > 0 && k < to && k < 8; ++k) {
                    cell.road[k] = cell.road[k % crossing];
                    cell.start[k] = cell.start[k % crossing];
                }
            };
            repeat(crossing, l.slot);
            take_slot(c, road.id, 0);
            repeat(l.slot + 1, 8);
        }
    return grid;
}

std::vector<uint8_t> traffic_gen_grid_bytes(const traffic_gen_grid &grid)
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVG1");
    assetgen_put_u16(&out, grid.columns);
    assetgen_put_u16(&out, grid.rows);
    assetgen_put_i32(&out, grid.cell_width);
    assetgen_put_i32(&out, grid.cell_depth);
    assetgen_put_i32(&out, grid.origin_x);
    assetgen_put_u32(&out, 0); // not read
    assetgen_put_i32(&out, grid.origin_z);
    assetgen_put_zeros(&out, 12); // not read
    for (const traffic_gen_cell &c : grid.cells) {
        assetgen_put_u32(&out, c.used);
        assetgen_put_bytes(&out, c.road, sizeof c.road);
        for (uint16_t start : c.start)
            assetgen_put_u16(&out, start);
    }
    return out;
}

std::vector<uint8_t> traffic_gen_road_bytes(const traffic_gen_road &road)
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVP1");
    assetgen_put_u32(&out, static_cast<uint32_t>(road.points.size()));
    for (const traffic_gen_point &p : road.points) {
        assetgen_put_i32(&out, p.distance);
        assetgen_put_i32(&out, p.x);
        assetgen_put_i32(&out, p.z);
        assetgen_put_u16(&out, p.heading);
        assetgen_put_u16(&out, p.unread);
    }
    return out;
}

std::vector<uint8_t> traffic_gen_sprite_bytes(int variant)
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVB1");
    assetgen_put_u16(&out, 128);
    assetgen_put_u16(&out, 64);
    assetgen_put_u32(&out, 16);
    // Colours: 0 unused (transparent), 1 tyres, 2 windows, then a five-step
    // shade ramp of each variant's body colour from 16 + 16 x variant, and a
    // grey ramp elsewhere.
    static const int kBody[TRAFFIC_GEN_VARIANTS][3] = {{28, 4, 4}, {4, 22, 8}, {28, 24, 6}};
    for (int i = 0; i < 256; ++i) {
        int r = (i / 8) & 31, g = r, b = r;
        if (i == 0)
            r = g = b = 0;
        if (i == 1)
            r = g = b = 4;
        if (i == 2)
            r = 10, g = 16, b = 24;
        for (int v = 0; v < TRAFFIC_GEN_VARIANTS; ++v) {
            const int k = i - (16 + 16 * v);
            if (k >= 0 && k < 6) {
                r = kBody[v][0] - k;
                g = std::max(0, kBody[v][1] - k);
                b = std::max(0, kBody[v][2] - k);
            }
        }
        assetgen_put_u16(&out, static_cast<uint16_t>(r | (g << 5) | (b << 10)));
    }
    std::vector<uint8_t> pixels(size_t{16} * 128 * 64, 0);
    for (int f = 0; f < 16; ++f)
        draw_frame(pixels.data() + size_t(f) * 128 * 64, f, variant);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

int traffic_gen_write(assetgen_output *out)
{
    char name[64];
    for (int city = 1; city <= TRAFFIC_GEN_CITIES; ++city) {
        const std::vector<traffic_gen_road> roads = traffic_gen_city_roads(city);
        std::snprintf(name, sizeof name, "traffic/city%d-grid.qvg", city);
        if (assetgen_write_file(out, name, traffic_gen_grid_bytes(traffic_gen_city_grid(city, roads))) != 0)
            return -1;
        for (const traffic_gen_road &road : roads) {
            std::snprintf(name, sizeof name, "traffic/city%d-road-%03u.qvrp", city, unsigned{road.id});
            if (assetgen_write_file(out, name, traffic_gen_road_bytes(road)) != 0)
                return -1;
        }
    }
    for (int v = 0; v < TRAFFIC_GEN_VARIANTS; ++v) {
        std::snprintf(name, sizeof name, "traffic/traffic-%d.qvb", v);
        if (assetgen_write_file(out, name, traffic_gen_sprite_bytes(v)) != 0)
            return -1;
    }
    return 0;
}
