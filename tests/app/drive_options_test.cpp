// The drive session's options as the program builds them from the command
// line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup/challenge_links.h"
#include "tests/app/parse_words.h"

// The tick's and the load's diagnostic branches follow their options.
TEST(DriveOptions, TheAttractCheckEndOfRunAndParentFollowTheirOptions)
{
    // Each row after the plain drive expects exactly one field set and the other three zero, so an
    // option that also switched on a neighbour's field would fail here.
    struct {
        std::vector<std::string> words;
        uint8_t attract_session_check, endgame_diagnostic, source_parent_requested, warm_reload_check;
    } const cases[] = {
        {{"--drive"}, 0, 0, 0, 0},
        {{"--attract-session-check"}, 1, 0, 0, 0},
        {{"--drive", "--endgame-diagnostic"}, 0, 1, 0, 0},
        {{"--drive", "--source-startup-owner"}, 0, 0, 1, 0},
        {{"--startup-warm-reload-check"}, 0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        // Zeroed anew for each row, so a flag parsed for one row can't carry into the next.
        app_options o{};
        // The option under test is the last word, so back() names the failing row; a row's words
        // must not be empty.
        ASSERT_EQ(parse_words(&o, c.words), "") << c.words.back();
        const taxi_drive_options d = app_drive_options(&o, "assets");
        EXPECT_EQ(d.attract_session_check, c.attract_session_check) << c.words.back();
        EXPECT_EQ(d.endgame_diagnostic, c.endgame_diagnostic) << c.words.back();
        EXPECT_EQ(d.source_parent_requested, c.source_parent_requested) << c.words.back();
        EXPECT_EQ(d.warm_reload_check, c.warm_reload_check) << c.words.back();
    }
}
