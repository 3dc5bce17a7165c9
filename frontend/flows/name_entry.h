#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette.h"

// The name entry for a top-ten place under the Normal Rules: three letters
// picked on a rotating ring of 43 characters (the last is the end mark),
// each flying to its slot; after the third the ring turns to the end mark by
// itself, where confirm ends the entry.

enum : uint32_t {
    TAXI_NAME_RING = 43,
    TAXI_NAME_END_MARK = 42,
    TAXI_NAME_SLOTS = 16,
    TAXI_NAME_LETTERS = 3,
    TAXI_NAME_CHARACTERS_FILE_SIZE = 47,
    TAXI_NAME_LAYOUT_FILE_SIZE = 60,
    TAXI_NAME_EVENT_TURN = 1,
    TAXI_NAME_EVENT_PLACED = 2,
    TAXI_NAME_EVENT_ERASED = 4,
    TAXI_NAME_EVENT_DONE = 8,
};

// "results/name-characters.qvn": the tag "QVN1" and the 43 ring characters.
struct taxi_name_characters {
    uint8_t characters[TAXI_NAME_RING];
};

// "name-entry/layout.qnl": the tag "QNL1", 16 signed 16-bit x positions of
// the visible ring slots, then three letter slots of a 32-bit x and y in
// pixels.
struct taxi_name_point {
    int32_t x;
    int32_t y;
};
struct taxi_name_layout {
    int16_t slot_x[TAXI_NAME_SLOTS];
    taxi_name_point letters[TAXI_NAME_LETTERS];
};

struct taxi_name_entry {
    uint8_t ring_index; // 0..42, 42 the end mark
    uint8_t letters;    // 0..3 entered
    uint8_t flying;     // 1 while a picked letter flies to its slot
    uint8_t done;
    int8_t turn;      // -1, 0, +1
    int8_t auto_turn; // after the third letter, until the end mark
    int16_t turn_accumulator;
    uint16_t flight_ticks; // 0..15
    uint8_t initials[TAXI_NAME_LETTERS + 1];
    int32_t flight_position[2]; // 1/256 pixel
    int32_t flight_target[2];
    int32_t flight_step[2]; // per tick
    taxi_name_point slots[TAXI_NAME_LETTERS];
    uint16_t ring_y;
};
static_assert(sizeof(taxi_name_entry) == 68);
static_assert(offsetof(taxi_name_entry, initials) == 10);
static_assert(offsetof(taxi_name_entry, flight_position) == 16);
static_assert(offsetof(taxi_name_entry, slots) == 40);
static_assert(offsetof(taxi_name_entry, ring_y) == 64);

struct taxi_name_flow {
    taxi_name_entry entry;
    taxi_palette_fade fade;
    int16_t cap;
    uint8_t done;
};
static_assert(sizeof(taxi_name_flow) == 80);

struct taxi_name_glyph {
    uint8_t character; // ring index of the character
    uint8_t scaled;
    uint8_t centre;
    uint8_t zero;
    int32_t x;
    int32_t y;
    int16_t scale; // 8.8
    int16_t zero2;
};
static_assert(sizeof(taxi_name_glyph) == 16);

extern taxi_name_flow name_live_flow;

// In-memory readers (exact size, tag, end of file right after) and the path
// loaders over them; -1 (out untouched) on any fault.
int taxi_name_characters_decode(const uint8_t *bytes, size_t size, taxi_name_characters *out);
int taxi_name_layout_decode(const uint8_t *bytes, size_t size, taxi_name_layout *out);
int taxi_name_characters_load(taxi_name_characters *out, const char *path);
int taxi_name_layout_load(taxi_name_layout *out, const char *path);

// 1 for a place 1..10 under the Normal Rules (save byte 0 below 32), else 0.
int taxi_name_entry_eligible(uint8_t flags, uint32_t place);

int taxi_name_entry_begin(taxi_name_entry *entry, const taxi_name_layout *layout, uint16_t ring_y);
// Only the first of: the auto turn, a running turn, a flying letter, Left or
// Right, confirm, erase; nothing while blocked or done.
uint32_t taxi_name_entry_step(taxi_name_entry *entry, const taxi_name_characters *characters, uint32_t left,
                              uint32_t right, uint32_t confirm, uint32_t erase, uint32_t blocked);
int taxi_name_flow_begin(taxi_name_flow *flow, const taxi_name_layout *layout, uint16_t ring_y,
                         uint8_t divider, uint8_t reload);
uint32_t taxi_name_flow_step(taxi_name_flow *flow, const taxi_name_characters *characters, uint32_t ticks,
                             uint32_t left, uint32_t right, uint32_t confirm, uint32_t erase);

// The glyph of visible slot 0..15: character (ring index + slot - 8) mod 43
// at x = slot position + turn offset. -1 for null or a slot above 15.
int taxi_name_ring_glyph(const int16_t *slot_x, uint32_t ring_index, int32_t turn_offset, uint32_t slot, int32_t y,
                         taxi_name_glyph *glyph);
