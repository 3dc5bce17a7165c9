/*
 * Turns the strips file into the six roles a menu row draws with. Parsing yields five records that
 * borrow the file's bytes, so those must outlive the strips; the set builder copies them and
 * derives the sixth. Sizes above 64 and indices above 15 are caught only by the separate validity
 * check.
 */
#include "frontend/compose/menu_strips.h"

#include <cstring>

#include "common/le.h"

int taxi_menu_strips_parse(const uint8_t *bytes, size_t size, taxi_menu_strip records[TAXI_STRIP_RECORDS])
{
    if (!bytes || !records || size != TAXI_MENU_STRIPS_FILE_BYTES || std::memcmp(bytes, "NMS1", 4) != 0)
        return TAXI_MENU_STRIPS_HEADER;
    taxi_menu_strip next[TAXI_STRIP_RECORDS]{};
    size_t at = 4;
    for (uint32_t k = 0; k < TAXI_STRIP_RECORDS; ++k) {
        if (size - at < 8)
            return TAXI_MENU_STRIPS_METRICS;
        const uint32_t w = taxi_le_u16(bytes + at), h = taxi_le_u16(bytes + at + 2);
        const size_t pixels = size_t{w} * h;
        // Keeps at within size, so the unsigned subtractions here and in the next round cannot
        // wrap.
        if (pixels == 0 || pixels > size - at - 8)
            return TAXI_MENU_STRIPS_PIXELS;
        next[k] = {w, h, taxi_le_i16(bytes + at + 4), taxi_le_i16(bytes + at + 6), bytes + at + 8, 0};
        at += 8 + pixels;
    }
    if (at != size)
        return TAXI_MENU_STRIPS_TRAILING;
    std::memcpy(records, next, sizeof next);
    return 0;
}

int taxi_menu_strip_set_from_records(taxi_menu_strip_set *set, const taxi_menu_strip records[TAXI_STRIP_RECORDS])
{
    if (!set || !records)
        return -1;
    for (uint32_t k = 0; k < TAXI_STRIP_RECORDS; ++k)
        set->strips[k] = records[k];
    taxi_menu_strip right = records[TAXI_STRIP_SELECTED + TAXI_STRIP_LEFT];
    // A left cap 16 wide with hotspot x 3 gives 16 - 8 - 3 = 5.
    right.x = static_cast<int32_t>(right.width) - 8 - right.x;
    right.mirrored = right.mirrored ? 0 : 1;
    set->strips[TAXI_STRIP_SELECTED + TAXI_STRIP_RIGHT] = right;
    return 0;
}

int taxi_menu_strip_valid(const taxi_menu_strip *strip)
{
    if (!strip || !strip->pixels || strip->width < 1 || strip->width > 64 || strip->height < 1 || strip->height > 64)
        return 0;
    for (size_t i = 0; i < size_t{strip->width} * strip->height; ++i)
        if (strip->pixels[i] > 15)
            return 0;
    return 1;
}
