/*
 * Checks how a finished run is committed to the save block and the ranking. The fixture supplies a
 * live block, an older snapshot and the ranking, and the tests compare them byte for byte with an
 * image built by hand. A chosen profile gets the run in the list for its rule mode and city, and
 * rule mode 0 also enters the top ten, which is held both in the block and in the ranking. With no
 * profile chosen, the block goes back to the snapshot. A refused call returns -1 and changes
 * neither the block nor the ranking.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/le.h"
#include "frontend/save/profile_commit.h"
#include "frontend/save/score_file.h"
#include "tests/support/fixture.h"

namespace {

// Comparing raw bytes also catches a stray write to a field that the test does not name. The
// caller must keep n within the object.
std::vector<uint8_t> bytes_of(const void *p, size_t n)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}

struct commit_fixture {
    taxi_save_block block;
    taxi_save_block snapshot;
    taxi_score_ranking ranking;
};

// The live block after a run, and the snapshot the drive reset took before
// it (which differs in byte 6 and profile 1's initials).
commit_fixture make_fixture(uint8_t flags, uint8_t city)
{
    taxi_score_ranking rows{};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ(taxi_score_file_load(fixture_asset_path("results/default-scores.qvs").c_str(), &rows), 0);
    commit_fixture f;
    EXPECT_EQ(taxi_save_block_defaults(&f.block, &f.ranking, &rows), 0);
    // The copy is taken before flags, city and second_city are set, so the snapshot keeps the
    // default settings apart from the marks added below.
    f.snapshot = f.block;
    f.snapshot.settings.reserved = 0x77;
    std::memcpy(f.snapshot.profiles[1].initials, "OLD", 3);
    f.block.settings.flags = flags;
    f.block.settings.city = city;
    f.block.settings.second_city = 1; // changed by the run
    return f;
}

const uint8_t initials[3] = {'N', 'E', 'W'};

} // namespace

TEST(ProfileCommit, ChosenProfileTakesTheRunAndTheRanking)
{
    commit_fixture f = make_fixture(0x00, 0);
    // The expected image starts from the live block, so the snapshot's 0x77 and "OLD" must not
    // appear in the result, and second_city must keep the run's value.
    std::vector<uint8_t> expected = bytes_of(&f.block, 512);
    std::vector<uint8_t> ranking_before = bytes_of(&f.ranking, 800);

    // The fields are the selected profile (0 for none), the registration mark, the outcome and the
    // profile index. Selection counts from 1 and the index from 0.
    taxi_profile_commit_choice choice = {1, 1, 1, 0};
    ASSERT_EQ(taxi_profile_commit_normal(&f.block, &f.snapshot, &f.ranking, &choice, 3, 2, 1, 0, initials, 12000, 34),
              1);

    expected[8 + 3] = 1; // profile 0 registered
    // Normal Rules, first city list of profile 0: flags 1 | class 1 << 1 | driver 2 << 5.
    taxi_le_put_u32(&expected[12], 0x43u | 34u << 8 | 12000u << 15);
    // Ranking place 3: rows 2..8 move to 3..9.
    std::memmove(&expected[424 + 24], &expected[424 + 16], 7 * 8);
    // 12,000 << 7 | 34 = 0x177022, stored low byte first after the flags. It goes to 424 + 2 x 8 =
    // 440, the third row, and the old tenth row drops out.
    const uint8_t row[8] = {'N', 'E', 'W', 0, 0x43, 0x22, 0x70, 0x17}; // 12,000 << 7 | 34
    std::memcpy(&expected[440], row, 8);
    EXPECT_EQ(bytes_of(&f.block, 512), expected);

    std::vector<uint8_t> ranking_expected = ranking_before;
    // Only the first ten rows, 80 bytes, follow the block; the other ninety stay as they were.
    std::memcpy(ranking_expected.data(), &expected[424], 80);
    EXPECT_EQ(bytes_of(&f.ranking, 800), ranking_expected);
}

TEST(ProfileCommit, TimedRunsEnterTheProfileButNotTheRanking)
{
    commit_fixture f = make_fixture(0x40, 1); // 5 Minutes, second city
    std::vector<uint8_t> expected = bytes_of(&f.block, 512);
    std::vector<uint8_t> ranking_before = bytes_of(&f.ranking, 800);

    // With outcome 2 the call returns 0, where outcome 1 returns 1, yet the run is still stored.
    // The registration mark is 0, so the profile's registered byte stays unchanged.
    taxi_profile_commit_choice choice = {2, 0, 2, 1};
    ASSERT_EQ(taxi_profile_commit_normal(&f.block, &f.snapshot, &f.ranking, &choice, 1, 2, 1, 0, initials, 900, 5), 0);

    // Profile 1, rule mode 2, city 1: 216 + 4 + 24 x 2 + 12; flags with slot bit 7.
    taxi_le_put_u32(&expected[280], 0xC3u | 5u << 8 | 900u << 15);
    EXPECT_EQ(bytes_of(&f.block, 512), expected);
    EXPECT_EQ(bytes_of(&f.ranking, 800), ranking_before);
}

TEST(ProfileCommit, EveryRuleModeAndCityHasItsOwnList)
{
    // Bits 5-6 of the flags hold the rule mode. The eight lists are 12 bytes apart, from byte 12
    // for mode 0, city 0 to 12 + 72 + 12 = 96 for mode 3, city 1.
    for (uint8_t mode = 0; mode < 4; ++mode) {
        for (uint8_t city = 0; city < 2; ++city) {
            commit_fixture f = make_fixture(static_cast<uint8_t>(mode << 5), city);
            std::vector<uint8_t> expected = bytes_of(&f.block, 512);
            taxi_profile_commit_choice choice = {1, 0, 1, 0};
            ASSERT_EQ(taxi_profile_commit_normal(&f.block, &f.snapshot, &f.ranking, &choice, 1, 0, 7, 0, initials,
                                                 30000, 0),
                      1);
            // Profile 0's list for mode m and city c starts at 8 + 4 + 24m + 12c.
            taxi_le_put_u32(&expected[12 + 24 * mode + 12 * city], 0x0Fu | 30000u << 15);
            if (mode == 0) { // only the Normal Rules enter the ranking: place 1 moves the top ten down
                std::memmove(&expected[432], &expected[424], 72);
                const uint8_t row[8] = {'N', 'E', 'W', 0, 0x0F, 0x00, 0x98, 0x3A}; // 30,000 << 7
                std::memcpy(&expected[424], row, 8);
            }
            EXPECT_EQ(bytes_of(&f.block, 512), expected) << "mode " << int(mode) << " city " << int(city);
            // The ranking's top ten must match the block's in the timed modes too, where neither
            // of them changes.
            EXPECT_EQ(bytes_of(f.ranking.rows, 80), bytes_of(&expected[424], 80))
                << "mode " << int(mode) << " city " << int(city);
        }
    }
}

TEST(ProfileCommit, NoProfileReturnsTheBlockToTheSnapshot)
{
    commit_fixture f = make_fixture(0x00, 0);
    std::vector<uint8_t> ranking_before = bytes_of(&f.ranking, 800);
    taxi_profile_commit_choice choice = {0, 0, 1, 0};
    // Place 1 and 99,999 would lead the ranking if they were used, so an unchanged ranking shows
    // that the run is dropped.
    ASSERT_EQ(taxi_profile_commit_normal(&f.block, &f.snapshot, &f.ranking, &choice, 1, 0, 0, 0, initials, 99999, 0),
              1);
    EXPECT_EQ(bytes_of(&f.block, 512), bytes_of(&f.snapshot, 512));
    EXPECT_EQ(bytes_of(&f.ranking, 800), ranking_before);
}

TEST(ProfileCommit, RefusalsWriteNothing)
{
    struct refusal {
        const char *name;
        taxi_profile_commit_choice choice;
        uint8_t flags, city;
        uint32_t reserved;
    };
    // 0x80 is rule mode 4, one past the four that have lists. City and profile index each accept
    // only 0 and 1, and the selected profile goes no higher than 2.
    const std::vector<refusal> cases = {
        {"profile index 2", {1, 0, 1, 2}, 0x00, 0, 0},
        {"selected profile 3", {3, 0, 1, 0}, 0x00, 0, 0},
        {"outcome 0", {1, 0, 0, 0}, 0x00, 0, 0},
        {"outcome 3", {1, 0, 3, 0}, 0x00, 0, 0},
        {"reserved argument", {1, 0, 1, 0}, 0x00, 0, 1},
        {"challenge rule mode", {1, 0, 1, 0}, 0x80, 0, 0},
        {"city 2", {1, 0, 1, 0}, 0x00, 2, 0},
    };
    for (const refusal &c : cases) {
        commit_fixture f = make_fixture(c.flags, c.city);
        commit_fixture before = f;
        EXPECT_EQ(taxi_profile_commit_normal(&f.block, &f.snapshot, &f.ranking, &c.choice, 1, 0, 0, c.reserved,
                                             initials, 100, 0),
                  -1)
            << c.name;
        EXPECT_EQ(bytes_of(&f.block, 512), bytes_of(&before.block, 512)) << c.name;
        EXPECT_EQ(bytes_of(&f.ranking, 800), bytes_of(&before.ranking, 800)) << c.name;
    }
    commit_fixture f = make_fixture(0, 0);
    taxi_profile_commit_choice choice = {1, 0, 1, 0};
    EXPECT_EQ(taxi_profile_commit_normal(nullptr, &f.snapshot, &f.ranking, &choice, 1, 0, 0, 0, initials, 1, 0), -1);
    EXPECT_EQ(taxi_profile_commit_normal(&f.block, nullptr, &f.ranking, &choice, 1, 0, 0, 0, initials, 1, 0), -1);
    EXPECT_EQ(taxi_profile_commit_normal(&f.block, &f.snapshot, nullptr, &choice, 1, 0, 0, 0, initials, 1, 0), -1);
    EXPECT_EQ(taxi_profile_commit_normal(&f.block, &f.snapshot, &f.ranking, nullptr, 1, 0, 0, 0, initials, 1, 0), -1);
    EXPECT_EQ(taxi_profile_commit_normal(&f.block, &f.snapshot, &f.ranking, &choice, 1, 0, 0, 0, nullptr, 1, 0), -1);
}
