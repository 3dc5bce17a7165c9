#include <gtest/gtest.h>

#include <cstring>

#include "rules/fares/tip_reward.h"

// Tip requests, their popups and the payment into the meter.

namespace {

taxi_fare_session trip_session()
{
    taxi_fare_session s;
    taxi_fare_session_init(&s);
    s.trip.active = 1;
    return s;
}

} // namespace

TEST(TipReward, ComboGrowsTheAmountAndTheWindowGatesSkids)
{
    taxi_fare_session s = trip_session();
    uint32_t random = 1234;
    const taxi_reward_request spin = {1, 1, 0x00, 1, 0, 40};
    taxi_reward_result r;
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(taxi_reward_session_request(&s, &random, &spin, &r), 0);
    taxi_tip_slot slots[TAXI_TIP_SLOTS];
    taxi_fare_session_tips_get(&s, slots);
    EXPECT_EQ(r.slot, 2);
    EXPECT_EQ(r.voice, 0x30);
    EXPECT_EQ(r.rewarded, 1);
    EXPECT_EQ(slots[2].dollars, 1) << "third tip: 3 x 40 cents";
    EXPECT_EQ(slots[2].cents, 20);
    EXPECT_EQ(slots[2].grade, 1);
    EXPECT_EQ(slots[2].remaining, 64);
    EXPECT_EQ(s.result.combo, 3);
    EXPECT_EQ(s.tip_dollars, 0 + 0 + 1);
    EXPECT_EQ(s.tip_cents, 40 + 80 + 20);
    EXPECT_TRUE(s.trip.voice == 14 || s.trip.voice == 15);

    const taxi_reward_request skid = {0, 1, 0x00, 1, 2, 80};
    const taxi_fare_session kept = s;
    const uint32_t kept_random = random;
    ASSERT_EQ(taxi_reward_session_request(&s, &random, &skid, &r), 0);
    EXPECT_EQ(r.rewarded, 0);
    EXPECT_EQ(std::memcmp(&s, &kept, sizeof s), 0) << "outside the window nothing changes";
    EXPECT_EQ(random, kept_random);
    s.tip_window = 1;
    ASSERT_EQ(taxi_reward_session_request(&s, &random, &skid, &r), 0);
    EXPECT_EQ(r.voice, 0x31);
    EXPECT_TRUE(s.trip.voice == 16 || s.trip.voice == 17);

    const taxi_reward_request idle = {1, 0, 0x00, 1, 2, 80};
    ASSERT_EQ(taxi_reward_session_request(&s, &random, &idle, &r), 0);
    EXPECT_EQ(s.result.combo, 0);
    EXPECT_EQ(s.tip_dollars, 0);

    s.result.combo = 255;
    ASSERT_EQ(taxi_reward_session_request(&s, &random, &spin, &r), 0);
    EXPECT_EQ(s.result.combo, 255);
    taxi_fare_session_tips_get(&s, slots);
    EXPECT_EQ(slots[r.slot].dollars, 102) << "255 x 40 cents";
    EXPECT_EQ(slots[r.slot].cents, 0);
}

TEST(TipReward, EleventhTipReplacesTheOldestPopup)
{
    taxi_fare_session s = trip_session();
    uint32_t random = 7;
    const taxi_reward_request spin = {1, 1, 0x80, 1, 1, 0};
    taxi_reward_result r;
    uint32_t paid = 0, sounded = 0;
    for (int k = 0; k < 10; ++k) {
        ASSERT_EQ(taxi_reward_session_request(&s, &random, &spin, &r), 0);
        EXPECT_EQ(r.slot, k);
        EXPECT_EQ(r.voice, -1) << "no voice in a challenge";
        ASSERT_EQ(taxi_reward_session_update(&s, nullptr, 1, 0, &paid, &sounded), 0);
    }
    ASSERT_EQ(taxi_reward_session_request(&s, &random, &spin, &r), 0);
    EXPECT_EQ(r.slot, 0);
}

TEST(TipReward, PopupsPayIntoTheMeterAfter64Ticks)
{
    for (int split = 0; split < 2; ++split) {
        taxi_fare_session s = trip_session();
        uint32_t random = 1;
        const taxi_reward_request spin = {1, 1, 0x00, 1, 0, 30};
        taxi_reward_result r;
        ASSERT_EQ(taxi_reward_session_request(&s, &random, &spin, &r), 0);
        taxi_cash_glyphs glyphs;
        taxi_cash_glyphs_init(&glyphs);
        uint32_t paid = 0, sounded = 0;
        if (split) {
            ASSERT_EQ(taxi_reward_session_update(&s, &glyphs, 60, 1, &paid, &sounded), 0);
            EXPECT_EQ(paid, 0u);
            ASSERT_EQ(taxi_reward_session_update(&s, &glyphs, 4, 1, &paid, &sounded), 0);
        } else {
            for (int k = 0; k < 63; ++k) {
                ASSERT_EQ(taxi_reward_session_update(&s, &glyphs, 1, 1, &paid, &sounded), 0);
                ASSERT_EQ(paid, 0u) << k;
            }
            ASSERT_EQ(taxi_reward_session_update(&s, &glyphs, 1, 1, &paid, &sounded), 0);
        }
        EXPECT_EQ(paid, 1u);
        EXPECT_EQ(sounded, 1u);
        EXPECT_EQ(s.money.pending_cents, 30);
        EXPECT_EQ(glyphs.meter_target[8], 0) << "0.30: units of cents";
        EXPECT_EQ(glyphs.meter_target[7], 24);
        EXPECT_EQ(glyphs.earned_target[9], TAXI_CASH_BLANK) << "the earned group stays";
        taxi_tip_slot slots[TAXI_TIP_SLOTS];
        taxi_fare_session_tips_get(&s, slots);
        EXPECT_EQ(slots[0].remaining, 0);
        EXPECT_EQ(slots[0].first_y, 0x1000);
        EXPECT_EQ(s.tip_counter, 64 % 40);
    }
    taxi_fare_session s = trip_session();
    s.result.combo = 4;
    s.tip_window = 1;
    s.tip_counter = 3;
    s.tips[2] = 5;
    ASSERT_EQ(taxi_reward_session_reset(&s), 0);
    EXPECT_EQ(s.result.combo, 0);
    EXPECT_EQ(s.tip_window, 0);
    EXPECT_EQ(s.tips[2], 0);
}
