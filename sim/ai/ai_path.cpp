/*
 * Turns a path file's bytes into an owned array of points and finds the position at a given
 * parameter along them. Loading reads the file whole and passes it to the decoder, which attaches
 * its array to the record only after the last check has passed. The lookup relies on the strict
 * rise and full parameter cover enforced there. A record must be freed before it is filled again.
 */
#include "sim/ai/ai_path.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "common/wrap.h"

int taxi_ai_path_load(taxi_ai_path *path, const char *file_path)
{
    // Overwriting a live pointer would leak its array, so a new record must start with a null one.
    if (!path || !file_path || path->points)
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(file_path, TAXI_AI_PATH_HEADER_SIZE, TAXI_AI_PATH_MAX_FILE, &file) != 0)
        return -1;
    return taxi_ai_path_decode(path, file.data(), file.size());
}

int taxi_ai_path_decode(taxi_ai_path *path, const uint8_t *bytes, size_t size)
{
    if (!path || !bytes || path->points || size < TAXI_AI_PATH_HEADER_SIZE || size > TAXI_AI_PATH_MAX_FILE)
        return -1;
    taxi_le_cursor cursor;
    taxi_le_cursor_init(&cursor, bytes, size);
    if (!taxi_le_cursor_tag(&cursor, "QVA1"))
        return -1;
    const uint32_t count = taxi_le_cursor_u32(&cursor);
    // The count must match the bytes left exactly, so 2 points need 32. This also caps the
    // allocation below at 1 MiB.
    if (cursor.failed || count < TAXI_AI_PATH_MIN_POINTS || count > TAXI_AI_PATH_MAX_POINTS ||
        taxi_le_cursor_remaining(&cursor) != size_t{TAXI_AI_PATH_POINT_SIZE} * count)
        return -1;

    auto *points = static_cast<taxi_ai_path_point *>(std::malloc(sizeof(taxi_ai_path_point) * count));
    if (!points)
        return -1;
    for (uint32_t i = 0; i < count; ++i) {
        taxi_ai_path_point p;
        p.parameter = taxi_le_cursor_u32(&cursor);
        p.x = taxi_le_cursor_i32(&cursor);
        p.z = taxi_le_cursor_i32(&cursor);
        p.unread = taxi_le_cursor_u32(&cursor);
        if (cursor.failed || p.parameter > TAXI_AI_PATH_MAX_PARAMETER ||
            (i > 0 && p.parameter <= points[i - 1].parameter)) {
            std::free(points);
            return -1;
        }
        points[i] = p;
    }
    // With these ends and the strict rise, every 16-bit parameter falls in some segment.
    if (points[0].parameter != 0 || points[count - 1].parameter < TAXI_AI_PATH_LAST_PARAMETER) {
        std::free(points);
        return -1;
    }
    path->points = points;
    path->count = count;
    return 0;
}

void taxi_ai_path_free(taxi_ai_path *path)
{
    if (!path)
        return;
    std::free(path->points);
    path->points = nullptr;
}

int taxi_ai_path_target(const taxi_ai_path_point *points, uint64_t count, uint32_t parameter, taxi_point *out)
{
    if (!points || !out || count < TAXI_AI_PATH_MIN_POINTS)
        return -1;
    const uint32_t p = parameter & 0xFFFFu;
    for (uint64_t i = 0; i + 1 < count; ++i) {
        const taxi_ai_path_point &a = points[i];
        const taxi_ai_path_point &b = points[i + 1];
        // A shared end belongs to the earlier segment: with parameters 0, 100 and 200, 100 is
        // resolved in the first.
        if (a.parameter > p || p > b.parameter)
            continue;
        // The first bracketing segment decides, even when it is degenerate.
        const int32_t length = taxi_wrap_sub(taxi_i32(b.parameter), taxi_i32(a.parameter));
        if (length <= 0)
            return -1;
        // p - a.parameter is at most 65,535, so the 12-bit shift cannot wrap.
        const int32_t f = taxi_div_trunc(taxi_i32((p - a.parameter) << 12), length);
        // For a segment from 100 to 300, parameter 150 gives f = 204,800 / 200 = 1,024, a quarter,
        // so x from 1,000 to 1,100 yields 1,025. At f = 4,096 the product wraps once the ends
        // differ by 524,288.
        out->x = taxi_wrap_add(a.x, taxi_asr(taxi_wrap_mul(taxi_wrap_sub(b.x, a.x), f), 12));
        out->z = taxi_wrap_add(a.z, taxi_asr(taxi_wrap_mul(taxi_wrap_sub(b.z, a.z), f), 12));
        return 0;
    }
    return -1;
}
