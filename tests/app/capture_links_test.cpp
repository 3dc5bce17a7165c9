#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/options/options.h"
#include "app/startup/capture_links.h"
#include "diag/script/context.h"
#include "tests/support/fixture.h"

// A capture writer that fails ends the process with status 1, but only after
// every exit writer has run: the context capture, registered ahead of the
// earned writers, still leaves its file.
TEST(CaptureLinksDeathTest, AFailedWriteEndsWithOneAfterEveryWriterRan)
{
    const std::string dir = fixture_temp_dir();
    const std::string context = dir + "/context.json";
    const std::string common = dir + "/common.bin";
    std::remove(context.c_str());
    std::remove(common.c_str());
    EXPECT_EXIT(
        {
            app_options o{};
            o.source_context_path = context.c_str();
            o.earned_common_path = common.c_str();
            if (app_capture_links_arm(&o) != nullptr)
                std::abort();
            app_capture_setup_complete();
            const int64_t initial[TAXI_CONTEXT_INITIAL] = {};
            const char *failure = nullptr;
            if (taxi_context_arm(app_context_run(), initial, &failure) != 0)
                std::abort();
            // A file appears at the common capture's path: its writer never
            // replaces it and reports the failure.
            std::FILE *taken = std::fopen(common.c_str(), "wb");
            if (!taken)
                std::abort();
            std::fclose(taken);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "Traffic common capture open failed\\.");
    const std::vector<uint8_t> written = fixture_read(context);
    const std::string json(written.begin(), written.end());
    EXPECT_EQ(json.rfind("{\"version\":1,\"capture_finalized\":false,", 0), 0u) << json;
    std::remove(context.c_str());
    std::remove(common.c_str());
}
