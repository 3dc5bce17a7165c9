/*
 * Drives tip rewards both through the plain functions on small states and through the session
 * calls that work on a whole fare session. A request raises the combo, multiplies the tip by it
 * and opens one of ten popups for 64 ticks. Updates count the popups down, pay the finished ones
 * into the pending money and the meter glyphs, and open the tip window that some requests depend
 * on. Statistics and trace streams are shared by all sessions, so tests that use them reset them
 * before and after.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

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

// A state with all ten popups open, with the given remaining times.
taxi_reward_state busy(const int8_t (&remaining)[TAXI_TIP_SLOTS])
{
    // The other fields are zero, so the combo starts at 0 and the next reward is multiplied by 1.
    // A remaining time of 0 marks a free popup.
    taxi_reward_state s{};
    s.random = 1;
    for (int i = 0; i < TAXI_TIP_SLOTS; ++i)
        s.slots[i].remaining = remaining[i];
    return s;
}

// Puts a space before each byte, so {5, 0} gives " 5 0" and the result can be appended straight to
// a trace line.
std::string numbers(const void *data, size_t size)
{
    std::string text;
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; ++i)
        text.append(" ").append(std::to_string(bytes[i]));
    return text;
}

std::string read_all(std::FILE *f)
{
    // The stream was just written to, and C requires a repositioning call before it may be read;
    // this one also goes back to the first line.
    std::rewind(f);
    std::string text;
    // The character is held in an int so that a byte of 255 is not mistaken for EOF.
    for (int ch; (ch = std::fgetc(f)) != EOF;)
        text += static_cast<char>(ch);
    return text;
}

// Builds the part of a request trace line that appears twice, before and after the request. The
// random state is passed separately because it is kept outside the session.
std::string request_state(const taxi_fare_session &s, uint32_t random)
{
    char head[96];
    // The braces give the arguments exactly the types that %u and %ld read, and they stop
    // compiling if a field is ever made wider than that.
    std::snprintf(head, sizeof head, " %u %u %u %ld %ld %u", unsigned{s.tip_window}, unsigned{s.result.combo},
                  unsigned{s.trip.voice}, long{s.tip_dollars}, long{s.tip_cents}, random);
    std::string text = head;
    return text.append(numbers(s.tips, sizeof s.tips));
}

// The counterpart for update lines: it shows the window counters, the pending money and the meter
// glyphs, which are what an update moves, and then the raw popup bytes.
std::string update_state(const taxi_fare_session &s, const taxi_cash_glyphs &g)
{
    char head[96];
    std::snprintf(head, sizeof head, " %u %u %u %ld %ld", unsigned{s.tip_window}, unsigned{s.tip_counter},
                  unsigned{s.tip_active}, long{s.money.pending_dollars}, long{s.money.pending_cents});
    std::string text = head;
    for (uint16_t t : g.meter_target)
        text.append(" ").append(std::to_string(t));
    return text.append(numbers(s.tips, sizeof s.tips));
}

} // namespace

TEST(TipReward, ComboGrowsTheAmountAndTheWindowGatesSkids)
{
    taxi_fare_session s = trip_session();
    uint32_t random = 1234;
    // The first field set to 1 makes the request independent of the tip window, the second says
    // that the stunt took place. The rest are the rule byte, the voice switch, the base dollars
    // and the percentage.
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
    // The running totals add dollars and cents separately without carrying. Tips of 0.40, 0.80 and
    // 1.20 give 1 dollar and 140 cents, not 2.40.
    EXPECT_EQ(s.tip_dollars, 0 + 0 + 1);
    EXPECT_EQ(s.tip_cents, 40 + 80 + 20);
    // Either number is accepted, so the test does not hang on the outcome of the random state.
    EXPECT_TRUE(s.trip.voice == 14 || s.trip.voice == 15);

    // With the first field at 0 the request counts only while the tip window is open, and it is
    // still closed in this fresh session.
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

    // A request whose second field is 0 ends the chain: the combo and the running total fall back
    // to zero.
    const taxi_reward_request idle = {1, 0, 0x00, 1, 2, 80};
    ASSERT_EQ(taxi_reward_session_request(&s, &random, &idle, &r), 0);
    EXPECT_EQ(s.result.combo, 0);
    EXPECT_EQ(s.tip_dollars, 0);

    // The combo is a single byte and has to stop at 255. Wrapping round to 0 would wipe out the
    // multiplier, whereas here the tip is 255 x 40 = 10200 cents.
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
        // One tick between requests gives the popups different ages: after ten rounds popup 0 has
        // 54 ticks left and popup 9 has 63. Without it all would stand at 64, and slot 0 would win
        // merely by having the lowest index.
        ASSERT_EQ(taxi_reward_session_update(&s, nullptr, 1, 0, &paid, &sounded), 0);
    }
    ASSERT_EQ(taxi_reward_session_request(&s, &random, &spin, &r), 0);
    EXPECT_EQ(r.slot, 0);
}

TEST(TipReward, PopupsPayIntoTheMeterAfter64Ticks)
{
    // The same 64 ticks are run once as single steps and once as 60 + 4, and both must end in the
    // same state. The payment may not depend on how the time is cut up.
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
            // After 63 ticks the popup still has one left, so nothing may have been paid yet.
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
        // The window counter runs on beside the popups and starts again at 40, which leaves 24
        // after 64 ticks.
        EXPECT_EQ(s.tip_counter, 64 % 40);
    }
    // The reset is tried on a session with a running combo, an open window and a nonzero popup
    // byte, so each of the checks below sees a real change.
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

// A free popup is taken first, in index order. If none is free, the one with the least time left
// among 0 to 8 is replaced, with the lowest index winning a tie, and popup 9 is preferred only if
// its time is lower still.
TEST(TipReward, SlotChoiceTakesPopupNineOnlyWhenStrictlyLower)
{
    const struct {
        const char *name;
        int8_t remaining[TAXI_TIP_SLOTS];
        int32_t slot;
    } cases[] = {
        {"nine equal to the least: the lowest index of 0..8", {30, 20, 10, 40, 10, 50, 60, 70, 80, 10}, 2},
        {"nine strictly lower", {30, 20, 10, 40, 10, 50, 60, 70, 80, 9}, 9},
        {"nine higher", {30, 20, 10, 40, 10, 50, 60, 70, 80, 11}, 2},
        {"a free popup comes first", {30, 20, 10, 40, 10, 50, 0, 70, 80, 1}, 6},
        {"only nine free", {30, 20, 10, 40, 10, 50, 60, 70, 80, 0}, 9},
        {"the first free in order", {30, 0, 10, 0, 10, 50, 60, 70, 80, 0}, 1},
    };
    for (const auto &c : cases) {
        taxi_reward_state s = busy(c.remaining);
        const taxi_reward_request spin = {1, 1, 0x00, 1, 0, 10};
        taxi_reward_result r;
        ASSERT_EQ(taxi_reward(&s, &spin, &r), 0);
        EXPECT_EQ(r.slot, c.slot) << c.name;
        // A popup taken over while still running starts again at the full 64 ticks.
        EXPECT_EQ(s.slots[c.slot].remaining, 64) << c.name;
    }
}

TEST(TipReward, GradeVoiceAndAmountAtTheirThresholds)
{
    // The grade reads the request's percentage (not the multiplied cents):
    // below 26 grade 0, 26..50 grade 1, above grade 2, any base dollars 2.
    // Voice 0x31 from 76, only outside a challenge and with the voice on.
    const struct {
        // The reward raises the combo before it multiplies, so combo_before 1 doubles the tip: 26
        // cents become 52, and a base of 3 dollars becomes 6. For the voice, 0x80 and 0x9F count
        // as a challenge, but 0xA0, which also has bit 0x20, does not.
        uint8_t combo_before, rule, voice_enabled;
        int32_t base, percentage;
        uint8_t grade;
        // A voice of -1 means that none is played. Full hundreds of cents are carried into the
        // dollars, so 2 x 51 = 102 is expected as 1 dollar and 2 cents.
        int32_t voice, dollars, cents;
    } cases[] = {
        {1, 0x00, 1, 0, 25, 0, 0x30, 0, 50},  {1, 0x00, 1, 0, 26, 1, 0x30, 0, 52},
        {1, 0x00, 1, 0, 49, 1, 0x30, 0, 98},  {1, 0x00, 1, 0, 50, 1, 0x30, 1, 0},
        {1, 0x00, 1, 0, 51, 2, 0x30, 1, 2},   {1, 0x00, 1, 0, 75, 2, 0x30, 1, 50},
        {1, 0x00, 1, 0, 76, 2, 0x31, 1, 52},  {1, 0x00, 1, 3, 0, 2, 0x30, 6, 0},
        {0, 0x00, 1, 0, 99, 2, 0x31, 0, 99},  {0, 0x00, 1, 0, 100, 2, 0x31, 1, 0},
        {0, 0x00, 1, 0, 101, 2, 0x31, 1, 1},  {0, 0x00, 0, 0, 80, 2, -1, 0, 80},
        {0, 0x80, 1, 0, 80, 2, -1, 0, 80},    {0, 0x9F, 1, 0, 80, 2, -1, 0, 80},
        {0, 0xA0, 1, 0, 80, 2, 0x31, 0, 80},  {0, 0x20, 1, 0, 80, 2, 0x31, 0, 80},
    };
    for (const auto &c : cases) {
        const int8_t none[TAXI_TIP_SLOTS] = {};
        // A new state for each row has all popups free and empty totals, so the tip lands in slot
        // 0 and the totals equal that one tip.
        taxi_reward_state s = busy(none);
        s.combo = c.combo_before;
        const taxi_reward_request spin = {1, 1, c.rule, c.voice_enabled, c.base, c.percentage};
        taxi_reward_result r;
        ASSERT_EQ(taxi_reward(&s, &spin, &r), 0);
        char name[96];
        std::snprintf(name, sizeof name, "%d dollars, %d percent, rule %u, combo %u", int(c.base),
                      int(c.percentage), unsigned{c.rule}, unsigned{c.combo_before});
        EXPECT_EQ(s.slots[0].grade, c.grade) << name;
        EXPECT_EQ(r.voice, c.voice) << name;
        EXPECT_EQ(s.slots[0].dollars, c.dollars) << name;
        EXPECT_EQ(s.slots[0].cents, c.cents) << name;
        EXPECT_EQ(s.tip_dollars, c.dollars) << name;
        EXPECT_EQ(s.tip_cents, c.cents) << name;
    }
}

// The window is open after an update whose step brings the counter to 40 or more, and closed after
// one that does not. The excess is kept: 30 + 15 = 45 leaves 5, and 0 + 60 leaves 20. As the
// counter is compared as a signed byte, 130 stays below 40 and neither wraps nor opens the window.
TEST(TipReward, TipWindowOpensEveryFortyTicks)
{
    const struct {
        uint8_t counter;
        int32_t ticks;
        uint8_t window, counter_after;
    } cases[] = {{38, 1, 0, 39}, {39, 1, 1, 0}, {30, 15, 1, 5}, {0, 40, 1, 0}, {0, 39, 0, 39},
                 {0, 60, 1, 20}, {120, 10, 0, 130}}; // 130 reads -126 as a signed byte
    for (const auto &c : cases) {
        taxi_tip_slot slots[TAXI_TIP_SLOTS] = {};
        // The three bytes are the window flag, its counter and the number of active popups. The
        // flag starts as the opposite of what is expected, so the update must really write it, and
        // the stale count of 5 must drop to 0 because no popup is open.
        uint8_t window[3] = {c.window ? uint8_t{0} : uint8_t{1}, c.counter, 5};
        taxi_fare money{};
        uint32_t counts[2];
        ASSERT_EQ(taxi_reward_update(slots, window, &money, nullptr, c.ticks, 0, counts), 0);
        EXPECT_EQ(window[0], c.window) << int(c.counter) << " + " << c.ticks;
        EXPECT_EQ(window[1], c.counter_after) << int(c.counter) << " + " << c.ticks;
        EXPECT_EQ(window[2], 0);
    }
}

TEST(TipReward, StatisticsCountRequestsOpeningsUpdatesAndPayments)
{
    // The counters do not belong to a session, so requests from earlier tests would otherwise be
    // included.
    taxi_reward_session_trace(nullptr); // zeroes the statistics
    taxi_fare_session s = trip_session();
    uint32_t random = 5;
    taxi_reward_result r;
    const taxi_reward_request idle = {1, 0, 0x00, 1, 0, 10};
    const taxi_reward_request spin = {1, 1, 0x00, 1, 0, 10};
    const taxi_reward_request skid = {0, 1, 0x00, 1, 0, 10};
    // All three calls count as requests, but only the second opens a popup: the first reports no
    // stunt, and the third needs the tip window, which is closed.
    ASSERT_EQ(taxi_reward_session_request(&s, &random, &idle, &r), 0);
    ASSERT_EQ(taxi_reward_session_request(&s, &random, &spin, &r), 0);
    ASSERT_EQ(taxi_reward_session_request(&s, &random, &skid, &r), 0);
    taxi_reward_stats stats;
    taxi_reward_session_stats(&stats);
    EXPECT_EQ(stats.requests, 3u);
    EXPECT_EQ(stats.opened, 1u);
    EXPECT_EQ(stats.updates, 0u);

    uint32_t paid = 0, sounded = 0;
    ASSERT_EQ(taxi_reward_session_update(&s, nullptr, 60, 0, &paid, &sounded), 0);
    ASSERT_EQ(taxi_reward_session_update(&s, nullptr, 4, 0, &paid, &sounded), 0); // pays the popup
    ASSERT_EQ(taxi_reward_session_update(&s, nullptr, 1, 0, &paid, &sounded), 0); // none active
    // Reading the statistics does not clear them, so the request numbers from above are still
    // there.
    taxi_reward_session_stats(&stats);
    EXPECT_EQ(stats.requests, 3u);
    EXPECT_EQ(stats.opened, 1u);
    EXPECT_EQ(stats.updates, 3u);
    EXPECT_EQ(stats.paid, 1u);
    EXPECT_EQ(stats.active_updates, 2u) << "the update that pays the last popup was active";
    taxi_reward_session_trace(nullptr);
    taxi_reward_session_stats(&stats);
    EXPECT_EQ(stats.requests, 0u);
}

TEST(TipReward, RequestAndUpdateTracesPrintTheStateAroundEachStep)
{
    std::FILE *requests = std::tmpfile();
    std::FILE *updates = std::tmpfile();
    ASSERT_NE(requests, nullptr);
    ASSERT_NE(updates, nullptr);
    taxi_fare_session s = trip_session();
    s.result.combo = 2;
    s.tip_counter = 39; // the first update opens the window
    s.money.pending_dollars = 3;
    s.money.pending_cents = 70;
    uint32_t random = 99;
    taxi_cash_glyphs glyphs;
    taxi_cash_glyphs_init(&glyphs);

    taxi_reward_session_trace(requests);
    taxi_reward_session_update_trace(updates);
    uint32_t paid = 0, sounded = 0;
    // This step takes the counter from 39 to 40 and opens the window, without which the skid below
    // would earn nothing.
    ASSERT_EQ(taxi_reward_session_update(&s, &glyphs, 1, 1, &paid, &sounded), 0); // no popup open: no line
    // The line begins with the six request fields in order. The state before the call has to be
    // captured now, because the request changes both the session and the random state.
    std::string expected_requests = "0 1 0 1 2 40";
    expected_requests.append(request_state(s, random));
    const taxi_reward_request skid = {0, 1, 0x00, 1, 2, 40};
    taxi_reward_result r;
    ASSERT_EQ(taxi_reward_session_request(&s, &random, &skid, &r), 0);
    // The line ends with the result: slot 0, voice 48, which is 0x30 because 40 percent is below
    // 76, and rewarded 1.
    expected_requests.append(request_state(s, random)).append(" 0 48 1\n");

    // An update line starts with the ticks and the argument after them, and ends with the numbers
    // paid and sounded.
    std::string expected_updates = "64 1";
    expected_updates.append(update_state(s, glyphs));
    ASSERT_EQ(taxi_reward_session_update(&s, &glyphs, 64, 1, &paid, &sounded), 0);
    expected_updates.append(update_state(s, glyphs)).append(" 1 1\n");
    // The streams must be detached before they are closed, or a later session call would write to
    // a closed file.
    taxi_reward_session_trace(nullptr);
    taxi_reward_session_update_trace(nullptr);

    EXPECT_EQ(read_all(requests), expected_requests);
    EXPECT_EQ(read_all(updates), expected_updates);
    std::fclose(requests);
    std::fclose(updates);
    // The skid raised the combo from 2 to 3, hence the factor 3. Its 120 cents carry one dollar,
    // and 70 + 20 = 90 pending cents need no further carry.
    EXPECT_EQ(s.money.pending_dollars, 3 + 6 + 1) << "3.70 + 3 x (2 dollars 40 cents) = 3.70 + 7.20";
    EXPECT_EQ(s.money.pending_cents, 90);
}
