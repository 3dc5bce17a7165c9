/*
 * Keeps the money ranking: it makes the built-in lower rows, inserts a run into the ten saved rows
 * and packs the rows into words for a table. A row's value holds the dollars above seven bits of
 * cents, and with the flags it forms a word laid out like a profile record. The insert trusts the
 * caller's place and compares no amounts.
 */
#include "frontend/save/score.h"

#include <cstring>

#include "common/le.h"

namespace {

void put_value(taxi_score_row *row, uint32_t value)
{
    row->value[0] = static_cast<uint8_t>(value);
    row->value[1] = static_cast<uint8_t>(value >> 8);
    row->value[2] = static_cast<uint8_t>(value >> 16);
}

} // namespace

int taxi_score_default_row(uint32_t index, taxi_score_row *out)
{
    if (!out || index < TAXI_SCORE_SAVED_ROWS || index >= TAXI_SCORE_ROWS)
        return -1;
    taxi_score_row row{};
    std::memcpy(row.initials, "RUX", 3);
    // Row 10 gets the top amount and each later row one step less; the index check above keeps the
    // subtraction from wrapping.
    uint32_t dollars = TAXI_SCORE_DEFAULT_TOP_DOLLARS - TAXI_SCORE_DEFAULT_STEP_DOLLARS * (index - TAXI_SCORE_SAVED_ROWS);
    put_value(&row, dollars << 7);
    *out = row;
    return 0;
}

uint32_t taxi_score_row_word(const taxi_score_row *row)
{
    // The word spans the flags and the three value bytes: read it from the
    // row's bytes rather than past the end of the one-byte flags member.
    return row ? taxi_le_u32(reinterpret_cast<const uint8_t *>(row) + offsetof(taxi_score_row, flags)) : 0;
}

int taxi_score_insert(taxi_score_row *saved_rows, taxi_score_ranking *ranking, uint8_t settings_flags, uint32_t place,
                      uint32_t profile_number, uint32_t driver, uint32_t licence_class, const uint8_t *initials,
                      int32_t dollars, int32_t cents)
{
    if (!saved_rows || !ranking || !initials || profile_number > 2)
        return -1;
    // Flags of 32 or more mean a rule mode other than 0. These cases answer 0 rather than -1, so a
    // commit still goes through without a ranking entry.
    if (settings_flags >= 32 || profile_number == 0 || place < 1 || place > TAXI_SCORE_SAVED_ROWS)
        return 0;

    uint32_t money_dollars;
    uint32_t money_cents;
    // Negative dollars need their own branch, since the unsigned cast below would turn them into a
    // huge amount and store the maximum.
    if (dollars < 0) {
        money_dollars = 0;
        money_cents = static_cast<uint32_t>(cents) & 0x7Fu;
    } else if (static_cast<uint32_t>(dollars) > TAXI_SCORE_DOLLARS_MAX) {
        money_dollars = TAXI_SCORE_DOLLARS_MAX;
        money_cents = 99;
    } else {
        money_dollars = static_cast<uint32_t>(dollars);
        money_cents = static_cast<uint32_t>(cents) & 0x7Fu;
    }

    taxi_score_row rows[TAXI_SCORE_SAVED_ROWS];
    std::memcpy(rows, saved_rows, sizeof rows);
    uint32_t at = place - 1;
    // Place 9 moves only the ninth row down, and the old tenth is lost.
    for (uint32_t i = TAXI_SCORE_SAVED_ROWS - 1; i > at; --i)
        rows[i] = rows[i - 1];
    taxi_score_row *row = &rows[at];
    std::memcpy(row->initials, initials, 3);
    // The profile number is at least 1 here, so profile 2 sets bit 7 and profile 1 leaves it
    // clear.
    row->flags = static_cast<uint8_t>(1u | (licence_class & 0xFu) << 1 | (driver & 3u) << 5 | (profile_number - 1) << 7);
    put_value(row, money_dollars << 7 | money_cents);

    std::memcpy(saved_rows, rows, sizeof rows);
    std::memcpy(ranking->rows, rows, sizeof rows);
    return 1;
}

int taxi_score_table_pack(taxi_score_table *table, const taxi_score_ranking *ranking)
{
    if (!table || !ranking)
        return -1;
    for (uint32_t i = 0; i < TAXI_SCORE_ROWS; ++i)
        table->values[i] = taxi_score_row_word(&ranking->rows[i]);
    return 0;
}
