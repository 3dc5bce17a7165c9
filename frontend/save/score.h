#pragma once

#include <cstddef>
#include <cstdint>

// The ranking: 100 rows best first. Rows 0..9 are persisted in the save
// block; rows 10..99 are fixed defaults that never change.

// One ranking row (8 bytes): initials, a zero byte that inserts never write,
// flags (bit 0 valid, bits 1-4 licence class, bits 5-6 driver, bit 7 profile
// slot) and a little-endian 24-bit value = dollars << 7 | cents.
struct taxi_score_row {
    uint8_t initials[3];
    uint8_t zero;
    uint8_t flags;
    uint8_t value[3];
};
static_assert(sizeof(taxi_score_row) == 8);
static_assert(offsetof(taxi_score_row, flags) == 4);
static_assert(offsetof(taxi_score_row, value) == 5);

enum : uint32_t {
    TAXI_SCORE_ROWS = 100,
    TAXI_SCORE_SAVED_ROWS = 10,
    TAXI_SCORE_DOLLARS_MAX = 0x1FFFF,        // 17 bits of dollars above 7 bits of cents
    TAXI_SCORE_DEFAULT_TOP_DOLLARS = 5000,   // row 10
    TAXI_SCORE_DEFAULT_STEP_DOLLARS = 55,    // less for every further row (row 99: 105)
};

// The runtime ranking (`native_score_rows`), 800 bytes.
struct taxi_score_ranking {
    taxi_score_row rows[TAXI_SCORE_ROWS];
};
static_assert(sizeof(taxi_score_ranking) == 800);

// The packed ranking the fare rules place a run with: entry i is bytes 4-7 of
// row i read as a little-endian u32, i.e. dollars << 15 | cents << 8 | flags.
struct taxi_score_table {
    uint32_t values[TAXI_SCORE_ROWS];
};
static_assert(sizeof(taxi_score_table) == 400);

// Built-in row 10..99: initials "RUX", zero byte and flags 0, value 5,000
// dollars for row 10 and 55 less per row. -1 for a row outside 10..99.
int taxi_score_default_row(uint32_t index, taxi_score_row *out);

// bytes 4-7 of the row as a little-endian u32; 0 for a null row.
uint32_t taxi_score_row_word(const taxi_score_row *row);

// Ranking insert of a finished run. Not eligible (0, nothing written) when
// settings byte 0 is 32 or more (any rule mode but the Normal Rules), the
// profile number is 0 or the place is outside 1..10. Otherwise rows place-1..8
// of the ten persisted rows move down one (row 9 falls off; place 10 moves
// nothing), row place-1 takes the initials, the flags class << 1 | driver << 5
// | (profile number - 1) << 7 | 1 (each kept to its width) and the value
// dollars << 7 | (cents & 127), its byte 3 unchanged, and the ten rows are
// copied into rows 0..9 of the runtime ranking; 1. Dollars beyond the 17 bits
// of the value are stored as 131,071.99. -1 for a null pointer or a profile
// number above 2 (which has no slot bit).
int taxi_score_insert(taxi_score_row *saved_rows, taxi_score_ranking *ranking, uint8_t settings_flags, uint32_t place,
                      uint32_t profile_number, uint32_t driver, uint32_t licence_class, const uint8_t *initials,
                      int32_t dollars, int32_t cents);

// Fills the table from the 100 rows; -1 for a null argument.
int taxi_score_table_pack(taxi_score_table *table, const taxi_score_ranking *ranking);
