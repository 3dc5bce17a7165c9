#pragma once

#include <cstddef>
#include <cstdint>

#include "common/wrap.h"
#include "sim/ai/ai_path.h"

// Traffic roads ("QVP1"): closed polylines whose points carry a running tick
// distance, so that a car advances one distance unit per gameplay tick. The
// last point's distance is the length of the closed road (the generator
// repeats the first point there); a position along the road is taken modulo
// it. A road cursor is a car's place on its road.

enum {
    TAXI_ROAD_HEADER_SIZE = 8,
    TAXI_ROAD_POINT_SIZE = 16,
    TAXI_ROAD_MAX_POINTS = 65536,
    TAXI_ROAD_MIN_FILE = TAXI_ROAD_HEADER_SIZE + TAXI_ROAD_POINT_SIZE,
    TAXI_ROAD_MAX_FILE = TAXI_ROAD_HEADER_SIZE + TAXI_ROAD_POINT_SIZE * TAXI_ROAD_MAX_POINTS,
};

// A road point as stored (16 bytes).
struct taxi_road_point {
    int32_t distance;   // ticks from the road's start; 0 at the first point
    int32_t x;
    int32_t z;
    uint16_t heading;   // of the segment that starts here: 0 along +z, 1,024 along +x
    uint16_t unread;
};
static_assert(sizeof(taxi_road_point) == TAXI_ROAD_POINT_SIZE);
static_assert(offsetof(taxi_road_point, x) == 4);
static_assert(offsetof(taxi_road_point, z) == 8);
static_assert(offsetof(taxi_road_point, heading) == 12);

// A car's place on its road (32 bytes, copied as a block).
struct taxi_road_cursor {
    int32_t position;   // tick distance, 0 <= position < road length
    uint8_t unused_4[4];
    uint64_t segment;   // index of the point that starts the segment holding it
    int32_t x;
    int32_t z;
    uint16_t heading;   // the segment's heading word
    uint8_t unused_26[6];
};
static_assert(sizeof(taxi_road_cursor) == 32);
static_assert(offsetof(taxi_road_cursor, segment) == 8);
static_assert(offsetof(taxi_road_cursor, x) == 16);
static_assert(offsetof(taxi_road_cursor, z) == 20);
static_assert(offsetof(taxi_road_cursor, heading) == 24);

// The points of a road slot, or null for an empty slot.
inline const taxi_road_point *taxi_road_points(const taxi_ai_path *road)
{
    return road ? static_cast<const taxi_road_point *>(road->points) : nullptr;
}

// Loads a road file into a path record: 1 to 65,536 points, every distance
// non-negative, and with more than one point a first distance of 0 and
// strictly rising distances, then the end of the file. On success the
// record's previous points are freed and replaced; -1 leaves it untouched.
int taxi_traffic_path_load(taxi_ai_path *road, const char *path);

// The same from a file image of `size` bytes in memory.
int taxi_traffic_path_decode(taxi_ai_path *road, const uint8_t *bytes, size_t size);

// Places the cursor at `position` modulo the road length. A one-point road
// sets only the cursor's x and z. 0, or -1 (cursor untouched) for a null
// argument, no points, or a road whose length is not positive, whose first
// distance is not 0 or whose distances do not strictly rise.
int taxi_traffic_path_initialize(const taxi_road_point *points, uint64_t count, int32_t position,
                                 taxi_road_cursor *cursor);

// Moves the cursor `delta` ticks along the road (the position wraps at 32
// bits before it is taken modulo the length), to where the initialisation
// would place it. The road is trusted to be one that its load or a placing
// on it accepted (its distances are not checked again), and the search
// starts from the cursor's segment. -1 (cursor untouched) for a null
// argument, no points or a length that is not positive.
inline int taxi_traffic_path_advance(const taxi_road_point *points, uint64_t count, int32_t delta,
                                     taxi_road_cursor *cursor);

// The steps of placing and advancing, inline because every following car
// advances every tick.

// product / span (span > 0), truncating; most roads run along an axis, so
// one of the two products is 0 and needs no division.
inline int32_t taxi_road_share(int32_t product, int32_t span) { return product == 0 ? 0 : product / span; }

// Places the cursor at p (0 <= p < the last distance) on a road of more
// than one point whose distances rise, searching from segment `from` (whose
// first distance is at most p). The search stops by the last point at the
// latest, whose distance is above p.
inline void taxi_road_place(const taxi_road_point *points, int32_t p, uint64_t from, taxi_road_cursor *cursor)
{
    uint64_t i = from;
    while (points[i + 1].distance <= p)
        ++i;
    const taxi_road_point &a = points[i];
    const taxi_road_point &b = points[i + 1];
    const int32_t along = p - a.distance;
    const int32_t span = b.distance - a.distance;
    cursor->position = p;
    cursor->segment = i;
    cursor->x = taxi_wrap_add(a.x, taxi_road_share(taxi_wrap_mul(taxi_wrap_sub(b.x, a.x), along), span));
    cursor->z = taxi_wrap_add(a.z, taxi_road_share(taxi_wrap_mul(taxi_wrap_sub(b.z, a.z), along), span));
    cursor->heading = a.heading;
}

// position modulo the road length (length > 0), made non-negative; a
// position already on the road is its own remainder.
inline int32_t taxi_road_along(int32_t position, int32_t length)
{
    if (position >= 0 && position < length)
        return position;
    const int32_t p = position % length;
    return p < 0 ? p + length : p;
}

// What placing and advancing check first: -1 for a null argument or no
// points; 0 with only x and z set on a one-point road; else 1 with the road
// length in *length, or -1 when it is not positive.
inline int taxi_road_start(const taxi_road_point *points, uint64_t count, taxi_road_cursor *cursor, int32_t *length)
{
    if (!points || !cursor || count == 0)
        return -1;
    if (count == 1) {
        cursor->x = points[0].x;
        cursor->z = points[0].z;
        return 0;
    }
    *length = points[count - 1].distance;
    return *length > 0 ? 1 : -1;
}

inline int taxi_traffic_path_advance(const taxi_road_point *points, uint64_t count, int32_t delta,
                                     taxi_road_cursor *cursor)
{
    int32_t length = 0;
    const int first = taxi_road_start(points, count, cursor, &length);
    if (first != 1)
        return first;
    // The road's distances rise (its load and every placing checked them),
    // so the search may start at the cursor's own segment when that does
    // not lie beyond the new position: a car moves a few ticks at a time.
    const int32_t p = taxi_road_along(taxi_wrap_add(cursor->position, delta), length);
    uint64_t from = cursor->segment;
    if (from >= count - 1 || points[from].distance > p)
        from = 0;
    taxi_road_place(points, p, from, cursor);
    return 0;
}
