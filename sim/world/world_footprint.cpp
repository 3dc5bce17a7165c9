#include "sim/world/world_footprint.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Products of a corner coordinate and an edge difference reach 2^60, their
// cross products 2^90: the region corners are formed in 128 bits.
using wide = __int128;

// Corners within this of the origin keep every sum and difference of two
// coordinates, as the edge function forms them, inside 32 bits.
constexpr int64_t kCornerLimit = int64_t{1} << 29;

// The region's corners are clamped here before they narrow: further out
// than this the box is never used (its reach is 0).
constexpr wide kRegionLimit = wide{1} << 40;

struct box {
    int64_t min_x, max_x, min_z, max_z;
};

// The floor and the ceiling of n / d (d > 0). While both are below 2^52 in
// magnitude (the usual case: a world's products reach about 2^46) a double
// division, truncated, guesses the floor within one and the exact remainder
// corrects it, which spares the slow integer divisions; beyond, 128-bit
// division.
void floor_and_ceiling(wide n, wide d, wide *floor, wide *ceiling)
{
    constexpr wide kExact = wide{1} << 52;
    if (n > -kExact && n < kExact && d < kExact) {
        const int64_t a = static_cast<int64_t>(n), b = static_cast<int64_t>(d);
        int64_t q = static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b));
        int64_t r = a - q * b;
        while (r < 0) {
            --q;
            r += b;
        }
        while (r >= b) {
            ++q;
            r -= b;
        }
        *floor = q;
        *ceiling = r != 0 ? q + 1 : q;
        return;
    }
    wide q = n / d;
    const bool inexact = n % d != 0;
    *floor = (inexact && n < 0) ? q - 1 : q;
    *ceiling = (inexact && n > 0) ? q + 1 : q;
}

int64_t clamp_region(wide v) { return static_cast<int64_t>(std::clamp(v, -kRegionLimit, kRegionLimit)); }

// The whole points at which the inside test holds for the triangle (t0, t1,
// t2), bounded by a box; false when the set is unbounded (a triangle with no
// area in x-z: the test then holds along a whole line).
//
// Without wrap-around each edge function is E = a px + b pz - k with
// a = zP - zQ, b = xQ - xP and k = a mx + b mz about the rounded midpoint. The
// a and b of a closed triangle sum to 0, so the three E sum to -(k0 + k1 +
// k2) wherever the point is: when that sum is at most 0 none can lie above 0
// all three together, and the test holds where all are at most 0; else it
// holds where all are at least 1. Either way three half-planes a x + b z <= c
// whose normals span the plane meet in a triangle (or nothing), with its
// corners where two of the lines cross.
bool triangle_region(const taxi_world_vertex *const t[3], box *out)
{
    int64_t a[3], b[3], c[3], sum = 0;
    for (int i = 0; i < 3; ++i) {
        const taxi_world_vertex &p = *t[i], &q = *t[(i + 1) % 3];
        a[i] = int64_t{p.z} - q.z;
        b[i] = int64_t{q.x} - p.x;
        const int64_t mx = (int64_t{p.x} + q.x) >> 1, mz = (int64_t{p.z} + q.z) >> 1;
        c[i] = a[i] * mx + b[i] * mz;
        sum += c[i];
    }
    if (sum < 0) { // the edge functions sum above 0: inside where all are at least 1
        for (int i = 0; i < 3; ++i) {
            a[i] = -a[i];
            b[i] = -b[i];
            c[i] = -c[i] - 1;
        }
    }
    box region = {INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN};
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        wide det = wide{a[i]} * b[j] - wide{a[j]} * b[i];
        if (det == 0)
            return false;
        wide nx = wide{c[i]} * b[j] - wide{c[j]} * b[i];
        wide nz = wide{a[i]} * c[j] - wide{a[j]} * c[i];
        if (det < 0) {
            det = -det;
            nx = -nx;
            nz = -nz;
        }
        wide lo = 0, hi = 0;
        floor_and_ceiling(nx, det, &lo, &hi);
        region.min_x = std::min(region.min_x, clamp_region(lo));
        region.max_x = std::max(region.max_x, clamp_region(hi));
        floor_and_ceiling(nz, det, &lo, &hi);
        region.min_z = std::min(region.min_z, clamp_region(lo));
        region.max_z = std::max(region.max_z, clamp_region(hi));
    }
    *out = region;
    return true;
}

} // namespace

taxi_world_footprint taxi_world_footprint_of(const taxi_world_vertex *vertices, const taxi_world_polygon *polygon,
                                             const taxi_world_material *materials)
{
    const taxi_world_footprint tested = {0, 0, 0, 0, 0};
    const int count = polygon->vertex[3] == TAXI_WORLD_POLYGON_TRIANGLE ? 3 : 4;
    const taxi_world_vertex *v[4] = {};
    box corners = {INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN};
    for (int k = 0; k < count; ++k) {
        v[k] = &vertices[polygon->vertex[k]];
        if (std::abs(int64_t{v[k]->x}) > kCornerLimit || std::abs(int64_t{v[k]->z}) > kCornerLimit)
            return tested;
        corners.min_x = std::min<int64_t>(corners.min_x, v[k]->x);
        corners.max_x = std::max<int64_t>(corners.max_x, v[k]->x);
        corners.min_z = std::min<int64_t>(corners.min_z, v[k]->z);
        corners.max_z = std::max<int64_t>(corners.max_z, v[k]->z);
    }

    // Only triangles that a scan would go on to test count: a solid
    // polygon's for the obstacle scan, a floor's or ceiling's for both.
    const bool solid = (materials[polygon->material].flags & TAXI_WORLD_MATERIAL_SOLID) != 0;
    const taxi_world_vertex *const triangles[2][3] = {{v[0], v[1], v[2]}, {v[0], v[2], v[3]}};
    const int8_t *normals[2] = {polygon->normal, polygon->normal2};
    box region = {INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN};
    bool any = false;
    for (int t = 0; t < (count == 4 ? 2 : 1); ++t) {
        if (!solid && !taxi_world_floor_normal(normals[t]))
            continue;
        box r;
        if (!triangle_region(triangles[t], &r))
            return tested;
        region = {std::min(region.min_x, r.min_x), std::max(region.max_x, r.max_x), std::min(region.min_z, r.min_z),
                  std::max(region.max_z, r.max_z)};
        any = true;
    }
    if (!any) {
        // No scan tests this polygon at any point: an empty box (every whole
        // point lies at least 1 outside it), passed over as far as it reaches.
        const int32_t x = v[0]->x, z = v[0]->z;
        return {x + 1, x, z + 1, z, INT32_MAX};
    }

    // Up to `window` beyond the corners' box, each edge product stays within
    // 2 L (L + window) < 2^31 for the box's longest side L, and the sum of
    // two of them too.
    const int64_t side = std::max<int64_t>({corners.max_x - corners.min_x, corners.max_z - corners.min_z, 1});
    const int64_t window = INT32_MAX / (2 * side) - side;
    const int64_t overhang = std::max<int64_t>({0, corners.min_x - region.min_x, region.max_x - corners.max_x,
                                                corners.min_z - region.min_z, region.max_z - corners.max_z});
    const int64_t reach = window - overhang;
    if (reach <= 0)
        return tested;
    return {static_cast<int32_t>(region.min_x), static_cast<int32_t>(region.max_x), static_cast<int32_t>(region.min_z),
            static_cast<int32_t>(region.max_z), static_cast<int32_t>(reach)};
}

taxi_world_footprint *taxi_world_footprints_build(const taxi_world_vertex *vertices,
                                                  const taxi_world_polygon *polygons, uint32_t polygon_count,
                                                  const taxi_world_material *materials)
{
    auto *footprints = static_cast<taxi_world_footprint *>(
        std::malloc(sizeof(taxi_world_footprint) * (polygon_count ? polygon_count : 1)));
    if (!footprints)
        return nullptr;
    for (uint32_t p = 0; p < polygon_count; ++p)
        footprints[p] = taxi_world_footprint_of(vertices, &polygons[p], materials);
    return footprints;
}
