/*
 * Builds tables of ten 256-byte rows that turn a palette index into the index of a similar colour
 * shifted toward a target. Rows 0 and 1 map each index to itself, rows 2 to 8 move j eighths of
 * the way, and row 9 holds the target's nearest entry throughout. A material table instead repeats
 * one record byte everywhere.
 */
#include "display/palette/shade_table.h"

#include <climits>
#include <cstring>

namespace {

uint32_t channel(uint16_t c, int shift) { return (c >> shift) & 0x1F; }

// Nearest palette entry by Manhattan distance over all 256 entries; ties
// keep the lowest index.
uint8_t nearest_entry(const uint16_t *palette, int32_t r, int32_t g, int32_t b)
{
    int32_t best = INT32_MAX;
    int found = 0;
    for (int i = 0; i < 256; ++i) {
        auto diff = [](int32_t x, int32_t y) { return x > y ? x - y : y - x; };
        const int32_t d = diff(static_cast<int32_t>(channel(palette[i], 0)), r) +
                          diff(static_cast<int32_t>(channel(palette[i], 5)), g) +
                          diff(static_cast<int32_t>(channel(palette[i], 10)), b);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return static_cast<uint8_t>(found);
}

// c + floor((t - c) x j / 8).
int32_t blend(int32_t c, int32_t t, int32_t j)
{
    const int32_t p = (t - c) * j;
    // Integer division truncates toward zero, so negative products are floored by hand: c 10, t 3,
    // j 2 gives p = -14, then -(21 / 8) = -2 and a result of 8.
    return c + (p >= 0 ? p / 8 : -((-p + 7) / 8));
}

} // namespace

int taxi_shade_table_build(taxi_shade_table *table, const uint16_t *palette, uint32_t enable, uint32_t target)
{
    if (!table || !palette || enable == 0)
        return 0;
    // Keeps the top five bits of each 8-bit channel, red highest: 0xFF8000 becomes 31, 16, 0.
    const int32_t tr = static_cast<int32_t>((target >> 19) & 0x1F);
    const int32_t tg = static_cast<int32_t>((target >> 11) & 0x1F);
    const int32_t tb = static_cast<int32_t>((target >> 3) & 0x1F);
    taxi_shade_table t;
    for (int i = 0; i < 256; ++i) {
        t.entries[i] = static_cast<uint8_t>(i);
        t.entries[256 + i] = static_cast<uint8_t>(i);
        const int32_t r = static_cast<int32_t>(channel(palette[i], 0));
        const int32_t g = static_cast<int32_t>(channel(palette[i], 5));
        const int32_t b = static_cast<int32_t>(channel(palette[i], 10));
        for (int j = 2; j <= 8; ++j)
            t.entries[j * 256 + i] = nearest_entry(palette, blend(r, tr, j), blend(g, tg, j), blend(b, tb, j));
    }
    // Equals row 8, where the blend reaches the target exactly.
    std::memset(t.entries + 9 * 256, nearest_entry(palette, tr, tg, tb), 256);
    *table = t;
    return 1;
}

int taxi_shade_table_material(taxi_shade_table *table, const uint8_t *records, size_t count, uint8_t index)
{
    if (!table || !records || index >= 128 || index >= count)
        return 0;
    std::memset(table->entries, records[size_t{index} * TAXI_SHADE_RECORD_SIZE + 15], TAXI_SHADE_TABLE_SIZE);
    return 1;
}
