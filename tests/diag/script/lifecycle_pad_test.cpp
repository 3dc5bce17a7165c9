#include <gtest/gtest.h>

#include <vector>

#include "diag/script/lifecycle_pad.h"
#include "frontend/menus/pause_menu.h"
#include "host/source/lifecycle.h"
#include "host/input/input.h"

TEST(LifecyclePad, PlaysTheScriptOnceReadyAndFullThrottleOtherwise)
{
    taxi_lifecycle_pad_state state{0, 0};
    taxi_lifecycle_view view{TAXI_LIFECYCLE_READY_STATE, 0, 0, 129, 100};
    // Not ready: before the reset state, 29 commits, the start sequence, a fade.
    const taxi_lifecycle_view waits[] = {
        {2, 0, 0, 130, 100}, {3, 0, 0, 129, 100}, {3, 1, 0, 200, 100}, {3, 0, 1, 200, 100}};
    for (const taxi_lifecycle_view &w : waits) {
        const taxi_xbox_pad pad = taxi_lifecycle_pad(&state, &w);
        EXPECT_EQ(state.current, -1);
        EXPECT_EQ(state.step, 0u);
        EXPECT_EQ(pad.right_trigger, 255);
        EXPECT_EQ(pad.keys, TAXI_KEY_ALL);
    }
    // The commit count may wrap between the reset and now.
    view = {4, 0, 0, 20, 0xFFFFFFF0u};
    std::vector<uint16_t> pressed; // active-high keys per step
    for (uint32_t i = 0; i < 87; ++i) {
        const taxi_xbox_pad pad = taxi_lifecycle_pad(&state, &view);
        EXPECT_EQ(state.current, int32_t(i));
        EXPECT_EQ(pad.right_trigger, 0);
        pressed.push_back(uint16_t(~pad.keys & TAXI_KEY_ALL));
    }
    const struct {
        uint32_t step;
        uint16_t keys;
    } script[] = {{0, TAXI_KEY_MASK_START}, {1, 0},  {60, 0},
                  {61, TAXI_KEY_MASK_DOWN}, {62, 0}, {63, TAXI_KEY_MASK_A},
                  {65, TAXI_KEY_MASK_A},    {67, TAXI_KEY_MASK_DOWN}, {69, TAXI_KEY_MASK_A},
                  {71, TAXI_KEY_MASK_B},    {73, TAXI_KEY_MASK_START}, {75, TAXI_KEY_MASK_START},
                  {77, TAXI_KEY_MASK_DOWN}, {79, TAXI_KEY_MASK_A},    {81, TAXI_KEY_MASK_START},
                  {83, TAXI_KEY_MASK_START}, {84, 0}, {85, TAXI_KEY_MASK_START}, {86, 0}};
    for (const auto &c : script)
        EXPECT_EQ(pressed[c.step], c.keys) << c.step;
    // After step 86 the script is done: full throttle again.
    const taxi_xbox_pad after = taxi_lifecycle_pad(&state, &view);
    EXPECT_EQ(state.current, -1);
    EXPECT_EQ(after.right_trigger, 255);
}

// The pause menu stepped with the script's buttons (a press is also a first
// repeat) shows, after every step, what the lifecycle smoke expects of it.
TEST(LifecyclePad, ScriptWalksThePauseMenuThroughTheSmokesExpectedStates)
{
    taxi_pause_menu menu{};
    taxi_pause_menu_reset(&menu);
    for (uint32_t k = 0; k <= TAXI_LIFECYCLE_STEPS; ++k) {
        const uint16_t b = taxi_lifecycle_buttons(k);
        const taxi_pause_sample s{uint8_t((b & 0x0010) != 0), uint8_t((b & 0x1000) != 0), uint8_t((b & 0x2000) != 0),
                                  0, uint8_t((b & 0x0002) != 0), {0, 0, 0}};
        taxi_pause_events e{};
        ASSERT_EQ(taxi_pause_menu_step(&menu, &s, &e), 0);
        const source_lifecycle_pause want = source_lifecycle_pause_expected(k);
        EXPECT_EQ(menu.open, want.paused) << k;
        EXPECT_EQ(menu.item, want.cursor) << k;
        EXPECT_EQ(menu.confirming, want.row) << k;
        EXPECT_EQ(menu.result, 0) << k;
    }
}
