/*
 * Feeds replay text to the decoder and replay files to the loader, then checks the sentence
 * returned and the counts and records left in the store. A null return means success; the decode
 * helper turns it into an empty string, so one table can hold accepted and refused inputs alike.
 * Each test makes its own store and hands it to every call, so later checks see what the earlier
 * successful calls left there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/startup/challenge_replay.h"
#include "tests/support/fixture.h"

namespace {

// The vector carries no terminating zero, so the decoder has to stop at the size it is given.
// Empty text gives size 0, and data() may then be null.
std::vector<uint8_t> bytes(const std::string &text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// `count` copies of `record` (a line with its newline).
std::string repeat(const std::string &record, uint32_t count)
{
    std::string out;
    for (uint32_t i = 0; i < count; ++i)
        out += record;
    return out;
}

// The bytes live only until this returns, so the sentence is copied into a std::string first. A
// null sentence, meaning the text was accepted, comes back as "".
std::string decode(app_replay_kind kind, const std::string &text, app_challenge_replays *store)
{
    const std::vector<uint8_t> b = bytes(text);
    const char *s = app_challenge_replay_decode(kind, b.data(), b.size(), store);
    return s ? s : "";
}

// These are compared character for character, so the missing blanks in "accepts1800" and
// "original10-bit" are part of the expected text.
const std::string pad_range = "Invalid bounded synthetic XInput sample.";
const std::string drift_invalid = "Drift raw replay invalid.";
const std::string raw_range = "Drift raw replay accepts1800 original10-bit button states.";
const std::string course_range = "Course replay exceeds original timer capacity or invalid mask/stick/held input.";

TEST(ChallengeReplay, RecordCountsRangesAndTrailingText)
{
    // An empty sentence marks a row whose text must be accepted.
    struct replay_case {
        const char *name;
        app_replay_kind kind;
        std::string text;
        std::string sentence;
    };
    // One complete pad record is five numbers, each within its range here, so the rows built from
    // it turn on the record count or on what follows the last record.
    const std::string pad = "4096 -100 200 255 0\n";
    // Drift kinds need exactly 1800 records: 1801 gets the range sentence, 1799 the invalid one.
    // An unfinished last record is dropped without a range check, so "64 193" after a full turn
    // record passes although 64 and 193 are refused in complete ones; a word there is still an
    // error. Range is judged before the count, which is why a single bad pad record reports its
    // range and not that it is alone. Jump text has the raw format but is content with one key
    // word.
    const std::vector<replay_case> cases = {
        {"pad 1800", APP_REPLAY_DRIFT_PAD, repeat(pad, 1800), ""},
        {"pad 1800 and a partial record", APP_REPLAY_DRIFT_PAD, repeat(pad, 1800) + "1 2", ""},
        {"pad 1800 and a partial record with blanks", APP_REPLAY_DRIFT_PAD, repeat(pad, 1800) + "1 2 \n\n", ""},
        {"pad 1800 and a partial record out of range", APP_REPLAY_DRIFT_PAD, repeat(pad, 1800) + "70000 -40000", ""},
        {"turn and a partial record out of range", APP_REPLAY_TURN, "4 0 1\n64 193", ""},
        {"pad 1800 and a word", APP_REPLAY_DRIFT_PAD, repeat(pad, 1800) + "end\n", drift_invalid},
        {"pad 1801", APP_REPLAY_DRIFT_PAD, repeat(pad, 1801), pad_range},
        {"pad 1799", APP_REPLAY_DRIFT_PAD, repeat(pad, 1799), drift_invalid},
        {"pad buttons past 65535", APP_REPLAY_DRIFT_PAD, "65536 0 0 0 0\n" + repeat(pad, 1799), pad_range},
        {"pad stick below", APP_REPLAY_DRIFT_PAD, "0 -32769 0 0 0\n", pad_range},
        {"pad trigger past 255", APP_REPLAY_DRIFT_PAD, "0 0 0 0 256\n", pad_range},
        {"pad numeral past 32 bits", APP_REPLAY_DRIFT_PAD, "99999999999999999999 0 0 0 0\n", pad_range},
        {"drift raw 1800", APP_REPLAY_DRIFT_RAW, repeat("1022\n", 1800), ""},
        {"drift raw 1801", APP_REPLAY_DRIFT_RAW, repeat("1022\n", 1801), raw_range},
        {"drift raw 1024", APP_REPLAY_DRIFT_RAW, "1024\n", raw_range},
        {"drift raw one record", APP_REPLAY_DRIFT_RAW, "1022\n", drift_invalid},
        {"jump one key word", APP_REPLAY_JUMP_RAW, "1022", ""},
        {"jump empty", APP_REPLAY_JUMP_RAW, "", drift_invalid},
        {"jump only blanks", APP_REPLAY_JUMP_RAW, " \n\t", drift_invalid},
        {"jump glued text", APP_REPLAY_JUMP_RAW, "12abc", drift_invalid},
        {"turn mask 64", APP_REPLAY_TURN, "64 0 0\n", course_range},
        {"turn stick 193", APP_REPLAY_TURN, "4 193 0\n", course_range},
        {"turn stick -193", APP_REPLAY_TURN, "4 -193 0\n", course_range},
        {"turn held 1024", APP_REPLAY_TURN, "4 0 1024\n", course_range},
        {"turn 2100", APP_REPLAY_TURN, repeat("4 -192 1023\n", 2100), ""},
        {"turn 2101", APP_REPLAY_TURN, repeat("4 0 1\n", 2101), course_range},
        {"bound 2400", APP_REPLAY_BOUND, repeat("4 0 1\n", 2400), ""},
        {"bound 2401", APP_REPLAY_BOUND, repeat("4 0 1\n", 2401), course_range},
        {"turn empty", APP_REPLAY_TURN, "", "Invalid Turn input replay."},
        {"ball 2700", APP_REPLAY_BALL, repeat("63 192\n", 2700), ""},
        {"ball 2701", APP_REPLAY_BALL, repeat("63 192\n", 2701),
         "Ball replay accepts1..2700 action masks0..63 and original stick commands-192..192."},
        {"ball trailing", APP_REPLAY_BALL, "1 2 x", "Ball input replay invalid."},
        {"flag 1200", APP_REPLAY_FLAG, repeat("+5\n", 1200), ""},
        {"flag -1", APP_REPLAY_FLAG, "-1\n", "Flag replay accepts1..1200 six-action masks0..63."},
        {"flag empty", APP_REPLAY_FLAG, "", "Flag replay input invalid."},
    };
    std::unique_ptr<app_challenge_replays> store(new app_challenge_replays());
    // The store is not reset between rows, so no result may depend on what an earlier row left in
    // it. EXPECT keeps the remaining rows running after a mismatch, and the name tells which row
    // failed.
    for (const replay_case &c : cases)
        EXPECT_EQ(decode(c.kind, c.text, store.get()), c.sentence) << c.name;
}

TEST(ChallengeReplay, StoresDecodedRecordsAndCommitsOnlyOnSuccess)
{
    std::unique_ptr<app_challenge_replays> store(new app_challenge_replays());
    // The final "1" begins a third record that lacks two numbers, so it is dropped and the count
    // is 2. The first record fills index 0 with 5, -192 and 1, the second fills index 1 with 6,
    // 192 and 1023.
    ASSERT_EQ(decode(APP_REPLAY_TURN, "5 -192 1\n6 192 1023\n1", store.get()), "");
    EXPECT_EQ(store->turn_input_count, 2u);
    EXPECT_EQ(store->turn_input_masks[1], 6);
    EXPECT_EQ(store->turn_input_analog[0], -192);
    EXPECT_EQ(store->turn_input_held[1], 1023);
    // A refused file leaves the store as it was.
    EXPECT_EQ(decode(APP_REPLAY_TURN, "7 0 0\n64 0 0\n", store.get()), course_range);
    // The refused text opens with a valid record, "7 0 0". Had it been stored while reading, the
    // count would be 1 or the first mask 7; the old 2 and 5 show that nothing is written until the
    // whole text has passed.
    EXPECT_EQ(store->turn_input_count, 2u);
    EXPECT_EQ(store->turn_input_masks[0], 5);

    // A pad sample goes through the pad decoding: A held and the triggers.
    const std::string pad = "4096 -100 200 255 0\n";
    // Stops the test on failure, because the checks below read the last sample, index 1799.
    ASSERT_EQ(decode(APP_REPLAY_DRIFT_PAD, repeat(pad, 1800), store.get()), "");
    EXPECT_EQ(store->drift_raw_count, 1800u);
    taxi_xbox_pad expected;
    // Takes the same five numbers as the text record, in the same order, so the stored sample must
    // equal a direct decoding of them.
    taxi_xbox_decode(&expected, 4096, -100, 200, 255, 0);
    EXPECT_EQ(std::memcmp(&store->drift_xbox_samples[1799], &expected, sizeof(expected)), 0);
}

TEST(ChallengeReplay, LoadsTheGeneratedReplays)
{
    struct generated {
        app_replay_kind kind;
        const char *file;
    };
    std::unique_ptr<app_challenge_replays> store(new app_challenge_replays());
    // The order matters for the counts below. Turn and bound share turn_input_count, and both
    // Drift kinds set drift_raw_count, so the later load of each pair is the one seen afterwards.
    for (const generated &g : {generated{APP_REPLAY_DRIFT_PAD, "replays/drift-pad.txt"},
                               generated{APP_REPLAY_DRIFT_RAW, "replays/drift-raw.txt"},
                               generated{APP_REPLAY_TURN, "replays/turn.txt"},
                               generated{APP_REPLAY_BOUND, "replays/bound.txt"},
                               generated{APP_REPLAY_BALL, "replays/ball.txt"},
                               generated{APP_REPLAY_FLAG, "replays/flag.txt"}}) {
        const char *s = app_challenge_replay_load(g.kind, fixture_asset_path(g.file).c_str(), store.get());
        EXPECT_EQ(s, nullptr) << g.file << ": " << (s ? s : "");
    }
    EXPECT_EQ(store->drift_raw_count, 1800u);
    // This is the bound replay's count, since bound is loaded after turn; a turn replay could not
    // exceed 2100.
    EXPECT_EQ(store->turn_input_count, 2400u);
    EXPECT_EQ(store->ball_input_count, 2700u);
    EXPECT_EQ(store->flag_input_count, 1200u);
    // Accelerating throughout, steering left in the second phase.
    EXPECT_EQ(store->flag_input_replay[0], 4);
    // 5 is the 4 of the first record with bit 1 added.
    EXPECT_EQ(store->flag_input_replay[90], 5);
    // 0x3FE is 1022, within the 10-bit limit of 1023.
    EXPECT_EQ(store->drift_raw_replay[0], 0x3FE);

    ASSERT_EQ(app_challenge_replay_load(APP_REPLAY_JUMP_RAW, fixture_asset_path("replays/jump-raw.txt").c_str(),
                                        store.get()),
              nullptr);
    // The jump replay replaces the 1800 left by the Drift load, and its 600 records are accepted
    // because the exact count binds only the Drift kinds.
    EXPECT_EQ(store->drift_raw_count, 600u);

    // A generated Drift replay cut in its last record, and one with a word
    // after it.
    const std::string dir = fixture_temp_dir();
    std::vector<uint8_t> pad = fixture_asset_bytes("replays/drift-pad.txt");
    const std::string cut = dir + "/cut.txt", worded = dir + "/worded.txt";
    fixture_write(cut, fixture_truncate(pad, 2));
    // Changes pad in place, so the cut copy has to be made before this.
    pad.insert(pad.end(), {'x', '\n'});
    fixture_write(worded, pad);
    // The unfinished last record is dropped as in the table above, but here that leaves one record
    // too few, so the file is refused.
    EXPECT_STREQ(app_challenge_replay_load(APP_REPLAY_DRIFT_PAD, cut.c_str(), store.get()), drift_invalid.c_str())
        << "cutting the last record leaves 1799";
    EXPECT_STREQ(app_challenge_replay_load(APP_REPLAY_DRIFT_PAD, worded.c_str(), store.get()), drift_invalid.c_str());
    // A file that cannot be found has its own sentence, distinct from the one for bad content, and
    // the wording differs by kind.
    EXPECT_STREQ(app_challenge_replay_load(APP_REPLAY_BALL, (dir + "/none.txt").c_str(), store.get()),
                 "Ball input replay missing.");
    EXPECT_STREQ(app_challenge_replay_load(APP_REPLAY_FLAG, (dir + "/none.txt").c_str(), store.get()),
                 "Flag replay input missing.");
}

} // namespace
