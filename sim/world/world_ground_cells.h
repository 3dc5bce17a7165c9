#pragma once

#include <cstdint>

#include "common/wrap.h"
#include "sim/world/world_asset.h"
#include "sim/world/world_footprint.h"

// The ground scan's own grid, built at load beside the footprints: for every
// cell, only the floor and ceiling triangles that can hold a point of that
// cell, each with its edge functions and plane worked out once, one cache
// line a triangle, the cell's triangles side by side. The ground and height
// queries over a loaded world read the lines of the point's cell and nothing
// else, instead of the cell's list, its polygons, their footprints and their
// corners one after the other.

// An edge function as the scans evaluate it: E = a px + b pz - k, every
// product and sum wrapping at 32 bits, with a = zP - zQ, b = xQ - xP and
// k = a mx + b mz about the edge's rounded midpoint (mx, mz). Wrapping
// products distribute, so this is the same value as the product of the
// differences from the midpoint.
struct taxi_world_edge {
    int32_t a, b, k;
};

inline taxi_world_edge taxi_world_edge_of(const taxi_world_vertex &p, const taxi_world_vertex &q)
{
    const int32_t mid_x = taxi_asr(taxi_wrap_add(p.x, q.x), 1), mid_z = taxi_asr(taxi_wrap_add(p.z, q.z), 1);
    const int32_t a = taxi_wrap_sub(p.z, q.z), b = taxi_wrap_sub(q.x, p.x);
    return {a, b, taxi_wrap_add(taxi_wrap_mul(a, mid_x), taxi_wrap_mul(b, mid_z))};
}

inline int32_t taxi_world_edge_at(const taxi_world_edge &e, int32_t px, int32_t pz)
{
    return taxi_wrap_sub(taxi_wrap_add(taxi_wrap_mul(e.a, px), taxi_wrap_mul(e.b, pz)), e.k);
}

// The plane constant of a triangle through corner A with byte normal n:
// A . n keeps only its bits from 8 up.
inline int32_t taxi_world_plane_of(const taxi_world_vertex &a, const int8_t normal[3])
{
    const int32_t corner = taxi_wrap_add(taxi_wrap_add(taxi_wrap_mul(a.x, normal[0]), taxi_wrap_mul(a.y, normal[1])),
                                         taxi_wrap_mul(a.z, normal[2]));
    return taxi_i32(taxi_u32(corner) & 0xFFFFFF00u);
}

// One floor or ceiling triangle of a polygon, as the ground scan tests it.
// A quadrilateral's first triangle (0, 1, 2) holds where its diagonal's edge
// function is at least 0, its second (0, 2, 3) where it is below; a
// triangle's diagonal is all zero, so that it always holds.
struct taxi_world_ground_triangle {
    taxi_world_edge diagonal;
    taxi_world_edge edges[3]; // A-B, B-C, C-A
    int32_t plane;            // taxi_world_plane_of(A, normal)
    int8_t normal[3];
    uint8_t second;           // 1: a quadrilateral's second triangle
    uint16_t polygon;         // the cell entry
    uint8_t material;
    uint8_t unused[5];
};
static_assert(sizeof(taxi_world_ground_triangle) == 64);

// A triangle's corners A, B, C as stored, for the surface phase of the
// triangle that wins.
struct taxi_world_ground_corners {
    taxi_world_vertex corner[3];
};
static_assert(sizeof(taxi_world_ground_corners) == 48);

enum : uint32_t {
    // Set in a cell's start: the cell is empty (the grid holds no record for
    // it), which the queries report apart from a cell without ground.
    TAXI_WORLD_GROUND_NO_CELL = 0x80000000u,
    TAXI_WORLD_GROUND_START = 0x7FFFFFFFu,
    // A world whose cells would hold more triangles than this (112 bytes
    // each) gets no ground grid; its queries walk the cells' polygons.
    TAXI_WORLD_GROUND_MAX_TRIANGLES = 1u << 19,
};

// The ground grid of a loaded world (owned). Cell c's triangles are
// triangles[start[c] & TAXI_WORLD_GROUND_START] up to the start of cell
// c + 1 (64-byte aligned, one line each), with their corners at the same
// places of `corners`, in the order of the cell's own list. A polygon listed
// twice appears once: its second visit could never change an answer.
struct taxi_world_ground_cells {
    uint32_t *start; // columns x rows + 1
    taxi_world_ground_triangle *triangles;
    taxi_world_ground_corners *corners;
    uint32_t triangle_count;
};

// The ground grid of a world whose tables, cells and footprints are loaded
// (all indices checked), or null when it cannot be allocated or would exceed
// TAXI_WORLD_GROUND_MAX_TRIANGLES.
taxi_world_ground_cells *taxi_world_ground_cells_build(const taxi_world_asset *world);

// Frees a ground grid; null is ignored.
void taxi_world_ground_cells_free(taxi_world_ground_cells *cells);
