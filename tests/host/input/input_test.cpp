/*
 * Feeds key samples to taxi_input_update one at a time and checks the per-key bytes and the
 * whole-state words it leaves behind. A sample's key bits are 0 while a key is down, whereas the
 * state's masks and arrays use 1. Each update compares the new held bytes with those of the update
 * before, so most tests need two or more updates on one state to show a press, a release or a
 * repeat.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/input/input.h"

namespace {

// Turns a mask of pressed keys into the sample's form and keeps just the key bits. Right is bit 4,
// so 0x010 becomes 0x3EF.
taxi_input_sample keys_down(uint16_t active_high, uint16_t step = 1)
{
    taxi_input_sample s = {};
    s.keys = static_cast<uint16_t>(~active_high & TAXI_KEY_ALL);
    s.step = step;
    return s;
}

// Update numbers (from 1) on which key `index` repeats while `held` stays
// down for `updates` updates with the given step.
std::vector<int> repeat_frames(int index, int updates, uint16_t step)
{
    // The zeroed state makes update 1 a new press, which counts as a repeat too. That is why the
    // expected lists start with 1.
    taxi_input_state state = {};
    std::vector<int> out;
    taxi_input_sample s = keys_down(static_cast<uint16_t>(1u << index), step);
    for (int u = 1; u <= updates; ++u) {
        taxi_input_update(&state, &s);
        if (state.repeat[index])
            out.push_back(u);
    }
    return out;
}

} // namespace

TEST(Input, HeldKeyRepeatsSixtyFramesAfterThePressThenEveryThirty)
{
    // The press loads 60, which reaches 0 on update 61. Each repeat then reloads 30, giving 91 and
    // 121; the next would be 151, past the 150 updates.
    EXPECT_EQ(repeat_frames(0, 150, 1), (std::vector<int>{1, 61, 91, 121}));
    // A larger step overshoots below 0 and restarts at 30 without carrying:
    // 60 -> 53 ... 4 -> -3 (repeat) -> 30 -> 23 ... 2 -> -5 (repeat).
    EXPECT_EQ(repeat_frames(7, 25, 7), (std::vector<int>{1, 10, 15, 20, 25}));

    taxi_input_state state = {};
    taxi_input_sample right = keys_down(TAXI_KEY_MASK_RIGHT);
    taxi_input_update(&state, &right);
    EXPECT_EQ(state.pressed[4], 1);
    EXPECT_EQ(state.held[4], 1);
    EXPECT_EQ(state.previous[4], 0);
    // The press loads the full 60. The step is first taken off on the next update, which leaves
    // 59.
    EXPECT_EQ(state.countdown[4], 60);
    EXPECT_EQ(state.new_press, TAXI_KEY_MASK_RIGHT);
    EXPECT_EQ(state.raw, 0x3EF);
    EXPECT_EQ(state.state_word, -1);
    taxi_input_update(&state, &right);
    EXPECT_EQ(state.pressed[4], 0);
    EXPECT_EQ(state.repeat[4], 0);
    EXPECT_EQ(state.previous[4], 1);
    EXPECT_EQ(state.countdown[4], 59);
    EXPECT_EQ(state.new_press, 0);
}

TEST(Input, ReleaseAndNewPressTrackEachKey)
{
    taxi_input_state state = {};
    taxi_input_sample a_and_up = keys_down(TAXI_KEY_MASK_A | TAXI_KEY_MASK_UP);
    taxi_input_update(&state, &a_and_up);
    EXPECT_EQ(state.new_press, TAXI_KEY_MASK_A | TAXI_KEY_MASK_UP);

    taxi_input_sample up_and_l = keys_down(TAXI_KEY_MASK_UP | TAXI_KEY_MASK_L);
    taxi_input_update(&state, &up_and_l);
    EXPECT_EQ(state.new_press, TAXI_KEY_MASK_L) << "A released, Up still held, L new";
    EXPECT_EQ(state.held[0], 0);
    EXPECT_EQ(state.previous[0], 1);
    // A release clears the countdown, so a later press starts again from 60.
    EXPECT_EQ(state.countdown[0], 0);
    EXPECT_EQ(state.repeat[0], 0);
    EXPECT_EQ(state.pressed[9], 1);
    EXPECT_EQ(state.repeat[9], 1);
    EXPECT_EQ(state.held[6], 1);
}

TEST(Input, SuppressReleasesEveryKeyAndKeepsTheStateWord)
{
    taxi_input_state state = {};
    taxi_input_sample b = keys_down(TAXI_KEY_MASK_B);
    taxi_input_update(&state, &b);
    // A value the update doesn't write itself, so that keeping it and setting it to -1 can be told
    // apart.
    state.state_word = 5;

    taxi_input_sample suppressed = keys_down(TAXI_KEY_MASK_B);
    suppressed.suppress = 1;
    taxi_input_update(&state, &suppressed);
    EXPECT_EQ(state.raw, 0x3FD) << "the raw word is still the sample's";
    EXPECT_EQ(state.held[1], 0);
    EXPECT_EQ(state.countdown[1], 0);
    EXPECT_EQ(state.repeat[1], 0);
    EXPECT_EQ(state.new_press, 0);
    EXPECT_EQ(state.state_word, 5);

    state.state_word = 0;
    taxi_input_update(&state, &suppressed);
    EXPECT_EQ(state.state_word, -1) << "a zero state word is set even when suppressed";
    state.state_word = 5;
    taxi_input_update(&state, &b);
    EXPECT_EQ(state.state_word, -1);
}

TEST(Input, OverrideDecidesEveryKeyButAAndStart)
{
    taxi_input_state state = {};
    taxi_input_sample s = keys_down(TAXI_KEY_MASK_A | TAXI_KEY_MASK_RIGHT);
    s.override = 1;
    s.override_mask = TAXI_KEY_MASK_START | TAXI_KEY_MASK_B | TAXI_KEY_MASK_LEFT;
    taxi_input_update(&state, &s);
    // A is held from the sample although the mask lacks it, and Start stays up although the mask
    // has it. B and Left come from the mask, and Right is dropped.
    const uint8_t expected_held[TAXI_KEY_COUNT] = {1, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(state.held, expected_held, sizeof expected_held), 0);
    EXPECT_EQ(state.new_press, TAXI_KEY_MASK_A | TAXI_KEY_MASK_B | TAXI_KEY_MASK_LEFT);
}

TEST(Input, StartupResetKeepsTheWordsAndPressedBytes)
{
    taxi_input_state state = {};
    // Holding A and Start for three updates and then pressing Select leaves nonzero held,
    // previous, repeat and countdown entries, so the reset has something to clear.
    taxi_input_sample s = keys_down(TAXI_KEY_MASK_A | TAXI_KEY_MASK_START);
    taxi_input_update(&state, &s);
    taxi_input_update(&state, &s);
    taxi_input_update(&state, &s);
    s = keys_down(TAXI_KEY_MASK_SELECT);
    taxi_input_update(&state, &s);
    taxi_input_state before = state;
    ASSERT_EQ(taxi_input_startup_reset(&state), 0);
    EXPECT_EQ(state.raw, before.raw);
    EXPECT_EQ(state.state_word, before.state_word);
    EXPECT_EQ(state.new_press, TAXI_KEY_MASK_SELECT);
    EXPECT_EQ(std::memcmp(state.pressed, before.pressed, sizeof state.pressed), 0);
    EXPECT_EQ(state.pressed[2], 1);
    const taxi_input_state zero = {};
    EXPECT_EQ(std::memcmp(state.held, zero.held, sizeof state.held), 0);
    EXPECT_EQ(std::memcmp(state.previous, zero.previous, sizeof state.previous), 0);
    EXPECT_EQ(std::memcmp(state.repeat, zero.repeat, sizeof state.repeat), 0);
    EXPECT_EQ(std::memcmp(state.countdown, zero.countdown, sizeof state.countdown), 0);
    EXPECT_EQ(taxi_input_startup_reset(nullptr), -1);
}

TEST(Input, NullArgumentsWriteNothing)
{
    taxi_input_state state = {};
    taxi_input_sample s = keys_down(TAXI_KEY_MASK_A);
    EXPECT_EQ(taxi_input_update(&state, &s), &state);
    taxi_input_state before = state;
    // The null return tells a refused call from a good one, which returns the state pointer it was
    // given.
    EXPECT_EQ(taxi_input_update(&state, nullptr), nullptr);
    EXPECT_EQ(taxi_input_update(nullptr, &s), nullptr);
    EXPECT_EQ(std::memcmp(&state, &before, sizeof state), 0);
}
