/*
 * Checks how an amount is packed into a four-byte record and how a normal run is placed in a
 * profile's three-entry list. The insertion cases compare the returned place and the whole list,
 * so they cover ranking, shifting and the loss of the last entry together. Larger amounts come
 * first and equal ones keep the older entry ahead. A place of 0 means that nothing was stored.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "frontend/save/profile_score.h"
#include "tests/frontend/save_record_fixture.h"

namespace {

using save_record_fixture::entry; // entry(flags, dollars, cents)
using save_record_fixture::fill;
using save_record_fixture::read;
using save_record_fixture::words;

} // namespace

TEST(ProfileScore, RecordBytesArePackedFromValueAndHundredths)
{
    taxi_save_record record;
    ASSERT_EQ(taxi_save_record_pack(&record, 0x01, 1234, 56), 0);
    // byte 1 = (1234 << 7 | 56) & 255, byte 2 = 1234 >> 1 & 255, byte 3 = 1234 >> 9.
    EXPECT_EQ(record.bytes[0], 0x01);
    EXPECT_EQ(record.bytes[1], 0x38);
    EXPECT_EQ(record.bytes[2], 0x69);
    EXPECT_EQ(record.bytes[3], 0x02);
    EXPECT_EQ(taxi_save_record_word(&record), entry(0x01, 1234, 56));
    // The largest fields fill the word exactly: 17 bits of dollars, 7 of cents and 8 of flags.
    // Packing keeps 127 hundredths as given.
    ASSERT_EQ(taxi_save_record_pack(&record, 0x81, 0x1FFFF, 127), 0);
    EXPECT_EQ(taxi_save_record_word(&record), 0xFFFFFF81u);
}

TEST(ProfileScore, NormalRunsTakeTheirPlaceBehindEqualEntries)
{
    // The new run's flags: class 5 << 1 | driver 2 << 5 | slot 1 << 7 | 1.
    const uint32_t f = 0xCB;
    const words three = {entry(0x01, 100, 50), entry(0x23, 80, 0), entry(0x45, 50, 0)};
    struct insert_case {
        const char *name;
        words before;
        int32_t dollars, cents;
        int place;
        words after;
    };
    // An entry with bit 0 clear does not hold its place: a run of 10 goes above the invalid 200
    // and pushes the valid 50 out. Cents are masked, 130 & 127 = 2, but dollars above 0x1FFFF =
    // 131,071 become 131,071.99 instead of wrapping.
    const std::vector<insert_case> cases = {
        {"empty list", {0, 0, 0}, 10, 5, 1, {entry(f, 10, 5), 0, 0}},
        {"best run", three, 100, 51, 1, {entry(f, 100, 51), three[0], three[1]}},
        {"tie with the best goes second", three, 100, 50, 2, {three[0], entry(f, 100, 50), three[1]}},
        {"fewer cents goes second", three, 100, 49, 2, {three[0], entry(f, 100, 49), three[1]}},
        {"third place overwrites the last", three, 60, 0, 3, {three[0], three[1], entry(f, 60, 0)}},
        {"tie with the last is fourth", three, 50, 0, 0, three},
        {"below the last is fourth", three, 49, 99, 0, three},
        {"an invalid entry never stays ahead", {entry(0x01, 100, 0), entry(0x00, 200, 0), entry(0x01, 50, 0)}, 10,
         0, 2, {entry(0x01, 100, 0), entry(f, 10, 0), entry(0x00, 200, 0)}},
        {"cents keep 7 bits", {0, 0, 0}, 7, 130, 1, {entry(f, 7, 2), 0, 0}},
        {"dollars beyond 17 bits store the largest amount", three, 200000, 0, 1,
         {entry(f, 0x1FFFF, 99), three[0], three[1]}},
    };
    for (const insert_case &c : cases) {
        taxi_save_record list[3];
        fill(list, c.before);
        EXPECT_EQ(taxi_profile_score_insert(list, 1, 2, 5, c.dollars, c.cents), c.place) << c.name;
        EXPECT_EQ(read(list), c.after) << c.name;
    }

    taxi_save_record list[3];
    fill(list, three);
    // Slot 2 is refused even though 500 would beat the whole list.
    EXPECT_EQ(taxi_profile_score_insert(list, 2, 0, 0, 500, 0), 0);
    EXPECT_EQ(read(list), three);
    EXPECT_EQ(taxi_profile_score_insert(nullptr, 0, 0, 0, 500, 0), 0);
    // Class and driver keep their widths and cannot reach the neighbouring bits.
    fill(list, {0, 0, 0});
    // Driver 7 & 3 = 3 and class 17 & 15 = 1, so the slot bit stays 0.
    EXPECT_EQ(taxi_profile_score_insert(list, 0, 7, 17, 1, 0), 1);
    EXPECT_EQ(taxi_save_record_word(&list[0]), entry(0x01 | 1 << 1 | 3 << 5, 1, 0));
}
