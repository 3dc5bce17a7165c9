/*
 * Checks the six insertions that put a challenge result into a three-entry record list. A case
 * fills the list from packed words, calls one insertion, then compares the returned place and the
 * three words left behind. Four of the functions subtract a clock value from a limit and rank the
 * smaller time first, while drift and jump rank the larger amount first. A place of 0 means the
 * result did not enter. The closing loop puts the six functions through the same slot and null
 * pointer checks.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "frontend/save/challenge_insert.h"
#include "tests/frontend/save_record_fixture.h"

namespace {

using save_record_fixture::entry;
using save_record_fixture::fill;
using save_record_fixture::read;
using save_record_fixture::words;
using insert_fn = int (*)(taxi_save_record *, uint32_t, uint32_t, int32_t);

} // namespace

TEST(ChallengeInsert, EachChallengeOrdersAndPacksItsValue)
{
    // Driver 3, slot 0: 3 << 5 | 1 = 0x61, with bits 1-4 from the displaced entry.
    // Existing entries carry classes 1, 2 and 3 in bits 1-4.
    const uint32_t d = 0x61;
    // Both lists start in rank order, smallest time first here and largest amount first in the
    // next one. Masked with 0x1E, the flags 0x03, 0x25 and 0x47 give 0x02, 0x04 and 0x06, so the
    // class bits of a new entry show which entry it displaced.
    const words timed = {entry(0x03, 100), entry(0x25, 250), entry(0x47, 400)};
    const words larger = {entry(0x03, 40, 50), entry(0x25, 30), entry(0x47, 10)};
    struct insert_case {
        const char *name;
        insert_fn insert;
        words before;
        int32_t value;
        int place;
        words after;
    };
    // A result equal to an entry goes below it: 1,200 - 1,100 = 100 ties the first time and lands
    // second, and 1,200 - 800 = 400 ties the last and changes nothing. For the jump, 128 x 100 >>
    // 8 = 50 ties 40.50, while 131 x 100 >> 8 = 51 beats it.
    const std::vector<insert_case> cases = {
        // Flag: 1,200 - clock left, smaller first.
        {"flag best", taxi_challenge_flag_insert, timed, 1199, 1, {entry(d | 0x02, 1), timed[0], timed[1]}},
        {"flag ties go below", taxi_challenge_flag_insert, timed, 1100, 2, {timed[0], entry(d | 0x04, 100), timed[1]}},
        {"flag third", taxi_challenge_flag_insert, timed, 801, 3, {timed[0], timed[1], entry(d | 0x06, 399)}},
        {"flag tie with the last is fourth", taxi_challenge_flag_insert, timed, 800, 0, timed},
        // The clock is taken as 16 bits: 0x104B0 reads 1,200, so 0 elapsed.
        {"flag clock read as 16 bits", taxi_challenge_flag_insert, timed, 0x104B0, 1,
         {entry(d | 0x02, 0), timed[0], timed[1]}},
        {"ball limit 2700", taxi_challenge_ball_insert, timed, 2500, 2, {timed[0], entry(d | 0x04, 200), timed[1]}},
        {"turn limit 2100", taxi_challenge_turn_insert, timed, 1851, 2, {timed[0], entry(d | 0x04, 249), timed[1]}},
        {"bound limit 2400", taxi_challenge_bound_insert, timed, 2250, 2, {timed[0], entry(d | 0x04, 150), timed[1]}},
        // Drift: the score, larger first.
        {"drift ties go below", taxi_challenge_drift_insert, larger, 30, 3, {larger[0], larger[1], entry(d | 0x06, 30)}},
        {"drift best", taxi_challenge_drift_insert, larger, 41, 1, {entry(d | 0x02, 41), larger[0], larger[1]}},
        {"drift score read as 16 bits", taxi_challenge_drift_insert, larger, 0x10000 + 35, 2,
         {larger[0], entry(d | 0x04, 35), larger[1]}},
        {"drift negative score stores 0", taxi_challenge_drift_insert, {0, 0, 0}, -3, 1, {entry(d, 0), 0, 0}},
        // Jump: 24.8 distance, whole units then hundredths = (low 8 bits x 100) >> 8.
        {"jump equal distance goes below", taxi_challenge_distance_insert, larger, 40 << 8 | 128, 2,
         {larger[0], entry(d | 0x04, 40, 50), larger[1]}},
        {"jump more hundredths goes first", taxi_challenge_distance_insert, larger, 40 << 8 | 131, 1,
         {entry(d | 0x02, 40, 51), larger[0], larger[1]}},
        {"jump 1,234.50", taxi_challenge_distance_insert, {0, 0, 0}, 1234 << 8 | 128, 1, {entry(d, 1234, 50), 0, 0}},
        {"jump below all", taxi_challenge_distance_insert, larger, 10 << 8, 0, larger},
        {"jump negative distance stores 0", taxi_challenge_distance_insert, {0, 0, 0}, -300, 1, {entry(d, 0), 0, 0}},
        {"jump beyond 17 bits stores the largest", taxi_challenge_distance_insert, larger, 0x7FFFFFFF, 1,
         {entry(d | 0x02, 0x1FFFF, 99), larger[0], larger[1]}},
        // An invalid entry never stays ahead, but its class bits are kept.
        {"invalid entry is replaced, its class kept", taxi_challenge_flag_insert,
         {entry(0x03, 100), entry(0x1E, 50), 0}, 900, 2, {entry(0x03, 100), entry(d | 0x1E, 300), entry(0x1E, 50)}},
    };
    for (const insert_case &c : cases) {
        taxi_save_record list[3];
        fill(list, c.before);
        // The insertion gets the raw clock, score or distance and converts it itself; 0 and 3 are
        // the slot and driver behind d.
        EXPECT_EQ(c.insert(list, 0, 3, c.value), c.place) << c.name;
        EXPECT_EQ(read(list), c.after) << c.name;
    }

    const insert_fn all[] = {taxi_challenge_distance_insert, taxi_challenge_flag_insert, taxi_challenge_ball_insert,
                             taxi_challenge_drift_insert,    taxi_challenge_turn_insert, taxi_challenge_bound_insert};
    for (insert_fn insert : all) {
        taxi_save_record list[3];
        fill(list, {0, 0, 0});
        // Slot 2 is refused, and the list must stay empty even though slot 1 takes first place
        // with the same driver and value below.
        EXPECT_EQ(insert(list, 2, 0, 100), 0);
        EXPECT_EQ(read(list), (words{0, 0, 0}));
        EXPECT_EQ(insert(nullptr, 0, 0, 100), 0);
        // Slot 1 sets bit 7.
        EXPECT_EQ(insert(list, 1, 0, 100), 1);
        // Driver 0 and the empty entry's zero class bits leave only 1 << 7 | 1 = 0x81.
        EXPECT_EQ(taxi_save_record_word(&list[0]) & 0xFFu, 0x81u);
    }
}
