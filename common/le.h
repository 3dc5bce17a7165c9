#pragma once

#include <cstddef>
#include <cstdint>

// Little-endian field access. The readers take a pointer the caller has
// already checked against the buffer's size; the cursor does the checking
// itself and latches a failure that stays set.

inline uint8_t taxi_le_u8(const uint8_t *p) { return p[0]; }
inline uint16_t taxi_le_u16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t taxi_le_u32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t taxi_le_u64(const uint8_t *p)
{
    return static_cast<uint64_t>(taxi_le_u32(p)) | (static_cast<uint64_t>(taxi_le_u32(p + 4)) << 32);
}
inline int8_t taxi_le_i8(const uint8_t *p) { return static_cast<int8_t>(p[0]); }
inline int16_t taxi_le_i16(const uint8_t *p) { return static_cast<int16_t>(taxi_le_u16(p)); }
inline int32_t taxi_le_i32(const uint8_t *p) { return static_cast<int32_t>(taxi_le_u32(p)); }

inline void taxi_le_put_u8(uint8_t *p, uint8_t v) { p[0] = v; }
inline void taxi_le_put_u16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void taxi_le_put_u32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void taxi_le_put_u64(uint8_t *p, uint64_t v)
{
    taxi_le_put_u32(p, static_cast<uint32_t>(v));
    taxi_le_put_u32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void taxi_le_put_i16(uint8_t *p, int16_t v) { taxi_le_put_u16(p, static_cast<uint16_t>(v)); }
inline void taxi_le_put_i32(uint8_t *p, int32_t v) { taxi_le_put_u32(p, static_cast<uint32_t>(v)); }

// A bounds-checked reading position in a byte buffer. Every read past the end
// sets `failed` and yields 0; callers test `failed` once after a group of
// reads instead of after each.
struct taxi_le_cursor {
    const uint8_t *data;
    size_t size;
    size_t pos;
    int failed;
};

void taxi_le_cursor_init(taxi_le_cursor *cursor, const uint8_t *data, size_t size);
// Remaining bytes after the position (0 for a failed cursor).
size_t taxi_le_cursor_remaining(const taxi_le_cursor *cursor);
// Returns the current position's pointer and advances by n, or null (and
// fails) when fewer than n bytes remain.
const uint8_t *taxi_le_cursor_take(taxi_le_cursor *cursor, size_t n);
int taxi_le_cursor_skip(taxi_le_cursor *cursor, size_t n);
// 1 when the next four bytes are the tag, else 0 (and the cursor fails).
int taxi_le_cursor_tag(taxi_le_cursor *cursor, const char tag[4]);
uint8_t taxi_le_cursor_u8(taxi_le_cursor *cursor);
uint16_t taxi_le_cursor_u16(taxi_le_cursor *cursor);
uint32_t taxi_le_cursor_u32(taxi_le_cursor *cursor);
int16_t taxi_le_cursor_i16(taxi_le_cursor *cursor);
int32_t taxi_le_cursor_i32(taxi_le_cursor *cursor);
