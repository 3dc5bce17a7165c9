// The resource check of the handheld-structured path in the real program:
// its refused requests, then eight resource-only loads (four drivers, two
// cities each), each with its line, and the end of the run without the
// loop; and the rule of what makes a resource-only load wait.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/run/source_checks.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace {

// One pair of owners serves the whole table. Only three fields decide the answer here: the frame's
// state, the loading child's and the restart's own.
TEST(AppSourceChecks, AResourceLoadWaitsForAFrameARestartOrAPreparedLoading)
{
    auto host = std::make_unique<source_frame_host>();
    auto restart = std::make_unique<source_restart_state>();
    struct row {
        const char *name;
        uint8_t frame, loading;
        uint32_t restart;
        // Compared for equality, so the function has to answer exactly 0 or 1, not merely
        // something nonzero.
        int busy;
    };
    // Each busy row moves a single field away from idle, so a condition dropped from the rule
    // fails under its own name. The fade row is the counterexample: a restart state that is not
    // idle, yet does not hold a load back.
    const row rows[] = {
        {"all idle", TAXI_ORDINARY_IDLE, TAXI_LOADING_IDLE, SOURCE_RESTART_IDLE, 0},
        {"a frame prepared", TAXI_ORDINARY_PREPARED, TAXI_LOADING_IDLE, SOURCE_RESTART_IDLE, 1},
        {"a frame waiting", TAXI_ORDINARY_WAITING, TAXI_LOADING_IDLE, SOURCE_RESTART_IDLE, 1},
        {"a Retry fade only", TAXI_ORDINARY_IDLE, TAXI_LOADING_IDLE, SOURCE_RESTART_FADE, 0},
        {"the restart running", TAXI_ORDINARY_IDLE, TAXI_LOADING_IDLE, SOURCE_RESTART_RUNNING, 1},
        {"a loading child prepared", TAXI_ORDINARY_IDLE, TAXI_LOADING_PREPARED, SOURCE_RESTART_IDLE, 1},
    };
    for (const row &r : rows) {
        // The three fields are written anew for each row; otherwise a prepared frame from one row
        // would keep the next one busy.
        host->viewer.owner.state = r.frame;
        restart->loading.state = r.loading;
        restart->state = r.restart;
        EXPECT_EQ(app_source_resources_busy(host.get(), restart.get()), r.busy) << r.name;
    }
}

TEST(AppSourceChecksWindow, TheResourceCheckLoadsEveryCityForEveryDriverAndEnds)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const program_result r = program_run(fixture_temp_dir(), {"--source-resource-check"}, program_window_env());
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("PASS RESOURCE ADMISSION GUARDS: invalid names, ordinary publication, restart and prepared "
                         "loading rejected before resource changes.\n"),
              std::string::npos);
    // Eight is four drivers times two cities.
    const std::vector<std::string> loads = program_lines(r.out, "PASS ORDINARY RESOURCES: ");
    ASSERT_EQ(loads.size(), 8u) << r.out;
    for (size_t k = 0; k < loads.size(); ++k) {
        unsigned city = 0, driver = 0, generation = 0, polygons = 0, passengers = 0;
        size_t capacity = 0;
        // sscanf returns how many values it converted, so 6 means the wording matched up to the
        // last number.
        ASSERT_EQ(std::sscanf(loads[k].c_str(),
                              "PASS ORDINARY RESOURCES: city%u driver%u generation%u polygons%u passengers%u "
                              "capacity%zu;",
                              &city, &driver, &generation, &polygons, &passengers, &capacity),
                  6)
            << loads[k];
        // The city changes fastest. For k = 5 the line must name city 2 (5 % 2 + 1), driver 2 (5 /
        // 2) and generation 6.
        EXPECT_EQ(city, k % 2 + 1) << "the first city, then the second, for each driver";
        EXPECT_EQ(driver, k / 2);
        EXPECT_EQ(generation, k + 1) << "one generation a load; the refused ones counted none";
        EXPECT_GT(capacity, polygons) << "the polygons, the specials and one more";
        EXPECT_LE(passengers, 128u);
    }
    EXPECT_NE(r.out.find("PASS SOURCE RESOURCE CHECK:8city/driver swaps, old gameplay owner snapshots unchanged, "
                         "buffers rebound; no gameplay advanced after swap.\n"),
              std::string::npos);
    EXPECT_EQ(r.out.find("NATIVE FRAME WAIT:"), std::string::npos) << "the run ends before the loop and its report";
}

TEST(AppSourceChecksWindow, TheColdEntryBuildsTheGameThroughTheRestartAloneAndEnds)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const program_result r = program_run(fixture_temp_dir(), {"--source-cold-entry-check"}, program_window_env());
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    // The search includes the line's end, so a change of wording or of the count 77 in the program
    // has to be made here too.
    EXPECT_NE(r.out.find("PASS COLD NATIVE BIND:77 owners retained except explicit owner/storage pointer fields; "
                         "repeated bind unchanged; active owner rejected; no helper/reset/clock event.\n"),
              std::string::npos)
        << r.out;
    const std::vector<std::string> entry = program_lines(r.out, "PASS COLD NATIVE ENTRY: ");
    ASSERT_EQ(entry.size(), 1u) << r.out;
    // The starting values are mostly ones the checks below would refuse, such as city 9, resets 1
    // or a counter falling from 1 to 0. The random pair already differs, so its check relies on
    // the 13 conversions asserted first.
    unsigned city = 9, driver = 9, random0 = 1, random1 = 0, counter0 = 1, counter1 = 0, fade = 0, intro = 0,
             resets = 1;
    unsigned long long publications = 0, gpu = 0, prewait = 1, audio = 0;
    // The helper counts 15/8/8 are plain text in the format, not conversions. Any other count
    // there stops the scan after city and driver, and the result is 2 instead of 13.
    ASSERT_EQ(std::sscanf(entry[0].c_str(),
                          "PASS COLD NATIVE ENTRY: city%u driver%u helpers15/8/8 publications%llu GPU%llu "
                          "prewait%llu RNG%u->%u counter%u->%u audio%llu fade%u intro%u legacyresets%u;",
                          &city, &driver, &publications, &gpu, &prewait, &random0, &random1, &counter0, &counter1,
                          &audio, &fade, &intro, &resets),
              13)
        << entry[0];
    EXPECT_EQ(city, 1u);
    EXPECT_EQ(driver, 0u);
    EXPECT_EQ(publications, 1u) << "one loading publication";
    EXPECT_EQ(gpu, prewait) << "every loading frame drawn after its wait";
    EXPECT_NE(random0, random1) << "the restart seeded the game";
    EXPECT_GT(counter1, counter0) << "the handheld clock ran";
    EXPECT_GT(audio, 0u);
    EXPECT_EQ(fade, 1u) << "the entry fade still runs";
    EXPECT_EQ(intro, 1u) << "and the game-start intro";
    EXPECT_EQ(resets, 0u);
    EXPECT_NE(r.out.find("LIVE NATIVE RETRY REPORT: restarts1"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("NATIVE FRAME WAIT:"), std::string::npos) << "the run ends before the loop and its report";
}

} // namespace
