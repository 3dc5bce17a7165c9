#pragma once

#include <cstddef>
#include <cstdint>

// One entry of a profile's top-three lists, stored as a little-endian u32:
//   bit 0      valid
//   bits 1-4   class (Normal-mode lists: the run's licence class; challenge
//              lists: carried over from the entry that held the position)
//   bits 5-6   driver 0..3
//   bit 7      profile slot 0..1
//   bits 8-14  hundredths (cents; hundredths of a distance unit; else 0)
//   bits 15-31 the whole value (dollars, distance units, score, limit - time)
struct taxi_save_record {
    uint8_t bytes[4];
};
static_assert(sizeof(taxi_save_record) == 4);

enum : uint32_t {
    TAXI_SAVE_RECORD_LIST = 3,            // entries of one list, best first
    TAXI_SAVE_RECORD_VALUE_MAX = 0x1FFFF, // 17 bits of whole value
    TAXI_SAVE_RECORD_HUNDREDTHS_MAX = 99,
    TAXI_SAVE_RECORD_VALID = 0x01,
    TAXI_SAVE_RECORD_CLASS_MASK = 0x1E,
};

// The record read as its little-endian word; 0 for a null record.
uint32_t taxi_save_record_word(const taxi_save_record *record);
int taxi_save_record_valid(const taxi_save_record *record);
uint32_t taxi_save_record_value(const taxi_save_record *record);
uint32_t taxi_save_record_hundredths(const taxi_save_record *record);

// Flags byte of a new entry: bit 0 set, class in bits 1-4, driver in bits
// 5-6, slot in bit 7; each field is kept to its width.
uint8_t taxi_save_record_flags(uint32_t licence_class, uint32_t driver, uint32_t slot);

// Writes the entry byte by byte: byte 0 the flags, byte 1 = (value << 7 |
// hundredths) & 255, byte 2 = (value >> 1) & 255, byte 3 = (value >> 9) & 255.
// Hundredths keep their low 7 bits, the value its low 17.
int taxi_save_record_pack(taxi_save_record *record, uint8_t flags, uint32_t value, uint32_t hundredths);

// A run's whole value brought into the 17 bits an entry holds: negative
// values read 0 and values above the field read its maximum, so a large
// result is stored as the largest one the list can show rather than wrapping
// to a small one. *saturated (when given) is set to 1 when the value was above
// the maximum, else 0.
uint32_t taxi_save_record_value_clamp(int32_t value, int *saturated);

// Puts `record` at `position` of a three-entry list: the entries from the
// position move down by one and the last one is lost. -1 for a null argument
// or a position above 2.
int taxi_save_record_list_put(taxi_save_record *list, uint32_t position, const taxi_save_record *record);
