#pragma once

#include <cstdint>

#include "sim/world/world_asset.h"

// Where a polygon can answer a point query: for every polygon of a loaded
// world, a box in x-z outside which the queries' inside test cannot hold for
// any triangle the ground or obstacle scan would test, so that the scans can
// pass over the polygon without forming its edge functions. Built once at
// load from the vertex, polygon and material tables.
//
// The box is exact, not a bounding box of the corners: the inside test rounds
// each edge's midpoint and so shifts the edge by up to a unit, which around a
// sharp corner can reach further than the corners do. The box holds every
// whole point the rounded test takes as inside. It stays provable only while
// the 32-bit edge products do not wrap, which holds up to `reach` units
// beyond the box; further away the scan tests the polygon in full.
struct taxi_world_footprint {
    int32_t min_x, max_x, min_z, max_z;
    int32_t reach; // 0: never passed over
};
static_assert(sizeof(taxi_world_footprint) == 20);

// Whether the scans may pass over a polygon with footprint `f` at (px, pz):
// the point lies outside the box, and no more than `reach` beyond it.
inline bool taxi_world_footprint_excludes(const taxi_world_footprint &f, int32_t px, int32_t pz)
{
    int64_t beyond = int64_t{f.min_x} - px;
    if (int64_t{px} - f.max_x > beyond)
        beyond = int64_t{px} - f.max_x;
    if (int64_t{f.min_z} - pz > beyond)
        beyond = int64_t{f.min_z} - pz;
    if (int64_t{pz} - f.max_z > beyond)
        beyond = int64_t{pz} - f.max_z;
    // 1 <= beyond <= reach in one unsigned comparison.
    return static_cast<uint64_t>(beyond - 1) < static_cast<uint64_t>(f.reach);
}

// A triangle normal (signed bytes) that the ground scan takes as a floor or
// a ceiling: the vertical component dominates.
inline bool taxi_world_floor_normal(const int8_t normal[3])
{
    const int32_t nx = normal[0] < 0 ? -int32_t{normal[0]} : normal[0];
    const int32_t ny = normal[1] < 0 ? -int32_t{normal[1]} : normal[1];
    const int32_t nz = normal[2] < 0 ? -int32_t{normal[2]} : normal[2];
    return ny > nx && ny > nz;
}

// The footprint of one polygon whose vertex and material indices are in
// range (the loader has checked them).
taxi_world_footprint taxi_world_footprint_of(const taxi_world_vertex *vertices, const taxi_world_polygon *polygon,
                                             const taxi_world_material *materials);

// The footprints of all polygons of a loaded world's tables, as an owned
// (malloc) array of `polygon_count` records, or null when it cannot be
// allocated.
taxi_world_footprint *taxi_world_footprints_build(const taxi_world_vertex *vertices,
                                                  const taxi_world_polygon *polygons, uint32_t polygon_count,
                                                  const taxi_world_material *materials);
