/*
 * Drives the main menu and the rule menu tick by tick with scripted keys and checks selection,
 * closing, timing and routes. The run helper owns a flow, its input state and a save block; a
 * script becomes one key mask per tick, and the flow's main_flag decides which frame function
 * receives it. A flow fades in, then takes keys, then sets a result, and is done once its closing
 * animation has run. Selection and result are turned into a route by separate functions.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/menus/normal_menu.h"
#include "tests/frontend/key_script.h"

namespace {

struct menu_run {
    taxi_normal_menu_flow flow{};
    taxi_menu_input input{};
    taxi_save_block block{};

    explicit menu_run(uint32_t main_flag, uint32_t selection = 0, uint32_t fade_flag = 0)
    {
        taxi_normal_menu_flow_begin(&flow, main_flag, selection, fade_flag, 0, 0);
    }
    // The mode frame also gets the save block because it stores the rule choice there. ASSERT_EQ
    // returns from this function only, so the test itself goes on after a refused frame.
    void run(const std::vector<key_hold> &script)
    {
        for (uint32_t mask : key_ticks(script)) {
            if (flow.main_flag)
                taxi_normal_menu_flow_frame(&flow, &input, 0, mask, 1);
            else
                ASSERT_EQ(taxi_normal_mode_frame(&flow, &input, 0, mask, 1, &block), 0);
        }
    }
    void keys(std::vector<uint32_t> masks)
    {
        for (uint32_t mask : masks)
            run(press(mask));
    }
};

} // namespace

TEST(NormalMenu, CursorWrapsAroundBothMenus)
{
    struct wrap_case {
        const char *name;
        uint32_t main_flag;
        uint32_t start;
        std::vector<uint32_t> keys;
        uint8_t selection;
    };
    // The main menu has five items, 0 to 4, and the mode menu four, 0 to 3, so a start of 6
    // becomes 6 % 4 = 2. In the B case the Down that follows moves 2 to 3, which shows that B
    // neither closed the menu nor moved the cursor.
    const wrap_case cases[] = {
        {"Up on the first main item selects Save & Load", 1, 0, {TAXI_KEY_MASK_UP}, 4},
        {"Down on Save & Load selects the first", 1, 4, {TAXI_KEY_MASK_DOWN}, 0},
        {"Down on 10 Minutes selects Normal Rules", 0, 3, {TAXI_KEY_MASK_DOWN}, 0},
        {"Up on Normal Rules selects 10 Minutes", 0, 0, {TAXI_KEY_MASK_UP}, 3},
        {"B in the main menu does nothing", 1, 2, {TAXI_KEY_MASK_B, TAXI_KEY_MASK_DOWN}, 3},
        {"an initial selection is taken modulo the items", 0, 6, {}, 2},
    };
    for (const wrap_case &c : cases) {
        menu_run m(c.main_flag, c.start);
        m.run({{0, fade_ticks}});
        m.keys(c.keys);
        EXPECT_EQ(m.flow.selection, c.selection) << c.name;
        EXPECT_EQ(m.flow.result, 0) << c.name;
    }
}

TEST(NormalMenu, KeysDuringTheFadeInAreIgnored)
{
    menu_run m(1);
    // Ten ticks leave 23 of the 33 fade-in ticks, so that both presses fall inside the fade.
    m.run({{0, 10}});
    m.keys({TAXI_KEY_MASK_DOWN, TAXI_KEY_MASK_A});
    EXPECT_EQ(m.flow.selection, 0);
    EXPECT_EQ(m.flow.result, 0);
}

TEST(NormalMenu, MainMenuClosesAfter1800IdleTicks)
{
    menu_run m(1);
    // 33 ticks of fade-in, then the 1,800th idle tick sets the result.
    m.run({{0, fade_ticks + 1799}});
    EXPECT_EQ(m.flow.result, 0);
    m.run({{0, 1}});
    EXPECT_EQ(m.flow.result, TAXI_MENU_RESULT_LEFT);
    EXPECT_EQ(m.flow.slide_mode, TAXI_MENU_SLIDE_FADE);
    EXPECT_EQ(taxi_normal_menu_flow_cap(&m.flow), 30); // it fades through the palette
    // The closing fade is not finished after 31 more ticks; the 32nd sets done.
    m.run({{0, 31}});
    EXPECT_EQ(m.flow.done, 0u);
    m.run({{0, 1}});
    EXPECT_EQ(m.flow.done, 1u);
    EXPECT_EQ(taxi_normal_main_route(m.flow.selection, m.flow.result), 6);

    // A key now and then keeps it open.
    menu_run k(1);
    // 3,401 ticks pass after the fade-in, but the single L press splits them into idle stretches
    // of 1,700, both short of 1,800.
    k.run({{0, fade_ticks + 1700}, {TAXI_KEY_MASK_L, 1}, {0, 1700}});
    EXPECT_EQ(k.flow.result, 0);
}

TEST(NormalMenu, MainConfirmSlidesAtFullPalette)
{
    menu_run m(1, 2);
    m.run({{0, fade_ticks}});
    m.run({{TAXI_KEY_MASK_START, 1}, {0, 1}});
    EXPECT_EQ(m.flow.result, TAXI_MENU_RESULT_CONFIRMED);
    EXPECT_EQ(m.flow.slide_mode, TAXI_MENU_SLIDE_MOVE);
    // 31 here against 30 in the idle close: a confirmed item slides out without fading through the
    // palette.
    EXPECT_EQ(taxi_normal_menu_flow_cap(&m.flow), 31);
    EXPECT_EQ(taxi_normal_menu_flow_slide(&m.flow), -240 * 256); // one tick of the slide out
    m.run({{0, 32}});
    EXPECT_EQ(m.flow.done, 1u);
    EXPECT_EQ(taxi_normal_main_route(m.flow.selection, m.flow.result), 4); // "Options"
}

TEST(NormalMenu, RuleModeIsStoredAtConfirmBeforeTheFadeOut)
{
    menu_run m(0);
    m.block.settings.flags = 0x06; // control layout 3 bits kept
    m.run({{0, fade_ticks}});
    m.keys({TAXI_KEY_MASK_DOWN, TAXI_KEY_MASK_DOWN});
    m.run({{TAXI_KEY_MASK_A, 1}, {0, 1}}); // "5 Minutes"
    EXPECT_EQ(m.flow.result, TAXI_MENU_RESULT_CONFIRMED);
    EXPECT_EQ(m.flow.fade.active, 1);
    EXPECT_EQ(m.flow.done, 0u);
    // The selection goes into the flags from bit 5 up: 2 << 5 = 0x40, and with the kept 0x06 that
    // gives 0x46. done is still 0, so the store does not wait for the closing animation.
    EXPECT_EQ(m.block.settings.flags, 0x46);
    m.run({{0, 32}});
    EXPECT_EQ(m.flow.done, 1u);
    int32_t route = -5;
    EXPECT_EQ(taxi_normal_mode_route(m.flow.selection, m.flow.result, &m.block, &route), 0);
    EXPECT_EQ(route, 6);

    // Leaving with B gives route 0 and stores nothing, though the cursor stood on item 1.
    menu_run back(0, 1);
    back.run({{0, fade_ticks}});
    back.keys({TAXI_KEY_MASK_B});
    back.run({{0, 33}});
    EXPECT_EQ(back.flow.done, 1u);
    EXPECT_EQ(taxi_normal_mode_route(back.flow.selection, back.flow.result, &back.block, &route), 0);
    EXPECT_EQ(route, 0);
    EXPECT_EQ(back.block.settings.flags, 0);
}

TEST(NormalMenu, Routes)
{
    struct route_case {
        uint32_t selection, result;
        int32_t route;
    };
    // Confirmed items do not map in order: 2 goes to 4, while 3 goes to 3. A result of 2 gives 6,
    // and an item past the last or a result of 0 gives -1.
    const route_case main_cases[] = {{0, 1, 1}, {1, 1, 2}, {2, 1, 4}, {3, 1, 3},
                                     {4, 1, 5}, {3, 2, 6}, {5, 1, -1}, {0, 0, -1}};
    for (const route_case &c : main_cases)
        EXPECT_EQ(taxi_normal_main_route(c.selection, c.result), c.route) << c.selection << "/" << c.result;

    taxi_save_block block{};
    int32_t route = 99;
    // A refused call writes neither output: route keeps its 99 and the flags stay 0. The accepted
    // call below stores the rule as well, 3 << 5 = 0x60.
    EXPECT_EQ(taxi_normal_mode_route(4, 1, &block, &route), -1);
    EXPECT_EQ(taxi_normal_mode_route(0, 0, &block, &route), -1);
    EXPECT_EQ(route, 99);
    EXPECT_EQ(block.settings.flags, 0);
    EXPECT_EQ(taxi_normal_mode_route(3, 1, &block, &route), 0);
    EXPECT_EQ(block.settings.flags, 0x60);

    EXPECT_EQ(taxi_normal_return(1, 0), 1);
    EXPECT_EQ(taxi_normal_return(0, 3), 7);
    EXPECT_EQ(taxi_normal_return(0, 0), 0);
}

TEST(NormalMenu, RefusedModeFrameLeavesTheFlowUnchanged)
{
    menu_run m(1);
    // The flow was begun with main_flag 1, which the mode frame refuses. The byte comparison shows
    // that the refusal leaves no half-made change behind.
    const taxi_normal_menu_flow before = m.flow;
    EXPECT_EQ(taxi_normal_mode_frame(&m.flow, &m.input, 0, 0, 1, &m.block), -1); // a main menu
    EXPECT_EQ(std::memcmp(&before, &m.flow, sizeof before), 0);
    EXPECT_EQ(taxi_normal_menu_flow_begin(nullptr, 1, 0, 0, 0, 0), -1);
}
