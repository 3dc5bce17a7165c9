// The handheld-structured parent as a person's run of the program: a game
// started from the front end's menus is handed to the handheld-structured
// loop, played by the parent smoke's script through a Retry, a Quit with
// credits and back to the main menu, and entered again, without a reset of
// the game owners; the smoke ends by itself with 0.
#include <gtest/gtest.h>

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

} // namespace

TEST(SourceParentRun, QuitWithCreditsReturnsToTheMenuAndTheGameIsEnteredAgain)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const std::string dir = run_folder();
    const std::string env = "ASAN_OPTIONS='" + program_window_asan_options() + "' SDL_AUDIODRIVER=dummy";
    const program_result r = program_run(dir, {"--source-quit-credits-smoke"}, env);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::string &out = r.out;
    // Entered from the driver confirmation, loaded by the restart flow,
    // driven, quit through the pause menu's Yes into the credits and back.
    // The second entry quits without credits; the third drives on.
    const std::vector<std::string> order = {"NATIVE PARENT ENTRY: city1 driver0",
                                            "LIVE NATIVE RETRY READY: restart1",
                                            "NATIVE PARENT DRIVE: city1 driver0",
                                            "NATIVE QUIT FADE: entry1 city1 driver0",
                                            "LIVE CREDITS:",
                                            "NATIVE QUIT MENU: returns1",
                                            "NATIVE PARENT ENTRY: city1 driver0",
                                            "LIVE NATIVE RETRY READY: restart2",
                                            "NATIVE PARENT DRIVE: city1 driver0",
                                            "NATIVE QUIT FADE: entry2 city1 driver0",
                                            "NATIVE QUIT MENU: returns2",
                                            "NATIVE PARENT ENTRY: city1 driver0",
                                            "LIVE NATIVE RETRY READY: restart3",
                                            "NATIVE PARENT DRIVE: city1 driver0"};
    size_t at = 0;
    for (const std::string &line : order) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << out;
        at = found + line.size();
    }
    // The menu return keeps the game owners: no frame host initialisation
    // and no drive reset anywhere in the run.
    EXPECT_TRUE(lines_of(out, "SOURCE FRAME INIT").empty()) << out;
    EXPECT_EQ(lines_of(out, "LIVE CREDITS:").size(), 1u) << out;
    EXPECT_NE(out.find("no boot/reset."), std::string::npos) << out;
}
