#pragma once

#include <cstddef>
#include <cstdint>

// Ten banks of 256 palette indices: entry i of bank b shows colour i at
// shade b. Banks 0 and 1 are the identity, banks 2..8 blend 2/8..8/8 of the
// way toward a target colour, bank 9 is the entry nearest the target.

enum {
    TAXI_SHADE_BANKS = 10,
    TAXI_SHADE_TABLE_SIZE = TAXI_SHADE_BANKS * 256,
    TAXI_SHADE_RECORD_SIZE = 20,
};

struct taxi_shade_table {
    uint8_t entries[TAXI_SHADE_TABLE_SIZE];
};
static_assert(sizeof(taxi_shade_table) == 2560);

// target is 0xRRGGBB. 1, or 0 writing nothing (enable 0, null pointer).
int taxi_shade_table_build(taxi_shade_table *table, const uint16_t *palette, uint32_t enable, uint32_t target);
// Every entry = byte 15 of 20-byte record `index`. 1, or 0 writing nothing.
int taxi_shade_table_material(taxi_shade_table *table, const uint8_t *records, size_t count, uint8_t index);
