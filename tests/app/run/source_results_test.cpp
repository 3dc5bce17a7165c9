/*
 * Checks the key mask the result screens' script gives for one tick. A table pairs a prepared view
 * of the running child with the mask expected from it, and one loop at the end sends each row
 * through the same call. The call takes its inputs from the view alone, so rows need no order
 * between them.
 */
#include "app/run/source_results.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/exits/normal_exit.h"

namespace {

constexpr uint32_t A = 1, START = 8, UP = 64, DOWN = 128;

app_results_script_view at(uint32_t tick, uint32_t site)
{
    app_results_script_view v{};
    v.tick = tick;
    v.site = site;
    // Two options make index 1 the last one, which the profile rows below rely on.
    v.profile_options = 2;
    return v;
}

} // namespace

// The result screens' script presses only on every fourth tick, and then
// what the running child needs to go on.
TEST(ResultsScript, PressesWhatTheRunningChildNeeds)
{
    struct row {
        const char *name;
        app_results_script_view view;
        uint32_t mask;
    };
    std::vector<row> rows;
    // The view is taken by value, so v can be changed for the next row without touching the rows
    // already stored.
    auto add = [&](const char *name, app_results_script_view v, uint32_t mask) { rows.push_back({name, v, mask}); };
    app_results_script_view v = at(4, TAXI_EXIT_SITE_NAME_ENTRY);
    v.name_idle = 1;
    add("name idle on the fourth tick", v, A);
    v.tick = 3;
    add("name idle on the third tick", v, 0);
    v.tick = 5;
    add("name idle on the fifth tick", v, 0);
    // Tick 8 is a pressing tick, so the zero here comes from the busy name entry alone.
    v.tick = 8;
    v.name_idle = 0;
    add("name busy", v, 0);

    v = at(4, TAXI_EXIT_SITE_CREDITS);
    v.credits_ticks = 59;
    add("credits tick 59", v, 0);
    v.credits_ticks = 60;
    add("credits tick 60", v, START);

    v = at(4, TAXI_EXIT_SITE_PROFILE);
    v.profile_cursor = 0;
    add("profile away from the last option", v, DOWN);
    v.profile_cursor = 1;
    add("profile on the last of two options", v, A);
    v.profile_options = 3;
    add("profile on the middle of three options", v, DOWN);
    v.profile_cursor = 2;
    add("profile on the last of three options", v, A);
    v.profile_busy = 1;
    add("profile fading", v, 0);
    // profile_busy is still 1 from the row before, which is what makes this row tell the two flags
    // apart.
    v.register_smoke = 1;
    add("register smoke confirms even while busy", v, A);
    v.editing_letter_a = 1;
    add("register smoke moves off the letter A", v, UP);
    v.tick = 6;
    add("register smoke off the fourth tick", v, 0);

    add("results", at(4, TAXI_EXIT_SITE_RESULTS), 0);
    add("game over", at(4, TAXI_EXIT_SITE_GAME_OVER), 0);
    add("another site", at(4, 0x08000000u), 0);

    for (const row &r : rows)
        EXPECT_EQ(app_results_script_mask(&r.view), r.mask) << r.name;
    // A null view gives no keys.
    EXPECT_EQ(app_results_script_mask(nullptr), 0u);
}
