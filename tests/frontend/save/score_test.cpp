/*
 * Checks how score rows are built, packed and inserted. A row is eight bytes: three initials, a
 * byte that inserts leave alone, a flags byte, and a 24-bit little-endian amount with cents in the
 * low 7 bits and dollars in the 17 above. Rows loaded from the results asset are the common start:
 * one test packs them into 32-bit words, another inserts runs into ten saved rows and checks that
 * the 100-row runtime ranking follows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frontend/save/score.h"
#include "frontend/save/score_file.h"
#include "tests/support/fixture.h"

namespace {

std::vector<uint8_t> row_bytes(const taxi_score_row &row)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&row);
    return std::vector<uint8_t>(p, p + 8);
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failed load
// the calling test still runs on.
taxi_score_ranking generated_rows()
{
    taxi_score_ranking rows{};
    EXPECT_EQ(taxi_score_file_load(fixture_asset_path("results/default-scores.qvs").c_str(), &rows), 0);
    return rows;
}

} // namespace

// Default rows have indexes 10 to 99 and hold 5,000 - 55 x (index - 10) dollars, so row 99 holds
// 5,000 - 55 x 89 = 105.
TEST(Score, DefaultRowsRunFrom5000DollarsDown55PerRow)
{
    taxi_score_row row;
    ASSERT_EQ(taxi_score_default_row(10, &row), 0);
    // 5,000 << 7 = 640,000 = 0x09C400, stored low byte first.
    EXPECT_EQ(row_bytes(row), (std::vector<uint8_t>{'R', 'U', 'X', 0, 0, 0x00, 0xC4, 0x09}));
    ASSERT_EQ(taxi_score_default_row(11, &row), 0); // 4,945 << 7 = 632,960
    EXPECT_EQ(row_bytes(row), (std::vector<uint8_t>{'R', 'U', 'X', 0, 0, 0x80, 0xA8, 0x09}));
    ASSERT_EQ(taxi_score_default_row(99, &row), 0); // 105 << 7 = 13,440
    EXPECT_EQ(row_bytes(row), (std::vector<uint8_t>{'R', 'U', 'X', 0, 0, 0x80, 0x34, 0x00}));
    EXPECT_EQ(taxi_score_default_row(9, &row), -1);
    EXPECT_EQ(taxi_score_default_row(100, &row), -1);
}

// A packed word equals bytes 4-7 of its row read as one little-endian number: flags in bits 0-7,
// cents in bits 8-14, dollars from bit 15.
TEST(Score, TablePacksFlagsCentsAndDollars)
{
    taxi_score_ranking rows = generated_rows();
    taxi_score_table table{};
    ASSERT_EQ(taxi_score_table_pack(&table, &rows), 0);
    EXPECT_EQ(table.values[0], (24680u << 15) | (50u << 8) | 0x01u); // "KES" 24,680.50, flags 0x01
    EXPECT_EQ(table.values[2], (15500u << 15) | 0xC3u);
    // The loaded ranking already holds the default rows from index 10; their flags and cents are
    // zero, so only the dollars remain.
    EXPECT_EQ(table.values[10], 5000u << 15);
    EXPECT_EQ(table.values[99], 105u << 15);
    EXPECT_EQ(taxi_score_table_pack(nullptr, &rows), -1);
}

TEST(Score, RankingInsertMovesRowsAndMirrorsThemIntoTheRuntimeRanking)
{
    const taxi_score_ranking start = generated_rows();
    const uint8_t initials[3] = {'N', 'E', 'W'};

    struct insert_case {
        const char *name;
        uint8_t settings_flags;
        uint32_t place, profile, driver, licence_class;
        int32_t dollars, cents;
        // 1 means inserted, 0 that the run does not qualify, and -1 a bad argument.
        int result;
        std::vector<uint8_t> row; // the new row at place - 1
    };
    // Only rule mode 0, bits 5-7 of the settings flags, takes a run: 0x1E sets lower bits and
    // passes, while 0x20 is mode 1 and 0x80 is mode 4.
    const std::vector<insert_case> cases = {
        // 30,000.42: 30,000 << 7 | 42 = 3,840,042 = 0x3A982A.
        {"place 1, profile 1", 0x00, 1, 1, 0, 0, 30000, 42, 1, {'N', 'E', 'W', 0, 0x01, 0x2A, 0x98, 0x3A}},
        // class 2 << 1 | driver 3 << 5 | slot 1 << 7 | 1 = 0xE5; 11,000 << 7 = 0x157C00.
        {"place 5, profile 2", 0x06, 5, 2, 3, 2, 11000, 0, 1, {'N', 'E', 'W', 0, 0xE5, 0x00, 0x7C, 0x15}},
        {"place 10 overwrites the last row", 0x1E, 10, 1, 1, 2, 5400, 99, 1,
         {'N', 'E', 'W', 0, 0x25, 0x63, 0x8C, 0x0A}},
        {"cents keep 7 bits", 0x00, 2, 1, 0, 1, 20000, 130, 1, {'N', 'E', 'W', 0, 0x03, 0x02, 0x10, 0x27}},
        // Beyond 17 bits the row holds the largest amount it can: 131,071.99.
        {"dollars saturate", 0x00, 1, 1, 0, 0, 200000, 5, 1, {'N', 'E', 'W', 0, 0x01, 0xE3, 0xFF, 0xFF}},
        {"timed rule mode", 0x20, 1, 1, 0, 0, 30000, 0, 0, {}},
        {"challenge rule mode", 0x80, 1, 1, 0, 0, 30000, 0, 0, {}},
        {"no profile", 0x00, 1, 0, 0, 0, 30000, 0, 0, {}},
        {"place 0", 0x00, 0, 1, 0, 0, 30000, 0, 0, {}},
        {"place 11", 0x00, 11, 1, 0, 0, 30000, 0, 0, {}},
        {"profile 3 has no slot", 0x00, 1, 3, 0, 0, 30000, 0, -1, {}},
    };
    for (const insert_case &c : cases) {
        taxi_score_row saved[10];
        std::memcpy(saved, start.rows, sizeof saved);
        // The mark is put in the saved rows only, so the two lists differ before the insert.
        saved[c.place == 5 ? 4 : 0].zero = 0x5A; // byte 3 of the row that takes the run stays
        taxi_score_row saved_before[10];
        std::memcpy(saved_before, saved, sizeof saved);
        taxi_score_ranking ranking = start;

        int r = taxi_score_insert(saved, &ranking, c.settings_flags, c.place, c.profile, c.driver, c.licence_class,
                                  initials, c.dollars, c.cents);
        ASSERT_EQ(r, c.result) << c.name;
        // Both lists must stay untouched when nothing is inserted; the mark would also reveal a
        // copy from one to the other.
        if (r != 1) {
            EXPECT_EQ(std::memcmp(saved, saved_before, sizeof saved), 0) << c.name;
            EXPECT_EQ(std::memcmp(&ranking, &start, sizeof ranking), 0) << c.name;
            continue;
        }
        uint32_t at = c.place - 1;
        std::vector<uint8_t> expected_row = c.row;
        expected_row[3] = saved_before[at].zero; // never written by an insert
        EXPECT_EQ(row_bytes(saved[at]), expected_row) << c.name;
        for (uint32_t i = 0; i < at; ++i)
            EXPECT_EQ(row_bytes(saved[i]), row_bytes(saved_before[i])) << c.name << " row " << i;
        // Rows below move down whole, byte 3 included, and the old last row drops out. At place 1
        // the mark therefore ends up in both row 0 and row 1.
        for (uint32_t i = at + 1; i < 10; ++i)
            EXPECT_EQ(row_bytes(saved[i]), row_bytes(saved_before[i - 1])) << c.name << " row " << i;
        // The runtime ranking's first ten rows become a copy of the saved ones, mark included.
        EXPECT_EQ(std::memcmp(ranking.rows, saved, sizeof saved), 0) << c.name;
        // The row pushed out of the saved ten does not move on into row 10.
        EXPECT_EQ(std::memcmp(&ranking.rows[10], &start.rows[10], 90 * 8), 0) << c.name;
    }

    taxi_score_row saved[10] = {};
    taxi_score_ranking ranking{};
    // Place and profile are valid here, so the null pointer alone causes each -1.
    EXPECT_EQ(taxi_score_insert(nullptr, &ranking, 0, 1, 1, 0, 0, initials, 1, 0), -1);
    EXPECT_EQ(taxi_score_insert(saved, nullptr, 0, 1, 1, 0, 0, initials, 1, 0), -1);
    EXPECT_EQ(taxi_score_insert(saved, &ranking, 0, 1, 1, 0, 0, nullptr, 1, 0), -1);
}
