/*
 * Checks what happens to a challenge result after the drive: a completion call inserts a record
 * into a 512-byte save block, the string calls turn that block into display text, and the commit
 * call keeps the run or goes back to a snapshot. Calls within a test often share one block, so a
 * later expectation can rest on an earlier insert. The completion and commit calls answer 1 when a
 * record went in, 0 when none did and -1 for refused arguments. The failure, success and
 * pause-exit sequences need no save block and are stepped with hand-made ticks, keys and requests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/save/save_block.h"
#include "common/le.h"
#include "rules/challenges/challenge_record.h"
#include "tests/rules/challenge_inserts.h"

// Completion with the save data's inserts, the result sequences, the result
// texts, the profile commit and the Bound pause exit.

namespace {


// The two profile slots lie 208 bytes apart: names at bytes 8 and 216, and likewise the Flag
// records the tests read at 120 and 328. Everything not set here stays zero, which stands for
// empty record tables.
struct block {
    uint8_t bytes[512] = {};
    block()
    {
        bytes[0] = 0x80; // a challenge drive
        std::memcpy(bytes + 8, "ABC", 3);
        std::memcpy(bytes + 216, "XYZ", 3);
    }
};

TEST(ChallengeRecord, FlagCaptureInsertsAndShowsTheTime)
{
    block b;
    uint8_t place = 9;
    taxi_challenge_flag_events e{};
    // Without a capture the call must leave the caller's place alone, which is why it starts at 9,
    // a value no insert gives.
    EXPECT_EQ(taxi_challenge_flag_complete(b.bytes, 0, 2, 1199, &e, &place, &kChallengeInserts), 0); // not captured
    EXPECT_EQ(place, 9);
    e.captured = 1;
    EXPECT_EQ(taxi_challenge_flag_complete(b.bytes, 0, 2, 1199, &e, &place, &kChallengeInserts), 1);
    EXPECT_EQ(place, 1);
    // Word: present, driver 2 in bits 5-6, slot 0, value 1 in bits 15-31.
    EXPECT_EQ(taxi_le_u32(b.bytes + 120), 1u | 2u << 5 | 1u << 15);
    taxi_challenge_result_strings s{};
    // The string calls take the clock that is left, not the time used: 1,200 - 1,199 = 1 tick, and
    // 1 x 100 / 60 gives one hundredth. Rows without a record show the placeholder for both time
    // and holder.
    ASSERT_EQ(taxi_challenge_flag_strings(&s, b.bytes, 0, 1199, "--"), 0);
    EXPECT_STREQ(s.profile, "ABC");
    EXPECT_STREQ(s.current, "00:00:01");
    EXPECT_STREQ(s.records[0], "00:00:01");
    EXPECT_STREQ(s.holders[0], "ABC");
    EXPECT_STREQ(s.records[1], "--");
    EXPECT_STREQ(s.holders[2], "--");
    // Slot 2 is refused because only slots 0 and 1 exist; a null insert table is refused too.
    EXPECT_EQ(taxi_challenge_flag_complete(b.bytes, 2, 0, 1, &e, &place, &kChallengeInserts), -1);
    EXPECT_EQ(taxi_challenge_flag_complete(b.bytes, 0, 0, 1, &e, &place, nullptr), -1);
}

TEST(ChallengeRecord, ResultTexts)
{
    block b;
    uint8_t place = 0;
    taxi_challenge_ball_events be{};
    be.all_popped = 1;
    // The slower run goes in first, so the second insert has to push it down a row. 1,500 ticks
    // are 25 seconds; 59 ticks are 59 x 100 / 60 = 98 hundredths, rounded down.
    ASSERT_EQ(taxi_challenge_ball_complete(b.bytes, 1, 0, 2700 - 1500, &be, &place, &kChallengeInserts), 1);
    ASSERT_EQ(taxi_challenge_ball_complete(b.bytes, 1, 0, 2700 - 59, &be, &place, &kChallengeInserts), 1);
    taxi_challenge_result_strings s{};
    ASSERT_EQ(taxi_challenge_ball_strings(&s, b.bytes, 1, 2700 - 1500, "-"), 0);
    EXPECT_STREQ(s.profile, "XYZ");
    EXPECT_STREQ(s.current, "00:25:00");
    EXPECT_STREQ(s.records[0], "00:00:98");
    EXPECT_STREQ(s.records[1], "00:25:00");
    EXPECT_STREQ(s.holders[1], "XYZ");
    EXPECT_STREQ(s.records[2], "-");

    // Jump: 1,234 metres and 128/256; 0 metres shows 0.00m.
    taxi_jump_record jump{};
    // Distances carry 8 fractional bits, so 128 is half a metre and prints as .50.
    jump.distance = 1234 * 256 + 128;
    const uint8_t landing[6] = {0, 1, 1, 0, 0, 0};
    ASSERT_EQ(taxi_challenge_distance_complete(b.bytes, 0, 1, &jump, &place, landing, &kChallengeInserts), 1);
    ASSERT_EQ(taxi_challenge_jump_strings(&s, b.bytes, 0, jump.distance, "--"), 0);
    EXPECT_STREQ(s.current, "1,234.50m");
    EXPECT_STREQ(s.records[0], "1,234.50m");
    ASSERT_EQ(taxi_challenge_jump_strings(&s, b.bytes, 0, 0, "--"), 0);
    EXPECT_STREQ(s.current, "0.00m");
    // Differs from the landing flags only in the third byte; with that byte clear nothing is
    // inserted, although the distance is the same.
    const uint8_t no_landing[6] = {0, 1, 0, 0, 0, 0};
    EXPECT_EQ(taxi_challenge_distance_complete(b.bytes, 0, 1, &jump, &place, no_landing, &kChallengeInserts), 0);

    // Drift: the combo count in decimal; a time record shows tens of minutes.
    taxi_challenge_drift_events de{};
    de.success = 1;
    ASSERT_EQ(taxi_challenge_drift_complete(b.bytes, 0, 0, 17, &de, &place, &kChallengeInserts), 1);
    ASSERT_EQ(taxi_challenge_drift_strings(&s, b.bytes, 0, 17, "--"), 0);
    EXPECT_STREQ(s.current, "17");
    EXPECT_STREQ(s.records[0], "17");
    char t[9];
    // 43,261 ticks are 12 minutes (43,200), 1 second (60) and 1 tick. The last argument of 1 asks
    // for the tens of minutes; the buffer holds eight characters and the terminator.
    taxi_challenge_time_text(t, 36000 + 3600 * 2 + 61, 1);
    EXPECT_STREQ(t, "12:01:01");

    EXPECT_EQ(taxi_challenge_flag_strings(&s, b.bytes, 0, 0, "----"), -1); // four characters
    EXPECT_EQ(taxi_challenge_flag_strings(&s, b.bytes, 2, 0, "-"), -1);
    char longest[32];
    // The largest 32-bit metre count needs three separators: 17 characters plus the terminator,
    // which fits the 32 bytes.
    EXPECT_EQ(taxi_challenge_distance_text(longest, sizeof longest, 4294967295u, 99), 0);
    EXPECT_STREQ(longest, "4,294,967,295.99m");
}

TEST(ChallengeRecord, FailureSequence)
{
    taxi_challenge_failure f{};
    f.active = 1;
    uint8_t keys[8] = {};
    // The first step only arms the delay: its own tick is not taken off, so 120 remains. The 119
    // and then 1 ticks that follow use it up exactly.
    EXPECT_EQ(taxi_challenge_failure_step(&f, 0, 0, 0, 1, 1, keys), 0u);
    EXPECT_EQ(f.started, 1);
    EXPECT_EQ(f.delay, 120);
    EXPECT_EQ(taxi_challenge_failure_step(&f, 0, 0, 0, 1, 119, keys), 0u);
    EXPECT_EQ(taxi_challenge_failure_step(&f, 0, 0, 1, 1, 1, keys), 1u); // delay over; voice 70 still busy
    keys[7] = 1;
    EXPECT_EQ(taxi_challenge_failure_step(&f, 0, 0, 1, 1, 1, keys), 0u); // keys ignored while it plays
    EXPECT_EQ(f.choice, 0);
    // The key byte is left set over two steps, and each step acts on it. The choice therefore goes
    // 0, 1, 0; a caller that passes a held key moves the choice again on every step.
    EXPECT_EQ(taxi_challenge_failure_step(&f, 0, 0, 0, 1, 1, keys), 0u);
    EXPECT_EQ(f.choice, 1);
    EXPECT_EQ(taxi_challenge_failure_step(&f, 0, 0, 0, 1, 1, keys), 0u);
    EXPECT_EQ(f.choice, 0); // Down twice: back to "Yes"
    keys[7] = 0;
    keys[3] = 1;
    // Confirming on choice 0 gives outcome 1 and clears the active flag, so the same key on the
    // next step returns 0 and cannot confirm twice.
    EXPECT_EQ(taxi_challenge_failure_step(&f, 0, 0, 0, 1, 1, keys), 2u);
    EXPECT_EQ(f.outcome, 1);
    EXPECT_EQ(f.active, 0);
    EXPECT_EQ(f.confirmed, 1);
    EXPECT_EQ(taxi_challenge_failure_step(&f, 0, 0, 0, 1, 1, keys), 0u);
}

TEST(ChallengeRecord, SuccessSequence)
{
    for (uint8_t place : {0, 1, 2}) {
        taxi_challenge_success s{};
        s.active = 1;
        EXPECT_EQ(taxi_challenge_success_step(&s, place, 0, 0, 1, 1), 1u);
        EXPECT_EQ(s.countdown, 300);
        uint32_t fanfare = 0;
        int steps = 0;
        while (!s.done) {
            // Steps of 7 ticks do not divide 300: 42 steps make 294, and the 43rd passes zero, so
            // the countdown has to end on overshoot as well. The returned bits are gathered
            // because the fanfare comes on one of these steps, not on a known one.
            fanfare |= taxi_challenge_success_step(&s, place, 0, 0, 1, 7);
            ++steps;
        }
        EXPECT_EQ(fanfare, place == 0 ? 0u : place == 1 ? 2u : 4u) << int(place);
        EXPECT_EQ(steps, 43);
        EXPECT_EQ(s.done, 2);
        EXPECT_EQ(s.shown, 1);
        EXPECT_EQ(s.active, 0);
    }
}

TEST(ChallengeRecord, ProfileCommit)
{
    block snapshot;
    block live = snapshot;
    uint8_t place = 0;
    taxi_challenge_flag_events e{};
    e.captured = 1;
    ASSERT_EQ(taxi_challenge_flag_complete(live.bytes, 0, 0, 600, &e, &place, &kChallengeInserts), 1);
    // Choice 0 drops the run: the block is the snapshot again (with the used mark).
    taxi_challenge_commit_choice drop{0, 1, 2, 0};
    block a = live;
    EXPECT_EQ(taxi_challenge_profile_commit(a.bytes, snapshot.bytes, &drop, 1, place, 0, 600, &kChallengeInserts), 0);
    // The used mark is the byte right after the three-letter name, so it is the one difference
    // from the snapshot that a drop may leave.
    block expected = snapshot;
    expected.bytes[8 + 3] = 1; // the profile-used mark of slot 0
    EXPECT_EQ(std::memcmp(a.bytes, expected.bytes, 512), 0);
    taxi_challenge_commit_choice drop_old{0, 0, 2, 0};
    block b = live;
    EXPECT_EQ(taxi_challenge_profile_commit(b.bytes, snapshot.bytes, &drop_old, 1, place, 0, 600, &kChallengeInserts), 0);
    EXPECT_EQ(std::memcmp(b.bytes, snapshot.bytes, 512), 0);
    // Keep into slot 1: recalculated from the snapshot for that slot, names kept.
    taxi_challenge_commit_choice keep{1, 1, 1, 1};
    block c = live;
    // The name is changed in the live block after the snapshot was taken, so the commit must carry
    // it over instead of restoring the old one.
    std::memcpy(c.bytes + 216, "NEW", 3);
    EXPECT_EQ(taxi_challenge_profile_commit(c.bytes, snapshot.bytes, &keep, 1, place, 3, 600, &kChallengeInserts), 1);
    // Slot 0's record from the live run is gone, because the keep starts from the snapshot and
    // inserts for slot 1 only. The new word holds driver 3 in bits 5-6, slot 1 in bit 7 and 600
    // from bit 15.
    EXPECT_EQ(taxi_le_u32(c.bytes + 120), 0u);
    EXPECT_EQ(taxi_le_u32(c.bytes + 328), 1u | 3u << 5 | 1u << 7 | 600u << 15);
    EXPECT_EQ(std::memcmp(c.bytes + 216, "NEW", 3), 0);
    EXPECT_EQ(c.bytes[219], 1);
    // Refusals leave the block alone.
    block d = live;
    taxi_challenge_commit_choice bad{3, 0, 1, 0};
    EXPECT_EQ(taxi_challenge_profile_commit(d.bytes, snapshot.bytes, &bad, 1, place, 0, 600, &kChallengeInserts), -1);
    d.bytes[0] = 0x20;
    EXPECT_EQ(taxi_challenge_profile_commit(d.bytes, snapshot.bytes, &keep, 1, place, 0, 600, &kChallengeInserts), -1);
    EXPECT_EQ(taxi_challenge_profile_commit(live.bytes, snapshot.bytes, &keep, 1, 4, 0, 600, &kChallengeInserts), -1);
    // Byte 0 was changed above to provoke a refusal, so the comparison starts at byte 1.
    EXPECT_EQ(std::memcmp(d.bytes + 1, live.bytes + 1, 511), 0);
}

TEST(ChallengeRecord, BoundPauseExit)
{
    struct exit_case {
        const char *name;
        taxi_challenge_exit_request request;
        int result;
        std::vector<uint32_t> sites;
    };
    const std::vector<exit_case> cases = {
        {"retry", {1, 0, 0, 1, 0, {0, 0}, 0, 0}, 2, {0x08010AAC, 0x08027730}},
        {"quit with music paused",
         {2, 0, 1, 1, 0, {0, 0}, 0, 0},
         1,
         {0x08010AAC, 0x08027754, 0x0802771C, 0x08027730, 0x08027730, 0x08026EF8, 0x08027110}},
        // After a success the quit still leaves the ordinary way, with no
        // profile-screen site that the host would refuse.
        {"quit after success",
         {2, 0, 0, 1, 1, {0, 0}, 0, 0},
         1,
         {0x08010AAC, 0x08027730, 0x08027730, 0x08026EF8, 0x08027110}},
        {"held", {2, 1, 0, 0, 0, {0, 0}, 0, 0}, 0, {}},
        {"no route", {0, 0, 0, 0, 0, {0, 0}, 0, 0}, 0, {}},
    };
    // Each case is copied because the step rewrites the request. Results are 2 for retry, 1 for
    // quit and 0 for nothing to do, and the order of the listed sites is checked as well as their
    // number.
    for (exit_case c : cases) {
        taxi_challenge_site_list list{};
        EXPECT_EQ(taxi_challenge_exit_step(&c.request, &list), c.result) << c.name;
        EXPECT_EQ(std::vector<uint32_t>(list.sites, list.sites + list.count), c.sites) << c.name;
        if (c.result == 1) {
            EXPECT_EQ(c.request.route, 0) << c.name;
            EXPECT_EQ(c.request.ended, 0) << c.name;
            EXPECT_EQ(c.request.quit[0] + c.request.quit[1], 2) << c.name;
            EXPECT_EQ(c.request.profile, 0) << c.name;
            EXPECT_EQ(c.request.next_state, 0x08019B7Du) << c.name;
            EXPECT_EQ(c.request.music_paused, 0) << c.name;
        }
    }
    uint8_t status[3] = {1, 2, 3};
    EXPECT_EQ(taxi_challenge_restart_clear_status(status), 0);
    // The OR is zero only when all three bytes are.
    EXPECT_EQ(status[0] | status[1] | status[2], 0);
    EXPECT_EQ(taxi_challenge_restart_clear_status(nullptr), -1);
}

} // namespace
