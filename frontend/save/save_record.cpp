/*
 * Packs a list entry into four bytes and reads its fields back by shifting the same little-endian
 * word. A null record reads as word 0, so it counts as invalid with no value. Packing cuts a value
 * that is too large, so callers clamp it first.
 */
#include "frontend/save/save_record.h"

#include "common/le.h"

uint32_t taxi_save_record_word(const taxi_save_record *record)
{
    return record ? taxi_le_u32(record->bytes) : 0;
}

int taxi_save_record_valid(const taxi_save_record *record)
{
    return (taxi_save_record_word(record) & TAXI_SAVE_RECORD_VALID) != 0 ? 1 : 0;
}

uint32_t taxi_save_record_value(const taxi_save_record *record)
{
    return taxi_save_record_word(record) >> 15;
}

uint32_t taxi_save_record_hundredths(const taxi_save_record *record)
{
    return (taxi_save_record_word(record) >> 8) & 0x7Fu;
}

uint8_t taxi_save_record_flags(uint32_t licence_class, uint32_t driver, uint32_t slot)
{
    // Class 3, driver 2 and slot 1 give 1 + 6 + 64 + 128 = 199.
    return static_cast<uint8_t>(TAXI_SAVE_RECORD_VALID | (licence_class & 0xFu) << 1 | (driver & 3u) << 5 |
                                (slot & 1u) << 7);
}

int taxi_save_record_pack(taxi_save_record *record, uint8_t flags, uint32_t value, uint32_t hundredths)
{
    if (!record)
        return -1;
    hundredths &= 0x7Fu;
    record->bytes[0] = flags;
    // The value's lowest bit shares this byte with the hundredths: 301 and 50 give bytes 178, 150
    // and 0.
    record->bytes[1] = static_cast<uint8_t>((value << 7 | hundredths) & 0xFFu);
    record->bytes[2] = static_cast<uint8_t>((value >> 1) & 0xFFu);
    record->bytes[3] = static_cast<uint8_t>((value >> 9) & 0xFFu);
    return 0;
}

uint32_t taxi_save_record_value_clamp(int32_t value, int *saturated)
{
    int over = value > static_cast<int32_t>(TAXI_SAVE_RECORD_VALUE_MAX);
    if (saturated)
        *saturated = over;
    if (value < 0)
        return 0;
    return over ? TAXI_SAVE_RECORD_VALUE_MAX : static_cast<uint32_t>(value);
}

int taxi_save_record_list_put(taxi_save_record *list, uint32_t position, const taxi_save_record *record)
{
    if (!list || !record || position >= TAXI_SAVE_RECORD_LIST)
        return -1;
    taxi_save_record entry = *record; // the record may live in the list itself
    // Runs from the end so that each entry is copied before it is overwritten; position 2 moves
    // nothing.
    for (uint32_t i = TAXI_SAVE_RECORD_LIST - 1; i > position; --i)
        list[i] = list[i - 1];
    list[position] = entry;
    return 0;
}
