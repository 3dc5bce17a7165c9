/*
 * Checks the readers that turn replay text into step frame counts, key words and pad samples, one
 * record per call. A test opens a replay over bytes or a stream, then calls the reader for its
 * kind until it answers -1. That answer covers both the end and a refused record, so the tests
 * also check counts, cursor and record total. The cursor and total live in the replay and move
 * only when a record is accepted.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/drive/tick_replay.h"
#include "tests/support/fixture.h"

namespace {

taxi_tick_replay replay_of(const std::string &text)
{
    taxi_tick_replay r{};
    // EXPECT is used because ASSERT can only return from a void function, and this helper returns
    // the replay.
    EXPECT_EQ(taxi_tick_replay_open(&r, reinterpret_cast<const uint8_t *>(text.data()), text.size()), 0);
    return r;
}

// The pad sample that the replay's record decodes to.
taxi_xbox_pad decoded(uint16_t buttons, int16_t x, int16_t y, uint8_t right, uint8_t left)
{
    taxi_xbox_pad pad{};
    taxi_xbox_decode(&pad, buttons, x, y, right, left);
    return pad;
}

} // namespace

TEST(TickReplay, GeneratedReplaysReadToTheirEnd)
{
    // The step replay's head belongs to the options; the tick reads past it.
    std::vector<uint8_t> steps = fixture_asset_bytes("replays/tick-steps.txt");
    const std::string head = "initial_delta 1\n";
    // The length of the head is used as an offset below, so the test stops here if the file starts
    // differently.
    ASSERT_EQ(std::string(steps.begin(), steps.begin() + long(head.size())), head);
    taxi_tick_replay r{};
    ASSERT_EQ(taxi_tick_replay_open(&r, steps.data() + head.size(), steps.size() - head.size()), 0);
    std::vector<uint32_t> frames;
    uint32_t f = 0;
    // The loop would also stop at a malformed record, so the count of 600 is what shows that the
    // whole file was read.
    while (taxi_step_replay_next(&r, &f) == 0)
        frames.push_back(f);
    ASSERT_EQ(frames.size(), 600u);
    EXPECT_EQ(std::vector<uint32_t>(frames.begin(), frames.begin() + 6), (std::vector<uint32_t>{1, 1, 2, 1, 3, 1}));
    // The cursor counts from the bytes given to open, not from the start of the file, hence the
    // head's length is subtracted. The failed last read did not consume the final newline.
    EXPECT_EQ(r.cursor, steps.size() - head.size() - 1) << "just past the last digit, before the last newline";

    const std::vector<uint8_t> key_bytes = fixture_asset_bytes("replays/tick-keys.txt");
    ASSERT_EQ(taxi_tick_replay_open(&r, key_bytes.data(), key_bytes.size()), 0);
    std::vector<uint16_t> keys;
    uint16_t k = 0;
    while (taxi_key_replay_next(&r, &k) == 0)
        keys.push_back(k);
    ASSERT_EQ(keys.size(), 600u);
    // A held; Left over ticks 60..119, Right over 180..239.
    EXPECT_EQ(keys[0], 0x001);
    // The word is a bit mask: 0x021 is A (0x001) with Left (0x020), and 0x011 below is A with
    // Right (0x010).
    EXPECT_EQ(keys[60], 0x021);
    EXPECT_EQ(keys[180], 0x011);

    const std::vector<uint8_t> pad_bytes = fixture_asset_bytes("replays/tick-pad.txt");
    ASSERT_EQ(taxi_tick_replay_open(&r, pad_bytes.data(), pad_bytes.size()), 0);
    std::vector<taxi_xbox_pad> pads;
    taxi_xbox_pad p{};
    while (taxi_pad_replay_next(&r, &p) == 0)
        pads.push_back(p);
    ASSERT_EQ(pads.size(), 600u);
    // Records hold raw values while the reader returns a decoded pad, so the expected samples go
    // through the same decode before the bytes are compared.
    const taxi_xbox_pad first = decoded(0x1000, 0, 0, 255, 0), left = decoded(0x1000, -24000, 0, 255, 0);
    EXPECT_EQ(std::memcmp(&pads[0], &first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(&pads[60], &left, sizeof left), 0);
    // The same replay object has now read three files of 600 records, so 600 rather than 1800
    // shows that open restarts the count.
    EXPECT_EQ(r.records, 600u);
}

TEST(TickReplay, RecordsAndRefusals)
{
    enum form { STEP, KEY, PAD };
    struct replay_case {
        const char *name;
        form kind;
        const char *text;
        int answer;
        // Refused rows expect 0, the value the output starts with, so a reader that stored a
        // rejected number would fail here.
        int64_t value; // step frames or keys; the pad's stick x
        size_t cursor; // after the record: just past its last digit
    };
    // Two rows traced: "-4294967295" wraps to 4294967296 - 4294967295 = 1, which is in range, and
    // its 11 characters put the cursor at 11. "1-2-3 4 5" splits at the signs into 1, -2, -3, 4
    // and 5, so stick x is -2 and the cursor ends at 9.
    const replay_case cases[] = {
        {"one frame", STEP, "1", 0, 1, 1},
        {"sixty frames, blanks around", STEP, " \n\t60 \r\n", 0, 60, 5},
        {"zero frames", STEP, "0", -1, 0, 0},
        {"sixty-one frames", STEP, "61", -1, 0, 0},
        // Numbers are read as "%u" and "%d" read them: a sign is allowed
        // (a minus "%u" wraps in 32 bits), a number ends at its last digit
        // whatever follows, and the range is tested on the value read.
        {"a signed step", STEP, "-1", -1, 0, 0},
        {"a plus step", STEP, "+7", 0, 7, 2},
        {"a step glued to a tail", STEP, "5x", 0, 5, 1},
        {"a sign alone", STEP, "+ 5", -1, 0, 0},
        {"a tail first", STEP, "x5", -1, 0, 0},
        {"a long number", STEP, "99999999999999999999", -1, 0, 0},
        {"minus zero keys", KEY, "-0", 0, 0, 2},
        {"a minus key word wraps into range", KEY, "-4294967295", 0, 1, 11},
        {"a key word past 32 bits", KEY, "4294967297", -1, 0, 0},
        {"an empty step replay", STEP, "", -1, 0, 0},
        {"a blank step replay", STEP, " \n ", -1, 0, 0},
        {"no keys", KEY, "0", 0, 0, 1},
        {"every key", KEY, "1023", 0, 1023, 4},
        {"1,024 keys", KEY, "1024", -1, 0, 0},
        {"an exhausted key replay", KEY, "\n", -1, 0, 0},
        {"the pad's extremes", PAD, "65535 -32768 32767 255 255", 0, -32768, 26},
        {"a signed plus", PAD, "0 +5 0 0 0", 0, 5, 10},
        {"numbers glued by their signs", PAD, "1-2-3 4 5", 0, -2, 9},
        {"a plus on the buttons", PAD, "+1 0 0 0 0", 0, 0, 10},
        {"stick x past the int32 range", PAD, "0 -2147483649 0 0 0", -1, 0, 0},
        {"buttons past 16 bits", PAD, "65536 0 0 0 0", -1, 0, 0},
        {"stick x below range", PAD, "0 -32769 0 0 0", -1, 0, 0},
        {"stick y above range", PAD, "0 0 32768 0 0", -1, 0, 0},
        {"right trigger past 255", PAD, "0 0 0 256 0", -1, 0, 0},
        {"left trigger past 255", PAD, "0 0 0 0 256", -1, 0, 0},
        {"a signed trigger", PAD, "0 0 0 -1 0", -1, 0, 0},
        {"a cut record", PAD, "4096 0 0 255", -1, 0, 0},
    };
    for (const replay_case &c : cases) {
        taxi_tick_replay r = replay_of(c.text);
        // No row expects -2, so it cannot pass for a reader's answer.
        int answer = -2;
        int64_t value = 0;
        if (c.kind == STEP) {
            uint32_t f = 0;
            answer = taxi_step_replay_next(&r, &f);
            value = f;
        } else if (c.kind == KEY) {
            uint16_t k = 0;
            answer = taxi_key_replay_next(&r, &k);
            value = k;
        } else {
            taxi_xbox_pad p{};
            answer = taxi_pad_replay_next(&r, &p);
            // Only stick x is compared; the other four numbers of a pad record show through the
            // answer and the cursor.
            value = p.stick_x;
        }
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        // A refused record leaves the cursor where it was.
        EXPECT_EQ(r.cursor, c.cursor) << c.name;
        // The replay is new for each row, so one accepted record gives exactly 1.
        EXPECT_EQ(r.records, c.answer == 0 ? 1u : 0u) << c.name;
    }
    // The tail a number was glued to is the next record, which is refused.
    taxi_tick_replay r = replay_of("5x 6");
    uint32_t f = 0;
    ASSERT_EQ(taxi_step_replay_next(&r, &f), 0);
    // The reader stops at the "x" and does not search on for the 6, so the cursor stays at 1.
    EXPECT_EQ(taxi_step_replay_next(&r, &f), -1);
    EXPECT_EQ(r.cursor, 1u);
}

TEST(TickReplay, StreamIsReadFromWhereItStands)
{
    const std::string path = fixture_temp_dir() + "/steps.txt";
    const std::string text = "initial_delta 1\n2 60 3\n";
    fixture_write(path, std::vector<uint8_t>(text.begin(), text.end()));
    std::FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Offset 15 is the newline that ends the head, not the "2" after it. The first record
    // therefore also relies on leading blanks being skipped.
    ASSERT_EQ(std::fseek(f, 15, SEEK_SET), 0); // past the head, as the options leave it
    taxi_tick_replay r{};
    ASSERT_EQ(taxi_tick_replay_read(&r, f), 0);
    // The stream is closed before any record is taken, so the read must already have fetched
    // everything the loop below needs.
    std::fclose(f);
    std::vector<uint32_t> frames;
    uint32_t n = 0;
    while (taxi_step_replay_next(&r, &n) == 0)
        frames.push_back(n);
    EXPECT_EQ(frames, (std::vector<uint32_t>{2, 60, 3}));
    EXPECT_EQ(taxi_tick_replay_read(&r, nullptr), -1);
    EXPECT_EQ(taxi_tick_replay_open(nullptr, nullptr, 0), -1);
    // Null data is refused here with a size of 1, a length that promises bytes to read.
    EXPECT_EQ(taxi_tick_replay_open(&r, nullptr, 1), -1);
}
