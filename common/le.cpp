/*
 * Reads, skips and tag checks all funnel through one take step, which alone checks bounds and
 * moves the position; the typed reads then decode the bytes it returns.
 */
#include "common/le.h"

#include <cstring>

void taxi_le_cursor_init(taxi_le_cursor *cursor, const uint8_t *data, size_t size)
{
    if (!cursor)
        return;
    cursor->data = data;
    cursor->size = data ? size : 0;
    cursor->pos = 0;
    // Null data starts out failed, so even a zero-byte take is refused.
    cursor->failed = data ? 0 : 1;
}

size_t taxi_le_cursor_remaining(const taxi_le_cursor *cursor)
{
    if (!cursor || cursor->failed || cursor->pos > cursor->size)
        return 0;
    return cursor->size - cursor->pos;
}

const uint8_t *taxi_le_cursor_take(taxi_le_cursor *cursor, size_t n)
{
    if (!cursor)
        return nullptr;
    // Comparing n with what remains, rather than adding it to pos, cannot overflow; a refused take
    // leaves pos where it was.
    if (cursor->failed || taxi_le_cursor_remaining(cursor) < n) {
        cursor->failed = 1;
        return nullptr;
    }
    const uint8_t *p = cursor->data + cursor->pos;
    cursor->pos += n;
    return p;
}

int taxi_le_cursor_skip(taxi_le_cursor *cursor, size_t n)
{
    return taxi_le_cursor_take(cursor, n) ? 0 : -1;
}

int taxi_le_cursor_tag(taxi_le_cursor *cursor, const char tag[4])
{
    const uint8_t *p = taxi_le_cursor_take(cursor, 4);
    // A mismatch fails the cursor too, though the four bytes are already consumed.
    if (!p || !tag || std::memcmp(p, tag, 4) != 0) {
        if (cursor)
            cursor->failed = 1;
        return 0;
    }
    return 1;
}

uint8_t taxi_le_cursor_u8(taxi_le_cursor *cursor)
{
    const uint8_t *p = taxi_le_cursor_take(cursor, 1);
    return p ? taxi_le_u8(p) : 0;
}

uint16_t taxi_le_cursor_u16(taxi_le_cursor *cursor)
{
    const uint8_t *p = taxi_le_cursor_take(cursor, 2);
    return p ? taxi_le_u16(p) : 0;
}

uint32_t taxi_le_cursor_u32(taxi_le_cursor *cursor)
{
    const uint8_t *p = taxi_le_cursor_take(cursor, 4);
    return p ? taxi_le_u32(p) : 0;
}

int16_t taxi_le_cursor_i16(taxi_le_cursor *cursor)
{
    // The bytes FE FF read as 65,534 and become -2.
    return static_cast<int16_t>(taxi_le_cursor_u16(cursor));
}

int32_t taxi_le_cursor_i32(taxi_le_cursor *cursor)
{
    return static_cast<int32_t>(taxi_le_cursor_u32(cursor));
}
