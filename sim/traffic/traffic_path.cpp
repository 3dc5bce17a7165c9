/*
 * Turns a road file into a checked point array owned by a path record, and sets a cursor on such a
 * road. Loading passes the whole file image to the decoder, which fills a fresh buffer and
 * replaces the record's points only after every check. Placing checks the distances again, since
 * it accepts a bare point array.
 */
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
    // The remainder must match the count exactly (3 points need 48 bytes), so the reads below
    // cannot run short.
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

int taxi_traffic_path_initialize(const taxi_road_point *points, uint64_t count, int32_t position,
                                 taxi_road_cursor *cursor)
{
    int32_t length = 0;
    const int first = taxi_road_start(points, count, cursor, &length);
    if (first != 1)
        return first;
    if (points[0].distance != 0)
        return -1;
    // Strictly rising distances keep each span that taxi_road_place divides by above 0 and stop
    // its search by the last point.
    for (uint64_t i = 1; i < count; ++i)
        if (points[i].distance <= points[i - 1].distance)
            return -1;
    // Searches from segment 0 because the cursor may not hold a valid segment yet; with length
    // 100, position -30 becomes 70.
    taxi_road_place(points, taxi_road_along(position, length), 0, cursor);
    return 0;
}
