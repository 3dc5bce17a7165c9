#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/math/rotation.h"
#include "sim/world/world_asset.h"

// Point queries against a loaded world: the ground under a point (height,
// normal, polygon, material and surface phase), the height alone, the
// vehicle's contact record, and the obstacle query that reports a drivable
// raised surface or that the point stands inside a solid wall. Each world
// query finds the point's cell and scans its entry list (the ground, height
// and contact queries the cell's floor triangles in the world's ground grid,
// when it has one: the same answers); the scans are also offered over bare
// tables for worlds that are not a taxi_world_asset.
//
// Heights are world units (256 to a metre, y up); a y of 0x80000000 means
// "height unknown", and the scans then take the first polygon that covers the
// point instead of the nearest. Normals are 4.12 (the polygon's byte normal,
// 128 = 1.0, times 32). All arithmetic is 32-bit and wraps.

enum : int32_t {
    TAXI_HEIGHT_UNKNOWN = INT32_MIN,  // 0x80000000: not grounded / nothing found
    TAXI_HEIGHT_SOLID = INT32_MAX,    // 0x7FFFFFFF: the point is inside a solid polygon
};

enum : uint16_t {
    TAXI_GROUND_NO_MATERIAL = 0xFFFF, // the cell held no ground, or the height was unknown
};

// The shape shared by the ground, height and obstacle queries handed to the
// vehicle, traffic, effects, customers and challenges: -1 an error, 0
// nothing found, a positive value a hit. `world` is the query's user data
// (a taxi_world_asset for the queries below); `result` is the query's own
// result record.
typedef int (*taxi_world_query_fn)(const void *world, const taxi_point *point, void *result);

// The result of a ground scan (28 bytes).
struct taxi_ground_result {
    int32_t height;      // 0x80000000 when no ground was found
    int32_t normal_x;    // 4.12
    int32_t normal_y;
    int32_t normal_z;
    int16_t polygon;     // -1 when none
    uint16_t material;   // 0xFFFF: no ground in the cell or height unknown; 0: no cell
    uint32_t phase;      // 24 bits: surface phase with 8 fraction bits
    int32_t phase_flag;  // 1 when phase was computed
};
static_assert(sizeof(taxi_ground_result) == 28);
static_assert(offsetof(taxi_ground_result, polygon) == 16);
static_assert(offsetof(taxi_ground_result, material) == 18);
static_assert(offsetof(taxi_ground_result, phase) == 20);
static_assert(offsetof(taxi_ground_result, phase_flag) == 24);

// The vehicle's record of the ground it touches (28 bytes).
struct taxi_vehicle_contact {
    uint32_t material;
    int32_t height;
    int32_t normal_x;    // 4.12
    int32_t normal_y;
    int32_t normal_z;
    uint8_t flags;       // bit 0: the record holds ground
    uint8_t cleared[3];  // cleared by every successful contact
    uint32_t phase;      // surface phase, replaced only when one was computed
};
static_assert(sizeof(taxi_vehicle_contact) == 28);
static_assert(offsetof(taxi_vehicle_contact, flags) == 20);
static_assert(offsetof(taxi_vehicle_contact, phase) == 24);

enum {
    TAXI_CONTACT_GROUND = 0x01, // contact flag bit 0
};

// The result of an obstacle scan (60 bytes).
struct taxi_obstacle_result {
    int32_t height;          // 0x80000000 nothing, 0x7FFFFFFF inside a solid, else the surface height
    int16_t polygon;         // -1; the solid polygon on a solid hit
    uint8_t zero[2];
    int32_t corner_count;    // 3 or 4 on a solid hit
    taxi_point corners[4];   // the solid polygon's corners as stored; zeros in a triangle's fourth
};
static_assert(sizeof(taxi_obstacle_result) == 60);
static_assert(offsetof(taxi_obstacle_result, polygon) == 4);
static_assert(offsetof(taxi_obstacle_result, corner_count) == 8);
static_assert(offsetof(taxi_obstacle_result, corners) == 12);

// World queries, in the taxi_world_query_fn shape: `world` is a
// const taxi_world_asset *. They return -1 for a null argument or a world
// that holds no image (writing nothing), and for a scan that meets a
// polygon, vertex or material index out of range (then the result keeps
// what it held). A point outside the grid or in an empty cell finds nothing.

// Ground under the point, with the surface phase; result is a
// taxi_ground_result. -1, 0 or 1.
int taxi_world_asset_ground(const void *world, const taxi_point *point, void *result);
// The ground height alone; result is an int32_t (0x80000000 when none). -1, 0 or 1.
int taxi_world_asset_height(const void *world, const taxi_point *point, void *result);
// The vehicle contact record; result is a taxi_vehicle_contact. -1, 0 or 1.
int taxi_world_asset_contact(const void *world, const taxi_point *point, void *result);
// Obstacles; result is a taxi_obstacle_result. -1, 0, 1 (the height of the
// nearest drivable surface) or 2 (inside a solid polygon).
int taxi_world_asset_obstacle(const void *world, const taxi_point *point, void *result);

// Copies a found ground result into a contact record: material, height,
// normal, flag bit 0 set, the three bytes after it cleared, and the phase
// when the ground has one. 1 when the normal is not all zero, else 0; 0 with
// nothing written for a null pointer or a ground height of 0x80000000.
int taxi_world_contact(taxi_vehicle_contact *contact, const taxi_ground_result *ground);

// The ground under (x, z) as a vehicle start asks for it: at an unknown
// height, so the first ground found counts, copied into a fresh contact
// record. 1 when the contact holds a normal, with the ground's height and the
// contact's three cleared bytes; 0 when there is no such ground (nothing
// written); -1 for a null argument or a query answer other than 0 or 1.
int taxi_ground_under(taxi_world_query_fn ground, const void *world, int32_t x, int32_t z, int32_t *height,
                      uint8_t contact_bytes[3]);

// The surface phase at (px, pz) interpolated across the triangle (a, b, c)
// along z, then across x, modulo 65,536, as 16.8 bits in *value. 1, or 0
// (value untouched) when no two sides of the triangle span pz.
int taxi_ground_contact(int32_t px, int32_t pz, const taxi_world_vertex *a, const taxi_world_vertex *b,
                        const taxi_world_vertex *c, uint32_t *value);

// The scans over a cell's entry list (entries with bit 15 set name specials
// and are skipped). Every scan refuses an entry at or beyond polygon_count,
// and a scanned polygon whose vertex index is at or beyond vertex_count or
// whose material index is at or beyond material_count, so that nothing a
// scan reports can lead a reader past the tables. -1, 0 or 1 (2 for a solid
// obstacle); the result is written only when the scan does not fail.
int taxi_ground_candidates(const taxi_world_vertex *vertices, uint32_t vertex_count,
                           const taxi_world_polygon *polygons, uint32_t polygon_count, uint32_t material_count,
                           const uint16_t *entries, int32_t entry_count, const taxi_point *point,
                           taxi_ground_result *result);
int taxi_ground_height_candidates(const taxi_world_vertex *vertices, uint32_t vertex_count,
                                  const taxi_world_polygon *polygons, uint32_t polygon_count,
                                  uint32_t material_count, const uint16_t *entries, int32_t entry_count,
                                  const taxi_point *point, int32_t *height);
int taxi_obstacle_candidates(const taxi_world_vertex *vertices, uint32_t vertex_count,
                             const taxi_world_polygon *polygons, uint32_t polygon_count,
                             const taxi_world_material *materials, uint32_t material_count,
                             const uint16_t *entries, int32_t entry_count, const taxi_point *point,
                             taxi_obstacle_result *result);
