/*
 * Drives the city and driver choice screens tick by tick with scripted key presses and checks what
 * the steps return and where the view scrolls. Each test begins a flow, spends fade_ticks idle
 * steps on the fade-in, then presses keys. The city flow keeps its highlighted city in the save
 * block; flow.choice still reads 0 after a refusal and holds the city once the flow is done.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/flows/choice_flow.h"
#include "tests/frontend/key_script.h"

namespace {

const taxi_menu_input none{};

} // namespace

TEST(CityChoice, LockedSecondCityShowsItsPanelButRefusesConfirm)
{
    taxi_save_block block{};
    block.settings.city = 1;
    taxi_city_flow flow{};
    taxi_city_flow_begin(&flow, &block);
    EXPECT_EQ(block.settings.city, 0); // always starts on the first city
    for (int i = 0; i < fade_ticks; ++i)
        taxi_city_flow_step(&flow, &block, &none, 1);
    EXPECT_EQ(flow.fade.active, 0);

    const taxi_menu_input right = pressed(TAXI_KEY_MASK_RIGHT), a = pressed(TAXI_KEY_MASK_A);
    EXPECT_EQ(taxi_city_flow_step(&flow, &block, &right, 1), uint32_t{TAXI_CHOICE_MOVED});
    EXPECT_EQ(block.settings.city, 1);
    EXPECT_EQ(flow.scroll_y, 65536); // the locked panel
    // Scroll values carry 8 fraction bits. A slide starts 16 pixels (4096) past its target and
    // closes in by one pixel (256) a tick, starting with the tick that takes the key.
    EXPECT_EQ(flow.scroll_x, 4096 - 256);
    const taxi_city_flow before = flow;
    // Stepping the choice directly lets the byte comparison show that a refusal changes nothing in
    // the flow, not even its scroll.
    EXPECT_EQ(taxi_city_choice_step(&flow, &block, &a, 0), uint32_t{TAXI_CHOICE_REFUSED});
    EXPECT_EQ(std::memcmp(&before, &flow, sizeof flow), 0);
    EXPECT_EQ(taxi_city_flow_step(&flow, &block, &a, 1), uint32_t{TAXI_CHOICE_REFUSED});
    EXPECT_EQ(flow.choice, 0);
    EXPECT_EQ(flow.fade.active, 0);

    // Unlocked, the same city is confirmed and fades out to done.
    block.settings.second_city = 1;
    EXPECT_EQ(taxi_city_flow_step(&flow, &block, &a, 1), uint32_t{TAXI_CHOICE_CONFIRMED});
    // The confirming step counts as the first tick, so done comes 32 steps later.
    int ticks = 1;
    while (!flow.done && ticks < 100) {
        taxi_city_flow_step(&flow, &block, &none, 1);
        ++ticks;
    }
    EXPECT_EQ(ticks, 33);
    EXPECT_EQ(flow.choice, 1);
    EXPECT_EQ(flow.cap, 0);
}

TEST(CityChoice, EveryMoveRestartsASixteenTickSlide)
{
    taxi_save_block block{};
    block.settings.second_city = 1;
    taxi_city_flow flow{};
    taxi_city_flow_begin(&flow, &block);
    for (int i = 0; i < fade_ticks; ++i)
        taxi_city_flow_step(&flow, &block, &none, 1);
    const taxi_menu_input right = pressed(TAXI_KEY_MASK_RIGHT), left = pressed(TAXI_KEY_MASK_LEFT);
    taxi_city_flow_step(&flow, &block, &right, 1);
    // Target 65536 plus 4096, less the first tick; the other 15 ticks take off 3840 and land
    // exactly on 65536.
    EXPECT_EQ(flow.scroll_x, 0x11000 - 256);
    for (int i = 0; i < 15; ++i)
        taxi_city_flow_step(&flow, &block, &none, 1);
    EXPECT_EQ(flow.scroll_x, 65536); // rests on 256 pixels
    taxi_city_flow_step(&flow, &block, &none, 1);
    EXPECT_EQ(flow.scroll_x, 65536);
    taxi_city_flow_step(&flow, &block, &left, 1);
    EXPECT_EQ(flow.scroll_x, 4096 - 256);
    EXPECT_EQ(flow.scroll_y, 0);
    for (int i = 0; i < 15; ++i)
        taxi_city_flow_step(&flow, &block, &none, 1);
    EXPECT_EQ(flow.scroll_x, 0);
}

TEST(DriverChoice, FourPositionsInTwoRows)
{
    taxi_driver_flow flow{};
    taxi_driver_flow_begin(&flow);
    for (int i = 0; i < fade_ticks; ++i)
        taxi_driver_flow_step(&flow, &none, 1);
    const taxi_menu_input right = pressed(TAXI_KEY_MASK_RIGHT), left = pressed(TAXI_KEY_MASK_LEFT), b = pressed(TAXI_KEY_MASK_B);
    EXPECT_EQ(taxi_driver_flow_step(&flow, &left, 1), 0u);
    // Positions 1 to 3 as column and row: (1,0), (0,1), (1,1). The keys come on consecutive ticks,
    // so each move has to drop the unfinished slide and start anew.
    const int32_t x[] = {0x11000 - 256, 4096 - 256, 0x11000 - 256};
    const int32_t y[] = {0, 65536, 65536};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(taxi_driver_flow_step(&flow, &right, 1), uint32_t{TAXI_CHOICE_MOVED});
        EXPECT_EQ(flow.scroll_x, x[i]);
        EXPECT_EQ(flow.scroll_y, y[i]);
    }
    EXPECT_EQ(taxi_driver_flow_step(&flow, &right, 1), 0u);
    EXPECT_EQ(flow.choice, 3);
    EXPECT_EQ(taxi_driver_flow_step(&flow, &b, 1), uint32_t{TAXI_CHOICE_DECIDED});
    EXPECT_EQ(flow.result, 2);
}
