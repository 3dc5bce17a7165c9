// The frame statistics and the closing sequence's trace closes: the
// performance row's format, the deadline lateness on its 60 Hz grid, the
// interval percentile without NaN, the live snapshot's side file, and the
// trace table's checked closes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/run/frame_stats.h"
#include "app/run/shutdown.h"
#include "host/drive/drive_tick_trace.h"
#include "tests/support/fixture.h"

namespace {

std::string text_of(std::FILE *f)
{
    // The stream has just been written and stands at its end. The rewind goes back to the start
    // and also makes the change from writing to reading that C requires.
    std::rewind(f);
    std::string s;
    // The character is kept as an int, so that EOF stays distinct from a byte of 0xFF.
    for (int c; (c = std::fgetc(f)) != EOF;)
        s += static_cast<char>(c);
    return s;
}

TEST(FrameStats, PerformanceRowHoldsItsSixteenColumnsInOrder)
{
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // Nearly all the values differ, so two swapped columns would show in the text. The first and
    // ninth columns print as whole numbers and the others with six decimals, so 16.6667 becomes
    // 16.666700.
    const app_perf_row row{7, 1.5, 2.25, 3, 4, 5, 6, 16.6667, 9, -1, 10, 11, 12, 13, 14, 15};
    ASSERT_EQ(app_perf_row_write(f, &row), 0);
    EXPECT_EQ(text_of(f), "7,1.500000,2.250000,3.000000,4.000000,5.000000,6.000000,16.666700,9,-1.000000,10.000000,"
                          "11.000000,12.000000,13.000000,14.000000,15.000000\n");
    std::fclose(f);
    // A missing stream is answered with -1 and not written to.
    EXPECT_EQ(app_perf_row_write(nullptr, &row), -1);
}

TEST(FrameStats, DeadlineLatenessIsMeasuredOnTheFixedSixtyHertzGrid)
{
    struct row {
        int64_t now, start, frequency;
        uint64_t next;
        double late_ms;
    };
    // The deadline is the start plus next / 60 whole seconds plus next % 60 sixtieths, the
    // sixtieths truncated to counts. For next 61 at 1000 counts a second that is 1000 + 16 = 1016,
    // so a now of 1017 is one count, or 1 ms, late.
    const row rows[] = {
        {10, 0, 600, 1, 0.0},                  // on the deadline
        {11, 0, 600, 1, 1000.0 / 600},         // one count late
        {9, 0, 600, 1, -1000.0 / 600},         // early: negative
        {600, 0, 600, 60, 0.0},                // a whole second: the whole part
        {610, 0, 600, 61, 0.0},                // one past it: whole plus part
        {1016, 0, 1000, 61, 0.0},              // the part rounds toward zero: 1000 + 16
        {1017, 0, 1000, 61, 1.0},
        {100016, 100000, 1000, 1, 0.0},        // from the pacer's start
    };
    for (const row &r : rows)
        EXPECT_NEAR(app_deadline_late_ms(r.now, r.start, r.frequency, r.next), r.late_ms, 1e-9)
            << r.now << " next " << r.next << " at " << r.frequency;
    // A frequency of zero gives 0 ms and no division, here and in app_counter_ms below.
    EXPECT_EQ(app_deadline_late_ms(5, 0, 0, 1), 0.0);
    EXPECT_EQ(app_counter_ms(0, 30, 1000), 30.0);
    EXPECT_EQ(app_counter_ms(0, 30, 0), 0.0);
}

TEST(FrameStats, IntervalPercentileLeavesNaNOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The scratch array takes the numbers while they are ranked, so it needs room for as many as
    // are passed in; 300 covers the 201 reached below.
    std::vector<double> values, scratch(300);
    for (int i = 100; i >= 1; --i) {
        // The numbers go in from 100 down to 1 with a NaN after each, so a right answer needs both
        // the NaNs dropped and the rest put in order.
        values.push_back(i);
        values.push_back(nan); // never ordered, never counted
    }
    double p = 0;
    // Of the 200 entries 100 are numbers, so the rank is 99 x 100 / 100 = 99. Counting the NaNs
    // would have given rank 198.
    ASSERT_EQ(app_interval_percentile(values.data(), static_cast<uint32_t>(values.size()), 99, scratch.data(), &p), 0);
    EXPECT_EQ(p, 99.0) << "nearest rank of 100 numbers";
    values.push_back(101);
    ASSERT_EQ(app_interval_percentile(values.data(), static_cast<uint32_t>(values.size()), 99, scratch.data(), &p), 0);
    EXPECT_EQ(p, 100.0) << "101 numbers: rank ceil(99.99) = 100";
    ASSERT_EQ(app_interval_percentile(values.data(), static_cast<uint32_t>(values.size()), 100, scratch.data(), &p), 0);
    EXPECT_EQ(p, 101.0);
    // Percentile 0 works out to rank 0, which no number has; the answer is the smallest number.
    ASSERT_EQ(app_interval_percentile(values.data(), static_cast<uint32_t>(values.size()), 0, scratch.data(), &p), 0);
    EXPECT_EQ(p, 1.0);
    const double only_nan[3] = {nan, nan, nan};
    // With no numbers left there is no rank to take, so the call answers -1. A percentile above
    // 100 or a NaN percentile gets the same answer.
    EXPECT_EQ(app_interval_percentile(only_nan, 3, 99, scratch.data(), &p), -1);
    EXPECT_EQ(app_interval_percentile(values.data(), 4, 101, scratch.data(), &p), -1);
    EXPECT_EQ(app_interval_percentile(values.data(), 4, nan, scratch.data(), &p), -1);
}

TEST(FrameStats, IntervalStoreHoldsTheFirst4096)
{
    static app_frame_stats stats{};
    for (int i = 0; i < APP_INTERVALS; ++i)
        ASSERT_EQ(app_frame_stats_interval(&stats, i), 1);
    // A full store refuses the value and keeps what it has: the count stays at APP_INTERVALS and
    // the last entry is still the one stored by the loop.
    EXPECT_EQ(app_frame_stats_interval(&stats, 1), 0);
    EXPECT_EQ(stats.interval_count, static_cast<uint32_t>(APP_INTERVALS));
    EXPECT_EQ(stats.intervals[APP_INTERVALS - 1], APP_INTERVALS - 1);
}

TEST(FrameStats, LiveSnapshotIsDueOnceAtItsUpdate)
{
    // The fields are the picture's path, the gameplay update it is wanted at and the taken flag.
    app_live_snapshot live{"shot.bmp", 350, 0};
    EXPECT_EQ(app_live_snapshot_due(&live, 1, 349), 0);
    EXPECT_EQ(app_live_snapshot_due(&live, 1, 350), 1);
    // An update past the wanted one is still due, so a frame that steps over 350 does not lose the
    // picture. Asking does not mark it as taken; that is left to the caller, as the next lines do
    // by hand.
    EXPECT_EQ(app_live_snapshot_due(&live, 1, 351), 1);
    EXPECT_EQ(app_live_snapshot_due(&live, 0, 350), 0) << "no valid pose";
    live.taken = 1;
    EXPECT_EQ(app_live_snapshot_due(&live, 1, 350), 0) << "one per run";
    live = {nullptr, 1, 0};
    EXPECT_EQ(app_live_snapshot_due(&live, 1, 1), 0) << "none requested";
}

TEST(FrameStats, SideNameIsCheckedBeforeAnythingIsWritten)
{
    char out[512];
    // The suffix adds five characters and the full name has to stay below 260. A path of 254 gives
    // 259 and passes, while 255 gives 260 and is refused, although the 512 byte buffer would hold
    // it.
    for (size_t length : {size_t(254), size_t(255), size_t(300)}) {
        const std::string path(length, 'a');
        // Null means success, and a failure is the sentence to report.
        const char *s = app_live_snapshot_side_name(path.c_str(), out, sizeof(out));
        if (length + 5 < 260) {
            EXPECT_EQ(s, nullptr) << length;
            EXPECT_EQ(std::string(out), path + ".json");
        } else {
            ASSERT_NE(s, nullptr) << length;
            EXPECT_STREQ(s, "Live capture metadata path too long.");
        }
    }
}

// Googletest builds a new fixture object for each test, so a test can replace one of the file
// operations without changing them for the others.
class SideFile : public ::testing::Test {
protected:
    taxi_platform_file_ops files{};
    std::string dir;
    // Twelve different numbers make a swapped group or axis visible in the written line.
    const app_snapshot_pose pose{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    void SetUp() override
    {
        taxi_platform_file_ops_posix(&files);
        dir = fixture_temp_dir();
    }
};

TEST_F(SideFile, WritesOneLineOfThePose)
{
    const std::string side = dir + "/shot.bmp.json";
    ASSERT_EQ(app_live_snapshot_side_write(&files, side.c_str(), 3840, 2160, 350, 360, &pose), nullptr);
    const std::vector<uint8_t> b = fixture_read(side);
    EXPECT_EQ(std::string(b.begin(), b.end()),
              "{\"width\":3840,\"height\":2160,\"gameplay_updates\":350,\"source_counter\":360,\"taxi\":[1,2,3],"
              "\"camera\":[4,5,6],\"vehicle_angles\":[7,8,9],\"camera_angles\":[10,11,12],\"scope\":\"Actual live "
              "native framebuffer at sampled historical pose; diagnostic capture, not original pixel or performance "
              "proof\"}\n");
}

TEST_F(SideFile, NeverWritesOverAFileThatIsThere)
{
    const std::string side = dir + "/shot.bmp.json";
    fixture_write(side, {'k', 'e', 'e', 'p'});
    // The file that is already there makes the call fail before a byte of it changes. A folder
    // that does not exist, tried below, gets the same sentence.
    EXPECT_STREQ(app_live_snapshot_side_write(&files, side.c_str(), 1, 1, 1, 1, &pose),
                 "Live capture metadata write failed.");
    const std::vector<uint8_t> b = fixture_read(side);
    EXPECT_EQ(std::string(b.begin(), b.end()), "keep");
    EXPECT_STREQ(app_live_snapshot_side_write(&files, (dir + "/missing/x.json").c_str(), 1, 1, 1, 1, &pose),
                 "Live capture metadata write failed.");
}

TEST_F(SideFile, AFailedWriteIsReported)
{
    // Only the write is replaced, so opening the file still works. The failed write is then
    // reported with the close's sentence, not with the one used above when the file could not be
    // created.
    files.write = [](void *, taxi_platform_file *, const void *, size_t) { return -1; };
    EXPECT_STREQ(app_live_snapshot_side_write(&files, (dir + "/a.json").c_str(), 1, 1, 1, 1, &pose),
                 "Live capture metadata close failed.");
}

// A stream whose writes fail as on a full disk: its error flag is set once
// the buffer is flushed, and the close fails too.
std::FILE *full_disk_stream()
{
    std::FILE *f = std::fopen("/dev/full", "w");
    if (f) {
        std::fputs("row\n", f);
        // Without the flush the short row would sit in the buffer and the error would not appear
        // until the close, too late for a check of ferror before it.
        std::fflush(f);
    }
    return f;
}

TEST(TraceCloses, EveryTraceOfAFullDiskEndsWithItsSentence)
{
    // The device file that refuses writes does not exist on every system, so the test is skipped
    // where it is absent.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const struct {
        int32_t slot;
        const char *sentence;
    } rows[] = {
        {TRACE_native_random_trace, "Random trace close failed."},
        {TRACE_native_response_state_trace, "Response close failed."}, // an observer: ferror counts too
        {TRACE_native_orientation_state_trace, "Orientation trace close failed."},
        {TRACE_performance_trace, "Performance trace close failed."},
        {TRACE_passenger_presentation_trace, "Passenger presentation trace close failed."},
        {TRACE_presentation_time_trace, "Presentation timing trace close failed."},
        {TRACE_input_time_trace, "Input timing trace close failed."},
        {TRACE_host_time_trace, "Host timing trace close failed."},
    };
    for (const auto &r : rows) {
        static app_options options;
        // The options are static and outlive each pass of the loop, so they are reset here before
        // the next slot is tried.
        app_options_defaults(&options);
        options.traces[r.slot].file = full_disk_stream();
        options.traces[r.slot].option = -1;
        ASSERT_NE(options.traces[r.slot].file, nullptr);
        const char *s = app_close_traces(&options);
        ASSERT_NE(s, nullptr) << r.sentence;
        EXPECT_STREQ(s, r.sentence);
        // The pointer is cleared even after a failed close, because fclose ends the stream either
        // way and a second close of it would be undefined.
        EXPECT_EQ(options.traces[r.slot].file, nullptr) << "closed all the same";
    }
}

TEST(TraceCloses, TheFirstFailureIsReportedAndEveryTraceIsClosed)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    static app_options options;
    app_options_defaults(&options);
    // The host time trace is opened first, yet the traffic impact sentence is expected: the order
    // of the table decides which failure is reported, not the order of opening.
    const int32_t slots[] = {TRACE_host_time_trace, TRACE_native_traffic_impact_trace, TRACE_native_effect_trace};
    for (int32_t slot : slots) {
        options.traces[slot].file = full_disk_stream();
        options.traces[slot].option = -1;
    }
    // A stream that closes without error stands among the failing ones, and it has to be closed
    // and cleared like them.
    std::FILE *good = std::tmpfile();
    options.traces[TRACE_native_random_trace].file = good;
    options.traces[TRACE_native_random_trace].option = -1;
    EXPECT_STREQ(app_close_traces(&options), "Traffic impact trace close failed.") << "in table order";
    for (const app_trace_file &t : options.traces)
        EXPECT_EQ(t.file, nullptr);
    EXPECT_EQ(app_close_traces(&options), nullptr) << "nothing left open";
    // The delivery traces close first of all.
    options.traces[TRACE_native_traffic_impact_trace].file = full_disk_stream();
    options.traces[TRACE_native_traffic_impact_trace].option = -1;
    options.traces[TRACE_live_delivery_query_trace].file = full_disk_stream();
    options.traces[TRACE_live_delivery_query_trace].option = -1;
    // Both open traces fail here, so the sentence shows which was closed first.
    EXPECT_STREQ(app_close_traces(&options), "Delivery query trace close failed.");
}

// The delivery query trace closes in the closing sequence, which reports the
// calls the drive's obstacle query wrote, or ends with the close's sentence.
TEST(TraceCloses, TheDeliveryQueryTraceReportsItsCallsOnceClosed)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "a full disk" : "written whole");
        static app_options options;
        app_options_defaults(&options);
        static app_startup startup;
        // The startup is static too, so it is assigned afresh for each pass.
        startup = app_startup{};
        std::unique_ptr<taxi_drive_session> drive = std::make_unique<taxi_drive_session>();
        taxi_drive_trace trace{};
        std::FILE *file = full ? full_disk_stream() : std::tmpfile();
        ASSERT_NE(file, nullptr);
        // The drive's trace and the options slot hold the same stream. The shutdown has to close
        // it once and clear both pointers, which the last two checks of the loop look at.
        trace.delivery_query = file;
        // The count is set by hand, and the 7 comes back in the printed report.
        trace.delivery_query_records = 7;
        drive->hooks.trace = &trace;
        options.traces[TRACE_live_delivery_query_trace].file = file;
        options.traces[TRACE_live_delivery_query_trace].option = -1;
        app_run run{};
        run.startup = &startup;
        run.options = &options;
        run.drive = drive.get();
        testing::internal::CaptureStdout();
        const char *s = app_shutdown(&run);
        const std::string out = testing::internal::GetCapturedStdout();
        if (full) {
            EXPECT_STREQ(s, "Delivery query trace close failed.");
            // The report comes only after a good close, so a failed one prints nothing and is told
            // by the returned sentence alone.
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(out, "LIVE DELIVERY QUERY TRACE: 7 original movement-query calls recorded.\n");
        }
        EXPECT_EQ(options.traces[TRACE_live_delivery_query_trace].file, nullptr);
        EXPECT_EQ(trace.delivery_query, nullptr) << "the drive writes no more to the closed file";
    }
}

TEST(TraceCloses, TheTableNamesEveryTraceSlotOnce)
{
    std::vector<int> seen(APP_TRACE_SLOT_COUNT);
    for (uint32_t i = 0; i < app_trace_close_count; ++i) {
        // The slot is checked with ASSERT before it is used as an index, since a value out of
        // range would write outside the vector.
        ASSERT_GE(app_trace_closes[i].slot, 0);
        ASSERT_LT(app_trace_closes[i].slot, APP_TRACE_SLOT_COUNT);
        seen[app_trace_closes[i].slot] += 1;
    }
    for (int slot = 0; slot < APP_TRACE_SLOT_COUNT; ++slot)
        EXPECT_LE(seen[slot], 1) << slot;
    EXPECT_EQ(seen[TRACE_host_time_trace], 1);
    EXPECT_EQ(seen[TRACE_input_time_trace], 1);
    EXPECT_EQ(seen[TRACE_presentation_time_trace], 1);
    EXPECT_EQ(seen[TRACE_passenger_presentation_trace], 1);
}

} // namespace
