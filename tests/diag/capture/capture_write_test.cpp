/*
 * Tests the diagnostic captures from sampling in memory to files on disk and back. The helpers
 * fill a zeroed capture by running begin and end pairs around made-up ticks. The first tests check
 * which records are kept, dropped or refused. The later ones hand the same capture to the writers,
 * then compare files, return values and report text, on good runs and when the disk falls short.
 * The last tests feed damaged input to the readers and check that an open never takes over a path
 * already in use.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/le.h"
#include "diag/capture/capture_file.h"
#include "diag/capture/capture_write.h"
#include "tests/support/fixture.h"

namespace {

// The capture is several megabytes: one on the heap per test.
std::unique_ptr<taxi_earned_capture> fresh_capture()
{
    auto c = std::make_unique<taxi_earned_capture>();
    // Zero bytes mean no records, no open audit and no paths. A test then switches on just the
    // captures it wants by setting their paths.
    std::memset(static_cast<void *>(c.get()), 0, sizeof *c);
    return c;
}

// Builds a tick with fixed motion values, so that only the counter tells samples apart. The car,
// context, pad, command and input pointers stay null, which is enough for traffic sampling; the
// forecast test fills them in itself.
taxi_capture_tick tick_at(const taxi_traffic_actor *actors, uint32_t counter)
{
    taxi_capture_tick t{};
    t.actors = actors;
    t.x = 100;
    t.y = -5;
    t.z = 200;
    t.speed = 3000;
    t.ticks = 1;
    t.global_delta = 1;
    t.frame_counter = counter;
    t.traffic_count = 12;
    return t;
}

std::string read_text(const std::string &path)
{
    const std::vector<uint8_t> b = fixture_read(path);
    return std::string(b.begin(), b.end());
}

// Tells whether the path can be opened for reading, which follows links. A link to a missing
// target therefore counts as absent here, and the link test below has to ask the filesystem
// instead.
bool file_exists(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

// Samples `frames` ticks; the ticks listed in `contacts` touch actor 3.
void sample(taxi_earned_capture *c, uint32_t frames, const std::vector<uint32_t> &contacts = {})
{
    // Static storage starts out zeroed and keeps the array off the stack. The samples point at it
    // through the tick.
    static taxi_traffic_actor actors[TAXI_TRAFFIC_ACTORS];
    const int32_t eye[3] = {7, 8, 9};
    size_t next = 0;
    // Counting starts at 1 so that the frame number and the tick's counter agree: the sixtieth
    // call carries counter 60.
    for (uint32_t i = 1; i <= frames; ++i) {
        const taxi_capture_tick t = tick_at(actors, i);
        taxi_capture_traffic_begin(c, &t);
        // The contact list must be in ascending order, because the cursor moves on only at a
        // match. With {2, 3}, frame 1 misses, frame 2 matches entry 0 and frame 3 matches entry 1.
        // An entry that is already past would hold up those after it.
        const bool hit = next < contacts.size() && contacts[next] == i;
        next += hit;
        taxi_capture_traffic_end(c, actors, hit ? 3u : uint32_t(TAXI_CAPTURE_NO_CONTACT), eye);
    }
}

} // namespace

TEST(CaptureSampling, ClearSamplesEverySixtyFramesUpToOneHundredTwentyEight)
{
    // 7,800 frames offer 130 clear samples, two more than are kept. The last one stored comes from
    // frame 60 x 128 = 7680, while the frame count runs on to the end.
    auto c = fresh_capture();
    // The path only turns the sampling on. No writer is called in this test, so no file of that
    // name is opened.
    c->paths.traffic = "unused";
    sample(c.get(), 60 * 130);
    EXPECT_EQ(c->traffic_frames, 60u * 130);
    EXPECT_EQ(c->traffic_clear_count, 128u);
    EXPECT_EQ(c->traffic_count, 128u);
    EXPECT_EQ(c->traffic[0].frame_counter, 60u);
    EXPECT_EQ(c->traffic[127].frame_counter, 60u * 128);
    // A sample without contact stores 50 as its index, where the contact samples hold the number
    // of the actor touched.
    EXPECT_EQ(c->traffic[5].contact_index, 50u);
    EXPECT_EQ(c->common_count, 0u); // no common path
}

TEST(CaptureSampling, ContactSamplesAreKeptAndThe257thIsDropped)
{
    auto c = fresh_capture();
    c->paths.traffic = "unused";
    c->paths.common = "unused";
    // Every one of the 300 frames is a contact, including those divisible by 60, so all stored
    // records count as hits. The first 256 stay and 300 - 256 = 44 are dropped; an early record is
    // not overwritten by a later one.
    std::vector<uint32_t> contacts;
    for (uint32_t i = 1; i <= 300; ++i)
        contacts.push_back(i);
    sample(c.get(), 300, contacts);
    EXPECT_EQ(c->traffic_count, 256u);
    EXPECT_EQ(c->traffic_hit_count, 256u);
    EXPECT_EQ(c->traffic_dropped, 44u);
    EXPECT_EQ(c->common_count, 256u);
    EXPECT_EQ(c->traffic[255].frame_counter, 256u);
    // The contact is known only at the end call, yet it must appear in the half of the common
    // record named before.
    EXPECT_EQ(c->common[10].before.contact_index, 3u);
    EXPECT_EQ(c->common[10].eye_z, 9);
}

TEST(CaptureSampling, ForecastRecordCountsOnlyASuccessfulStep)
{
    auto c = fresh_capture();
    c->paths.forecast = "unused";
    taxi_vehicle car{};
    taxi_drive_context context{};
    taxi_input_state keys{};
    taxi_xbox_pad pad{1, 0x3FE, -300, 255, 0, 0, 0};
    taxi_drive_command command{};
    taxi_driver_input input{};
    taxi_capture_tick t = tick_at(nullptr, 77);
    t.car = &car;
    t.context = &context;
    t.capture_buttons = &keys;
    t.driving_buttons = &keys;
    t.pad = &pad;
    t.command = &command;
    t.input = &input;
    taxi_capture_forecast_begin(c.get(), &t);
    // The last argument says whether the step succeeded and the one before it carries the
    // collision. A failed step adds no record even though its head was taken.
    taxi_capture_forecast_end(c.get(), &car, &context, 1, 0);
    EXPECT_EQ(c->forecast_count, 0u);
    // A failed step must not block the next one: a new begin and end pair lands in slot 0.
    taxi_capture_forecast_begin(c.get(), &t);
    taxi_capture_forecast_end(c.get(), &car, &context, 1, 1);
    EXPECT_EQ(c->forecast_count, 1u);
    EXPECT_EQ(c->forecast[0].frame_counter, 77u);
    EXPECT_EQ(c->forecast[0].pad.stick_x, -300);
    EXPECT_EQ(c->forecast[0].collision, 1u);
    // The end without a head does nothing.
    taxi_capture_forecast_end(c.get(), &car, &context, 0, 1);
    EXPECT_EQ(c->forecast_count, 1u);
}

TEST(DeliveryAudit, RecordsBothHalvesAndRefusesBrokenBoundaries)
{
    auto c = fresh_capture();
    c->paths.audit = "unused";
    // Each word holds two 16-bit slots, low half first: 0x00020001 gives 1 and 2, and 0xFFFF0003
    // gives 3 and 0xFFFF. The last is expected as 65535, so the halves are widened without sign.
    const uint32_t words[2] = {0x00020001u, 0xFFFF0003u};
    taxi_delivery_audit_input in{};
    in.counter = 9;
    in.destination = 1;
    in.destination_count = 2;
    in.destination_words = words;
    in.completed = 4;
    in.cash = 1000;
    const char *failure = nullptr;
    ASSERT_EQ(taxi_delivery_audit_before(c.get(), &in, &failure), 0);
    // Before and after must alternate. A second before is refused while the first is still open,
    // and a second after is refused once the record is closed.
    EXPECT_EQ(taxi_delivery_audit_before(c.get(), &in, &failure), -1);
    EXPECT_STREQ(failure, "Delivery audit capacity or boundary failure.");
    ASSERT_EQ(taxi_delivery_audit_after(c.get(), 1, 5, 1400, &failure), 0);
    EXPECT_EQ(taxi_delivery_audit_after(c.get(), 1, 5, 1400, &failure), -1);
    EXPECT_STREQ(failure, "Delivery audit missing pre-call record.");
    const int64_t *v = c->audits[0].values;
    EXPECT_EQ(v[TAXI_AUDIT_RECORD], 1);
    EXPECT_EQ(v[TAXI_AUDIT_SLOT0], 1);
    EXPECT_EQ(v[TAXI_AUDIT_SLOT1], 2);
    EXPECT_EQ(v[TAXI_AUDIT_SLOT2], 3);
    EXPECT_EQ(v[TAXI_AUDIT_SLOT3], 0xFFFF);
    EXPECT_EQ(v[TAXI_AUDIT_CASH_BEFORE], 1000);
    EXPECT_EQ(v[TAXI_AUDIT_CASH_AFTER], 1400);

    // Destination -1 is accepted as having none: the slot reads -1 although the word pointer is
    // still set.
    in.destination = -1;
    ASSERT_EQ(taxi_delivery_audit_before(c.get(), &in, &failure), 0);
    EXPECT_EQ(c->audits[1].values[TAXI_AUDIT_SLOT0], -1);
    EXPECT_EQ(c->audits[1].values[TAXI_AUDIT_RECORD], 0);
    // Closing this record first means the next refusal comes from the destination and not from an
    // open boundary.
    ASSERT_EQ(taxi_delivery_audit_after(c.get(), 0, 5, 1400, &failure), 0);

    in.destination = 2; // one past the asset's two destinations
    EXPECT_EQ(taxi_delivery_audit_before(c.get(), &in, &failure), -1);
    EXPECT_STREQ(failure, "Delivery audit destination out of range.");
    // Setting the count stands in for filling every row. Destination 0 is valid and no record is
    // open, so capacity is all that is left to refuse.
    c->audit_count = TAXI_CAPTURE_ROWS_MAX;
    in.destination = 0;
    EXPECT_EQ(taxi_delivery_audit_before(c.get(), &in, &failure), -1);
    EXPECT_STREQ(failure, "Delivery audit capacity or boundary failure.");
}

// Every writer's file, read back with its reader.
TEST(CaptureWrite, FilesReadBackInTheirFormats)
{
    const std::string dir = fixture_temp_dir();
    const std::string common = dir + "/common.bin", traffic = dir + "/traffic.bin", forecast = dir + "/forecast.bin",
                      decision = dir + "/decision.csv", audit = dir + "/audit.csv", evaluation = dir + "/eval.json",
                      trace = dir + "/trace.csv";
    auto c = fresh_capture();
    // The capture keeps bare pointers into these strings, so they must outlive every write. The
    // order follows the fields of the paths struct.
    c->paths = {common.c_str(),   traffic.c_str(),    forecast.c_str(), decision.c_str(),
                audit.c_str(),    evaluation.c_str(), trace.c_str()};
    // Five records result: contacts at frames 2 and 3, then clear samples at 60, 120 and 180. The
    // counts and file sizes below rest on this.
    sample(c.get(), 180, {2, 3});
    c->decision_count = 1;
    c->decisions[0].counter = 42;
    c->decisions[0].delta = -1;
    // One decision becomes seven CSV rows, one per candidate. Filling the last candidate shows
    // that pads and outcomes are paired by index: its row starts at value 6 x 26 = 156.
    c->decisions[0].pads[6] = taxi_xbox_pad{1, 0x3FF, -32768, 255, 17, 0, 0};
    c->decisions[0].forecasts.outcomes[6].traffic_index = 50;
    c->decisions[0].forecasts.outcomes[6].predicted_speed = -12;
    c->audit_count = 2;
    // The extreme 64-bit values sit in the last column of their rows, so a narrowed number or a
    // shifted column shows up when read back.
    c->audits[1].values[TAXI_AUDIT_CASH_AFTER] = INT64_MIN;
    c->earned_trace_count = 1;
    c->earned_trace[0].values[22] = INT64_MAX;
    c->eval.frames = 5;
    c->eval.batch_total_ms = 1.25;
    c->select.selection_boundary_checks = 3;
    c->controls_changed = 1;

    std::FILE *err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(taxi_capture_common_write(c.get(), err, nullptr), 0);
    EXPECT_EQ(taxi_capture_traffic_write(c.get(), err, nullptr), 0);
    EXPECT_EQ(taxi_capture_forecast_write(c.get(), err, nullptr), 0);
    EXPECT_EQ(taxi_capture_decision_write(c.get(), err, nullptr), 0);
    EXPECT_EQ(taxi_capture_audit_write(c.get(), err, nullptr), 0);
    EXPECT_EQ(taxi_capture_evaluation_write(c.get(), err, nullptr), 0);
    EXPECT_EQ(taxi_capture_earned_trace_write(c.get(), err, nullptr), 0);
    // 1 marks a trace that was written; the short-write test below expects 2 after a failure.
    EXPECT_EQ(c->earned_trace_written, 1u);
    // The stream was just written, and C requires a reposition before reading from it.
    std::rewind(err);
    char report[1024] = {};
    // One byte is held back so that the zeroed buffer always ends in a terminator for the string
    // comparison.
    EXPECT_GT(std::fread(report, 1, sizeof report - 1, err), 0u);
    std::fclose(err);
    // Only the three binary writers report success; the CSV and JSON writers add nothing. The
    // forecast count is 0 because the sampling helper never calls the forecast pair.
    EXPECT_STREQ(report, "TRAFFIC COMMON CAPTURE: 5 records, 0 dropped, written.\n"
                         "TRAFFIC FORECAST CAPTURE: 5 records, 2 contacts, 0 dropped, written.\n"
                         "FORECAST CAPTURE: 0 records, written; driver/world only, no traffic proof.\n");

    struct binary_case {
        const std::string *path;
        uint32_t tag, size, count;
        // The traffic and common headers take 24 bytes and the forecast header 16. Five traffic
        // records thus make 24 + 5 x 4440 = 22224 bytes.
        size_t file_size;
    } binaries[] = {
        {&common, TAXI_CAPTURE_COMMON_TAG, 8856, 5, 24 + 5 * 8856},
        {&traffic, TAXI_CAPTURE_TRAFFIC_TAG, 4440, 5, 24 + 5 * 4440},
        {&forecast, TAXI_CAPTURE_FORECAST_TAG, 1528, 0, 16}, // no qualifying tick: the header alone
    };
    for (const binary_case &b : binaries) {
        const std::vector<uint8_t> bytes = fixture_read(*b.path);
        ASSERT_EQ(bytes.size(), b.file_size) << *b.path;
        taxi_capture_header h{};
        size_t first = 0;
        ASSERT_EQ(taxi_capture_read_binary(bytes.data(), bytes.size(), &h, &first), 0) << *b.path;
        EXPECT_EQ(h.tag, b.tag);
        EXPECT_EQ(h.record_size, b.size);
        EXPECT_EQ(h.count, b.count);
        EXPECT_EQ(h.version, 1u);
        if (b.tag == TAXI_CAPTURE_TRAFFIC_TAG) {
            EXPECT_EQ(h.contacts, 2u);
            taxi_traffic_forecast_record r;
            // Copied out because a record inside a byte vector need not be aligned for its type.
            // Two records are skipped to reach the third.
            std::memcpy(&r, bytes.data() + first + 2 * sizeof r, sizeof r);
            EXPECT_EQ(r.frame_counter, 60u); // contacts at 2 and 3, then the clear sample at 60
            EXPECT_EQ(r.traffic_count, 12u);
        }
    }
    EXPECT_EQ(std::memcmp(fixture_read(common).data(), "1CCE", 4), 0);

    std::vector<int64_t> v;
    const std::string d = read_text(decision);
    ASSERT_EQ(taxi_capture_read_csv(d.data(), d.size(), taxi_capture_decision_header, 26, &v), 7);
    EXPECT_EQ(v[0], 42);
    EXPECT_EQ(v[1], -1);
    EXPECT_EQ(v[6 * 26 + 12], 6);      // candidate
    EXPECT_EQ(v[6 * 26 + 13], -32768); // steering
    EXPECT_EQ(v[6 * 26 + 15], 17);     // brake
    EXPECT_EQ(v[6 * 26 + 21], 50);     // traffic index
    EXPECT_EQ(v[6 * 26 + 25], -12);
    v.clear();
    const std::string a = read_text(audit);
    ASSERT_EQ(taxi_capture_read_csv(a.data(), a.size(), taxi_capture_audit_header, 27, &v), 2);
    EXPECT_EQ(v[27 + 26], INT64_MIN);
    v.clear();
    const std::string t = read_text(trace);
    ASSERT_EQ(taxi_capture_read_csv(t.data(), t.size(), taxi_capture_earned_trace_header, 23, &v), 1);
    EXPECT_EQ(v[22], INT64_MAX);

    const std::string e = read_text(evaluation);
    // The whole text is compared, which fixes the key order and the nine decimals. The capture
    // never sets the horizon, so the 8 comes from the writer.
    EXPECT_EQ(e, "{\"frames\":5,\"skipped\":0,\"baseline_checks\":0,\"clear_candidates\":0,\"hazard_candidates\":0,"
                 "\"unsupported_candidates\":0,\"batch_total_ms\":1.250000000,\"batch_max_ms\":0.000000000,"
                 "\"controls_changed\":true,\"horizon_steps\":8,\"selection_frames\":0,\"selection_changes\":0,"
                 "\"selection_unsupported\":0,\"selection_no_clear\":0,\"selection_boundary_checks\":3,"
                 "\"traffic_only\":false}\n");
    taxi_capture_evaluation summary{};
    ASSERT_EQ(taxi_capture_read_evaluation(e.data(), e.size(), &summary), 0);
    EXPECT_EQ(summary.eval.frames, 5u);
    EXPECT_DOUBLE_EQ(summary.eval.batch_total_ms, 1.25);
    EXPECT_EQ(summary.select.selection_boundary_checks, 3u);
    EXPECT_EQ(summary.controls_changed, 1);
    EXPECT_EQ(summary.traffic_only, 0);
    EXPECT_EQ(summary.horizon_steps, 8u);
    EXPECT_FALSE(file_exists(common + ".partial"));
}

namespace {

// Writes pass until `budget` bytes have gone, then fall short.
struct short_disk {
    // Bytes still accepted, shared by all calls of one writer.
    size_t budget;
};

// Stands in for the disk write and returns the bytes taken, so a result below the size asked for
// means failure. With 200 left, a call for 150 passes whole and leaves 50; a following call for
// 100 writes 50 and returns 50.
size_t short_write(void *user, const void *data, size_t size, std::FILE *file)
{
    auto *d = static_cast<short_disk *>(user);
    const size_t n = size < d->budget ? size : d->budget;
    d->budget -= n;
    return std::fwrite(data, 1, n, file);
}

} // namespace

// A write that falls short leaves no file at the path (before, the header
// with the full count stood in a file holding fewer records) and the writer
// reports it.
TEST(CaptureWrite, ShortWriteLeavesNoFileAndFails)
{
    const std::string dir = fixture_temp_dir();
    const std::string traffic = dir + "/traffic.bin", audit = dir + "/audit.csv", trace = dir + "/trace.csv",
                      evaluation = dir + "/eval.json";
    auto c = fresh_capture();
    c->paths.traffic = traffic.c_str();
    c->paths.audit = audit.c_str();
    c->paths.earned_trace = trace.c_str();
    c->paths.evaluation = evaluation.c_str();
    // Ten frames are too few for a clear sample, so the three contacts are the only records.
    sample(c.get(), 10, {1, 2, 3});
    c->audit_count = 3;
    c->earned_trace_count = 3;
    struct writer_case {
        const char *name;
        // Lambdas that capture nothing convert to this plain pointer. The capture is not const
        // because the trace writer notes its outcome in it.
        int (*write)(taxi_earned_capture *, std::FILE *, const taxi_capture_io *);
        const std::string *path;
        const char *report;
    } cases[] = {
        {"traffic",
         [](taxi_earned_capture *x, std::FILE *e, const taxi_capture_io *io) {
             return taxi_capture_traffic_write(x, e, io);
         },
         &traffic, "TRAFFIC FORECAST CAPTURE: 3 records, 3 contacts, 0 dropped, WRITE FAILED.\n"},
        {"audit",
         [](taxi_earned_capture *x, std::FILE *e, const taxi_capture_io *io) {
             return taxi_capture_audit_write(x, e, io);
         },
         &audit, "Delivery audit write failed.\n"},
        {"trace", taxi_capture_earned_trace_write, &trace, "Earned input trace write failed.\n"},
        {"evaluation",
         [](taxi_earned_capture *x, std::FILE *e, const taxi_capture_io *io) {
             return taxi_capture_evaluation_write(x, e, io);
         },
         &evaluation, "Earned evaluation output write failed.\n"},
    };
    for (const writer_case &w : cases) {
        // A new budget for each writer, since the writes use it up.
        short_disk disk{200}; // past the header, short of the records
        const taxi_capture_io io{&disk, short_write};
        std::FILE *err = std::tmpfile();
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(w.write(c.get(), err, &io), -1) << w.name;
        std::rewind(err);
        char report[256] = {};
        EXPECT_GT(std::fread(report, 1, sizeof report - 1, err), 0u);
        std::fclose(err);
        EXPECT_STREQ(report, w.report) << w.name;
        EXPECT_FALSE(file_exists(*w.path)) << w.name;
        EXPECT_FALSE(file_exists(*w.path + ".partial")) << w.name;
    }
    // The earned trace runs once: a second call does not retry.
    EXPECT_EQ(c->earned_trace_written, 2u);
    // This call has no failing io, so the disk would accept the trace. The remembered failure
    // alone makes it return -1 and leave no file.
    EXPECT_EQ(taxi_capture_earned_trace_write(c.get(), nullptr, nullptr), -1);
    EXPECT_FALSE(file_exists(trace));
}

TEST(CaptureWrite, RefusesAnExistingFileAndAnOpenAudit)
{
    const std::string dir = fixture_temp_dir();
    const std::string forecast = dir + "/forecast.bin", audit = dir + "/audit.csv";
    fixture_write(forecast, {1, 2, 3});
    auto c = fresh_capture();
    c->paths.forecast = forecast.c_str();
    c->paths.audit = audit.c_str();
    // Stands for a before whose after never came. The audit is refused without creating its file.
    c->audit_open = 1;
    std::FILE *err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(taxi_capture_forecast_write(c.get(), err, nullptr), -1);
    EXPECT_EQ(taxi_capture_audit_write(c.get(), err, nullptr), -1);
    std::rewind(err);
    char report[256] = {};
    EXPECT_GT(std::fread(report, 1, sizeof report - 1, err), 0u);
    std::fclose(err);
    EXPECT_STREQ(report, "Forecast capture open failed.\nDelivery audit incomplete boundary.\n");
    EXPECT_EQ(fixture_read(forecast), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(file_exists(audit));
    // No path: nothing to do.
    auto none = fresh_capture();
    EXPECT_EQ(taxi_capture_common_write(none.get(), nullptr, nullptr), 0);
}

TEST(CaptureRead, RefusesDamagedFiles)
{
    // The smallest good file with a record: a 16-byte header and one zeroed record of 1528 bytes.
    // The header holds tag, record size, count and version, four bytes each.
    std::vector<uint8_t> good(16 + 1528, 0);
    taxi_le_put_u32(good.data(), TAXI_CAPTURE_FORECAST_TAG);
    taxi_le_put_u32(good.data() + 4, 1528);
    taxi_le_put_u32(good.data() + 8, 1);
    taxi_le_put_u32(good.data() + 12, 1);
    taxi_capture_header h{};
    // The undamaged bytes must pass first, so that each refusal below can be put down to its
    // damage.
    ASSERT_EQ(taxi_capture_read_binary(good.data(), good.size(), &h, nullptr), 0);
    // The size must match the header exactly: one byte fewer, one byte more, or a count of 2 over
    // a single record is refused. A count of 257 is past the limit of 256 records.
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } binaries[] = {
        {"truncated record", fixture_truncate(good, 1)},
        {"extra byte", fixture_extend(good, 1)},
        {"count above the records", fixture_poke_u32(good, 8, 2)},
        {"count past the limit", fixture_poke_u32(good, 8, 257)},
        {"unknown tag", fixture_poke_u32(good, 0, 0x45434332u)},
        {"record size", fixture_poke_u32(good, 4, 4440)},
        {"version", fixture_poke_u32(good, 12, 2)},
        {"header only", fixture_truncate(good, 1528 + 4)},
    };
    for (const auto &b : binaries)
        EXPECT_EQ(taxi_capture_read_binary(b.bytes.data(), b.bytes.size(), &h, nullptr), -1) << b.name;

    const char *header = "a,b\n";
    const struct {
        const char *text;
        // Rows read, or -1 for refused text. A header alone is valid with 0 rows. Numbers must fit
        // 64 bits without a plus sign or spaces, and the last row needs its newline.
        int64_t rows;
    } csvs[] = {
        {"a,b\n", 0},
        {"a,b\n1,-2\n", 1},
        {"a,b\n9223372036854775807,-9223372036854775808\n", 1},
        {"a,b\n9223372036854775808,0\n", -1},
        {"a,b\n1,2", -1},
        {"a,b\n1,2,3\n", -1},
        {"a,b\n1\n", -1},
        {"a,b\n1,+2\n", -1},
        {"a,b\n1, 2\n", -1},
        {"a,c\n1,2\n", -1},
        {"a,b\n-,2\n", -1},
    };
    for (const auto &c : csvs)
        EXPECT_EQ(taxi_capture_read_csv(c.text, std::strlen(c.text), header, 2, nullptr), c.rows) << c.text;
}

namespace {

TEST(CaptureFile, NeverReplacesWhatStandsAtItsPath)
{
    const std::string dir = fixture_temp_dir();
    // A link to nowhere cannot be opened for reading, but it is there.
    const std::string link = dir + "/dangling.bin";
    // Opening this path for writing in the usual way would follow the link and create the target,
    // which is why the target is checked as well.
    std::filesystem::create_symlink(dir + "/nowhere", link);
    taxi_capture_file f{};
    EXPECT_EQ(taxi_capture_file_open(&f, link.c_str(), nullptr), -1);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::exists(dir + "/nowhere"));

    // A file that appears between the open and the close stays as it was.
    const std::string path = dir + "/late.bin";
    ASSERT_EQ(taxi_capture_file_open(&f, path.c_str(), nullptr), 0);
    ASSERT_EQ(taxi_capture_file_printf(&f, "capture %d\n", 7), 0);
    // The path was free at the open, so only the close can notice this file. It must then fail,
    // keep these four bytes and remove its own partial file.
    fixture_write(path, {'m', 'i', 'n', 'e'});
    EXPECT_EQ(taxi_capture_file_close(&f), -1);
    EXPECT_EQ(read_text(path), "mine");
    EXPECT_FALSE(file_exists(path + ".partial"));

    // Otherwise the close creates the file with what was written.
    const std::string fresh = dir + "/fresh.bin";
    // The same object is opened again after a refused open and a failed close, so neither may
    // leave state behind that spoils the next use.
    ASSERT_EQ(taxi_capture_file_open(&f, fresh.c_str(), nullptr), 0);
    ASSERT_EQ(taxi_capture_file_printf(&f, "capture %d\n", 7), 0);
    EXPECT_EQ(taxi_capture_file_close(&f), 0);
    EXPECT_EQ(read_text(fresh), "capture 7\n");
    EXPECT_FALSE(file_exists(fresh + ".partial"));
}

} // namespace
