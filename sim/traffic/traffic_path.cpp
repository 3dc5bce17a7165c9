#include "sim/traffic/traffic_path.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "common/wrap.h"

int taxi_traffic_path_load(taxi_ai_path *road, const char *path)
{
    if (!road || !path)
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(path, TAXI_ROAD_MIN_FILE, TAXI_ROAD_MAX_FILE, &file) != 0)
        return -1;
    return taxi_traffic_path_decode(road, file.data(), file.size());
}

int taxi_traffic_path_decode(taxi_ai_path *road, const uint8_t *bytes, size_t size)
{
    if (!road || !bytes || size < TAXI_ROAD_MIN_FILE || size > TAXI_ROAD_MAX_FILE)
        return -1;
    taxi_le_cursor in;
    taxi_le_cursor_init(&in, bytes, size);
    if (!taxi_le_cursor_tag(&in, "QVP1"))
        return -1;
    const uint32_t count = taxi_le_cursor_u32(&in);
    if (in.failed || count < 1 || count > TAXI_ROAD_MAX_POINTS ||
        taxi_le_cursor_remaining(&in) != size_t{count} * TAXI_ROAD_POINT_SIZE)
        return -1;

    auto *points = static_cast<taxi_road_point *>(std::malloc(size_t{count} * sizeof(taxi_road_point)));
    if (!points)
        return -1;
    for (uint32_t i = 0; i < count; ++i) {
        taxi_road_point &p = points[i];
        p.distance = taxi_le_cursor_i32(&in);
        p.x = taxi_le_cursor_i32(&in);
        p.z = taxi_le_cursor_i32(&in);
        p.heading = taxi_le_cursor_u16(&in);
        p.unread = taxi_le_cursor_u16(&in);
        const bool rises = i == 0 || p.distance > points[i - 1].distance;
        if (p.distance < 0 || !rises || (count > 1 && i == 0 && p.distance != 0)) {
            std::free(points);
            return -1;
        }
    }
    if (in.failed || taxi_le_cursor_remaining(&in) != 0) {
        std::free(points);
        return -1;
    }
    taxi_ai_path_free(road);
    road->points = points;
    road->count = count;
    return 0;
}

namespace {

// product / span (span > 0), truncating; most roads run along an axis, so
// one of the two products is 0 and needs no division.
int32_t share(int32_t product, int32_t span) { return product == 0 ? 0 : product / span; }

// Places the cursor at p (0 <= p < the last distance) on a road of more
// than one point whose distances rise, searching from segment `from` (whose
// first distance is at most p). The search stops by the last point at the
// latest, whose distance is above p.
void place(const taxi_road_point *points, int32_t p, uint64_t from, taxi_road_cursor *cursor)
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
    cursor->x = taxi_wrap_add(a.x, share(taxi_wrap_mul(taxi_wrap_sub(b.x, a.x), along), span));
    cursor->z = taxi_wrap_add(a.z, share(taxi_wrap_mul(taxi_wrap_sub(b.z, a.z), along), span));
    cursor->heading = a.heading;
}

// position modulo the road length (length > 0), made non-negative; a
// position already on the road is its own remainder.
int32_t along_road(int32_t position, int32_t length)
{
    if (position >= 0 && position < length)
        return position;
    int32_t p = position % length;
    return p < 0 ? p + length : p;
}

// The steps placing and advancing share: -1 for a null argument or no
// points; 0 with only x and z set on a one-point road; else 1 with the road
// length in *length, or -1 when it is not positive.
int road_start(const taxi_road_point *points, uint64_t count, taxi_road_cursor *cursor, int32_t *length)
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

} // namespace

int taxi_traffic_path_initialize(const taxi_road_point *points, uint64_t count, int32_t position,
                                 taxi_road_cursor *cursor)
{
    int32_t length = 0;
    const int first = road_start(points, count, cursor, &length);
    if (first != 1)
        return first;
    if (points[0].distance != 0)
        return -1;
    for (uint64_t i = 1; i < count; ++i)
        if (points[i].distance <= points[i - 1].distance)
            return -1;
    place(points, along_road(position, length), 0, cursor);
    return 0;
}

int taxi_traffic_path_advance(const taxi_road_point *points, uint64_t count, int32_t delta, taxi_road_cursor *cursor)
{
    int32_t length = 0;
    const int first = road_start(points, count, cursor, &length);
    if (first != 1)
        return first;
    // The road's distances rise (its load and every placing checked them),
    // so the search may start at the cursor's own segment when that does
    // not lie beyond the new position: a car moves a few ticks at a time.
    const int32_t p = along_road(taxi_wrap_add(cursor->position, delta), length);
    uint64_t from = cursor->segment;
    if (from >= count - 1 || points[from].distance > p)
        from = 0;
    place(points, p, from, cursor);
    return 0;
}
