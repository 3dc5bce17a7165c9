/*
 * Turns a score file image into the runtime ranking. The loader reads the file into a buffer of
 * exactly the accepted size and passes it to the decoder, which walks it with a cursor.
 */
#include "frontend/save/score_file.h"

#include <cstring>

#include "common/file.h"
#include "common/le.h"

int taxi_score_file_decode(const uint8_t *bytes, size_t size, taxi_score_ranking *out)
{
    if (!bytes || !out || size != TAXI_SCORE_FILE_SIZE)
        return -1;
    taxi_le_cursor cursor;
    taxi_le_cursor_init(&cursor, bytes, size);
    int tagged = taxi_le_cursor_tag(&cursor, "QVS1");
    uint32_t count = taxi_le_cursor_u32(&cursor);
    const uint8_t *rows = taxi_le_cursor_take(&cursor, sizeof(taxi_score_ranking));
    if (!tagged || cursor.failed || count != TAXI_SCORE_ROWS || !rows || taxi_le_cursor_remaining(&cursor) != 0)
        return -1;
    // The output is first written here, after all the checks, so a refused image cannot leave a
    // half-filled ranking.
    std::memcpy(out->rows, rows, sizeof out->rows);
    return 0;
}

int taxi_score_file_load(const char *path, taxi_score_ranking *out)
{
    if (!path || !out)
        return -1;
    uint8_t bytes[TAXI_SCORE_FILE_SIZE];
    if (taxi_file_read_exact(path, bytes, sizeof bytes) != 0)
        return -1;
    return taxi_score_file_decode(bytes, sizeof bytes, out);
}
