#include "app/startup_sequence_links.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fixture.h"

namespace fs = std::filesystem;

// The program plays the start-up screens and intro from the title package
// next to it and the intro's files in its working folder's outputs, shows
// them before every other screen while they run, and lets go when the
// intro's fade-out is over; Start skips the screens that allow it.
TEST(StartupSequenceLinks, PlaysFromTheProgramsFoldersAndEnds)
{
    const fs::path before = fs::current_path();
    const std::string dir = fixture_temp_dir();
    const fs::path assets = fs::absolute(fs::path(fixture_asset_path("title")).parent_path());
    const std::string program = (assets.parent_path() / "bin").string() + "/";
    fs::current_path(dir);
    EXPECT_STREQ(app_startup_sequence_begin(program.c_str(), 0), "Startup animation assets unavailable.");
    EXPECT_EQ(app_startup_sequence_active(), 0);
    fs::create_directories("outputs/quorvane-native");
    fs::create_directory_symlink(assets, "outputs/quorvane-native/assets");
    EXPECT_STREQ(app_startup_sequence_begin((dir + "/nowhere/").c_str(), 0), "Startup package unavailable.");

    for (uint32_t keys : {0u, 8u}) {
        ASSERT_EQ(app_startup_sequence_begin(program.c_str(), 0), nullptr);
        taxi_frame_screens screens = taxi_frame_screens_off();
        app_startup_sequence_screens(&screens);
        EXPECT_EQ(taxi_frame_screen_choice(&screens), TAXI_FRAME_STARTUP);
        EXPECT_NE(screens.draw[TAXI_FRAME_STARTUP], nullptr);
        uint32_t ticks = 0;
        while (app_startup_sequence_active() && ticks < 3000) {
            ASSERT_EQ(app_startup_sequence_tick(keys), nullptr);
            ++ticks;
        }
        EXPECT_EQ(app_startup_sequence_active(), 0);
        // Without keys: 185 + 215 + 185 frames of screens, 596 of intro.
        // Start held skips the first screen after its fade-in (66), ends the
        // second after 60 ticks (33 + 59 + 33), leaves the third to its
        // countdown and ends the intro's hold after 60 ticks.
        EXPECT_EQ(ticks, keys ? 66u + 125 + 185 + (596 - 300 + 60) : 185u + 215 + 185 + 596) << keys;
        app_startup_sequence_screens(&screens);
        EXPECT_NE(taxi_frame_screen_choice(&screens), TAXI_FRAME_STARTUP);
        EXPECT_EQ(app_startup_sequence_tick(keys), nullptr);
    }
    app_startup_sequence_release();
    fs::current_path(before);
}
