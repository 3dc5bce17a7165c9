#include <gtest/gtest.h>

#include <vector>

#include "diag/script/lifecycle_pad.h"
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
