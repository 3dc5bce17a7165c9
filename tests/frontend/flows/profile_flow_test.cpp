/*
 * Presses scripted keys on the profile menu and on the initials editor it opens, and checks which
 * profile and outcome result. The menu offers the existing profiles, then a new one while a slot
 * is free, then decline. Choosing new fills the free slot with AAA and turns on editing, after
 * which the flow's steps go to the editor. Both work on the same flow and on a names array of two
 * three-letter groups without terminators.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/flows/profile_flow.h"
#include "tests/frontend/key_script.h"

namespace {

// The name characters of the generated set's first 42 ring characters.
const uint8_t *characters()
{
    // Order matters: Up and Down in the editor walk these by index, from A at 0 to the space at
    // 41. The array is static, so the returned pointer stays valid.
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.&!?@ ";
    return reinterpret_cast<const uint8_t *>(chars);
}

const taxi_menu_input none{};

} // namespace

TEST(ProfileChoice, OptionsCreateSelectAndDecline)
{
    struct count_case {
        uint32_t e0, e1, count;
    };
    // With both slots taken there is no new entry: two profiles and decline, again 3.
    const count_case counts[] = {{0, 0, 2}, {1, 0, 3}, {0, 1, 3}, {1, 1, 3}};
    for (const count_case &c : counts)
        EXPECT_EQ(taxi_profile_option_count(c.e0, c.e1), c.count);

    struct pick_case {
        const char *name;
        uint32_t e0, e1, current;
        std::vector<uint32_t> keys;
        uint8_t outcome, selected, index, editing;
    };
    // outcome is 1 for a picked profile, 2 for decline and still 0 when the editor opens. selected
    // is the slot index plus one, or 0 for none: with only profile 1 present, cursor 0 gives index
    // 1 and selected 2.
    const pick_case cases[] = {
        {"no profiles: Up selects decline", 0, 0, 0, {TAXI_KEY_MASK_UP, TAXI_KEY_MASK_A}, 2, 0, 0, 0},
        {"no profiles: create in slot 0", 0, 0, 1, {TAXI_KEY_MASK_A}, 0, 1, 0, 1},
        {"profile 1 only: cursor 0 picks it", 0, 1, 0, {TAXI_KEY_MASK_START}, 1, 2, 1, 0},
        {"profile 0 only: new goes to slot 1", 1, 0, 0, {TAXI_KEY_MASK_DOWN, TAXI_KEY_MASK_A}, 0, 2, 1, 1},
        {"both: the cursor starts on the current", 1, 1, 1, {TAXI_KEY_MASK_A}, 1, 2, 1, 0},
        {"both: Up on the first selects decline", 1, 1, 0, {TAXI_KEY_MASK_UP, TAXI_KEY_MASK_A}, 2, 0, 0, 0},
    };
    for (const pick_case &c : cases) {
        taxi_profile_flow flow{};
        // Neither group is AAA, so the check below shows that creating a profile overwrites its
        // slot.
        uint8_t names[6] = {'K', 'E', 'S', 'V', 'A', 'N'};
        taxi_profile_choice_begin(&flow, c.e0, c.e1, c.current);
        for (uint32_t key : c.keys) {
            const taxi_menu_input input = pressed(key);
            taxi_profile_choice_step(&flow, names, characters(), c.e0, c.e1, &input, 0);
        }
        EXPECT_EQ(flow.outcome, c.outcome) << c.name;
        EXPECT_EQ(flow.selected, c.selected) << c.name;
        EXPECT_EQ(flow.profile_index, c.index) << c.name;
        EXPECT_EQ(flow.editing, c.editing) << c.name;
        if (c.editing) {
            EXPECT_EQ(std::memcmp(names + 3 * c.index, "AAA", 3), 0) << c.name;
        }
    }
}

TEST(ProfileChoice, EditorRefusesEqualInitialsAndBResetsToAAA)
{
    taxi_profile_flow flow{};
    uint8_t names[6] = {'A', 'B', 'A', 0, 0, 0};
    taxi_profile_flow_begin(&flow, 1, 0, 0, 1, 1);
    for (int i = 0; i < fade_ticks; ++i)
        taxi_profile_flow_step(&flow, names, characters(), 1, 0, &none, 1);
    auto key = [&](uint32_t mask) {
        const taxi_menu_input input = pressed(mask);
        return taxi_profile_flow_step(&flow, names, characters(), 1, 0, &input, 1);
    };
    key(TAXI_KEY_MASK_DOWN);
    EXPECT_EQ(key(TAXI_KEY_MASK_A), uint32_t{TAXI_CHOICE_CONFIRMED});
    key(TAXI_KEY_MASK_RIGHT);
    key(TAXI_KEY_MASK_UP);
    // The edit has made the second profile's initials equal to the first's, which is why the next
    // A is refused.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(names + 3), 3), "ABA");
    EXPECT_EQ(key(TAXI_KEY_MASK_A), uint32_t{TAXI_CHOICE_REFUSED});
    EXPECT_EQ(flow.editing, 1);
    EXPECT_EQ(key(TAXI_KEY_MASK_B), uint32_t{TAXI_CHOICE_CANCELLED});
    EXPECT_EQ(std::string(reinterpret_cast<char *>(names + 3), 3), "AAA");
    EXPECT_EQ(flow.editing, 0);
    EXPECT_EQ(flow.selected, 2); // the chosen number stays
    EXPECT_EQ(flow.edit_column, 0);

    // Again, with a letter no character matches (from a save file): it reads
    // as the first character.
    key(TAXI_KEY_MASK_A);
    names[4] = '#';
    key(TAXI_KEY_MASK_RIGHT);
    EXPECT_EQ(flow.edit_character, 0);
    EXPECT_EQ(names[4], 'A');
    // Down from the first character wraps to the last, the space. The initials then differ from
    // ABA, so Start is accepted.
    key(TAXI_KEY_MASK_DOWN);
    EXPECT_EQ(names[4], ' ');
    EXPECT_EQ(key(TAXI_KEY_MASK_START), uint32_t{TAXI_CHOICE_DECIDED});
    EXPECT_EQ(flow.new_profile, 1);
    EXPECT_EQ(flow.outcome, 1);
    EXPECT_EQ(taxi_profile_edit_step(&flow, names, characters(), 0, 0, 0, 0, 1, 0, 1), 0u); // reserved set
}
