// The window branch's set-up of the handheld-structured runs: the source
// profile with its timer queries and the pause titles preloaded (and read
// back) before the elapsed clock starts; the small values some drivers
// give for unknown GL names count as missing.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/run/source_setup.h"
#include "gpu/gl_entry.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace {

TEST(AppSourceSetup, SmallValuesOfAGlLookupCountAsMissing)
{
    struct row {
        intptr_t value;
        int missing;
    };
    const row rows[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {-1, 1}, {4, 0}, {-2, 0}, {0x7f001000, 0}};
    for (const row &r : rows)
        EXPECT_EQ(taxi_gpu_entry_missing(reinterpret_cast<const void *>(r.value)), r.missing) << r.value;
}

TEST(AppSourceSetupWindow, TheProfileAndThePausePreloadRunBeforeTheLoop)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const std::string env = program_window_env();
    const std::string dir = fixture_temp_dir();
    const std::string pass = "PASS SOURCE PAUSE PRELOAD:9 original32x32 title frames match uploadedRGBA bytes; "
                             "loaded before elapsed source clock, raw text retained.\n";
    struct row {
        const char *name;
        bool profile;
        bool reported;
    };
    const row rows[] = {
        {"with the profile", true, true},
        {"without it", false, false},
    };
    for (const row &w : rows) {
        std::vector<std::string> args = {"--source-frame-smoke", "--audio-smoke-frames", "60"};
        if (w.profile)
            args.insert(args.end(), {"--source-frame-profile", dir + "/profile.csv"});
        const program_result r = program_run(dir, args, env);
        EXPECT_EQ(r.status, 0) << w.name << r.err;
        EXPECT_EQ(r.out.find(pass) != std::string::npos, w.reported) << w.name << r.out;
    }
}

// The context capture holds the initial record taken once the parent game
// has booted: the menus' first stage, before any handheld frame.
TEST(AppSourceSetupWindow, TheContextCaptureHoldsTheBootedParentsInitialRecord)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const std::string dir = fixture_temp_dir();
    const program_result r = program_run(
        dir, {"--source-startup-smoke", "--audio-smoke-frames", "60", "--source-context-capture", dir + "/ctx.json"},
        program_window_env());
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::vector<uint8_t> bytes = fixture_read(dir + "/ctx.json");
    const std::string json(bytes.begin(), bytes.end());
    const size_t at = json.find("\"initial\":[");
    ASSERT_NE(at, std::string::npos) << json;
    const size_t end = json.find(']', at);
    ASSERT_NE(end, std::string::npos);
    const std::string values = json.substr(at + 11, end - at - 11);
    EXPECT_EQ(std::count(values.begin(), values.end(), ',') + 1, 625) << values;
    // counter, phase, previous, delta 1, elapsed, tick, parity, random word,
    // the city stage, the menus' phase, the first city, driver 0, ranking.
    EXPECT_EQ(values.rfind("0,0,0,1,0,0,0,", 0), 0u) << values;
    EXPECT_EQ(values.substr(values.find(',', 14) + 1, 8), "1,0,0,0,") << values;
}

} // namespace
