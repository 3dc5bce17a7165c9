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

TEST(AppSourceChecks, AResourceLoadWaitsForAFrameARestartOrAPreparedLoading)
{
    auto host = std::make_unique<source_frame_host>();
    auto restart = std::make_unique<source_restart_state>();
    struct row {
        const char *name;
        uint8_t frame, loading;
        uint32_t restart;
        int busy;
    };
    const row rows[] = {
        {"all idle", TAXI_ORDINARY_IDLE, TAXI_LOADING_IDLE, SOURCE_RESTART_IDLE, 0},
        {"a frame prepared", TAXI_ORDINARY_PREPARED, TAXI_LOADING_IDLE, SOURCE_RESTART_IDLE, 1},
        {"a frame waiting", TAXI_ORDINARY_WAITING, TAXI_LOADING_IDLE, SOURCE_RESTART_IDLE, 1},
        {"a Retry fade only", TAXI_ORDINARY_IDLE, TAXI_LOADING_IDLE, SOURCE_RESTART_FADE, 0},
        {"the restart running", TAXI_ORDINARY_IDLE, TAXI_LOADING_IDLE, SOURCE_RESTART_RUNNING, 1},
        {"a loading child prepared", TAXI_ORDINARY_IDLE, TAXI_LOADING_PREPARED, SOURCE_RESTART_IDLE, 1},
    };
    for (const row &r : rows) {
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
    const std::vector<std::string> loads = program_lines(r.out, "PASS ORDINARY RESOURCES: ");
    ASSERT_EQ(loads.size(), 8u) << r.out;
    for (size_t k = 0; k < loads.size(); ++k) {
        unsigned city = 0, driver = 0, generation = 0, polygons = 0, passengers = 0;
        size_t capacity = 0;
        ASSERT_EQ(std::sscanf(loads[k].c_str(),
                              "PASS ORDINARY RESOURCES: city%u driver%u generation%u polygons%u passengers%u "
                              "capacity%zu;",
                              &city, &driver, &generation, &polygons, &passengers, &capacity),
                  6)
            << loads[k];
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

} // namespace
