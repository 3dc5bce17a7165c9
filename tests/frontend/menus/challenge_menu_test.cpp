/*
 * Drives the challenge menu with scripted keys and checks the cursor, the initials editor, the
 * chosen route and the save block. Most tests go through a small runner that owns the flow, input
 * and save block, plays out the fade-in and then feeds one mask per tick. Two tests call the
 * control function directly with a pressed array, to look at a single move or refusal. Statuses
 * matter throughout: 1 for an accepted key, 0 for no effect, and negative values for refusals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/menus/challenge_menu.h"
#include "tests/frontend/key_script.h"

namespace {

// State of one menu visit. The input must live as long as the flow, because a key handed to one
// frame takes effect on the next. The submode starts at 9, a value the tests use to show that
// nothing was written.
struct grid_run {
    taxi_challenge_menu_flow flow{};
    taxi_menu_input input{};
    taxi_save_block block{};
    uint8_t profile = 0;
    uint8_t driver = 0;
    uint8_t submode = 9;
    int last = 0;

    void begin(uint32_t briefing, uint32_t button)
    {
        // A test that needs a registered profile has to fill the block before this call, since the
        // starting selection depends on it.
        ASSERT_EQ(taxi_challenge_menu_flow_begin(&flow, briefing, 1, &block, &profile, button, 0, 0), 0);
        run({{0, fade_ticks}});
    }
    void run(const std::vector<key_hold> &script)
    {
        for (uint32_t mask : key_ticks(script)) {
            // Most frames answer 0, so the last non-zero status is kept; otherwise the release
            // tick or an idle frame would hide the answer to a key.
            int status = taxi_challenge_menu_flow_frame(&flow, &input, &block, &profile, &driver, &submode, mask, 1);
            if (status != 0)
                last = status;
        }
    }
    // Presses the keys one after another and answers the last non-zero
    // status of the control.
    int keys(std::vector<uint32_t> masks)
    {
        // Cleared for each call, so a return of 0 means that no frame of these presses reported
        // anything.
        last = 0;
        for (uint32_t mask : masks)
            run(press(mask));
        return last;
    }
    // Takes exactly three bytes, zeros included, so an erased name compares equal to three NUL
    // characters and not to an empty string.
    std::string initials(int p) const { return std::string(reinterpret_cast<const char *>(block.profiles[p].initials), 3); }
};

// Spreads a mask into one byte per key, bit i to out[i]: mask 0x41 sets out[0] and out[6] and
// clears the other eight.
uint8_t keys_of(uint32_t mask, uint8_t out[10])
{
    for (int i = 0; i < 10; ++i)
        out[i] = (mask >> i) & 1;
    return 0;
}

} // namespace

TEST(ChallengeMenu, NewPlayerMustRegisterBeforeLeavingTheProfilePanel)
{
    grid_run g;
    g.begin(0, 5);
    EXPECT_EQ(g.flow.selection, TAXI_CHALLENGE_PROFILE_PANEL); // not registered: the cursor waits on the panel
    // Both ways out of the panel are refused with -1, and the cursor stays.
    EXPECT_EQ(g.keys({TAXI_KEY_MASK_UP}), -1);
    EXPECT_EQ(g.keys({TAXI_KEY_MASK_DOWN}), -1);
    EXPECT_EQ(g.flow.selection, TAXI_CHALLENGE_PROFILE_PANEL);

    // A opens the editor with "AAA"; B discards the half-made profile.
    EXPECT_EQ(g.keys({TAXI_KEY_MASK_A}), 1);
    EXPECT_EQ(g.flow.editing, 1);
    EXPECT_EQ(g.initials(0), "AAA");
    EXPECT_EQ(g.keys({TAXI_KEY_MASK_B}), 1);
    EXPECT_EQ(g.flow.editing, 0);
    EXPECT_EQ(g.initials(0), std::string(3, '\0'));
    EXPECT_EQ(g.block.profiles[0].registered, 0);
    // B closed the editor alone; the menu itself has no result and stays open.
    EXPECT_EQ(g.flow.result, 0);

    // "BC " typed with Up, Right and Down (wrapping to the space), then A.
    g.keys({TAXI_KEY_MASK_A, TAXI_KEY_MASK_UP, TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_UP, TAXI_KEY_MASK_UP, TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_DOWN});
    EXPECT_EQ(g.initials(0), "BC ");
    EXPECT_EQ(g.flow.edit_column, 2);
    EXPECT_EQ(g.flow.edit_character, 41);
    EXPECT_EQ(g.keys({TAXI_KEY_MASK_LEFT}), 1);
    EXPECT_EQ(g.flow.edit_character, 2); // the "C" of column 1
    // Confirmed from column 1, so the cursor need not stand on the last letter.
    EXPECT_EQ(g.keys({TAXI_KEY_MASK_A}), 1);
    EXPECT_EQ(g.block.profiles[0].registered, 1);
    EXPECT_EQ(g.flow.editing, 0);
    // A registered profile cannot be edited again, and now enters the grid.
    EXPECT_EQ(g.keys({TAXI_KEY_MASK_A}), -1);
    EXPECT_EQ(g.keys({TAXI_KEY_MASK_UP}), 1);
    // The grid is entered at 4, not at the button 5 given to begin.
    EXPECT_EQ(g.flow.selection, 4);
}

TEST(ChallengeMenu, BothProfilesCannotCarryTheSameInitials)
{
    grid_run g;
    // Profile 1 already owns "ABA", which the keys below then type into profile 0.
    std::memcpy(g.block.profiles[1].initials, "ABA", 3);
    g.block.profiles[1].registered = 1;
    g.begin(0, 2);
    g.keys({TAXI_KEY_MASK_A, TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_UP});
    ASSERT_EQ(g.initials(0), "ABA");
    // Copies taken before the refused key; the byte comparisons show that the refusal changes
    // neither the flow nor the save block.
    const taxi_challenge_menu_flow before = g.flow;
    const taxi_save_block block_before = g.block;
    uint8_t pressed[10], repeat[10] = {};
    keys_of(TAXI_KEY_MASK_A, pressed);
    uint8_t driver = 0;
    // Called directly instead of through a frame, so the comparison covers this one call.
    EXPECT_EQ(taxi_challenge_menu_control(&g.flow, 0, &g.block, &g.profile, &driver, 1, pressed, repeat), -1);
    EXPECT_EQ(std::memcmp(&before, &g.flow, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&block_before, &g.block, sizeof block_before), 0);
    EXPECT_EQ(g.keys({TAXI_KEY_MASK_UP, TAXI_KEY_MASK_A}), 1); // "ACA" is accepted
    EXPECT_EQ(g.block.profiles[0].registered, 1);
}

TEST(ChallengeMenu, LeavingTheGridAndPanelMoves)
{
    struct move_case {
        uint8_t from;
        uint32_t key;
        uint8_t last_before;
        uint8_t to;
        uint8_t last_after;
    };
    // The grid has three columns, 2..4, 5..7 and 8..10, numbered downwards. Left from 2 wraps to 8
    // and Right from 10 wraps to 4, keeping the row. Moving to a panel leaves last_grid_button
    // alone, which is how the way back finds its column: Down from the driver panel with 7
    // remembered gives 5. A remembered 0 is no grid button and leads to the first column. With 6
    // remembered, Up from the profile panel gives 6 itself.
    const move_case cases[] = {
        // Up from any top button lands on the driver panel, Down from any
        // bottom button on the profile panel.
        {2, TAXI_KEY_MASK_UP, 2, 1, 2},      {5, TAXI_KEY_MASK_UP, 5, 1, 5},      {8, TAXI_KEY_MASK_UP, 8, 1, 8},
        {4, TAXI_KEY_MASK_DOWN, 4, 0, 4},    {7, TAXI_KEY_MASK_DOWN, 7, 0, 7},    {10, TAXI_KEY_MASK_DOWN, 10, 0, 10},
        {3, TAXI_KEY_MASK_UP, 3, 2, 2},      {2, TAXI_KEY_MASK_LEFT, 2, 8, 8},    {10, TAXI_KEY_MASK_RIGHT, 10, 4, 4},
        // Panels: down from the driver panel enters the top row of the last
        // column, up from the profile panel its bottom row.
        {1, TAXI_KEY_MASK_DOWN, 7, 5, 5},    {1, TAXI_KEY_MASK_DOWN, 0, 2, 2},    {0, TAXI_KEY_MASK_UP, 8, 10, 10},
        {0, TAXI_KEY_MASK_UP, 6, 6, 6},      {0, TAXI_KEY_MASK_DOWN, 6, 1, 6},    {1, TAXI_KEY_MASK_UP, 6, 0, 6},
    };
    for (const move_case &c : cases) {
        taxi_challenge_menu_flow flow{};
        taxi_save_block block{};
        // Without a registered profile the moves off the profile panel would be refused.
        block.profiles[0].registered = 1;
        std::memcpy(block.profiles[0].initials, "KES", 3);
        flow.selection = c.from;
        flow.last_grid_button = c.last_before;
        uint8_t pressed[10], repeat[10] = {}, profile = 0, driver = 0;
        keys_of(c.key, pressed);
        EXPECT_EQ(taxi_challenge_menu_control(&flow, 0, &block, &profile, &driver, 1, pressed, repeat), 1)
            << int(c.from) << " " << c.key;
        EXPECT_EQ(flow.selection, c.to) << int(c.from) << " " << c.key;
        EXPECT_EQ(flow.last_grid_button, c.last_after) << int(c.from) << " " << c.key;
    }
}

TEST(ChallengeMenu, DriverAndProfilePanelsChooseWithinTheirRanges)
{
    grid_run g;
    g.block.profiles[0].registered = 1;
    std::memcpy(g.block.profiles[0].initials, "KES", 3);
    g.begin(0, 1);
    // Driver 0 has nothing to its left, which gives 0 and not the -1 of a refusal.
    EXPECT_EQ(g.keys({TAXI_KEY_MASK_LEFT}), 0);
    // Left and Right together at either end: Left wins where it can move,
    // else Right; the driver never leaves 0..3.
    EXPECT_EQ(g.keys({TAXI_KEY_MASK_LEFT | TAXI_KEY_MASK_RIGHT}), 1);
    EXPECT_EQ(g.driver, 1);
    EXPECT_EQ(g.keys({TAXI_KEY_MASK_LEFT | TAXI_KEY_MASK_RIGHT}), 1);
    EXPECT_EQ(g.driver, 0);
    // Four presses for three steps: the fourth finds the driver at 3 and leaves it there.
    g.keys({TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_RIGHT});
    EXPECT_EQ(g.driver, 3);
    // Up goes from the driver panel to the profile panel, where Right now changes the profile
    // instead of the driver.
    g.keys({TAXI_KEY_MASK_UP, TAXI_KEY_MASK_RIGHT});
    EXPECT_EQ(g.profile, 1);
    g.keys({TAXI_KEY_MASK_LEFT});
    EXPECT_EQ(g.profile, 0);
}

TEST(ChallengeMenu, StartASelectedChallengeAndOpenTheBriefing)
{
    grid_run g;
    g.block.profiles[0].registered = 1;
    std::memcpy(g.block.profiles[0].initials, "KES", 3);
    // An unrelated bit set beforehand: starting the challenge adds 0x80 and must keep it, giving
    // 0x82.
    g.block.settings.flags = 0x02;
    g.begin(0, 3);
    g.keys({TAXI_KEY_MASK_A});
    EXPECT_EQ(g.flow.result, 1);
    EXPECT_EQ(g.flow.slide_mode, 1);
    // The result is known at once, but done and the route are checked after the closing slide has
    // had 40 ticks to finish.
    g.run({{0, 40}});
    EXPECT_EQ(g.flow.done, 1);
    EXPECT_EQ(g.flow.route, uint32_t{TAXI_CHALLENGE_ROUTE_START});
    // The submode is the button less 2, so button 3 gives 1.
    EXPECT_EQ(g.submode, 1); // Flag
    EXPECT_EQ(g.block.settings.flags, 0x82);

    grid_run s;
    s.block = g.block;
    // Button 9 has no challenge, yet Select opens the briefing from it.
    s.begin(0, 9);
    s.keys({TAXI_KEY_MASK_SELECT});
    s.run({{0, 40}});
    EXPECT_EQ(s.flow.route, uint32_t{TAXI_CHALLENGE_ROUTE_BRIEFING});
    EXPECT_EQ(s.flow.slide_mode, 4096);

    // The briefing turns its pages with A and goes back to the grid on B.
    grid_run b;
    b.begin(1, 0);
    b.keys({TAXI_KEY_MASK_A});
    EXPECT_EQ(b.flow.briefing.page, 1);
    b.keys({TAXI_KEY_MASK_START});
    EXPECT_EQ(b.flow.briefing.page, 0);
    b.keys({TAXI_KEY_MASK_B});
    b.run({{0, 40}});
    EXPECT_EQ(b.flow.route, uint32_t{TAXI_CHALLENGE_ROUTE_GRID});
    EXPECT_EQ(b.flow.done, 1);
}

// Buttons 2..7 start Jump..Bound; A or Start on the empty buttons 8..10
// starts nothing and leaves the grid open where it was.
TEST(ChallengeMenu, OnlyButtonsWithAChallengeStartOne)
{
    // Button 7 is the last one with a challenge and 8 the first without, so the table covers both
    // sides of that limit.
    const struct {
        uint32_t button, key;
        int result;
    } rows[] = {{7, TAXI_KEY_MASK_A, 1},  {7, TAXI_KEY_MASK_START, 1},  {8, TAXI_KEY_MASK_A, 0},
                {9, TAXI_KEY_MASK_A, 0},  {10, TAXI_KEY_MASK_A, 0},     {10, TAXI_KEY_MASK_START, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "button " << r.button << " key " << r.key);
        grid_run g;
        g.block.profiles[0].registered = 1;
        std::memcpy(g.block.profiles[0].initials, "KES", 3);
        g.begin(0, r.button);
        EXPECT_EQ(g.keys({r.key}), r.result);
        EXPECT_EQ(g.flow.result, r.result);
        // The empty buttons get the same 40 ticks, to show that no delayed close follows.
        g.run({{0, 40}});
        EXPECT_EQ(g.flow.done, r.result);
        EXPECT_EQ(g.flow.selection, r.button);
        if (r.result) {
            EXPECT_EQ(g.flow.route, uint32_t{TAXI_CHALLENGE_ROUTE_START});
            EXPECT_EQ(g.submode, 5); // Bound
        } else {
            EXPECT_EQ(g.submode, 9) << "no submode written";
        }
    }
}

TEST(ChallengeMenu, RefusalsAndBadges)
{
    taxi_challenge_menu_flow flow{};
    taxi_save_block block{};
    uint8_t profile = 2, driver = 0, submode = 0;
    taxi_menu_input input{};
    // Profiles are 0 and 1, buttons end at 10 and drivers at 3; one past each limit is refused
    // with -2.
    EXPECT_EQ(taxi_challenge_menu_flow_begin(&flow, 0, 0, &block, &profile, 0, 0, 0), -2);
    profile = 0;
    EXPECT_EQ(taxi_challenge_menu_flow_begin(&flow, 0, 0, &block, &profile, 11, 0, 0), -2);
    driver = 4;
    const taxi_challenge_menu_flow before = flow;
    EXPECT_EQ(taxi_challenge_menu_flow_frame(&flow, &input, &block, &profile, &driver, &submode, 0, 1), -2);
    // The refused frame leaves the flow byte for byte as it was.
    EXPECT_EQ(std::memcmp(&before, &flow, sizeof flow), 0);
    uint32_t route = 0;
    EXPECT_EQ(taxi_challenge_menu_route(11, 1, 0, &block, &submode, &route), -1);
    EXPECT_EQ(taxi_challenge_menu_route(2, 2, 0, &block, &submode, &route), 0);
    EXPECT_EQ(route, 0u);

    block.profiles[1].registered = 1;
    EXPECT_EQ(taxi_challenge_record_badge(&block, 1, 3), 0);
    // One non-zero byte in one of the challenge's records is enough for the badge, and it counts
    // for that profile alone.
    block.profiles[1].challenges[3][2].bytes[0] = 1;
    EXPECT_EQ(taxi_challenge_record_badge(&block, 1, 3), 1);
    EXPECT_EQ(taxi_challenge_record_badge(&block, 0, 3), 0);
    EXPECT_EQ(taxi_challenge_record_badge(&block, 2, 3), -1);
    EXPECT_EQ(taxi_challenge_record_badge(&block, 1, 9), -1);
}
