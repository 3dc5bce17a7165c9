/*
 * Parses command lines into an options object and follows the files they name from the parse to
 * the close. Paths that clash are refused with a sentence, outputs are opened as a set, and what
 * is written to them reaches its final path at the commit or is dropped by a discard. The fixture
 * holds the options and the POSIX file operations, and the tests read real files in a temporary
 * folder to see the result of each step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/options/command_line.h"
#include "app/options/output_files.h"
#include "rules/fares/customer.h"
#include "rules/fares/fare_display.h"
#include "tests/app/parse_words.h"
#include "tests/support/fixture.h"

namespace {

class OutputFiles : public testing::Test {
protected:
    taxi_platform_file_ops files{};
    app_options o{};
    std::string dir;

    void SetUp() override
    {
        taxi_platform_file_ops_posix(&files);
        dir = fixture_temp_dir();
    }
    void TearDown() override
    {
        // Runs after every test, including those that never opened an output or have already
        // closed them, so the close has to accept both. It also covers a test that stops early at
        // a failed ASSERT.
        app_outputs_close(&o);
        app_options_close_replays(&o);
    }

    std::string parse(std::vector<std::string> args)
    {
        // A test may parse several times into the same options object, so replays held from the
        // previous command line are closed before their entries are filled again.
        app_options_close_replays(&o);
        return parse_words(&o, std::move(args));
    }
    std::string distinct()
    {
        // The check returns null when no paths clash; an empty string stands for that, so the
        // table can compare every case with one string type.
        const char *s = app_outputs_check_distinct(&o, &files);
        return s ? s : "";
    }
    std::string text(const std::string &path)
    {
        const std::vector<uint8_t> b = fixture_read(path);
        return std::string(b.begin(), b.end());
    }
    void write(const std::string &path, const std::string &content)
    {
        fixture_write(path, std::vector<uint8_t>(content.begin(), content.end()));
    }
};

TEST_F(OutputFiles, NoTwoOptionsWriteOneFile)
{
    const std::string same = "Two options name the same file.";
    const std::string a = dir + "/a.txt", replay = dir + "/replay.txt";
    write(replay, "initial_delta 1\n");
    // The link gives the replay file a second name, so a comparison of path text alone would miss
    // that both lead to one file.
    std::filesystem::create_symlink(replay, dir + "/link.txt");
    struct distinct_case {
        const char *name;
        std::vector<std::string> args;
        std::string sentence;
    };
    // Paths are compared by the file they reach, not by spelling: dir/a.txt and dir/./a.txt clash,
    // and so do a file and a link to it. A clash needs at least one output, since two options may
    // read the same input.
    const std::vector<distinct_case> cases = {
        {"two traces", {"--random-trace", a, "--held-gear-trace", a}, same},
        {"trace and snapshot spelled apart", {"--random-trace", a, "--snapshot", dir + "/./a.txt"}, same},
        {"an output over an input", {"--gameplay-step-replay", replay, "--delivery-audit", replay}, same},
        {"an output over an input through a link", {"--gameplay-step-replay", replay, "--random-trace", dir + "/link.txt"},
         same},
        {"the save file over an input", {"--save-file", replay, "--gameplay-key-replay", dir + "/link.txt"}, same},
        {"two inputs", {"--gameplay-key-replay", replay, "--gameplay-xbox-replay", replay}, ""},
        {"apart", {"--random-trace", a, "--held-gear-trace", dir + "/b.txt", "--snapshot", dir + "/c.bmp"}, ""},
    };
    for (const distinct_case &c : cases) {
        ASSERT_EQ(parse(c.args), "") << c.name;
        EXPECT_EQ(distinct(), c.sentence) << c.name;
    }
}

TEST_F(OutputFiles, CreatedAllOrNone)
{
    const std::string kept_file = dir + "/kept.csv", fresh = dir + "/fresh.txt";
    write(kept_file, "earlier run\n");
    // The missing folder makes the third output impossible to open, while the other two could be
    // opened. That puts the failure in a set with one file that already exists and one that does
    // not.
    ASSERT_EQ(parse({"--performance-trace", kept_file, "--random-trace", fresh, "--traffic-spawn-trace",
                     dir + "/missing-folder/spawn.txt"}),
              "");
    const char *s = app_outputs_open(&o, &files);
    EXPECT_STREQ(s, "Cannot open traffic spawn trace.");
    EXPECT_EQ(text(kept_file), "earlier run\n") << "an existing file is not emptied when another open fails";
    EXPECT_FALSE(std::filesystem::exists(fresh)) << "a file created for the run is removed again";
    // No stream may stay in the options after a failed open, or a later close or trace write would
    // use it.
    EXPECT_EQ(o.traces[TRACE_performance_trace].file, nullptr);

    // This parse has to drop the earlier options: if the spawn trace path survived, the open below
    // would fail again.
    ASSERT_EQ(parse({"--performance-trace", kept_file, "--random-trace", fresh, "--effect-request-trace",
                     dir + "/effects.csv"}),
              "");
    ASSERT_EQ(app_outputs_open(&o, &files), nullptr);
    ASSERT_GE(std::fputs("written while staged\n", o.traces[TRACE_native_random_trace].file), 0);
    EXPECT_EQ(text(kept_file), "earlier run\n") << "a staged file reaches its path only at the commit";
    EXPECT_EQ(text(fresh), "");
    // Commit comes before close, and the contents are read only after the close, because the line
    // sent with fputs may still sit in the stream's buffer until then.
    ASSERT_EQ(app_outputs_commit(&o), nullptr);
    EXPECT_EQ(app_outputs_close(&o), 0);
    // The earlier text is gone and only the column header remains, so a commit replaces an
    // existing file and does not append to it.
    EXPECT_EQ(text(kept_file), "frame,update_ms,prepare_ms,submit_ms,gpu_finish_ms,checks_ms,swap_ms,interval_ms,updates,"
                               "gpu_timestamp_ms,pre_due_ms,pump_ms,pacer_call_ms,deadline_late_ms,blit_cpu_ms,"
                               "swap_only_ms\n");
    EXPECT_EQ(text(fresh), "written while staged\n");
    EXPECT_EQ(text(dir + "/effects.csv"), "tick,phase,voice,state,speed,scale,smoke,requests,emissions\n");

    // Discarded instead of committed: the existing file keeps its bytes,
    // the created ones go.
    ASSERT_EQ(parse({"--performance-trace", kept_file, "--random-trace", dir + "/other.txt"}), "");
    ASSERT_EQ(app_outputs_open(&o, &files), nullptr);
    app_outputs_discard(&o, &files);
    // The bytes kept here are the header from the commit above, no longer the first text of the
    // test.
    EXPECT_EQ(text(kept_file).substr(0, 6), "frame,");
    EXPECT_FALSE(std::filesystem::exists(dir + "/other.txt"));
}

// The rules modules write their own trace lines: once the outputs are open,
// each module holds the file its option named, and lets go of it at close.
TEST_F(OutputFiles, TracesReachTheirModules)
{
    struct row {
        const char *word;
        app_trace_slot slot;
        std::FILE *(*held)();
    };
    const row rows[] = {
        {"--tip-collection-trace", TRACE_native_tip_collection_trace, taxi_tip_collection_trace_file},
        {"--passenger-money-trace", TRACE_native_passenger_money_trace, taxi_passenger_money_trace_file},
        {"--passenger-fare-trace", TRACE_native_passenger_fare_trace, taxi_passenger_fare_trace_file},
        {"--passenger-pickup-trace", TRACE_native_passenger_pickup_trace, taxi_passenger_pickup_trace_file},
    };
    std::vector<std::string> args;
    for (const row &r : rows) {
        args.push_back(r.word);
        // Adding 2 skips the leading dashes, so --tip-collection-trace writes to
        // tip-collection-trace.txt in the test's folder.
        args.push_back(dir + "/" + (r.word + 2) + ".txt");
    }
    ASSERT_EQ(parse(args), "");
    ASSERT_EQ(app_outputs_open(&o, &files), nullptr);
    for (const row &r : rows) {
        ASSERT_NE(o.traces[r.slot].file, nullptr) << r.word;
        EXPECT_EQ(r.held(), o.traces[r.slot].file) << r.word;
    }
    EXPECT_EQ(app_outputs_close(&o), 0);
    // A module that still held its stream after the close would write its next trace line through
    // a closed FILE.
    for (const row &r : rows)
        EXPECT_EQ(r.held(), nullptr) << r.word;
}

} // namespace
