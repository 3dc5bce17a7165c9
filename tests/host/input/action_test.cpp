#include <gtest/gtest.h>

#include <string>

#include "host/input/action.h"

namespace {

taxi_input_state after_keys(uint16_t first, uint16_t second)
{
    taxi_input_state state = {};
    taxi_input_sample s = {};
    s.step = 1;
    s.keys = static_cast<uint16_t>(~first & TAXI_KEY_ALL);
    taxi_input_update(&state, &s);
    s.keys = static_cast<uint16_t>(~second & TAXI_KEY_ALL);
    taxi_input_update(&state, &s);
    return state;
}

// Answers of actions 0..6 as a string of digits.
std::string answers(const taxi_input_state &state, uint32_t query)
{
    std::string out;
    for (uint32_t action = 0; action < TAXI_ACTION_COUNT; ++action)
        out += static_cast<char>('0' + taxi_action_query(&state, query, action));
    return out;
}

} // namespace

TEST(Action, ControlLayoutsMapKeysToActions)
{
    const uint16_t none = 0;
    const struct {
        const char *name;
        uint16_t first, second; // keys down on two updates
        uint32_t query;
        const char *expected;   // actions 0..6
    } cases[] = {
        // Held keys: steer, pedals; nothing newly pressed on the second update.
        {"layout 0 held", TAXI_KEY_MASK_LEFT | TAXI_KEY_MASK_A | TAXI_KEY_MASK_B, TAXI_KEY_MASK_LEFT | TAXI_KEY_MASK_A | TAXI_KEY_MASK_B, 0,
         "1011000"},
        {"layout 1 held", TAXI_KEY_MASK_RIGHT | TAXI_KEY_MASK_A | TAXI_KEY_MASK_R | TAXI_KEY_MASK_L,
         TAXI_KEY_MASK_RIGHT | TAXI_KEY_MASK_A | TAXI_KEY_MASK_R | TAXI_KEY_MASK_L, 1, "0110110"},
        {"layout 2 pedals on the shoulders", TAXI_KEY_MASK_A | TAXI_KEY_MASK_R, TAXI_KEY_MASK_A | TAXI_KEY_MASK_R, 2, "0010100"},
        {"layout 2 B is reverse", TAXI_KEY_MASK_B | TAXI_KEY_MASK_L, TAXI_KEY_MASK_B | TAXI_KEY_MASK_L, 2, "0001010"},
        // Layout 0: one new shoulder press asks for the gear the vehicle is not in.
        {"layout 0 R pressed, bit 13 set", none, TAXI_KEY_MASK_R, 0x2000, "0000100"},
        {"layout 0 L pressed, bit 13 set", none, TAXI_KEY_MASK_L, 0x2000, "0000100"},
        {"layout 0 R pressed, bit 13 clear", none, TAXI_KEY_MASK_R, 0xDF00, "0000010"},
        {"layout 0 R held without a press", TAXI_KEY_MASK_R, TAXI_KEY_MASK_R, 0x2000, "0000000"},
        {"layout 1 R pressed is held too", none, TAXI_KEY_MASK_R, 0x2001, "0000100"},
        // Select acts on its press only.
        {"Select pressed", none, TAXI_KEY_MASK_SELECT, 1, "0000001"},
        {"Select held", TAXI_KEY_MASK_SELECT, TAXI_KEY_MASK_SELECT, 1, "0000000"},
        // Scripted answers for actions 0..3 from the top byte; gears and Select never.
        {"scripted", TAXI_KEY_MASK_A, TAXI_KEY_MASK_LEFT | TAXI_KEY_MASK_SELECT, 0x7A010000, "0101000"},
        {"scripted gear bits ignored", none, TAXI_KEY_MASK_R, 0xF0012000, "0000000"},
        // Bad layouts answer nothing.
        {"layout 3", TAXI_KEY_MASK_A, TAXI_KEY_MASK_A, 3, "0000000"},
        {"layout 255", TAXI_KEY_MASK_A, TAXI_KEY_MASK_A, 0xFF, "0000000"},
    };
    for (const auto &c : cases) {
        taxi_input_state state = after_keys(c.first, c.second);
        EXPECT_EQ(answers(state, c.query), c.expected) << c.name;
    }
}

TEST(Action, BadArgumentsAnswerNo)
{
    taxi_input_state state = after_keys(TAXI_KEY_MASK_A, TAXI_KEY_MASK_A);
    EXPECT_EQ(taxi_action_query(&state, 0, TAXI_ACTION_ACCELERATE), 1);
    EXPECT_EQ(taxi_action_query(&state, 0, 7), 0);
    EXPECT_EQ(taxi_action_query(&state, 0, 0xFFFFFFFFu), 0);
    EXPECT_EQ(taxi_action_query(nullptr, 0, TAXI_ACTION_ACCELERATE), 0);
    EXPECT_EQ(taxi_action_query(nullptr, 0x01010000, 0), 0);
}
