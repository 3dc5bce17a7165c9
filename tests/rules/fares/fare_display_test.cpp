/*
 * Steps the display state machines by hand and compares their fields with values worked out in
 * advance. Cash amounts are first turned into target cells, and separate step calls then roll the
 * visible wheels to them. The rank and distance panels slide in, hold and slide out, counting the
 * ticks given to each call. The distance panel also writes to the trip it shows, so the two must
 * be stepped together.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "rules/fares/fare_display.h"
#include "rules/fares/fare_session.h"

// The HUD state machines: cash cells and wheels, the rank panel, the
// distance panel and the expiry banner.

TEST(FareDisplay, CashCellsOfAnAmount)
{
    // A digit is stored as its value times 6, so 1 becomes 6 and 9 becomes 54. Cells 0 to 2 and 4
    // to 6 hold dollars, and 8 and 9 hold cents: 5 cents gives 0 and 30. A seventh dollar digit
    // does not fit, so 1,000,000 blanks the cents as well.
    const uint16_t b = TAXI_CASH_BLANK;
    const struct {
        int32_t dollars, cents;
        uint16_t cells[10];
    } cases[] = {
        {1234, 5, {b, b, 6, b, 12, 18, 24, b, 0, 30}},
        {0, 0, {b, b, b, b, b, b, 0, b, 0, 0}},
        {1000000, 0, {b, b, b, b, b, b, b, b, b, b}},
        {999999, 99, {54, 54, 54, b, 54, 54, 54, b, 54, 54}},
        // A debt: the sign takes a cell and no comma follows it.
        {-1234, 0, {b, b, 6, b, 12, 18, 24, b, 0, 0}},
        {-123, 7, {b, b, b, b, 6, 12, 18, b, 0, 42}},
        {INT32_MIN, 0, {b, b, b, b, b, b, b, b, b, b}},
    };
    for (const auto &c : cases) {
        taxi_cash_glyphs g;
        taxi_cash_glyphs_init(&g);
        taxi_fare money{};
        money.dollars = c.dollars;
        money.cents = c.cents;
        taxi_cash_glyphs_targets(&g, &money);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(g.earned_target[i], c.cells[i]) << c.dollars << " cell " << i;
    }
    // The comma and point cells are never written: a glyph set keeps them.
    taxi_cash_glyphs g;
    taxi_cash_glyphs_init(&g);
    // Neither 7 nor 9 is a multiple of 6, so no written digit could be mistaken for these markers.
    g.earned_target[3] = 7;
    g.meter_target[6] = 9;
    taxi_fare money{};
    taxi_cash_glyphs_targets(&g, &money);
    EXPECT_EQ(g.earned_target[3], 7);
    EXPECT_EQ(g.meter_target[6], 9);
}

TEST(FareDisplay, WheelsRollUpToTheirTargets)
{
    taxi_cash_glyphs g;
    taxi_cash_glyphs_init(&g);
    // Cash wheels only turn upwards. From 55 to 6 the wheel passes 59 and wraps to 0, which takes
    // 11 steps.
    g.earned[0] = 55;
    g.earned_target[0] = 6;
    g.meter[0] = 79;
    g.meter_target[0] = 0;
    g.earned_target[1] = 12; // blank wheel: to 0 first
    g.earned[2] = 30;        // blank target: blank at once
    const uint16_t expected0[] = {56, 57, 58, 59, 0, 1, 2, 3, 4, 5, 6};
    for (size_t k = 0; k < sizeof expected0 / sizeof expected0[0]; ++k) {
        taxi_cash_glyphs_step(&g);
        EXPECT_EQ(g.earned[0], expected0[k]) << k;
        if (k == 0) {
            EXPECT_EQ(g.meter[0], 0);
            EXPECT_EQ(g.earned[1], 0);
            EXPECT_EQ(g.earned[2], TAXI_CASH_BLANK);
        }
    }
    // The twelfth step: wheel 0 rests on its target, while wheel 1 spent the first step going from
    // blank to 0 and has climbed 11 since.
    taxi_cash_glyphs_step(&g);
    EXPECT_EQ(g.earned[0], 6);
    EXPECT_EQ(g.earned[1], 11) << "blank, then 0, then up one a step";
}

TEST(FareDisplay, RankPanelSlidesRollsHoldsAndLeaves)
{
    taxi_rank_display s{};
    s.x = TAXI_RANK_PANEL_OUT;
    s.tens = 0;
    s.units = 0;
    // Rank 7 splits into the digits 0 and 7, and rank wheels use 8 positions a digit, hence a
    // target of 56. The starting call also moves the panel, so the tick count below begins at 1.
    taxi_rank_display_step(&s, 0x00, 7, 1, 1);
    EXPECT_EQ(s.tens_target, 0);
    EXPECT_EQ(s.units_target, 56);
    EXPECT_EQ(s.on, 1);
    EXPECT_EQ(s.x, TAXI_RANK_PANEL_OUT - 640);
    int ticks = 1;
    while (s.phase == 0) {
        taxi_rank_display_step(&s, 0x00, 7, 0, 1);
        ++ticks;
    }
    EXPECT_EQ(ticks, 17) << "(61952 - 51200) / 640 rounded up";
    EXPECT_EQ(s.x, TAXI_RANK_PANEL_IN);
    int rolls = 0;
    while (s.phase == 1) {
        taxi_rank_display_step(&s, 0x00, 7, 0, 1);
        ++rolls;
        EXPECT_EQ(s.tens, 0) << "a tens wheel at its target does not move";
    }
    // Rank wheels turn downwards and wrap at 80, unlike the cash wheels: 80 - 56 = 24.
    EXPECT_EQ(rolls, 24) << "0 down through 79 to 56";
    EXPECT_EQ(s.hold, 180);
    // Three calls of 60 ticks use up the hold of 180 and begin the slide out, which takes 17 ticks
    // like the slide in.
    taxi_rank_display_step(&s, 0x00, 7, 0, 60);
    taxi_rank_display_step(&s, 0x00, 7, 0, 60);
    taxi_rank_display_step(&s, 0x00, 7, 0, 60);
    EXPECT_EQ(s.phase, 3);
    for (int k = 0; k < 17; ++k)
        taxi_rank_display_step(&s, 0x00, 7, 0, 1);
    EXPECT_EQ(s.on, 0);
    EXPECT_EQ(s.x, TAXI_RANK_PANEL_OUT);
    taxi_rank_display timed{};
    taxi_rank_display_step(&timed, 0x20, 7, 1, 1);
    EXPECT_EQ(timed.on, 0) << "only under the Normal Rules";

    // The same machine run over raw byte records. Both are required: a null digit record is
    // refused below.
    uint8_t panel[TAXI_RANK_PANEL_RECORD_SIZE] = {};
    uint8_t digits[TAXI_RANK_DIGIT_RECORD_SIZE] = {};
    const taxi_rank_display_owner owner = {panel, digits};
    ASSERT_EQ(taxi_rank_display_owned_step(&owner, 0x00, 42, 1, 1), 0);
    EXPECT_EQ(panel[20], 42);
    EXPECT_EQ(panel[21], 1);
    // The digits of 42 at 8 positions each: 4 gives 32 and 2 gives 16.
    EXPECT_EQ(digits[142], 32);
    EXPECT_EQ(digits[144], 16);
    const taxi_rank_display_owner half = {panel, nullptr};
    EXPECT_EQ(taxi_rank_display_owned_step(&half, 0x00, 42, 1, 1), -1);
    taxi_rank_hud_view view;
    ASSERT_EQ(taxi_rank_hud_snapshot(&view, &owner), 0);
    taxi_rank_hud_plan_record plan;
    ASSERT_EQ(taxi_rank_hud_plan(&plan, &view, 2), 0);
    EXPECT_EQ(plan.slot_key, 0x087EC34Cu);
    // Panel positions are kept in 1/256 pixel, so 51200 is drawn at x 200.
    EXPECT_EQ(plan.x, 200) << "a panel starting at 0 is at once in place";
    EXPECT_EQ(plan.digits[1].x, plan.x + 19);
    EXPECT_EQ(plan.digits[0].entry, 9);
    EXPECT_EQ(taxi_rank_hud_plan(&plan, &view, 5), -1);
}

TEST(FareDisplay, RankBitmapRectangles)
{
    const struct {
        int32_t x;
        taxi_rect rect;
    } cases[] = {{238, {0, 88, 0, 0}}, {236, {236, 88, 4, 32}}, {201, {200, 88, 36, 32}}, {240, {0, 0, 0, 0}}};
    // Both x and the width left before the edge at 240 round down to multiples of 4. At 201, x
    // becomes 200 and the remaining 39 becomes 36; at 238 the remaining 2 becomes 0, leaving
    // nothing to draw.
    for (const auto &c : cases) {
        taxi_rect r;
        ASSERT_EQ(taxi_rank_bitmap_rect(&r, c.x), 0);
        // The table's x for 238 is a placeholder; the value expected is 236.
        EXPECT_EQ(r.x, c.x == 238 ? 236 : c.rect.x) << c.x;
        EXPECT_EQ(r.width, c.rect.width) << c.x;
        EXPECT_EQ(r.height, c.rect.height) << c.x;
    }
    taxi_rect r;
    EXPECT_EQ(taxi_rank_bitmap_rect(&r, -1), -1);
}

TEST(FareDisplay, DistancePanelAndExpiryBanner)
{
    taxi_distance_display d = {0, {}, -68, 0};
    taxi_trip trip{};
    trip.active = 1;
    trip.distance_state = 1;
    int steps = 0;
    while (d.phase == 0) {
        taxi_distance_display_step(&d, &trip, 1, 0);
        ++steps;
    }
    EXPECT_EQ(steps, 19);
    EXPECT_EQ(d.x, 4);
    EXPECT_EQ(d.hold, 300);
    int32_t x = 0, y = 0;
    EXPECT_EQ(taxi_distance_display_position(&d, &trip, &x, &y), 1);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 24);
    // Five calls of 60 ticks consume the hold of 300.
    for (int k = 0; k < 5; ++k)
        taxi_distance_display_step(&d, &trip, 60, 0);
    EXPECT_EQ(d.phase, 2);
    // The step itself changes distance_state once the panel is fully out, which is what ends this
    // loop.
    while (trip.distance_state == 1)
        taxi_distance_display_step(&d, &trip, 4, 0);
    EXPECT_EQ(d.x, -68);
    // A last argument of 1 takes the state to 0, which hides the panel, and the next one brings it
    // back to 1.
    taxi_distance_display_step(&d, &trip, 1, 1);
    EXPECT_EQ(trip.distance_state, 0);
    EXPECT_EQ(taxi_distance_display_position(&d, &trip, &x, &y), 0);
    taxi_distance_display_step(&d, &trip, 1, 1);
    EXPECT_EQ(trip.distance_state, 1);

    taxi_expiry_display e;
    taxi_expiry_display_reset(&e);
    for (int k = 0; k < 47; ++k)
        EXPECT_EQ(taxi_expiry_display_step(&e, 1), 0);
    EXPECT_EQ(e.holding, 0);
    EXPECT_EQ(e.scale, 252);
    EXPECT_EQ(taxi_expiry_display_step(&e, 1), 0);
    // The scale goes from 252 to 257 and is not clamped. Reaching at least 256 starts the hold, so
    // a test for exactly 256 would miss it.
    EXPECT_EQ(e.scale, 257) << "256 counts as full size";
    EXPECT_EQ(e.holding, 1);
    EXPECT_EQ(taxi_expiry_display_step(&e, 60), 0);
    // The banner reports that it is done with a 1, here on the second 60 ticks of holding.
    EXPECT_EQ(taxi_expiry_display_step(&e, 60), 1);
}
