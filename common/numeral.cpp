/*
 * Both readers scan on a local copy of the position and share one parser for blanks, sign and
 * digits; each then applies its own range and commits value and position together, so a refusal
 * changes neither.
 */
#include "common/numeral.h"

namespace {

// The sign and the magnitude; false when no digit follows the blanks and the
// sign. A magnitude past 32 bits stops counting there, which every caller
// refuses.
bool read_numeral(const uint8_t *bytes, size_t size, size_t *pos, bool *negative, uint64_t *magnitude)
{
    if (!bytes || !pos)
        return false;
    size_t p = *pos;
    while (p < size && taxi_numeral_blank(bytes[p]))
        ++p;
    *negative = false;
    if (p < size && (bytes[p] == '+' || bytes[p] == '-'))
        *negative = bytes[p++] == '-';
    if (p >= size || bytes[p] < '0' || bytes[p] > '9')
        return false;
    uint64_t value = 0;
    // Digits past the limit are still consumed but no longer added: value is at most 4,294,967,295
    // before a step, so it peaks at 42,949,672,959 and cannot wrap 64 bits.
    for (; p < size && bytes[p] >= '0' && bytes[p] <= '9'; ++p)
        if (value <= UINT32_MAX)
            value = value * 10 + static_cast<uint64_t>(bytes[p] - '0');
    *magnitude = value;
    *pos = p;
    return true;
}

} // namespace

bool taxi_numeral_blank(uint8_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int taxi_numeral_u32(const uint8_t *bytes, size_t size, size_t *pos, uint32_t *out)
{
    if (!pos || !out)
        return -1;
    size_t p = *pos;
    bool negative = false;
    uint64_t magnitude = 0;
    if (!read_numeral(bytes, size, &p, &negative, &magnitude) || magnitude > UINT32_MAX)
        return -1;
    const uint32_t value = static_cast<uint32_t>(magnitude);
    *out = negative ? 0u - value : value;
    *pos = p;
    return 0;
}

int taxi_numeral_i32(const uint8_t *bytes, size_t size, size_t *pos, int32_t *out)
{
    if (!pos || !out)
        return -1;
    size_t p = *pos;
    bool negative = false;
    uint64_t magnitude = 0;
    // The negative side allows one more: -2147483648 has magnitude 2^31, whose unsigned negation
    // is the same bit pattern and casts to INT32_MIN.
    if (!read_numeral(bytes, size, &p, &negative, &magnitude) ||
        magnitude > (negative ? uint64_t{1} << 31 : uint64_t{INT32_MAX}))
        return -1;
    *out = negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(magnitude)) : static_cast<int32_t>(magnitude);
    *pos = p;
    return 0;
}
