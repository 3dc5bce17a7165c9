#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/math/rotation.h"

// A recorded closed path through a city: points with a rising 16-bit path
// parameter. The attract driver steers along one ("QVA1" file,
// "../assets/ai/<scene>-path.qva"); the traffic roads use the same record.
// The parameter is in the units of the ground's surface phase (65,536 to a
// lap), so a vehicle's surface phase tells where along the path it is.

enum {
    TAXI_AI_PATH_HEADER_SIZE = 8,
    TAXI_AI_PATH_POINT_SIZE = 16,
    TAXI_AI_PATH_MIN_POINTS = 2,
    TAXI_AI_PATH_MAX_POINTS = 65536,
    TAXI_AI_PATH_MAX_PARAMETER = 65536,
    TAXI_AI_PATH_LAST_PARAMETER = 65535, // the last point's parameter is at least this
    TAXI_AI_PATH_MAX_FILE = TAXI_AI_PATH_HEADER_SIZE + TAXI_AI_PATH_POINT_SIZE * TAXI_AI_PATH_MAX_POINTS,
};

// One point as the file holds it (16 bytes).
struct taxi_ai_path_point {
    uint32_t parameter; // 0..65,536
    int32_t x;
    int32_t z;
    uint32_t unread;    // free for the path tool
};
static_assert(sizeof(taxi_ai_path_point) == TAXI_AI_PATH_POINT_SIZE);
static_assert(offsetof(taxi_ai_path_point, x) == 4);
static_assert(offsetof(taxi_ai_path_point, z) == 8);

// A path record: an owned (malloc) array of 16-byte points, null when empty,
// and its count. The attract path holds taxi_ai_path_point records; each
// traffic road slot holds its road's points in the same record. Free clears
// the pointer but leaves the count.
struct taxi_ai_path {
    void *points;
    uint64_t count;
};
static_assert(sizeof(taxi_ai_path) == 16);

// Loads a path file: the tag "QVA1", a u32 count 2..65,536 and the points,
// and nothing after them. The parameters rise strictly, none above 65,536,
// the first is 0 and the last at least 65,535. 0, or -1 with the record
// untouched (a null argument, a record that still holds points, an
// unreadable or faulty file).
int taxi_ai_path_load(taxi_ai_path *path, const char *file_path);

// The same from a file image of `size` bytes in memory.
int taxi_ai_path_decode(taxi_ai_path *path, const uint8_t *bytes, size_t size);

// Frees the points and clears the pointer; the count is left as it is. A null
// record is ignored.
void taxi_ai_path_free(taxi_ai_path *path);

// The point at a 16-bit parameter, interpolated in the first segment whose
// ends bracket it (so a point's own parameter gives that point). Writes out
// x and z (out y untouched) and returns 0; -1 with nothing written for a
// null argument, fewer than 2 points, a parameter in no segment or a
// segment whose length is not positive.
int taxi_ai_path_target(const taxi_ai_path_point *points, uint64_t count, uint32_t parameter, taxi_point *out);

// The points of an attract path record.
inline const taxi_ai_path_point *taxi_ai_path_points(const taxi_ai_path *path)
{
    return static_cast<const taxi_ai_path_point *>(path->points);
}
