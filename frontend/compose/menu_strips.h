#pragma once

#include <cstddef>
#include <cstdint>

// Menu strips: small pictures of 4-bit palette indices (0 transparent)
// drawn with a 16-colour strip palette, placed by their hotspot.
struct taxi_menu_strip {
    uint32_t width;  // 1..64
    uint32_t height; // 1..64
    int32_t x;       // hotspot
    int32_t y;
    const uint8_t *pixels; // width x height indices, row-major
    uint32_t mirrored;     // non-zero: column c reads column width - 1 - c
};

// The six roles a menu row draws with: left cap, middle piece and right cap
// of ordinary rows, then of the selected row.
enum : uint32_t {
    TAXI_STRIP_LEFT = 0,
    TAXI_STRIP_MIDDLE = 1,
    TAXI_STRIP_RIGHT = 2,
    TAXI_STRIP_SELECTED = 3, // added to a role for the selected row
    TAXI_STRIP_ROLES = 6,
    TAXI_STRIP_RECORDS = 5,
};

struct taxi_menu_strip_set {
    taxi_menu_strip strips[TAXI_STRIP_ROLES];
};

// The strips file ("NMS1", then five strips of u16 width, u16 height, i16 x,
// i16 y and width x height indices, the fifth ending the 1,588 bytes).
enum : uint32_t { TAXI_MENU_STRIPS_FILE_BYTES = 1588 };
enum {
    TAXI_MENU_STRIPS_HEADER = -1,    // wrong size or magic
    TAXI_MENU_STRIPS_METRICS = -2,   // a strip header does not fit
    TAXI_MENU_STRIPS_PIXELS = -3,    // a strip is empty or its pixels do not fit
    TAXI_MENU_STRIPS_TRAILING = -4,  // the fifth strip ends before the end
};

// Decodes the file image into five records pointing into `bytes`. 0, or one
// of the negative codes above with `records` untouched.
int taxi_menu_strips_parse(const uint8_t *bytes, size_t size, taxi_menu_strip records[TAXI_STRIP_RECORDS]);

// The file stores five records: the ordinary left cap, middle and right
// cap, then the selected left cap and middle. The selected right cap is the
// selected left cap mirrored about the row's centre: its columns reversed
// and its hotspot x moved so that it ends where an 8-pixel right cap ends
// (width - 8 - hotspot x). 0, or -1 for a null argument.
int taxi_menu_strip_set_from_records(taxi_menu_strip_set *set, const taxi_menu_strip records[TAXI_STRIP_RECORDS]);

// The index at (column, row) of a strip, mirroring applied.
inline uint8_t taxi_menu_strip_index(const taxi_menu_strip *strip, uint32_t column, uint32_t row)
{
    const uint32_t c = strip->mirrored ? strip->width - 1 - column : column;
    return strip->pixels[size_t{row} * strip->width + c];
}

// 1 when the strip has pixels, a size of 1..64 each way and indices 0..15.
int taxi_menu_strip_valid(const taxi_menu_strip *strip);
