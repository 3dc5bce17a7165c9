/*
 * Plays one whole game visit through the menu flows, without the drive itself, and checks that
 * what was chosen survives the save file. One save block and one ranking are carried through the
 * steps: the menus write the settings, the results give the place and unlock, and the name and
 * profile flows supply the initials. The commit then merges these into both, and the save is read
 * back for comparison. The order matters, as each step uses values left by the one before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/le.h"
#include "frontend/flows/choice_flow.h"
#include "frontend/flows/profile_flow.h"
#include "frontend/flows/name_entry.h"
#include "frontend/menus/native_settings.h"
#include "frontend/menus/normal_menu.h"
#include "frontend/save/profile_commit.h"
#include "frontend/flows/results_flow.h"
#include "frontend/save/save_file.h"
#include "frontend/save/score_file.h"
#include "platform/files.h"
#include "tests/frontend/key_script.h"
#include "tests/support/fixture.h"

namespace {

// Place of a run in the ranking: one more than the rows worth more.
uint32_t place_of(const taxi_score_ranking &ranking, uint32_t dollars, uint32_t cents)
{
    // Same packing as the rows: cents in the low 7 bits, dollars above. 20,000.50 becomes 20000 *
    // 128 + 50 = 2,560,050, or the row bytes 0x32, 0x10, 0x27. Dollars must fit in 17 bits to be
    // comparable with the three-byte rows. A row of equal worth does not push the run down.
    const uint32_t value = dollars << 7 | cents;
    uint32_t place = 1;
    for (const taxi_score_row &row : ranking.rows)
        if (static_cast<uint32_t>(row.value[0] | row.value[1] << 8 | row.value[2] << 16) > value)
            ++place;
    return place;
}

} // namespace

// Rule mode, city and driver before the drive; after it the results with a
// top-ten place, the name entry and the profile choice; the commit written
// through the save file and read back equal.
TEST(MenuRoundTrip, FromTheRuleModeToTheSavedProfileAndRanking)
{
    taxi_score_ranking defaults{};
    ASSERT_EQ(taxi_score_file_load(fixture_asset_path("results/default-scores.qvs").c_str(), &defaults), 0);
    taxi_save_block block{};
    taxi_score_ranking ranking{};
    ASSERT_EQ(taxi_save_block_defaults(&block, &ranking, &defaults), 0);
    // Set on purpose, so that rule mode 0 further down shows the old choice was replaced.
    block.settings.flags = 0x40; // "5 Minutes" from an earlier visit

    // Rule-mode menu: Down, Up, then A on "Normal Rules".
    taxi_normal_menu_flow mode{};
    taxi_menu_input input{};
    ASSERT_EQ(taxi_normal_menu_flow_begin(&mode, 0, 0, 1, 0, 0), 0);
    std::vector<key_hold> script = {{0, fade_ticks}};
    for (uint32_t key : {TAXI_KEY_MASK_DOWN, TAXI_KEY_MASK_UP, TAXI_KEY_MASK_A})
        for (const key_hold &h : press(key))
            script.push_back(h);
    // Idle ticks for the menu to close after the confirming A.
    script.push_back({0, 40});
    for (uint32_t mask : key_ticks(script))
        ASSERT_EQ(taxi_normal_mode_frame(&mode, &input, 0, mask, 1, &block), 0);
    ASSERT_EQ(mode.done, 1u);
    int32_t route = -1;
    ASSERT_EQ(taxi_normal_mode_route(mode.selection, mode.result, &block, &route), 0);
    EXPECT_EQ(route, 6);
    EXPECT_EQ(taxi_save_settings_rule_mode(block.settings.flags), 0u);

    // City: the first, confirmed.
    const taxi_menu_input none{}, a = pressed(TAXI_KEY_MASK_A), right = pressed(TAXI_KEY_MASK_RIGHT);
    taxi_city_flow city{};
    taxi_city_flow_begin(&city, &block);
    // The fade-in is played out before the key is given.
    for (int i = 0; i < fade_ticks; ++i)
        taxi_city_flow_step(&city, &block, &none, 1);
    taxi_city_flow_step(&city, &block, &a, 1);
    for (int i = 0; i < 40; ++i)
        taxi_city_flow_step(&city, &block, &none, 1);
    ASSERT_EQ(city.done, 1);
    EXPECT_EQ(city.choice, 1);
    EXPECT_EQ(block.settings.city, 0);

    // Driver: Right, then A.
    taxi_driver_flow driver{};
    taxi_driver_flow_begin(&driver);
    for (int i = 0; i < fade_ticks; ++i)
        taxi_driver_flow_step(&driver, &none, 1);
    taxi_driver_flow_step(&driver, &right, 1);
    taxi_driver_flow_step(&driver, &a, 1);
    for (int i = 0; i < 40; ++i)
        taxi_driver_flow_step(&driver, &none, 1);
    ASSERT_EQ(driver.done, 1);
    ASSERT_EQ(driver.result, 1);
    const uint32_t driver_number = driver.choice;
    EXPECT_EQ(driver_number, 1u);
    // Taken after the menus and before the unlock and the initials change the block; the commit
    // below needs both states.
    const taxi_save_block snapshot = block; // the drive reset's copy

    // Results: 20,000.50 with three customers and licence class 1.
    const uint32_t place = place_of(ranking, 20000, 50);
    // Place 2 means that exactly one default row is worth more; the ranking check at the end
    // relies on it.
    ASSERT_EQ(place, 2u);
    taxi_results_flow results{};
    ASSERT_EQ(taxi_results_flow_begin(&results, 20000, 50, 3, place, 1, 1, 1), 0);
    // The limit keeps a flow that never finishes from hanging the test; the check of done then
    // fails instead.
    for (int i = 0; i < 2000 && !results.done; ++i)
        taxi_results_flow_step(&results, 1, block.settings.second_city);
    ASSERT_EQ(results.done, 1);
    EXPECT_EQ(std::string(results.state.shown), "20,000.50");
    EXPECT_EQ(results.state.place_shown, 2);
    ASSERT_EQ(results.unlock_event, 1);
    // The results flow reports the unlock as an event, and the test records it in the block as the
    // caller.
    block.settings.second_city = 1;

    // Name entry: "ABC" picked on the ring, then the end mark.
    ASSERT_EQ(taxi_name_entry_eligible(block.settings.flags, place), 1);
    taxi_name_characters characters{};
    taxi_name_layout layout{};
    ASSERT_EQ(taxi_name_characters_load(&characters, fixture_asset_path("results/name-characters.qvn").c_str()), 0);
    ASSERT_EQ(taxi_name_layout_load(&layout, fixture_asset_path("name-entry/layout.qnl").c_str()), 0);
    taxi_name_flow name{};
    ASSERT_EQ(taxi_name_flow_begin(&name, &layout, 160, 1, 1), 0);
    // Keys are given on the first tick of a call and are zero on the rest, so each call is one
    // press followed by waiting time.
    auto name_ticks = [&](int ticks, uint32_t left, uint32_t confirm) {
        for (int i = 0; i < ticks; ++i)
            taxi_name_flow_step(&name, &characters, 1, i == 0 ? left : 0, 0, i == 0 ? confirm : 0, 0);
    };
    name_ticks(fade_ticks, 0, 0);
    // A picked letter gets 17 ticks and a turn of the ring 10; the next key is sent after that
    // time has passed.
    name_ticks(17, 0, 1);                                    // "A" flies to its slot
    name_ticks(10, 1, 0);                                    // the ring turns to "B"
    name_ticks(17, 0, 1);
    name_ticks(10, 1, 0);
    name_ticks(17, 0, 1);                                    // "C", the third letter
    // No key is given here: after the third letter the ring moves to the end mark by itself.
    name_ticks(27, 0, 0);                                    // the ring turns to the end mark
    ASSERT_EQ(name.entry.ring_index, uint32_t{TAXI_NAME_END_MARK});
    // Confirming the end mark finishes the entry, and the remaining ticks let the screen close.
    name_ticks(40, 0, 1);
    ASSERT_EQ(name.done, 1);
    const std::string initials(reinterpret_cast<char *>(name.entry.initials), 3);
    EXPECT_EQ(initials, "ABC");

    // Profile choice: no profile yet, so create one and type "ABC".
    uint8_t names[6];
    std::memcpy(names, block.profiles[0].initials, 3);
    std::memcpy(names + 3, block.profiles[1].initials, 3);
    const uint32_t e0 = block.profiles[0].registered, e1 = block.profiles[1].registered;
    taxi_profile_flow profile{};
    taxi_profile_flow_begin(&profile, e0, e1, 0, 1, 1);
    for (int i = 0; i < fade_ticks; ++i)
        taxi_profile_flow_step(&profile, names, characters.characters, e0, e1, &none, 1);
    // A creates the profile as "AAA"; Right and Up make the second letter "B", Right and two Ups
    // the third "C", and the last A confirms.
    for (uint32_t key : {TAXI_KEY_MASK_A, TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_UP, TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_UP, TAXI_KEY_MASK_UP, TAXI_KEY_MASK_A}) {
        const taxi_menu_input k = pressed(key);
        taxi_profile_flow_step(&profile, names, characters.characters, e0, e1, &k, 1);
    }
    for (int i = 0; i < 40; ++i)
        taxi_profile_flow_step(&profile, names, characters.characters, e0, e1, &none, 1);
    ASSERT_EQ(profile.done, 1);
    ASSERT_EQ(profile.outcome, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(names), 3), "ABC");
    // The typed name goes back into the block before the commit, which receives the block and not
    // the six bytes.
    std::memcpy(block.profiles[0].initials, names, 3);

    const taxi_profile_commit_choice choice = {profile.selected, profile.new_profile, profile.outcome,
                                               profile.profile_index};
    // Success is 1 here, unlike the 0 of the load and begin calls.
    ASSERT_EQ(taxi_profile_commit_normal(&block, &snapshot, &ranking, &choice, place, driver_number, 1, 0,
                                         name.entry.initials, 20000, 50),
              1);

    // Written through the save path and read back equal.
    const std::string path = fixture_temp_dir() + "/kestrive.sav";
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    // The save takes its data, path and file operations from these globals instead of arguments,
    // so all four are set before it is called.
    native_settings = block;
    native_score_rows = ranking;
    native_save_path = path.c_str();
    native_save_files = &files;
    ASSERT_EQ(native_settings_save(), 0);
    taxi_save_block read{};
    // Starts from the default rows, which differ from the committed ranking, so a match below must
    // come from the file.
    taxi_score_ranking rows = defaults;
    ASSERT_EQ(taxi_save_file_load(&files, path.c_str(), &read, &rows), 0);
    EXPECT_EQ(std::memcmp(&read, &native_settings, sizeof read), 0);
    // Compares just the rows that the save keeps, not the whole ranking.
    EXPECT_EQ(std::memcmp(rows.rows, ranking.rows, sizeof(taxi_score_row) * TAXI_SCORE_SAVED_ROWS), 0);
    // Place 2 is index 1 of the ranking.
    EXPECT_EQ(std::memcmp(read.ranking[1].initials, "ABC", 3), 0);
    EXPECT_EQ(std::memcmp(read.profiles[0].initials, "ABC", 3), 0);
    // The test never sets this itself; the commit registered the new profile.
    EXPECT_EQ(read.profiles[0].registered, 1);
    EXPECT_EQ(taxi_save_record_valid(&read.profiles[0].normal[0][0][0]), 1);
    EXPECT_EQ(read.settings.second_city, 1);

    // Both pointers refer to locals of this test and must not outlive it.
    native_save_path = nullptr;
    native_save_files = nullptr;
}
