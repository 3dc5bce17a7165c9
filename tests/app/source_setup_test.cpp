// The window branch's set-up of the handheld-structured runs: the source
// profile with its timer queries and the pause titles preloaded (and read
// back) before the elapsed clock starts; the small values some drivers
// give for unknown GL names count as missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/run/source_setup.h"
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
        EXPECT_EQ(app_gl_entry_missing(reinterpret_cast<const void *>(r.value)), r.missing) << r.value;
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

} // namespace
