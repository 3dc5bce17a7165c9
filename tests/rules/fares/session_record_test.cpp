/*
 * Checks that a fare session is rebuilt by way of the larger session record. The settings bytes
 * are planted in the record first, then taxi_session_init_fare resets the record and writes the
 * outcome back over the fare session. Each test therefore looks at both sides: fields that take
 * reset values, fields that travel through the record unchanged, and fields the record does not
 * hold. One test also pins down that a bad rider index is refused before anything is written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/le.h"
#include "rules/fares/session_record.h"

// The handheld session record: its reset and the rebuild from a fare session.

namespace {

// Gives a session in the middle of a trip, with values that differ from the reset ones where the
// tests expect a change. A rebuild that skipped such a field would leave, for example, customer 7
// instead of -1.
taxi_fare_session played()
{
    taxi_fare_session f;
    taxi_fare_session_init(&f);
    f.main_clock = 1234;
    f.trip = {7, 3, 500, 900, 40, 300, 256, 0, 1, 2, 13, {}};
    f.result = {2, 0, 5, 9, 100, 0, 120, 60, 120};
    f.money = {321, 45, 6, 7, 6, 0, {}};
    f.gate = 80;
    f.rank = 12;
    f.rank_enabled = 1;
    f.ranking[3] = 0xABCDEF;
    f.tips[10] = 77;
    f.sound_state = 5;
    return f;
}

} // namespace

TEST(SessionRecord, RebuildResetsTheFareSessionForItsRuleMode)
{
    const struct {
        uint8_t rule;
        int32_t clock;
    } cases[] = {{0x00, 3000}, {0x40, 18000}, {0x80, 1234}};
    for (const auto &c : cases) {
        taxi_session record;
        // A fill of 0x33 keeps stale bytes from passing as reset ones, since the values checked
        // below are 0, 99, 240, 0xFF and the like. It also leaves byte 178 nonzero, which decides
        // the value expected at byte 31.
        std::memset(&record, 0x33, sizeof record);
        const uint8_t settings[8] = {c.rule, 0x20, 0x40, 0x44, 0, 50, 0, 0};
        // The rebuild takes the fare session's settings from this copy in the record, so it has to
        // be in place before the call.
        std::memcpy(record.bytes + TAXI_SESSION_SAVE_COPY, settings, 8);
        taxi_fare_session f = played();
        const taxi_fare_session before = f;
        ASSERT_EQ(taxi_session_init_fare(&record, &f, 240), 0);
        // Rules 0x00 and 0x40 load their own starting clock, while 0x80 keeps the 1234 that the
        // session brought along.
        EXPECT_EQ(f.main_clock, c.clock) << int(c.rule);
        EXPECT_EQ(f.settings[0], c.rule);
        EXPECT_EQ(f.trip.customer, -1);
        EXPECT_EQ(f.trip.destination, -1);
        EXPECT_EQ(f.trip.clock, 0);
        EXPECT_EQ(f.trip.active, 0);
        EXPECT_EQ(f.trip.arrow_scale, 256);
        EXPECT_EQ(f.trip.voice, 13) << "kept";
        EXPECT_EQ(f.result.combo, 9) << "kept";
        EXPECT_EQ(f.result.rating, 0);
        EXPECT_EQ(f.result.delivered, 0);
        EXPECT_EQ(f.money.dollars, 0);
        EXPECT_EQ(f.money.licence, 8);
        EXPECT_EQ(f.rank, 99);
        EXPECT_EQ(f.gate, 0);
        EXPECT_EQ(f.expiry.scale, 64);
        EXPECT_EQ(f.sound_state, 0);
        EXPECT_EQ(f.ranking[3], 0xABCDEFu);
        EXPECT_EQ(f.rank_enabled, 1);
        EXPECT_EQ(std::memcmp(f.tips, before.tips, sizeof f.tips), 0);
        EXPECT_EQ(taxi_le_u32(record.bytes + 50), 0u) << "the reset clears the rider address written before it";
        EXPECT_EQ(record.bytes[126], 99);
        // The third argument of the rebuild, 240, is stored here as a little-endian 16-bit value.
        EXPECT_EQ(taxi_le_u16(record.bytes + 98), 240);
        EXPECT_EQ(taxi_le_u32(record.bytes + 32), 0x10000000u);
        EXPECT_EQ(record.bytes[31], 16) << "byte 178 was set";
        for (int i = 1272; i < 1320; ++i)
            ASSERT_EQ(record.bytes[i], 0xFF) << i;
        EXPECT_EQ(std::memcmp(record.bytes + 752, record.bytes + 240, 512), 0);
    }
}

TEST(SessionRecord, RiderIndexIsChecked)
{
    taxi_session record{};
    taxi_fare_session f = played();
    f.trip.customer = 128;
    // The snapshots are taken after the bad index is set, so the comparisons show that a refused
    // call leaves both objects byte for byte as they were.
    const taxi_session r0 = record;
    const taxi_fare_session f0 = f;
    EXPECT_EQ(taxi_session_init_fare(&record, &f, 240), -1);
    EXPECT_EQ(std::memcmp(&record, &r0, sizeof record), 0);
    EXPECT_EQ(std::memcmp(&f, &f0, sizeof f), 0);
    // An index of -1 means no rider and is accepted. The same two objects can be used again
    // because the refused call did not alter them.
    f.trip.customer = -1;
    ASSERT_EQ(taxi_session_init_fare(&record, &f, 240), 0);
    EXPECT_EQ(taxi_le_u32(record.bytes + 50), 0u);
    EXPECT_EQ(record.bytes[31], 48) << "Normal Rules, byte 178 clear";
    EXPECT_EQ(taxi_le_u32(record.bytes + 1268), 200u);
    EXPECT_EQ(taxi_session_init(nullptr, 240), -1);
}

TEST(SessionRecord, RebuildMapsEveryFieldAndPassesTheRestThrough)
{
    // A fare session with a distinct byte everywhere: after the rebuild each
    // field the record maps holds the record's reset value, or, where the
    // reset leaves the record's byte alone, the value the fare session
    // carried into it; every byte the record does not map is unchanged.
    struct field {
        const char *name;
        uint16_t at, width;
        // The marker -2 cannot be confused with a reset value, as the lowest of those in the table
        // is -1.
        int64_t value;   // -2: passed through from the fare session
        int16_t record;  // where a passed field sits in the record
    };
    constexpr int64_t kPassed = -2;
    const field fields[] = {
        {"sound state", 90, 1, 0, -1},          {"top-class flag", 81, 1, kPassed, 59},
        {"customers delivered", 46, 1, 0, -1},  {"licence class", 80, 1, 8, -1},
        {"trip active", 38, 1, 0, -1},          {"distance display state", 39, 1, kPassed, 63},
        {"main clock expired", 88, 1, 0, -1},   {"money", 64, 16, 0, -1},
        {"trip clock", 20, 4, 0, -1},           {"trip allowance", 24, 4, kPassed, 90},
        {"expiry holding and timer", 92, 4, 0, -1}, {"expiry scale", 96, 2, 64, -1},
        {"distance phase", 100, 1, kPassed, 108}, {"distance panel x and timer", 104, 8, kPassed, 110},
        {"rating", 44, 2, 0, -1},               {"settlement timer", 48, 2, kPassed, 124},
        {"rank", 513, 1, 99, -1},               {"pickup bonus", 28, 4, 0, -1},
        {"bonus display timer", 56, 4, 0, -1},  {"delivery bonus", 52, 4, 0, -1},
        {"bonus shown", 60, 4, 0, -1},          {"gate timer", 84, 4, 0, -1},
        {"first scale word", 32, 2, 256, -1},   {"second scale word", 34, 2, 256, -1},
        {"zero word", 36, 2, 0, -1},            {"destination", 16, 4, -1, -1},
        {"customer", 12, 4, -1, -1},            {"session over", 89, 1, 0, -1},
    };
    for (const uint8_t rule : {uint8_t{0x00}, uint8_t{0x80}}) {
        taxi_fare_session f;
        uint8_t *fb = reinterpret_cast<uint8_t *>(&f);
        // The factor 7 is odd, so the pattern runs through all 256 byte values before it repeats:
        // byte 0 is 3, byte 1 is 10, byte 37 is 262 - 256 = 6. A field copied to the wrong offset
        // therefore shows up.
        for (size_t i = 0; i < sizeof f; ++i)
            fb[i] = static_cast<uint8_t>(i * 7 + 3);
        // The pattern would make the customer 0x6C655E57, which is no rider index, and the rebuild
        // would be refused. The value must be set before the snapshot below.
        f.trip.customer = 7;
        const taxi_fare_session before = f;
        const uint8_t *bb = reinterpret_cast<const uint8_t *>(&before);
        taxi_session record{};
        const uint8_t settings[8] = {rule, 0x21, 0x41, 0x45, 1, 50, 2, 3};
        std::memcpy(record.bytes + TAXI_SESSION_SAVE_COPY, settings, 8);
        ASSERT_EQ(taxi_session_init_fare(&record, &f, 240), 0);

        // Starting from the old bytes makes "unchanged" the default; settings and reset values are
        // then laid over it.
        std::vector<uint8_t> expected(bb, bb + sizeof before);
        std::memcpy(expected.data(), settings, 8);
        // Reset values are spread out low byte first: 256 in two bytes becomes 00 01, and -1 in
        // four becomes FF FF FF FF. From the ninth byte on the shift stays 0, because shifting a
        // 64-bit value by 64 or more is undefined; the 16-byte money field needs this and is zero
        // throughout.
        for (const field &m : fields)
            if (m.value != kPassed)
                for (uint16_t k = 0; k < m.width; ++k)
                    expected[m.at + k] = static_cast<uint8_t>(uint64_t(m.value) >> (8 * (k < 8 ? k : 0)) & 0xFF);
        // The main clock: the rule mode's initial clock, or a challenge's own.
        if (!(rule & 0x80))
            taxi_le_put_i32(expected.data() + 8, 3000);
        for (size_t i = 0; i < sizeof f; ++i) {
            const char *name = "unmapped";
            for (const field &m : fields)
                if (i >= m.at && i < size_t(m.at) + m.width)
                    name = m.name;
            // The main clock is missing from the table because its expected value depends on the
            // rule, so it gets its name here.
            if (i >= 8 && i < 12)
                name = "main clock";
            EXPECT_EQ(fb[i], expected[i]) << "fare byte " << i << " (" << name << "), rule " << int(rule);
        }
        // What passes through went through the record on the way.
        for (const field &m : fields)
            if (m.value == kPassed) {
                EXPECT_EQ(std::memcmp(record.bytes + m.record, bb + m.at, m.width), 0) << m.name;
            }
        if (rule & 0x80) {
            EXPECT_EQ(std::memcmp(record.bytes + 82, bb + 8, 4), 0) << "a challenge's main clock";
        }
    }
}
