/*
 * Runs the fare rules through worked numbers: starting clocks, trip time and fare, delivery
 * rating, bonus transfer, tips, licence class and ranking. Single rules are tested on small zeroed
 * structures, while whole trip ends start from an initialised session. In a trip end the open tips
 * join the pending fare first; the ordinary form then rates the trip and settles the pending fare
 * into the earnings, whereas the turn form leaves it pending. Refused trip ends are checked by
 * comparing the structures byte for byte with copies taken before the call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "rules/fares/fare_session.h"
#include "tests/support/fixture.h"

// The rule arithmetic of the fare session, checked against worked values.

namespace {

taxi_fare_session fresh()
{
    taxi_fare_session s;
    taxi_fare_session_init(&s);
    return s;
}

// Packs an amount so that comparing two words compares dollars first and then cents. Cents up to
// 99 fit in bits 8 to 14, below the dollars at bit 15, so 10000.51 ranks above 10000.50 and below
// 10001.00.
uint32_t ranking_value(uint32_t dollars, uint32_t cents) { return dollars << 15 | cents << 8; }

// Opens one tip popup of the session with the given amount.
void open_tip(taxi_fare_session *s, int slot, int8_t remaining, int32_t dollars, uint8_t cents)
{
    taxi_tip_slot slots[TAXI_TIP_SLOTS];
    // The slots are read out as a set, changed and written back, so the other popups keep what the
    // session already held.
    taxi_fare_session_tips_get(s, slots);
    slots[slot].remaining = remaining;
    slots[slot].dollars = dollars;
    slots[slot].cents = cents;
    taxi_fare_session_tips_put(s, slots);
    // The flag is set apart from the slots; the trip-end tests expect it back at 0 once the tips
    // have been collected.
    s->tip_active = 1;
}

} // namespace

TEST(FareSession, InitialClocksFollowTheRuleMode)
{
    // Clocks count 60 ticks to the second. Rule 0x00 takes its seconds from settings[5], so 50
    // gives 3000 and 7 gives 420; 0x20, 0x40 and 0x60 ignore that byte and give 180, 300 and 600
    // seconds. Rule 0x80 takes the caller's clock unchanged.
    const struct {
        uint8_t rule, seconds;
        int32_t caller, expected;
    } cases[] = {{0x00, 50, 0, 3000}, {0x20, 50, 0, 10800}, {0x40, 50, 0, 18000},
                 {0x60, 50, 0, 36000}, {0x00, 7, 0, 420},  {0x80, 50, 2100, 2100}};
    for (const auto &c : cases) {
        taxi_fare_session s = fresh();
        s.settings[0] = c.rule;
        s.settings[5] = c.seconds;
        EXPECT_EQ(taxi_game_initial_clock(s.settings, c.caller), c.expected) << int(c.rule);
    }
    const taxi_fare_session s = fresh();
    // Byte 5 is 0x32, which is 50 seconds, and the rule byte is 0x00; together they give the 3000
    // ticks expected of main_clock below.
    const uint8_t defaults[8] = {0x00, 0x20, 0x40, 0x44, 0x00, 0x32, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(s.settings, defaults, 8), 0);
    EXPECT_EQ(s.main_clock, 3000);
    EXPECT_EQ(s.trip.customer, -1);
    EXPECT_EQ(s.rank, 99);
    EXPECT_EQ(s.money.licence, 8);
    EXPECT_EQ(s.expiry.scale, 64);
    EXPECT_EQ(s.distance.x, -68);
}

TEST(FareSession, TripTimeBonusAndFareOfAWorkedRoute)
{
    // Under the normal rule the pickup bonus is half the uncapped trip time: 7680 gives 3840 and
    // 8064 gives 4032. The time may not exceed main clock plus bonus, so a clock of 1000 cuts 7680
    // to 1000 + 3840 = 4840 while the bonus stays at 3840.
    const struct {
        const char *name;
        uint8_t rule, difficulty;
        int32_t main_clock, previous_bonus;
        int32_t time, bonus;
    } cases[] = {
        {"normal, difficulty 4", 0x00, 4, 100000, 0, 7680, 3840},
        {"normal, difficulty 1", 0x00, 1, 100000, 0, 8064, 4032},
        {"normal, capped at clock + bonus", 0x00, 4, 1000, 0, 4840, 3840},
        {"timed keeps the old bonus and no cap", 0x20, 4, 1000, 77, 7680, 77},
    };
    for (const auto &c : cases) {
        taxi_trip trip{};
        trip.pickup_bonus = c.previous_bonus;
        const taxi_trip_request request = {5, 524288, c.main_clock, 3, 0, c.rule, static_cast<uint8_t>(0x40 | c.difficulty), 0};
        // Starts at a value the call does not produce, so the later 1 proves that the flag was
        // written.
        uint8_t flag = 9;
        ASSERT_EQ(taxi_trip_start(&trip, &request, &flag), 0) << c.name;
        EXPECT_EQ(trip.clock, c.time) << c.name;
        EXPECT_EQ(trip.allowance, c.time) << c.name;
        EXPECT_EQ(trip.pickup_bonus, c.bonus) << c.name;
        EXPECT_EQ(trip.customer, 5);
        EXPECT_EQ(trip.destination, -1);
        EXPECT_EQ(trip.active, 1);
        EXPECT_EQ(trip.distance_state, 1);
        EXPECT_EQ(trip.voice, 13) << "3 mod 2 + 12";
        EXPECT_EQ(trip.arrow_scale, 256);
        EXPECT_EQ(flag, 1);
    }
    taxi_fare money{};
    // A leftover pending amount must be replaced by the new fare, not added to it: 524288 / 256 =
    // 2048, halved to 1024 dollars.
    money.pending_dollars = 55;
    ASSERT_EQ(taxi_fare_start(&money, 524288), 0);
    EXPECT_EQ(money.pending_dollars, 1024);
    EXPECT_EQ(money.pending_cents, 0);
    // 768 / 256 is 3, and half of that is 1 dollar; the odd half dollar is dropped and does not
    // turn into 50 cents.
    ASSERT_EQ(taxi_fare_start(&money, 768), 0);
    EXPECT_EQ(money.pending_dollars, 1);
    EXPECT_EQ(money.pending_cents, 0);
    ASSERT_EQ(taxi_fare_start(&money, 256 * 10 + 200), 0); // 200/256 = 78 cents, halved
    EXPECT_EQ(money.pending_dollars, 5);
    EXPECT_EQ(money.pending_cents, 39);

    taxi_trip trip{};
    // Each request breaks one limit under an ordinary rule: the fifth value is 5, the low digit of
    // the difficulty byte is 0, or the customer index is 128.
    const taxi_trip_request bad_class = {0, 524288, 0, 0, 5, 0x00, 0x44, 0};
    const taxi_trip_request bad_difficulty = {0, 524288, 0, 0, 0, 0x00, 0x40, 0};
    const taxi_trip_request bad_index = {128, 524288, 0, 0, 0, 0x00, 0x44, 0};
    uint8_t flag = 0;
    EXPECT_EQ(taxi_trip_start(&trip, &bad_class, &flag), -1);
    EXPECT_EQ(taxi_trip_start(&trip, &bad_difficulty, &flag), -1);
    EXPECT_EQ(taxi_trip_start(&trip, &bad_index, &flag), -1);
    // Rule 0x80 accepts a fifth value of 9 and a zero difficulty, which an ordinary rule refuses
    // above. It computes no trip time, so the clock set beforehand must survive, and the flag is
    // written as 0.
    const taxi_trip_request challenge = {0, 524288, 0, 0, 9, 0x80, 0x00, 0};
    trip.clock = 1234;
    ASSERT_EQ(taxi_trip_start(&trip, &challenge, &flag), 0);
    EXPECT_EQ(trip.clock, 1234) << "a challenge keeps its clocks";
    EXPECT_EQ(flag, 0);
}

TEST(FareSession, RatingBoundaries)
{
    // The rating depends on the share of the allowance left at delivery. More than 20 percent
    // gives rating 1 and 300 ticks, more than 10 percent gives rating 2 and 120 ticks, and the
    // rest gives rating 3 and nothing. A failed trip is rating 4 whatever time is left, and a zero
    // allowance must still end in rating 3.
    const struct {
        int32_t clock, allowance;
        uint8_t delivered, rating;
        int32_t bonus;
        uint8_t voice;
    } cases[] = {
        {21, 100, 1, 1, 300, 1}, {20, 100, 1, 2, 120, 3}, {11, 100, 1, 2, 120, 3},
        {10, 100, 1, 3, 0, 5},   {50, 100, 0, 4, 77, 5},  {0, 0, 1, 3, 0, 5},
    };
    for (const auto &c : cases) {
        taxi_trip trip{};
        trip.clock = c.clock;
        trip.allowance = c.allowance;
        trip.active = 1;
        trip.customer = 3;
        taxi_settlement result{};
        // A marker for the failed trip: its delivery bonus is left at 77, yet bonus_shown must
        // read 0.
        result.delivery_bonus = 77;
        taxi_customer rider{};
        // Bit 0x02 must be cleared by the trip end, while the unrelated bit 0x20 has to survive
        // next to the new 0x41.
        rider.flags = 0x02 | 0x20;
        const taxi_trip_end_request request = {0x00, c.delivered, 0, 1, 100, 7, 200, {}};
        ASSERT_EQ(taxi_trip_end_normal(&trip, &result, &rider, &request), 0);
        EXPECT_EQ(result.rating, c.rating) << c.clock << "/" << c.allowance;
        EXPECT_EQ(result.delivery_bonus, c.bonus) << c.clock;
        EXPECT_EQ(trip.voice, c.voice) << c.clock;
        EXPECT_EQ(result.timer, 180);
        EXPECT_EQ(result.delivered, c.delivered);
        EXPECT_EQ(result.bonus_shown, c.delivered ? c.bonus : 0);
        EXPECT_EQ(trip.active, 0);
        EXPECT_EQ(trip.customer, 3);
        EXPECT_EQ(rider.flags, 0x41 | 0x20 | 0x00) << "waiting, walking away";
        EXPECT_EQ(rider.x, 100);
        EXPECT_EQ(rider.y, 7);
        EXPECT_EQ(rider.frame_key, 0x087EC484u);
        EXPECT_EQ(rider.timer, 10);
    }
}

TEST(FareSession, BonusTransferMovesExactlyTheBonus)
{
    taxi_trip trip{};
    trip.active = 1;
    // Each call moves 16 per tick, so 50 needs four calls. The fourth adds a full 16 although 2
    // are left, and the surplus 14 is taken back: 100 + 64 - 14 = 150.
    trip.pickup_bonus = 50;
    taxi_settlement result{};
    // The timer is shorter than the four calls, so this also shows that it stops at 0 and does not
    // go negative.
    result.bonus_timer = 3;
    int32_t clock = 100;
    const taxi_clock_tick tick = {1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(taxi_clock_transfer(&clock, &trip, &result, &tick), 0);
    EXPECT_EQ(clock, 150);
    EXPECT_EQ(trip.pickup_bonus, 0);
    EXPECT_EQ(result.bonus_timer, 0);

    result.delivery_bonus = 300;
    // One step gives 590 + 16 = 606, past the 600 that the return value reports, and leaves 300 -
    // 16 = 284 of the bonus.
    clock = 590;
    EXPECT_EQ(taxi_clock_transfer(&clock, &trip, &result, &tick), 1) << "606 reached";
    // The fourth value pauses the tick: nothing is reported and the bonus must still be 284
    // afterwards.
    const taxi_clock_tick paused = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(taxi_clock_transfer(&clock, &trip, &result, &paused), 0);
    EXPECT_EQ(result.delivery_bonus, 284);

    // The gate holds the main clock but not the trip clock.
    int32_t main = 10;
    trip.clock = 5;
    // Three ticks with the gate at 120. The trip clock goes 5, 2, -1 and reports its end on the
    // step that passes zero; it is not floored.
    const taxi_clock_tick gated = {3, 120, 0, 0, 0, 0};
    EXPECT_EQ(taxi_main_clock_step(&main, &gated), 0);
    EXPECT_EQ(main, 10);
    EXPECT_EQ(taxi_trip_clock_step(&trip, &gated), 0);
    EXPECT_EQ(trip.clock, 2);
    EXPECT_EQ(taxi_trip_clock_step(&trip, &gated), 1);
    EXPECT_EQ(trip.clock, -1);
    // With the gate at 0 the main clock runs. Eleven ticks exceed the 10 left, and unlike the trip
    // clock it stops at 0 when it reports the end.
    const taxi_clock_tick open = {11, 0, 0, 0, 0, 0};
    EXPECT_EQ(taxi_main_clock_step(&main, &open), 1);
    EXPECT_EQ(main, 0);
}

TEST(FareSession, MoneyCarryLicenceAndRank)
{
    taxi_fare money{};
    // 99 pending cents plus the 5 cent tip make 104, which must carry at once to 1.04.
    money.pending_cents = 99;
    taxi_tip_slot slots[TAXI_TIP_SLOTS] = {};
    slots[4].remaining = 10;
    slots[4].cents = 5;
    // A stray position, so that the check for 0x7000 shows that collecting a tip also resets the
    // slot's coordinates.
    slots[4].first_x = 1;
    ASSERT_EQ(taxi_fare_collect_tips(&money, slots), 0);
    EXPECT_EQ(money.pending_dollars, 1);
    EXPECT_EQ(money.pending_cents, 4);
    EXPECT_EQ(slots[4].remaining, 0);
    EXPECT_EQ(slots[4].first_x, 0x7000);
    EXPECT_EQ(slots[4].second_y, 0x9400);

    // Lower class numbers mean higher earnings. A limit belongs to the class below it: exactly
    // 1000 dollars is still class 7 and 1001 is class 6. A single cent is enough to leave class 8.
    const struct {
        int32_t dollars, cents;
        uint8_t licence;
    } classes[] = {{0, 0, 8}, {0, 1, 7}, {1000, 0, 7}, {1001, 0, 6}, {3000, 0, 5}, {5000, 0, 3},
                   {10000, 0, 2}, {20000, 0, 1}, {20001, 0, 0}};
    for (const auto &c : classes) {
        taxi_fare m{};
        m.pending_dollars = c.dollars;
        m.pending_cents = c.cents;
        EXPECT_EQ(taxi_fare_settle(&m), c.dollars);
        EXPECT_EQ(m.licence, c.licence) << c.dollars << "." << c.cents;
        EXPECT_EQ(m.top_class, c.licence < 3 ? 1 : 0);
        EXPECT_EQ(m.pending_dollars, 0);
        // The results screen has its own entry point for the class, and it must agree with the
        // settlement for the same amount.
        EXPECT_EQ(taxi_results_license(c.dollars, c.cents), c.licence);
    }
    // 60 earned cents and 70 pending cents make 130, so one dollar carries and 30 cents stay.
    taxi_fare carry{};
    carry.cents = 60;
    carry.pending_cents = 70;
    taxi_fare_settle(&carry);
    EXPECT_EQ(carry.dollars, 1);
    EXPECT_EQ(carry.cents, 30);

    // A descending table from 10000.50 in steps of 100 dollars. The rank is one more than the
    // index of the first value strictly below the total, so 9950.00 passes over 10000.50, meets
    // 9900.50 at index 1 and ranks 2.
    uint32_t ranking[TAXI_RANKING_VALUES];
    for (int k = 0; k < TAXI_RANKING_VALUES; ++k)
        ranking[k] = ranking_value(10000 - 100 * k, 50);
    EXPECT_EQ(taxi_results_rank(10000, 50, ranking, 99), 2) << "equal to the best is not above it";
    EXPECT_EQ(taxi_results_rank(10000, 51, ranking, 99), 1);
    EXPECT_EQ(taxi_results_rank(9950, 0, ranking, 99), 2);
    EXPECT_EQ(taxi_results_rank(0, 0, ranking, 42), 42) << "below all keeps the previous rank";
    // No value lies below the total, so the previous rank is kept, but a previous rank of 100 is
    // still limited to 99.
    EXPECT_EQ(taxi_results_rank(0, 0, ranking, 100), 99);
    // 101.00 is above 100.50 at index 99, which would be rank 100 before the limit.
    EXPECT_EQ(taxi_results_rank(100 + 1, 0, ranking, 99), 99) << "rank 100 reads 99";
}

TEST(FareSession, WholeTripEndSettlesAndRefusesWithoutChange)
{
    taxi_fare_session s = fresh();
    // 60 of 100 ticks are left, well over 20 percent, so the trip must get rating 1 and the 300
    // tick bonus.
    s.trip = {4, -1, 60, 100, 0, 256, 256, 0, 1, 1, 12, {}};
    s.money.pending_dollars = 12;
    s.money.pending_cents = 95;
    s.rank_enabled = 1;
    // The values fall by one dollar every second entry. Indexes 70 and 71 hold 15.00 and index 72
    // holds 14.00, the first below 14.05, which gives rank 73.
    for (int k = 0; k < TAXI_RANKING_VALUES; ++k)
        s.ranking[k] = ranking_value(50 - k / 2, 0);
    open_tip(&s, 0, 30, 1, 10);
    s.tip_dollars = 3;
    // The last field is carried data that the trip end must leave alone, while the passenger
    // fields around it are reset.
    taxi_pickup_record pickup = {0, -1, 4, 2, 11, 12, 1, 0, 0x5555};
    taxi_customer rider{};
    rider.flags = 0x02;
    taxi_cash_glyphs glyphs;
    taxi_cash_glyphs_init(&glyphs);
    const taxi_trip_end_request request = {0x00, 1, 0, 0, 10, 20, 30, {}};

    const taxi_fare_session s0 = s;
    const taxi_pickup_record p0 = pickup;
    const taxi_customer r0 = rider;
    // The request must carry the same rule as the session. The check has to come before the first
    // write, since a late refusal would leave tips paid or the rider moved.
    taxi_trip_end_request mismatched = request;
    mismatched.rule = 0x20;
    EXPECT_EQ(taxi_fare_session_end_display(&s, &pickup, &rider, &mismatched, &glyphs), -1);
    EXPECT_EQ(std::memcmp(&s, &s0, sizeof s), 0);
    EXPECT_EQ(std::memcmp(&pickup, &p0, sizeof pickup), 0);
    EXPECT_EQ(std::memcmp(&rider, &r0, sizeof rider), 0);

    std::FILE *trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    // Tracing starts after the refused call, so the first line in the file belongs to the accepted
    // settlement.
    taxi_fare_settlement_trace(trace);
    ASSERT_EQ(taxi_fare_session_end_display(&s, &pickup, &rider, &request, &glyphs), 0);
    // The trace stream outlives the call that set it, so it is detached before the file is closed;
    // a later settlement would otherwise write to a closed stream.
    taxi_fare_settlement_trace(nullptr);
    // Switching from writing to reading on one stream needs a reposition, which also flushes the
    // line just written.
    std::rewind(trace);
    char line[2048] = {};
    ASSERT_NE(std::fgets(line, sizeof line, trace), nullptr);
    std::fclose(trace);
    // The rank flag, then the old and new rank, then the money before and after: earned 0.00 and
    // pending 14.05 with class 8 become earned 14.05 and pending 0.00 with class 7. The ranking
    // values follow.
    std::string expected = "1 99 73 0 0 14 5 8 0 14 5 0 0 7 0";
    for (int k = 0; k < TAXI_RANKING_VALUES; ++k)
        expected.append(" ").append(std::to_string(s.ranking[k]));
    EXPECT_EQ(std::string(line), expected + "\n");
    EXPECT_EQ(s.gate, 120);
    EXPECT_EQ(s.money.dollars, 14) << "12.95 + 1.10 tip = 14.05";
    EXPECT_EQ(s.money.cents, 5);
    EXPECT_EQ(s.money.pending_dollars, 0);
    EXPECT_EQ(s.money.licence, 7);
    EXPECT_EQ(s.result.rating, 1);
    EXPECT_EQ(s.result.delivery_bonus, 300);
    EXPECT_EQ(s.rank, 73) << "first value below 14.05 is 13 dollars at index 72";
    EXPECT_EQ(s.tip_active, 0);
    EXPECT_EQ(s.tip_dollars, 0);
    EXPECT_EQ(pickup.destination_aboard, -1);
    EXPECT_EQ(pickup.voice, 0);
    EXPECT_EQ(pickup.walker, -1);
    EXPECT_EQ(pickup.carried, 0x5555);
    // The tips were paid before the settlement: the meter shows 14.05 and the
    // earned group 0.00; the comma and point cells keep their blank start.
    const uint16_t b = TAXI_CASH_BLANK;
    const uint16_t earned[10] = {b, b, b, b, b, b, 0, b, 0, 0};
    // Meter wheels hold eight steps per digit: 1, 4, 0 and 5 become 8, 32, 0 and 40. The earned
    // wheels above use the plain digit.
    const uint16_t meter[9] = {b, b, b, b, 8, 32, b, 0, 40};
    EXPECT_EQ(std::memcmp(glyphs.earned_target, earned, sizeof earned), 0);
    EXPECT_EQ(std::memcmp(glyphs.meter_target, meter, sizeof meter), 0);
    // The meter was paid at once: its wheels already show their targets.
    EXPECT_EQ(std::memcmp(glyphs.meter, glyphs.meter_target, sizeof glyphs.meter), 0);
}

TEST(FareSession, DefaultRankingFileGivesOneValuePerRow)
{
    uint32_t values[TAXI_RANKING_VALUES] = {};
    ASSERT_EQ(taxi_results_scores_load(values, fixture_asset_path("results/default-scores.qvs").c_str()), 0);
    const std::vector<uint8_t> bytes = fixture_asset_bytes("results/default-scores.qvs");
    // Rows are 8 bytes long after an 8 byte header, with the value in the second half, low byte
    // first. Row 10 therefore has its value at 8 + 80 + 4 = 92.
    EXPECT_EQ(values[10], uint32_t(bytes[8 + 80 + 4]) | uint32_t(bytes[8 + 80 + 5]) << 8 |
                              uint32_t(bytes[8 + 80 + 6]) << 16 | uint32_t(bytes[8 + 80 + 7]) << 24);
    uint32_t kept[TAXI_RANKING_VALUES];
    std::memcpy(kept, values, sizeof kept);
    // One byte short, one byte long, a changed word at offset 4 and a wrong first byte. The
    // decoder must reject each without touching the values loaded before.
    const std::vector<uint8_t> damaged[] = {fixture_truncate(bytes, 1), fixture_extend(bytes, 1),
                                            fixture_poke_u32(bytes, 4, 99), fixture_poke_u8(bytes, 0, 'X')};
    for (const auto &d : damaged) {
        EXPECT_EQ(taxi_results_scores_decode(values, d.data(), d.size()), -1);
        EXPECT_EQ(std::memcmp(values, kept, sizeof kept), 0);
    }
}

TEST(FareSession, CentsCarryAtExactlyOneHundred)
{
    // The pending carry (the meter, tips) and the earned carry of the
    // settlement: 100 cents carry, 99 do not, and one division takes all.
    const struct {
        int32_t cents, dollars_after, cents_after;
    } cases[] = {{99, 7, 99}, {100, 8, 0}, {101, 8, 1}, {199, 8, 99}, {200, 9, 0}, {1234, 19, 34}};
    for (const auto &c : cases) {
        taxi_fare pending{};
        pending.pending_dollars = 7;
        pending.pending_cents = c.cents;
        ASSERT_EQ(taxi_fare_normalize_pending(&pending), 0);
        EXPECT_EQ(pending.pending_dollars, c.dollars_after) << "pending " << c.cents;
        EXPECT_EQ(pending.pending_cents, c.cents_after) << "pending " << c.cents;

        taxi_fare earned{};
        earned.dollars = 7;
        // The same total is split into two parts, for example 59 + 40 = 99 and 60 + 40 = 100, so
        // the carry has to work on the sum of earned and pending cents.
        earned.cents = c.cents - 40;
        earned.pending_cents = 40;
        EXPECT_EQ(taxi_fare_settle(&earned), c.dollars_after) << "earned " << c.cents;
        EXPECT_EQ(earned.cents, c.cents_after) << "earned " << c.cents;
    }
}

TEST(FareSession, LicenceClassIsTakenAfterTheCarry)
{
    // 1,000 dollars and 100 cents are 1,001 dollars: class 6, not 7.
    const struct {
        int32_t dollars, cents, pending_cents;
        uint8_t licence, top_class;
    } cases[] = {
        {1000, 60, 40, 6, 0},
        {1000, 59, 40, 7, 0},
        {20000, 50, 50, 0, 1},
        {5000, 99, 1, 2, 1},
    };
    // 1000.59 + 0.40 is 1000.99 and stays in class 7, because cents above a limit do not count
    // until they make a dollar. 5000.99 + 0.01 becomes 5001 and moves to class 2, which also sets
    // top_class.
    for (const auto &c : cases) {
        taxi_fare m{};
        m.dollars = c.dollars;
        m.cents = c.cents;
        m.pending_cents = c.pending_cents;
        taxi_fare_settle(&m);
        EXPECT_EQ(m.licence, c.licence) << c.dollars << "." << c.cents << " + " << c.pending_cents;
        EXPECT_EQ(m.top_class, c.top_class) << c.dollars;
    }
}

TEST(FareSession, GateTimerCountsDownAndFloorsAtZero)
{
    // Seven-tick frames do not divide 120: the last step floors at 0, and the
    // main clock runs again only from the frame after.
    taxi_fare_session s = fresh();
    s.gate = TAXI_GATE_TICKS;
    const taxi_clock_tick step = {7, 0, 0x00, 0, 0, 0};
    int frames = 0;
    // The bound of 100 frames ends the loop with a failed count if the gate ever stops moving.
    while (s.gate > 0 && frames < 100) {
        ASSERT_EQ(taxi_fare_session_gate_step(&s, &step), 0);
        ++frames;
    }
    // Seventeen frames take 119 of the 120 ticks; the eighteenth takes the last one and floors at
    // 0.
    EXPECT_EQ(frames, 18);
    EXPECT_EQ(s.gate, 0);
    const struct {
        int32_t gate, ticks;
        uint8_t pause, hold;
        int32_t after;
    } cases[] = {{8, 7, 0, 0, 1}, {7, 7, 0, 0, 0}, {6, 7, 0, 0, 0}, {1, 60, 0, 0, 0},
                 {6, 7, 1, 0, 6}, {6, 7, 0, 1, 6}, {0, 7, 0, 0, 0}};
    for (const auto &c : cases) {
        s.gate = c.gate;
        // Pause and hold each freeze the gate by themselves, so 6 stays 6 even though 7 ticks
        // would have ended it.
        const taxi_clock_tick tick = {c.ticks, c.gate, 0x00, c.pause, c.hold, 0};
        ASSERT_EQ(taxi_fare_session_gate_step(&s, &tick), 0);
        EXPECT_EQ(s.gate, c.after) << c.gate << " - " << c.ticks << " pause " << int(c.pause) << " hold "
                                   << int(c.hold);
    }
}

TEST(FareSession, BonusTransferTestsSixHundredBeforeTheRemainder)
{
    // The result compares the clock just after adding 16 x ticks; the
    // remainder of a short bonus is taken back afterwards.
    const struct {
        const char *name;
        bool pickup;
        int32_t clock, bonus;
        int reached;
        int32_t clock_after;
    } cases[] = {
        {"pickup to 599", true, 583, 100, 0, 599},
        {"pickup to 600", true, 584, 100, 1, 600},
        {"pickup to 601", true, 585, 100, 1, 601},
        {"pickup 606 then 595 after the remainder", true, 590, 5, 1, 595},
        {"delivery to 599", false, 583, 100, 0, 599},
        {"delivery to 600", false, 584, 100, 1, 600},
        {"delivery to 601", false, 585, 100, 1, 601},
        {"delivery 606 then 595 after the remainder", false, 590, 5, 1, 595},
    };
    for (const auto &c : cases) {
        taxi_trip trip{};
        trip.active = 1;
        taxi_settlement result{};
        (c.pickup ? trip.pickup_bonus : result.delivery_bonus) = c.bonus;
        // For 590 with a bonus of 5 the clock rises to 606 and the call reports 1; then the
        // surplus 11 is taken back and 595 is left. Testing after the correction would miss it.
        // Both kinds of bonus must act alike.
        int32_t clock = c.clock;
        const taxi_clock_tick tick = {1, 0, 0x00, 0, 0, 0};
        EXPECT_EQ(taxi_clock_transfer(&clock, &trip, &result, &tick), c.reached) << c.name;
        EXPECT_EQ(clock, c.clock_after) << c.name;
    }
}

TEST(FareSession, BonusDisplayOnlyUnderTheNormalRules)
{
    // Every mode rates the delivery, but only the Normal Rules (rule byte
    // below 32) show the bonus.
    const struct {
        uint8_t rule;
        int32_t timer, shown;
    } cases[] = {{0x00, 120, 300}, {0x1F, 120, 300}, {0x20, 5, 6}, {0x40, 5, 6}, {0x60, 5, 6}};
    for (const auto &c : cases) {
        taxi_trip trip{};
        trip.clock = 90;
        trip.allowance = 100;
        trip.active = 1;
        taxi_settlement result{};
        // Markers for the display fields. From rule 0x20 upwards they must come back as 5 and 6,
        // although the rating and the 300 tick bonus are still computed.
        result.bonus_timer = 5;
        result.bonus_shown = 6;
        taxi_customer rider{};
        const taxi_trip_end_request request = {c.rule, 1, 0, 0, 0, 0, 0, {}};
        ASSERT_EQ(taxi_trip_end_normal(&trip, &result, &rider, &request), 0);
        EXPECT_EQ(result.rating, 1) << int(c.rule);
        EXPECT_EQ(result.delivery_bonus, 300) << int(c.rule);
        EXPECT_EQ(result.bonus_timer, c.timer) << int(c.rule);
        EXPECT_EQ(result.bonus_shown, c.shown) << int(c.rule);
    }
}

TEST(FareSession, TripVoiceTakesTheSignOfTheChoice)
{
    // (choice mod 2) + 12 with the remainder signed like the choice read as
    // a signed value: a negative odd choice gives 11.
    const struct {
        // C++ remainders take the sign of the dividend. 0xFFFFFFFF read as -1 leaves -1 and gives
        // 11, whereas an unsigned remainder would give 13; 65535 is positive and does give 13.
        uint32_t choice;
        uint8_t voice;
    } cases[] = {{0, 12}, {1, 13}, {65535, 13}, {0xFFFFFFFFu, 11}, {0xFFFFFFFEu, 12}, {0x80000001u, 11}};
    for (const auto &c : cases) {
        taxi_trip trip{};
        const taxi_trip_request request = {5, 524288, 100000, c.choice, 0, 0x00, 0x44, 0};
        uint8_t flag = 0;
        ASSERT_EQ(taxi_trip_start(&trip, &request, &flag), 0);
        EXPECT_EQ(trip.voice, c.voice) << c.choice;
    }
}

TEST(FareSession, CashTargetsBetweenTripsMoveOnlyTheEarnedWheels)
{
    for (const uint8_t active : {0, 1}) {
        taxi_fare_session s = fresh();
        s.trip.active = active;
        s.money = {12, 34, 5, 67, 7, 0, {}};
        taxi_cash_glyphs glyphs;
        taxi_cash_glyphs_init(&glyphs);
        // Marks the meter targets so that an untouched meter can be told from one that was
        // written.
        for (uint16_t &t : glyphs.meter_target)
            t = 77;
        // The copy is taken after the marking, so cells that the target function leaves alone
        // compare equal on both sides.
        taxi_cash_glyphs expected = glyphs;
        taxi_cash_glyphs_targets(&expected, &s.money);
        ASSERT_EQ(taxi_fare_session_cash_targets(&s, &glyphs), 0);
        EXPECT_EQ(std::memcmp(glyphs.earned_target, expected.earned_target, sizeof glyphs.earned_target), 0)
            << "active " << int(active);
        if (active) {
            EXPECT_EQ(std::memcmp(glyphs.meter_target, expected.meter_target, sizeof glyphs.meter_target), 0);
        } else {
            for (uint16_t t : glyphs.meter_target)
                EXPECT_EQ(t, 77) << "between trips the meter keeps its targets";
        }
    }
}

TEST(FareSession, TurnAndBoundTripEndPaysTipsClearsTheComboAndRefusesAnUndeliveredRider)
{
    taxi_fare_session s = fresh();
    // Rule byte 0x80 selects the turn form of the trip end; both the session and the request must
    // carry it.
    s.settings[0] = 0x80;
    s.main_clock = 900;
    s.trip = {4, 2, 77, 500, 0, 300, 256, 0, 1, 1, 13, {}};
    s.result = {2, 0, 3, 5, 44, 0, 0, 9, 120};
    s.money.pending_dollars = 1;
    s.money.pending_cents = 50;
    open_tip(&s, 3, 20, 2, 60);
    taxi_pickup_record pickup = {0, -1, 4, 2, 11, 12, 1, 0, 0x5555};
    taxi_customer rider{};
    const taxi_trip_end_request request = {0x80, 1, 0, 0, 10, 20, 30, {}};

    // An undelivered rider, or an ordinary session or request, is refused
    // and changes nothing.
    taxi_trip_end_request undelivered = request;
    undelivered.delivered = 0;
    taxi_trip_end_request ordinary = request;
    ordinary.rule = 0x00;
    taxi_fare_session ordinary_session = s;
    ordinary_session.settings[0] = 0x00;
    const struct {
        const char *name;
        taxi_fare_session session;
        const taxi_trip_end_request *request;
    } refused[] = {{"undelivered", s, &undelivered}, {"ordinary request", s, &ordinary},
                   {"ordinary session", ordinary_session, &request}};
    for (const auto &r : refused) {
        // Each refusal runs on its own copy, so one case cannot hide or cause a change in the
        // next.
        taxi_fare_session copy = r.session;
        taxi_pickup_record p = pickup;
        taxi_customer who = rider;
        // The end flag is an output too, and a refused call must leave the 7 in place.
        uint8_t out = 7;
        EXPECT_EQ(taxi_fare_session_end_turn_display(&copy, &p, &who, r.request, &out, nullptr), -1) << r.name;
        EXPECT_EQ(std::memcmp(&copy, &r.session, sizeof copy), 0) << r.name;
        EXPECT_EQ(std::memcmp(&p, &pickup, sizeof p), 0) << r.name;
        EXPECT_EQ(out, 7) << r.name;
    }

    uint8_t out = 7;
    // A null glyph pointer is accepted here, as this form settles nothing into the earnings.
    ASSERT_EQ(taxi_fare_session_end_turn_display(&s, &pickup, &rider, &request, &out, nullptr), 0);
    EXPECT_EQ(s.money.pending_dollars, 4) << "1.50 + the open 2.60 tip, carried";
    EXPECT_EQ(s.money.pending_cents, 10);
    EXPECT_EQ(s.money.dollars, 0) << "nothing is settled";
    taxi_tip_slot slots[TAXI_TIP_SLOTS];
    taxi_fare_session_tips_get(&s, slots);
    EXPECT_EQ(slots[3].remaining, 0);
    EXPECT_EQ(slots[3].first_y, 0x1000);
    EXPECT_EQ(s.tip_active, 0);
    // The combo ends with the turn while the delivery count goes up by one; the rating and the
    // timers stay because this form does not rate the trip.
    EXPECT_EQ(s.result.combo, 0);
    EXPECT_EQ(s.result.delivered, 4);
    EXPECT_EQ(s.result.rating, 2) << "kept";
    EXPECT_EQ(s.result.timer, 44) << "kept";
    EXPECT_EQ(s.result.bonus_timer, 9) << "kept";
    EXPECT_EQ(s.trip.active, 0);
    EXPECT_EQ(s.trip.destination, -1);
    EXPECT_EQ(s.trip.arrow_scale, 256);
    EXPECT_EQ(s.trip.distance_state, 0);
    EXPECT_EQ(s.trip.clock, 77) << "kept";
    EXPECT_EQ(s.trip.allowance, 500) << "kept";
    EXPECT_EQ(s.trip.voice, 13) << "kept";
    EXPECT_EQ(s.gate, 120);
    // The main clock still had 900 ticks, so the delivery itself asks for the end of the turn and
    // marks the clock as expired.
    EXPECT_EQ(out, 1);
    EXPECT_EQ(s.main_expired, 1);
    EXPECT_EQ(pickup.destination_aboard, -1);
    EXPECT_EQ(pickup.voice, 13);
    EXPECT_EQ(rider.x, 10);
    EXPECT_EQ(rider.frame_key, 0x087EC484u);

    // With the clock at 0 the delivery asks for no end.
    taxi_fare_session late = fresh();
    late.settings[0] = 0x80;
    late.main_clock = 0;
    late.trip.active = 1;
    late.trip.customer = 4;
    // out still holds 1 from the call before, so reading 0 proves that the flag is written in this
    // case as well.
    ASSERT_EQ(taxi_fare_session_end_turn_display(&late, &pickup, &rider, &request, &out, nullptr), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(late.main_expired, 0);
}
