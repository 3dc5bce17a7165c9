/*
 * Checks the results screen from the formatting of its cash text to the end of its fade-out. The
 * state moves through numbered stages: customers are counted, the cash rolls in from its last
 * digit, two captions appear and the place counts down from 99. Its steps return event bits: 1 for
 * a customer, 2 and 4 for the captions, 8 at the end. The caption test writes the stage directly
 * to start midway; the flow wraps the state and adds the unlock event.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/flows/results_flow.h"

TEST(ResultsCash, FormatsWithGroupsAndTwoCents)
{
    struct cash_case {
        uint64_t dollars;
        uint32_t cents;
        int answer;
        const char *text;
    };
    // Up to 15 digits and 99 cents are taken; beyond that the text stays as it was, which the
    // preset "keep" shows.
    const cash_case cases[] = {
        {0, 0, 0, "0.00"},
        {1234567, 5, 0, "1,234,567.05"},
        {0, 5, 0, "0.05"},
        {100, 0, 0, "100.00"},
        {1000, 99, 0, "1,000.99"},
        {999999999999999ull, 10, 0, "999,999,999,999,999.10"},
        {1000000000000000ull, 0, -1, "keep"}, // 16 digits
        {5, 100, -1, "keep"},
    };
    for (const cash_case &c : cases) {
        char text[TAXI_RESULTS_TEXT] = "keep";
        EXPECT_EQ(taxi_results_cash_format(text, c.dollars, c.cents), c.answer) << c.dollars;
        EXPECT_STREQ(text, c.text) << c.dollars;
    }
}

TEST(ResultsState, BeginRefusesMalformedCashText)
{
    // Refused are an empty text, a letter, a point with no digit after it, a comma alone and a
    // text of 33 characters.
    const char *bad[] = {"", "12a", "1.", ",", "123456789012345678901234567890123"};
    for (const char *text : bad) {
        taxi_results_state state{};
        state.stage = 9;
        EXPECT_EQ(taxi_results_state_begin(&state, text), -1) << text;
        EXPECT_EQ(state.stage, 9) << text;
    }
    taxi_results_state state{};
    ASSERT_EQ(taxi_results_state_begin(&state, "1,0.5"), 0);
    EXPECT_EQ(state.place_shown, 99);
    // The roll starts on the last character, index 4 of the 5, showing 0 instead of its final 5;
    // index 3 beside it is still a zero byte.
    EXPECT_EQ(state.roll_position, 4);
    EXPECT_EQ(state.shown[4], '0');
    EXPECT_EQ(state.shown[3], '\0');
}

TEST(ResultsState, CustomersThenTheCashRollFromTheUnits)
{
    // Three customers take 7 ticks each.
    taxi_results_state state{};
    ASSERT_EQ(taxi_results_state_begin_money(&state, 1, 5), 0);
    int events = 0;
    for (int tick = 1; tick <= 21; ++tick)
        events += taxi_results_state_step(&state, 1, 3, 50, 0) & 1;
    EXPECT_EQ(events, 3);
    EXPECT_EQ(state.customers_counted, 3);
    EXPECT_EQ(state.stage, 1);

    // No customers: straight to the cash roll. "1.05" takes 12 steps of 3
    // ticks: 5 counted up from 0 and passed, 0 shown and passed, the point,
    // 1 shown, counted and passed.
    taxi_results_state none{};
    ASSERT_EQ(taxi_results_state_begin_money(&none, 1, 5), 0);
    EXPECT_EQ(taxi_results_state_step(&none, 1, 0, 50, 0), 0u);
    EXPECT_EQ(none.stage, 1);
    // The step above only entered stage 1, so these 35 of the 36 roll ticks leave the stage
    // unchanged and the next one ends it.
    for (int tick = 1; tick < 36; ++tick)
        taxi_results_state_step(&none, 1, 0, 50, 0);
    EXPECT_EQ(none.stage, 1);
    EXPECT_EQ(std::string(none.shown), "1.05");
    taxi_results_state_step(&none, 1, 0, 50, 0);
    EXPECT_EQ(none.stage, 2);
    EXPECT_EQ(taxi_results_state_step(&none, 1, 0, 50, 1), 0u); // blocked: nothing moves
    EXPECT_EQ(none.ticks, 0);
}

TEST(ResultsState, CaptionsAndPlaceCountDown)
{
    struct place_case {
        uint32_t place;
        int countdown_ticks;
    };
    // The place drops by one a tick from 99, so place 42 takes 99 - 42 = 57 ticks.
    const place_case cases[] = {{99, 0}, {1, 98}, {42, 57}};
    for (const place_case &c : cases) {
        taxi_results_state state{};
        ASSERT_EQ(taxi_results_state_begin_money(&state, 0, 0), 0);
        state.stage = 3;
        // The first caption: 16 ticks of scale, 20 held, then event 2.
        int tick = 0;
        uint32_t events = 0;
        while (!(events & 2) && tick < 100) {
            events = taxi_results_state_step(&state, 1, 0, c.place, 0);
            ++tick;
        }
        EXPECT_EQ(tick, 36);
        EXPECT_EQ(state.first_scale, 256);
        // The second caption reports after its 16 ticks and, unlike the first, is not held for 20
        // more.
        state.stage = 5;
        tick = 0;
        events = 0;
        while (!(events & 4) && tick < 100) {
            events = taxi_results_state_step(&state, 1, 0, c.place, 0);
            ++tick;
        }
        EXPECT_EQ(tick, 16);
        ASSERT_EQ(state.stage, 6);
        for (tick = 0; tick < c.countdown_ticks; ++tick) {
            ASSERT_NE(state.place_shown, c.place) << c.place;
            taxi_results_state_step(&state, 1, 0, c.place, 0);
        }
        EXPECT_EQ(state.place_shown, c.place);
        // The 300 ticks include the countdown, so the stage lasts equally long for each place: 57
        // counting ticks for place 42 leave 243 idle ones.
        for (; tick < 300; ++tick)
            EXPECT_EQ(taxi_results_state_step(&state, 1, 0, c.place, 0), 0u);
        EXPECT_EQ(taxi_results_state_step(&state, 1, 0, c.place, 0), 8u); // the 301st tick
        EXPECT_EQ(state.done, 1);
    }
}

TEST(ResultsFlow, UnlockEventAfterTheFadeOut)
{
    struct unlock_case {
        uint32_t licence_class, unlocked;
        uint8_t event;
    };
    // Class 1 raises the event while unlocked is 0; class 2 does not, nor does class 0 with
    // unlocked already 1.
    const unlock_case cases[] = {{1, 0, 1}, {2, 0, 0}, {0, 1, 0}};
    for (const unlock_case &c : cases) {
        taxi_results_flow flow{};
        ASSERT_EQ(taxi_results_flow_begin(&flow, 12, 34, 2, 5, c.licence_class, 1, 1), 0);
        int ticks = 0;
        while (!flow.done && ticks < 2000) {
            taxi_results_flow_step(&flow, 1, c.unlocked);
            ++ticks;
        }
        EXPECT_EQ(flow.done, 1);
        EXPECT_EQ(flow.unlock_event, c.event) << c.licence_class << "/" << c.unlocked;
        EXPECT_EQ(std::string(flow.state.shown), "12.34");
    }
    taxi_results_flow flow{};
    // A zero in the argument before the class, which is 5 in the runs above, and a class of 9 are
    // each refused.
    EXPECT_EQ(taxi_results_flow_begin(&flow, 1, 0, 0, 0, 0, 1, 1), -1);
    EXPECT_EQ(taxi_results_flow_begin(&flow, 1, 0, 0, 1, 9, 1, 1), -1);
}
