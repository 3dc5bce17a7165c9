/*
 * Checks how held keys turn into presses and repeats, and which key source reaches the menus. A
 * step compares the new mask with the previous one and runs a countdown per button, so the tests
 * keep one input state across steps. Repeat timing is tested with key scripts, the fields with
 * single steps.
 */
#include <gtest/gtest.h>

#include <vector>

#include "frontend/menus/menu_input.h"
#include "tests/frontend/key_script.h"

namespace {

// The ticks (1-based) on which button A reports a repeat under the script.
std::vector<int> repeat_ticks(const std::vector<key_hold> &script)
{
    taxi_menu_input input{};
    std::vector<int> out;
    int tick = 0;
    for (uint32_t mask : key_ticks(script)) {
        // Counted before the step, so the first mask is tick 1.
        ++tick;
        taxi_menu_input_step(&input, mask, 1);
        if (input.repeat[TAXI_MENU_A])
            out.push_back(tick);
    }
    return out;
}

} // namespace

TEST(MenuInput, HeldKeyRepeatsOnTick61AndEvery30After)
{
    struct repeat_case {
        const char *name;
        std::vector<key_hold> script;
        std::vector<int> repeats;
    };
    // The press itself counts as a repeat and starts a countdown of 60, so the next comes on tick
    // 61 and then every 30. In the third case the new press falls on tick 52, which gives 52 + 60
    // = 112.
    const repeat_case cases[] = {
        {"held 150 ticks", {{TAXI_KEY_MASK_A, 150}}, {1, 61, 91, 121}},
        {"held 60 ticks: no repeat yet", {{TAXI_KEY_MASK_A, 60}}, {1}},
        {"released and pressed again restarts the delay",
         {{TAXI_KEY_MASK_A, 50}, {0, 1}, {TAXI_KEY_MASK_A, 70}},
         {1, 52, 112}},
        {"another key held meanwhile changes nothing", {{TAXI_KEY_MASK_A | TAXI_KEY_MASK_UP, 61}}, {1, 61}},
    };
    for (const repeat_case &c : cases)
        EXPECT_EQ(repeat_ticks(c.script), c.repeats) << c.name;
}

TEST(MenuInput, PressedNewPressAndTicksTakenAtOnce)
{
    taxi_menu_input input{};
    taxi_menu_input_step(&input, TAXI_KEY_MASK_START | TAXI_KEY_MASK_B, 1);
    EXPECT_EQ(input.new_press, TAXI_KEY_MASK_START | TAXI_KEY_MASK_B);
    EXPECT_EQ(input.pressed[TAXI_MENU_START], 1);
    EXPECT_EQ(input.countdown[TAXI_MENU_START], 60);
    taxi_menu_input_step(&input, TAXI_KEY_MASK_START, 1);
    EXPECT_EQ(input.new_press, 0);
    EXPECT_EQ(input.pressed[TAXI_MENU_START], 0);
    // B was let go on this step: still set in previous, gone from held, and its countdown cleared.
    EXPECT_EQ(input.previous[TAXI_MENU_B], 1);
    EXPECT_EQ(input.held[TAXI_MENU_B], 0);
    EXPECT_EQ(input.countdown[TAXI_MENU_B], 0);
    // Three ticks at once pass a countdown of 2: a repeat, 30 more, not carried.
    input.countdown[TAXI_MENU_START] = 2;
    taxi_menu_input_step(&input, TAXI_KEY_MASK_START, 3);
    EXPECT_EQ(input.repeat[TAXI_MENU_START], 1);
    EXPECT_EQ(input.countdown[TAXI_MENU_START], 30);
    EXPECT_EQ(taxi_menu_input_step(nullptr, 0, 1), nullptr);
}

TEST(MenuInput, SourceMask)
{
    // Sixteen set bits are cut down to the ten keys; a non-zero second argument blocks them all.
    EXPECT_EQ(taxi_menu_input_source_mask(0xFFFF, 0, 0, 0), 0x3FFu);
    EXPECT_EQ(taxi_menu_input_source_mask(0xFFFF, 1, 0, 0), 0u);
    // The layout flag: A and Start from the keys, the rest from the alternate.
    EXPECT_EQ(taxi_menu_input_source_mask(TAXI_KEY_MASK_A | TAXI_KEY_MASK_UP, 0, 1, TAXI_KEY_MASK_DOWN | TAXI_KEY_MASK_START),
              uint32_t{TAXI_KEY_MASK_A | TAXI_KEY_MASK_DOWN});
}
