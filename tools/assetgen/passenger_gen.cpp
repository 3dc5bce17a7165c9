#include "tools/assetgen/passenger_gen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

const uint32_t passenger_gen_stage_frames[4] = {1, 4, 4, 9};

namespace {

constexpr int kCustomers = 12;
constexpr int kNoncustomers = 4;
constexpr int32_t kRadius = 8 << 8; // eight metres off the distance readout
// The first customer stands on the start's lane this far ahead of the
// vehicle start: a taxi driving at it from the start enters its pickup
// radius at a speed it can brake from inside the radius, and stops short of
// the customer.
constexpr int32_t kAheadOfStart = 4096;
// Its route runs on up the lane this far before it turns toward the
// destination, so that the fare starts straight ahead of the taxi that
// picked it up (the destination's ground lies beside the lane there).
constexpr int32_t kOnUpTheLane = 4096;
// The successive fares: the customers after the first stand on the west
// ring road, one by each block row north of the first fare's lane (at least
// this far beyond it), so that a taxi that has just delivered on the kerb
// turns onto the ring road and finds the next fare ahead. Three of them.
constexpr int32_t kChainBeyondLane = 8192;
constexpr size_t kChainFares = 3;
// Each of those trips is a tour of this many laps of the ring road, which is
// what the meter charges (about 2,000 dollars a trip in the first city), so
// that four fares reach the credits' licence; the rider's ground is the kerb
// beside the stand, where the tour begins and ends.
constexpr int kChainLaps = 2;
// The kerb: the middle of the 1,024-unit sidewalk round each block.
constexpr int32_t kKerbIn = 512;

// The fare's pickup radius class squares the straight distance from stand
// to destination in 32 bits: a customer stands nearer to its destination
// than 65,536 units (256 m), or the square wraps and the class comes out
// wrong.
constexpr int64_t kStraightReach = 65536;

// Height of the plane through the triangle at (x, z), when the point lies in
// its x-z projection (edges included).
bool triangle_height(const world_gen_vertex &a, const world_gen_vertex &b, const world_gen_vertex &c, double x,
                     double z, double *y)
{
    const double d = (b.z - c.z) * double(a.x - c.x) + (c.x - b.x) * double(a.z - c.z);
    if (d == 0)
        return false;
    const double l1 = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / d;
    const double l2 = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / d;
    const double l3 = 1 - l1 - l2;
    const double eps = -1e-9;
    if (l1 < eps || l2 < eps || l3 < eps)
        return false;
    *y = l1 * a.y + l2 * b.y + l3 * c.y;
    return true;
}

bool is_floor(int material)
{
    return material == WORLD_GEN_MAT_ROAD || material == WORLD_GEN_MAT_PAVEMENT || material == WORLD_GEN_MAT_RAMP;
}

// Centre of a polygon's corners.
passenger_gen_point centre_of(const world_gen_world &w, const world_gen_polygon &p)
{
    int64_t sx = 0, sz = 0;
    int n = p.vertex[3] == 0xFFFF ? 3 : 4;
    for (int k = 0; k < n; ++k) {
        sx += w.vertices[p.vertex[k]].x;
        sz += w.vertices[p.vertex[k]].z;
    }
    return {static_cast<int32_t>(sx / n), static_cast<int32_t>(sz / n)};
}

// Centres of the polygons of each floor material that are the exposed
// surface at their own centre, in the world's polygon order.
std::map<int, std::vector<passenger_gen_point>> exposed_floors(const world_gen_world &w)
{
    std::map<int, std::vector<passenger_gen_point>> out;
    for (const world_gen_polygon &p : w.polygons) {
        if (!is_floor(p.material))
            continue;
        const passenger_gen_point c = centre_of(w, p);
        int32_t y;
        int material;
        if (passenger_gen_surface(w, c.x, c.z, &y, &material) && material == p.material)
            out[p.material].push_back(c);
    }
    return out;
}

int64_t distance2(passenger_gen_point a, passenger_gen_point b)
{
    const int64_t dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// The destination of customer `index` standing at `stand`: the one its index
// names in turn, or else the next in reach; -1 when none is.
int destination_in_reach(const std::vector<passenger_gen_destination> &destinations, size_t index,
                         passenger_gen_point stand)
{
    const size_t n = destinations.size();
    for (size_t k = 0; k < n; ++k) {
        const size_t d = (index + k) % n;
        if (distance2(stand, {destinations[d].x, destinations[d].z}) < kStraightReach * kStraightReach)
            return static_cast<int>(d);
    }
    return -1;
}

// Look colours: body, then legs; the head is always skin.
const uint8_t kLookColours[8][2][3] = {
    {{220, 40, 40}, {60, 20, 20}},   {{40, 90, 220}, {20, 30, 70}},  {{40, 170, 60}, {20, 60, 20}},
    {{230, 200, 40}, {90, 70, 20}},  {{170, 60, 200}, {60, 20, 70}}, {{240, 130, 30}, {80, 40, 10}},
    {{40, 200, 200}, {20, 70, 70}},  {{240, 240, 240}, {80, 80, 80}},
};

void draw_figure(uint8_t *rgba, uint32_t look, uint32_t stage, uint32_t frame)
{
    auto put = [&](int x, int y, const uint8_t *c) {
        if (x < 0 || x >= 32 || y < 0 || y >= 64)
            return;
        uint8_t *p = rgba + (size_t(y) * 32 + size_t(x)) * 4;
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
    };
    static const uint8_t skin[3] = {240, 200, 160};
    const uint8_t *body = kLookColours[look][0];
    const uint8_t *legs = kLookColours[look][1];
    for (int y = 6; y < 18; ++y)
        for (int x = 10; x < 22; ++x)
            if ((x - 16) * (x - 16) + (y - 12) * (y - 12) <= 30)
                put(x, y, skin);
    for (int y = 18; y < 42; ++y)
        for (int x = 9; x < 23; ++x)
            put(x, y, body);
    // Legs swing with the walk frames; the arms rise with the gestures.
    const int swing = stage == 3 ? static_cast<int>(frame % 4) - 2 : 0;
    for (int y = 42; y < 62; ++y) {
        for (int x = 10; x < 15; ++x)
            put(x + swing, y, legs);
        for (int x = 17; x < 22; ++x)
            put(x - swing, y, legs);
    }
    const int lift = (stage == 1 || stage == 2) ? static_cast<int>(frame) * 4 : 0;
    const int arm_x = stage == 2 ? 23 : 5;
    for (int y = 20 - lift; y < 36 - lift; ++y)
        for (int x = arm_x; x < arm_x + 4; ++x)
            put(x, y, body);
}

// Customers 1.. of a city (four blocks a side or more) become the
// successive fares: a stand on the ring road's inner lanes level with the
// middle of a block row, the route from it to the kerb of that row's alley
// and then round the ring road's centre line and back to the kerb, and the
// destination the kerb of the middle one of those rows (pavement, appended
// after the others). The first customer and every other stand are kept.
void chain_fares(int scene, const world_gen_spawn &spawn, passenger_gen_file *file)
{
    const world_gen_plan plan = world_gen_scene_plan(scene);
    if (plan.blocks < 4 || file->customers.size() <= kChainFares || file->routes.size() <= kChainFares)
        return;
    const int32_t lane_end = spawn.z + kAheadOfStart + kOnUpTheLane;
    std::vector<int32_t> rows;
    for (int r = 0; r < plan.blocks && rows.size() < kChainFares; ++r) {
        const int32_t middle = world_gen_block_start(plan, r) + plan.block / 2;
        if (middle >= lane_end + kChainBeyondLane)
            rows.push_back(middle);
    }
    if (rows.size() < kChainFares)
        return;
    const int32_t stand_x = plan.wall + plan.ring * 2 / 3;
    const int32_t kerb_x = plan.wall + plan.ring + kKerbIn;
    const int32_t near = plan.wall + plan.ring / 2, far = plan.size - near;
    const auto destination = static_cast<uint8_t>(file->destinations.size());
    file->destinations.push_back(
        {kerb_x, rows[kChainFares / 2], kRadius, {uint16_t(WORLD_GEN_MAT_PAVEMENT), 0xFFFF, 0xFFFF, 0xFFFF}});
    for (size_t k = 0; k < kChainFares; ++k) {
        const passenger_gen_point stand = {stand_x, rows[k]}, kerb = {kerb_x, rows[k]};
        passenger_gen_customer &c = file->customers[k + 1];
        c.destination = destination;
        c.x = stand.x;
        c.z = stand.z;
        std::vector<passenger_gen_point> &points = file->routes[k + 1].points;
        points = {stand, kerb};
        for (int lap = 0; lap < kChainLaps; ++lap) {
            const passenger_gen_point tour[] = {{near, kerb.z}, {near, far}, {far, far},
                                                {far, near},    {near, near}, {near, kerb.z}};
            points.insert(points.end(), std::begin(tour), std::end(tour));
        }
        points.push_back(kerb);
    }
}

} // namespace

int passenger_gen_surface(const world_gen_world &w, int32_t x, int32_t z, int32_t *y, int *material)
{
    bool found = false;
    double best = 0;
    int best_material = 0;
    for (const world_gen_polygon &p : w.polygons) {
        const int tris = p.vertex[3] == 0xFFFF ? 1 : 2;
        for (int t = 0; t < tris; ++t) {
            const world_gen_vertex &a = w.vertices[p.vertex[0]];
            const world_gen_vertex &b = w.vertices[p.vertex[t + 1]];
            const world_gen_vertex &c = w.vertices[p.vertex[t + 2]];
            double h;
            if (triangle_height(a, b, c, x, z, &h) && (!found || h > best)) {
                found = true;
                best = h;
                best_material = p.material;
            }
        }
    }
    if (!found)
        return 0;
    *y = static_cast<int32_t>(std::lround(best));
    *material = best_material;
    return 1;
}

passenger_gen_file passenger_gen_scene(int scene)
{
    const world_gen_world w = world_gen_scene(scene);
    auto floors = exposed_floors(w);
    std::vector<passenger_gen_point> roads = floors[WORLD_GEN_MAT_ROAD];
    std::sort(roads.begin(), roads.end(),
              [](passenger_gen_point a, passenger_gen_point b) { return a.z != b.z ? a.z < b.z : a.x < b.x; });

    passenger_gen_file file;
    // Destinations: exposed ground of each other floor material, the point of
    // it nearest to the city centre first; while fewer than three, further
    // points of the same materials (or the same point again).
    const world_gen_spawn spawn = world_gen_scene_spawn(scene);
    const passenger_gen_point centre = {static_cast<int32_t>(w.columns * w.cell_width / 2),
                                        static_cast<int32_t>(w.rows * w.cell_depth / 2)};
    std::vector<std::pair<int, passenger_gen_point>> spots;
    for (auto &[material, points] : floors) {
        if (material == WORLD_GEN_MAT_ROAD || points.empty())
            continue;
        std::sort(points.begin(), points.end(), [&](passenger_gen_point a, passenger_gen_point b) {
            return distance2(a, centre) < distance2(b, centre);
        });
        spots.push_back({material, points.front()});
    }
    for (size_t round = 1; spots.size() < 3 && !spots.empty(); ++round) {
        const size_t have = spots.size();
        for (size_t k = 0; k < have && spots.size() < 3; ++k) {
            const auto &points = floors[spots[k].first];
            spots.push_back({spots[k].first, points[std::min(round, points.size() - 1)]});
        }
    }
    if (spots.size() > 4)
        spots.resize(4);
    for (const auto &[material, at] : spots)
        file.destinations.push_back({at.x, at.z, kRadius, {static_cast<uint16_t>(material), 0xFFFF, 0xFFFF, 0xFFFF}});

    // Customers: the first straight ahead of the vehicle start on its lane,
    // so that a drive meets a customer at once, then road points spread
    // through the city. A point with no destination in reach (the far
    // corners) gets a non-customer instead; each round of candidates along
    // the road list starts a little further on, so that later rounds find
    // new points.
    const int stands = kCustomers + kNoncustomers;
    std::vector<passenger_gen_point> taken, others;
    uint32_t key = 1;
    auto offer = [&](passenger_gen_point p, bool start) {
        if (std::any_of(taken.begin(), taken.end(), [&](passenger_gen_point s) { return distance2(s, p) < 1; }))
            return;
        const size_t index = file.customers.size();
        const int d = index < size_t(kCustomers) ? destination_in_reach(file.destinations, index, p) : -1;
        if (d >= 0) {
            file.customers.push_back({static_cast<uint8_t>(d), static_cast<uint8_t>(index % 8), p.x, p.z});
            const passenger_gen_destination &t = file.destinations[size_t(d)];
            if (start) {
                const int32_t on = p.z + kOnUpTheLane;
                file.routes.push_back({key++, {p, {p.x, on}, {t.x, on}, {t.x, t.z}}});
            } else {
                file.routes.push_back({key++, {p, {p.x, t.z}, {t.x, t.z}}});
            }
        } else if (others.size() < size_t(kNoncustomers)) {
            others.push_back(p);
        } else {
            return;
        }
        taken.push_back(p);
    };
    if (!roads.empty()) {
        offer({spawn.x, spawn.z + kAheadOfStart}, true);
        const size_t n = roads.size();
        for (int k = 1; taken.size() < size_t(stands) && k < 4 * stands; ++k) {
            const size_t round = size_t(k / stands);
            offer(roads[(size_t(k) * n / stands + n / 7 + round * n / (4 * stands)) % n], false);
        }
    }
    chain_fares(scene, spawn, &file);
    for (size_t i = 0; i < others.size(); ++i)
        file.customers.push_back({0, static_cast<uint8_t>(10 + (i % 4)), others[i].x, others[i].z});
    return file;
}

std::vector<uint8_t> passenger_gen_bytes(const passenger_gen_file &file)
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVP1");
    assetgen_put_u32(&out, static_cast<uint32_t>(file.customers.size()));
    assetgen_put_u32(&out, static_cast<uint32_t>(file.routes.size()));
    assetgen_put_u32(&out, static_cast<uint32_t>(file.destinations.size()));
    for (const passenger_gen_customer &c : file.customers) {
        assetgen_put_u8(&out, 0);
        assetgen_put_u8(&out, c.destination);
        assetgen_put_u8(&out, 0);
        assetgen_put_u8(&out, c.category);
        assetgen_put_i32(&out, c.x);
        assetgen_put_i32(&out, 0);
        assetgen_put_i32(&out, c.z);
        assetgen_put_zeros(&out, 16);
    }
    for (const passenger_gen_destination &d : file.destinations) {
        assetgen_put_zeros(&out, 24);
        assetgen_put_i32(&out, d.x);
        assetgen_put_i32(&out, 0);
        assetgen_put_i32(&out, d.z);
        assetgen_put_i32(&out, d.radius);
        for (uint16_t m : d.materials)
            assetgen_put_u16(&out, m);
    }
    for (const passenger_gen_route &r : file.routes) {
        assetgen_put_u32(&out, r.key);
        assetgen_put_u32(&out, static_cast<uint32_t>(r.points.size()));
        for (const passenger_gen_point &p : r.points) {
            assetgen_put_u32(&out, 0);
            assetgen_put_i32(&out, p.x);
            assetgen_put_i32(&out, p.z);
            assetgen_put_u32(&out, 0);
        }
    }
    return out;
}

std::vector<uint8_t> passenger_gen_stage_bytes(uint32_t look, uint32_t stage)
{
    const size_t frame_bytes = PASSENGER_GEN_FRAME_WIDTH * PASSENGER_GEN_FRAME_HEIGHT * 4;
    std::vector<uint8_t> out(frame_bytes * passenger_gen_stage_frames[stage], 0);
    for (uint32_t f = 0; f < passenger_gen_stage_frames[stage]; ++f)
        draw_figure(out.data() + f * frame_bytes, look, stage, f);
    return out;
}

std::vector<uint8_t> passenger_gen_noncustomer_bytes()
{
    std::vector<uint8_t> out;
    for (uint32_t k = 0; k < 4; ++k)
        assetgen_put_u32(&out, 0x084A6000u + k * 0x2000u);
    return out;
}

int passenger_gen_write(assetgen_output *out)
{
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        const std::string name = std::string(world_gen_scene_names[scene]) + ".qvp";
        if (assetgen_write_file(out, name.c_str(), passenger_gen_bytes(passenger_gen_scene(scene))) != 0)
            return -1;
    }
    for (uint32_t look = 0; look < 8; ++look) {
        for (uint32_t stage = 0; stage < 4; ++stage) {
            char name[64];
            std::snprintf(name, sizeof name, "passengers/passenger-%u-stage-%u.rgba", look, stage);
            if (assetgen_write_file(out, name, passenger_gen_stage_bytes(look, stage)) != 0)
                return -1;
        }
    }
    return assetgen_write_file(out, "noncustomer-bitmaps.bin", passenger_gen_noncustomer_bytes());
}
