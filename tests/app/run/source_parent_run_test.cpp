// The handheld-structured parent as a person's run of the program: a game
// started from the front end's menus is handed to the handheld-structured
// loop, played by the parent smoke's script through a Quit with credits
// back to the main menu, and entered again, without a reset of the game
// owners.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

// A working folder whose outputs folder holds the generated credits.
std::string run_folder()
{
    const std::string dir = fixture_temp_dir();
    fs::create_directories(fs::path(dir) / "outputs/quorvane-native");
    fs::create_directory_symlink(fs::absolute(fixture_asset_path("credits")).parent_path(),
                                 fs::path(dir) / "outputs/quorvane-native/assets");
    return dir;
}

// The lines of `out` that begin with `prefix`, in order.
std::vector<std::string> lines_of(const std::string &out, const std::string &prefix)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return lines;
}


// Runs a smoke until it ends by itself, or until `enough` holds of its
// output, when a TERM ends it through its shutdown; its output and status.
struct smoke_run {
    std::string out, err;
    int status = -1;
};
smoke_run run_smoke(const std::string &dir, const char *option, bool (*enough)(const std::string &out, int waited))
{
    smoke_run r;
    program_process run(dir, {option});
    if (run.pid <= 0)
        return r;
    for (int waited = 0; waited < 900 && r.status < 0; ++waited) {
        r.status = run.wait_exit(1000);
        r.out = run.out();
        if (r.status < 0 && enough(r.out, waited)) {
            kill(run.pid, SIGTERM);
            r.status = run.wait_exit(60000);
            r.out = run.out();
        }
    }
    r.err = run.err();
    return r;
}

// Each line of `order` found in `out` after the one before it.
void expect_in_order(const std::string &out, const std::vector<std::string> &order)
{
    size_t at = 0;
    for (const std::string &line : order) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << out;
        at = found + line.size();
    }
}

} // namespace

TEST(SourceParentRun, QuitWithCreditsReturnsToTheMenuAndTheGameIsEnteredAgain)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const std::string dir = run_folder();
    // The smoke runs its 4,096 frames at the 4K target; once the second
    // entry drives, everything this test reads has happened, and a TERM
    // ends the run through its shutdown.
    const smoke_run run = run_smoke(dir, "--source-quit-credits-smoke", [](const std::string &out, int) {
        const size_t ready = out.find("LIVE NATIVE RETRY READY: restart2");
        return ready != std::string::npos && out.find("NATIVE PARENT DRIVE", ready) != std::string::npos;
    });
    const std::string second_drive = "LIVE NATIVE RETRY READY: restart2";
    const std::string &out = run.out;
    ASSERT_EQ(run.status, 0) << run.err << out;
    // Entered from the driver confirmation, loaded by the restart flow,
    // driven, quit through the pause menu's Yes into the credits and back
    // to the main menu, from which the script enters the city again.
    const std::vector<std::string> order = {"NATIVE PARENT ENTRY: city1 driver0",
                                            "LIVE NATIVE RETRY READY: restart1",
                                            "NATIVE PARENT DRIVE: city1 driver0",
                                            "NATIVE QUIT FADE: entry1 city1 driver0",
                                            "LIVE CREDITS:",
                                            "NATIVE QUIT MENU: returns1",
                                            "NATIVE PARENT ENTRY: city1 driver0",
                                            second_drive,
                                            "NATIVE PARENT DRIVE: city1 driver0"};
    expect_in_order(out, order);
    // The menu return keeps the game owners: no frame host initialisation
    // and no drive reset anywhere in the run.
    EXPECT_TRUE(lines_of(out, "SOURCE FRAME INIT").empty()) << out;
    EXPECT_NE(out.find("retained owners/input, no boot/reset."), std::string::npos) << out;
    // Ended before its third entry, the smoke reports what it reached
    // without judging it.
    const std::vector<std::string> report = lines_of(out, "NATIVE REENTRY REPORT: ");
    ASSERT_EQ(report.size(), 1u) << out;
    EXPECT_EQ(report[0].rfind("NATIVE REENTRY REPORT: entries2 returns1 credits1 ", 0), 0u) << report[0];
    EXPECT_TRUE(lines_of(out, "NATIVE PARENT REPORT").empty()) << "one report, by the smoke that ran";
}

TEST(SourceParentRun, ClockExpiryRunsTheResultScreensAndReturnsToTheMenu)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const std::string dir = run_folder();
    // The results smoke cuts the clock to one tick at its first read and
    // ends itself once the result screens have finished.
    const smoke_run run = run_smoke(dir, "--source-results-smoke", [](const std::string &out, int waited) {
        return waited > 120 && out.find("NATIVE RESULTS MENU") != std::string::npos;
    });
    const std::string &out = run.out;
    ASSERT_EQ(run.status, 0) << run.err << out;
    // Each child begins and returns in the expiry's order; the name entry
    // is passed over for a place outside the ranking, and the profile
    // commits before the menu is back.
    const std::vector<std::string> order = {"NATIVE RESULTS FIXTURE: remaining clock explicitly reduced to1",
                                            "NATIVE EXPIRY FADE: entry1",
                                            "NATIVE RESULT CHILD BEGIN: 0802392c",
                                            "NATIVE RESULT CHILD RETURN: 0802392c",
                                            "NATIVE RESULT CHILD BEGIN: 080253e4",
                                            "NATIVE RESULT NAME: actual source eligibility guard returned",
                                            "NATIVE RESULT CHILD BEGIN: 08024098",
                                            "NATIVE RESULT CHILD RETURN: 08024098",
                                            "NATIVE RESULT CHILD BEGIN: 08024674",
                                            "NATIVE PROFILE PROOF:",
                                            "NATIVE RESULT CHILD RETURN: 08024674",
                                            "NATIVE RESULTS MENU: returns1"};
    expect_in_order(out, order);
    EXPECT_EQ(lines_of(out, "NATIVE RESULT CHILD BEGIN").size(), 4u) << out;
    EXPECT_TRUE(lines_of(out, "SOURCE FRAME INIT").empty()) << out;
    // The smoke ends driving again after its second entry, and its report
    // counts the four children with the name entry skipped, one frame event
    // per audio frame, after the frame event's line.
    const std::vector<std::string> report = lines_of(out, "NATIVE RESULTS REPORT: ");
    ASSERT_EQ(report.size(), 1u) << out;
    EXPECT_EQ(report[0].rfind("NATIVE RESULTS REPORT: entries2 returns1 children4/4 nameskips1 credits0 ", 0), 0u)
        << report[0];
    const std::string &line = report[0];
    const size_t events = line.find(" events"), audio = line.find(" audio");
    ASSERT_TRUE(events != std::string::npos && audio != std::string::npos) << line;
    EXPECT_EQ(std::stoull(line.substr(events + 7)), std::stoull(line.substr(audio + 6))) << line;
    EXPECT_NE(line.find(" legacyresets0 sourceinits0; real child completions"), std::string::npos) << line;
    EXPECT_LT(out.find("NATIVE FRAME EVENT: "), out.find(line));
    EXPECT_TRUE(lines_of(out, "NATIVE REENTRY REPORT").empty()) << "one report, by the smoke that ran";
}
