// The window branch's set-up of the handheld-structured runs: the source
// profile with its timer queries and the pause titles preloaded (and read
// back) before the elapsed clock starts; the small values some drivers
// give for unknown GL names count as missing.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run/source_setup.h"
#include "gpu/gl_entry.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/trace_sink.h"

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

// The close needs a profile that was set up and one GPU timing for every
// published frame drawn, at least one.
TEST(AppSourceSetup, TheCloseRefusesAProfileThatMissedADraw)
{
    app_options o{};
    o.source_frame_profile_path = "unused.csv";
    app_run run{};
    run.options = &o;
    struct row {
        uint8_t initialized;
        uint32_t timed;
        uint64_t drawn;
    };
    const row rows[] = {{0, 2, 2}, {1, 0, 0}, {1, 2, 3}, {1, 3, 2}};
    for (const row &w : rows) {
        source_profile.initialized = w.initialized;
        source_gpu_profile.count = w.timed;
        EXPECT_STREQ(app_source_profile_close(&run, w.drawn, {}), "Source profile incomplete frame coverage.")
            << w.timed << " " << w.drawn;
    }
    source_profile = taxi_source_profile{};
    source_gpu_profile = taxi_source_gpu_profile{};
    o.source_frame_profile_path = nullptr;
    EXPECT_EQ(app_source_profile_close(&run, 0, {}), nullptr);
}

// Each condition of the close's first line reports its own option; the
// second counts the detailed and the timed records.
TEST(AppSourceSetup, TheCloseReportsEachConditionFromItsOwnOption)
{
    trace_sink host_trace, input_trace;
    struct row {
        const char *name;
        int host, input, lifecycle, passengers, traffic;
        const char *conditions;
    };
    const row rows[] = {
        {"none", 0, 0, 0, 0, 0, "host_trace0 input_trace0 lifecycle0 passengers0 traffic0"},
        {"host time trace", 1, 0, 0, 0, 0, "host_trace1 input_trace0 lifecycle0 passengers0 traffic0"},
        {"input time trace", 0, 1, 0, 0, 0, "host_trace0 input_trace1 lifecycle0 passengers0 traffic0"},
        {"lifecycle smoke", 0, 0, 1, 0, 0, "host_trace0 input_trace0 lifecycle1 passengers0 traffic0"},
        {"passengers", 0, 0, 0, 1, 0, "host_trace0 input_trace0 lifecycle0 passengers1 traffic0"},
        {"traffic", 0, 0, 0, 0, 1, "host_trace0 input_trace0 lifecycle0 passengers0 traffic1"},
    };
    taxi_source_profile p{};
    p.frequency = 1000000000;
    p.detailed.resize(3);
    p.stages[0].count = 1;
    p.stages[14].count = 40;
    p.stages[20].count = 2;
    for (const row &w : rows) {
        app_options o{};
        o.traces[TRACE_host_time_trace].file = w.host ? host_trace.f : nullptr;
        o.traces[TRACE_input_time_trace].file = w.input ? input_trace.f : nullptr;
        o.source_frame_lifecycle_smoke = w.lifecycle;
        o.passenger_diagnostic = w.passengers;
        o.traffic_preview = w.traffic;
        trace_sink out;
        app_source_profile_report(out.f, o, 1280, 720, p, 5);
        EXPECT_EQ(out.text(), std::string("SOURCE PROFILE CONDITIONS: ") + w.conditions +
                                  " target1280x720 observed43; quiet calls aggregate exact counts/sum/min/max, "
                                  "details retain active work and quiet outliers>=0.5ms.\n"
                                  "SOURCE PROFILE: CPU3 GPU5 frequency1000000000; buffered RAM records, no "
                                  "per-frame GPU result waits; inclusive CPU stages and GPU timeline spans, not "
                                  "busy utilization or scanout proof.\n")
            << w.name;
    }
}

// The first line of `out` that starts with `prefix` (empty: none).
std::string line_of(const std::string &out, const std::string &prefix)
{
    const std::vector<std::string> lines = program_lines(out, prefix);
    return lines.empty() ? std::string() : lines.front();
}

std::vector<std::string> file_lines(const std::string &path)
{
    const std::vector<uint8_t> bytes = fixture_read(path);
    const std::string text(bytes.begin(), bytes.end());
    return program_lines(text, "");
}

unsigned long long number_after(const std::string &line, const std::string &word)
{
    const size_t at = line.find(word);
    return at == std::string::npos ? ~0ull : std::strtoull(line.c_str() + at + word.size(), nullptr, 10);
}

// A short handheld-structured run with and without the profile: the pause
// preload's line, the profile's three files at the close (one GPU row per
// published frame drawn, one aggregate row per stage, the detailed records
// the report counts), its two lines after the frame event's and before the
// path's counters, which come either way.
TEST(AppSourceSetupWindow, TheProfileIsSetUpBeforeTheLoopAndWrittenAtTheClose)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const std::string env = program_window_env();
    const std::string pass = "PASS SOURCE PAUSE PRELOAD:9 original32x32 title frames match uploadedRGBA bytes; "
                             "loaded before elapsed source clock, raw text retained.\n";
    for (const bool profile : {true, false}) {
        const std::string dir = fixture_temp_dir();
        const std::string csv = dir + "/profile.csv";
        std::vector<std::string> args = {"--source-frame-smoke", "--audio-smoke-frames", "60"};
        if (profile)
            args.insert(args.end(), {"--source-frame-profile", csv, "--host-time-trace", dir + "/host.txt"});
        const program_result r = program_run(dir, args, env);
        ASSERT_EQ(r.status, 0) << profile << r.err;
        EXPECT_EQ(r.out.find(pass) != std::string::npos, profile) << r.out;
        const std::string live = line_of(r.out, "SOURCE FRAME LIVE: ");
        ASSERT_FALSE(live.empty()) << r.out;
        const unsigned long long gpu = number_after(live, " gpu");
        EXPECT_GT(gpu, 0u) << live;
        EXPECT_EQ(number_after(live, " purity"), gpu) << live;
        EXPECT_EQ(number_after(live, " resets"), 1u) << live;
        const size_t event = r.out.find("NATIVE FRAME EVENT: ");
        const size_t wait = r.out.find("NATIVE FRAME WAIT: ");
        EXPECT_TRUE(event < r.out.find("SOURCE FRAME LIVE: ") && r.out.find("SOURCE FRAME LIVE: ") < wait) << r.out;
        // The path's frame events and frame waits are the ones reported:
        // each event ran the default callback and signalled the wait, each
        // prepared frame began a wait and each commit ended one.
        const std::string events = line_of(r.out, "NATIVE FRAME EVENT: ");
        const std::string waits = line_of(r.out, "NATIVE FRAME WAIT: ");
        const unsigned long long delivered = number_after(events, "events");
        EXPECT_GT(delivered, 0u) << events;
        EXPECT_EQ(number_after(events, " callbacks"), delivered) << events;
        EXPECT_EQ(number_after(events, " acknowledged"), delivered) << events;
        EXPECT_EQ(number_after(events, " counter"), delivered) << events;
        EXPECT_EQ(number_after(waits, " signals"), delivered) << waits;
        EXPECT_EQ(number_after(waits, "waits"), number_after(live, "prepared")) << waits << live;
        EXPECT_EQ(number_after(waits, " commits"), number_after(live, " commits")) << waits << live;
        if (!profile) {
            EXPECT_EQ(r.out.find("SOURCE PROFILE"), std::string::npos) << r.out;
            continue;
        }
        const std::string conditions = line_of(r.out, "SOURCE PROFILE CONDITIONS: ");
        const std::string totals = line_of(r.out, "SOURCE PROFILE: ");
        EXPECT_EQ(conditions.rfind("SOURCE PROFILE CONDITIONS: host_trace1 input_trace0 lifecycle0 passengers0 "
                                   "traffic0 target3840x2160 observed",
                                   0),
                  0u)
            << conditions;
        EXPECT_NE(totals.find(" frequency"), std::string::npos) << totals;
        EXPECT_TRUE(event < r.out.find(conditions) && r.out.find(conditions) < r.out.find(totals) &&
                    r.out.find(totals) < r.out.find(live))
            << r.out;

        const std::vector<std::string> details = file_lines(csv);
        ASSERT_FALSE(details.empty());
        EXPECT_EQ(details[0], "stage,publication,preparation,reset,counter_start,counter_end,start_qpc,end_qpc,cpu_ms");
        EXPECT_EQ(details.size() - 1, number_after(totals, "CPU")) << totals;
        EXPECT_EQ(details[1].rfind("profile_setup,0,0,0,0,0,", 0), 0u) << details[1];

        const std::vector<std::string> spans = file_lines(csv + ".gpu.csv");
        ASSERT_FALSE(spans.empty());
        EXPECT_EQ(spans[0], "publication,reset,source_counter,gpu_start_ns,gpu_end_ns,gpu_span_ms");
        EXPECT_EQ(spans.size() - 1, gpu);
        EXPECT_EQ(number_after(totals, "GPU"), gpu) << totals;
        // One row per publication in order, the first of the first reset.
        EXPECT_EQ(spans[1].rfind("1,1,", 0), 0u) << spans[1];
        EXPECT_EQ(spans.back().rfind(std::to_string(gpu) + ",1,", 0), 0u) << spans.back();

        const std::vector<std::string> stages = file_lines(csv + ".stats.csv");
        ASSERT_EQ(stages.size(), 22u);
        EXPECT_EQ(stages[0], "stage,count,retained,total_cpu_ms,mean_cpu_ms,min_cpu_ms,max_cpu_ms");
        unsigned long long observed = 0;
        for (size_t i = 1; i < stages.size(); ++i)
            observed += std::strtoull(stages[i].c_str() + stages[i].find(',') + 1, nullptr, 10);
        EXPECT_EQ(number_after(conditions, "observed"), observed) << conditions;
        EXPECT_EQ(stages[15].rfind("draw_submit," + std::to_string(gpu) + "," + std::to_string(gpu) + ",", 0), 0u)
            << stages[15];
        EXPECT_EQ(stages[21].rfind("final_gpu_drain,1,1,", 0), 0u) << stages[21];
        // The OBJ draws of every drawing of a published frame (the frame
        // loop's and the main loop's), one host trace line a commit, and
        // the blit and the swap of every presented frame.
        const auto count_of = [&](size_t row) { return number_after(stages[row], ","); };
        EXPECT_EQ(stages[16].rfind("obj_submit,", 0), 0u) << stages[16];
        EXPECT_GT(count_of(16), gpu) << stages[16];
        EXPECT_EQ(stages[18].rfind("host_trace_io," + std::to_string(number_after(live, " commits")) + ",", 0), 0u)
            << stages[18];
        EXPECT_EQ(stages[19].rfind("blit_submit,60,", 0), 0u) << stages[19];
        EXPECT_EQ(stages[20].rfind("swap,60,", 0), 0u) << stages[20];
    }
}

// The close's failures leave none of the three files: a derived name too
// long, or a file that stands at one of the names.
TEST(AppSourceSetupWindow, TheProfilesFailuresLeaveNoneOfItsFiles)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    struct row {
        const char *name;
        size_t length;      // of the profile's path (0: "profile.csv" in the folder)
        const char *taken;  // the suffix of a file put there before the run (null: none)
        const char *sentence;
    };
    const row rows[] = {
        {"aggregate name of 260 bytes", 250, nullptr, "Source profile aggregate path too long."},
        {"GPU file there", 0, ".gpu.csv", "Source profile GPU output unavailable."},
    };
    for (const row &w : rows) {
        const std::string dir = fixture_temp_dir();
        std::string csv = dir + "/profile.csv";
        if (w.length)
            csv = dir + "/" + std::string(w.length - dir.size() - 1, 'p');
        if (w.taken)
            fixture_write(csv + w.taken, {'x'});
        const program_result r = program_run(
            dir, {"--source-frame-smoke", "--audio-smoke-frames", "60", "--source-frame-profile", csv},
            program_window_env());
        EXPECT_EQ(r.status, 1) << w.name;
        EXPECT_NE(r.err.find(std::string(w.sentence) + "\n"), std::string::npos) << w.name << r.err;
        EXPECT_EQ(r.out.find("SOURCE PROFILE"), std::string::npos) << w.name;
        for (const char *suffix : {"", ".stats.csv", ".gpu.csv"})
            EXPECT_EQ(std::filesystem::exists(csv + suffix), w.taken && std::string(w.taken) == suffix)
                << w.name << suffix;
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
