#include <gtest/gtest.h>

#include <cstring>

#include "common/le.h"
#include "rules/fares/session_record.h"

// The handheld session record: its reset and the rebuild from a fare session.

namespace {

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
        std::memset(&record, 0x33, sizeof record);
        const uint8_t settings[8] = {c.rule, 0x20, 0x40, 0x44, 0, 50, 0, 0};
        std::memcpy(record.bytes + TAXI_SESSION_SAVE_COPY, settings, 8);
        taxi_fare_session f = played();
        const taxi_fare_session before = f;
        ASSERT_EQ(taxi_session_init_fare(&record, &f, 240), 0);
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
    const taxi_session r0 = record;
    const taxi_fare_session f0 = f;
    EXPECT_EQ(taxi_session_init_fare(&record, &f, 240), -1);
    EXPECT_EQ(std::memcmp(&record, &r0, sizeof record), 0);
    EXPECT_EQ(std::memcmp(&f, &f0, sizeof f), 0);
    f.trip.customer = -1;
    ASSERT_EQ(taxi_session_init_fare(&record, &f, 240), 0);
    EXPECT_EQ(taxi_le_u32(record.bytes + 50), 0u);
    EXPECT_EQ(record.bytes[31], 48) << "Normal Rules, byte 178 clear";
    EXPECT_EQ(taxi_le_u32(record.bytes + 1268), 200u);
    EXPECT_EQ(taxi_session_init(nullptr, 240), -1);
}
