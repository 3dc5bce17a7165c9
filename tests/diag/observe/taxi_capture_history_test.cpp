// The frame loop's taxi capture over a bare loop record: a drive, a host
// clock and the published frame's input, with the taxi the frame was given.
#include "diag/observe/taxi_capture_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace {

// Holds all that the capture calls read, with the loop's pointers wired to the rig's own objects.
// Tests change the public members between calls, either to set up a frame or to make the prepared
// and published sides disagree.
struct capture_rig {
    std::unique_ptr<taxi_drive_session> drive = std::make_unique<taxi_drive_session>();
    std::unique_ptr<source_frame_host> host = std::make_unique<source_frame_host>();
    taxi_host_time clock{};
    source_frame_loop loop{};
    diag_taxi_captures captures{};

    capture_rig()
    {
        // The host points at this rig's own clock, so a rig has to stay where it was built; a
        // moved one would leave the host reading the old object's clock.
        host->links.host_time = &clock;
        loop.host = host.get();
        loop.drive = drive.get();
        loop.target_width = 1280;
        loop.target_height = 720;
        drive->scene_index = TAXI_DRIVE_SCENE_CITY1;
        drive->view = {4340, 468, 81430, 2, 4094, 0};
        // Distances and the heading below carry 12 fraction bits, so 3072 * 4096 stands for 3072
        // whole units.
        drive->camera.offsets.distance = 3072 * 4096;
        drive->camera.heading = 77;
        source_frame_taxi &t = loop.taxi;
        t.frame = 51;
        t.driver = 2;
        t.position[0] = 4352, t.position[1] = 64, t.position[2] = 71680;
        t.heading = 300 * 4096;
        t.sine = -98, t.cosine = 4095;
        t.point[0] = 136, t.point[1] = 120;
        t.depth = 3075;
        t.scale = 128;
        t.centres[0] = 136, t.centres[1] = 105, t.centres[2] = 136, t.centres[3] = 136;
    }
    // One frame: prepared at the clock's counter, published a frame later
    // with its own input.
    const char *frame()
    {
        // Has to run before the counter steps, since the record takes the counter at this moment
        // as its prepared one.
        diag_taxi_capture_prepared(&captures, &loop, 0);
        // Fills the published fields from the same taxi the pending record was taken from. The
        // publication check compares the two, so changing loop.taxi between these two calls would
        // make the frame fail.
        source_frame_taxi_input(&loop.taxi, &host->viewer.published.fields);
        clock.frame_counter += 1;
        loop.prepares += 1;
        return diag_taxi_capture_published(&captures, &loop);
    }
};

std::string text_at(const std::string &path)
{
    const std::vector<uint8_t> b = fixture_read(path);
    return std::string(b.begin(), b.end());
}

} // namespace

TEST(TaxiCaptureHistory, APendingRecordMustShowThePublishedTaxi)
{
    struct row {
        const char *name;
        void (*plant)(capture_rig *r);
    };
    // The rows up to depth alter the pending record, the rest alter the published fields. Each
    // plant moves one value off what the constructor set, such as sprite frame 52 or count 50
    // against 51, so every row proves that its own field is compared.
    const row rows[] = {
        {"heading", [](capture_rig *r) { r->captures.pending.record.vehicle[3] += 4096; }},
        {"position x", [](capture_rig *r) { r->captures.pending.record.vehicle[0] += 1; }},
        {"position y", [](capture_rig *r) { r->captures.pending.record.vehicle[1] += 1; }},
        {"position z", [](capture_rig *r) { r->captures.pending.record.vehicle[2] -= 1; }},
        {"sprite frame", [](capture_rig *r) { r->captures.pending.record.frame = 52; }},
        {"driver", [](capture_rig *r) { r->captures.pending.record.driver = 1; }},
        {"sine", [](capture_rig *r) { r->captures.pending.sine += 1; }},
        {"cosine", [](capture_rig *r) { r->captures.pending.cosine -= 1; }},
        {"projected x", [](capture_rig *r) { r->captures.pending.point[0] -= 1; }},
        {"projected y", [](capture_rig *r) { r->captures.pending.point[1] += 1; }},
        {"depth", [](capture_rig *r) { r->captures.pending.record.depth += 1; }},
        {"published frame's sprite", [](capture_rig *r) { r->host->viewer.published.fields.count = 50; }},
        {"published frame's driver", [](capture_rig *r) { r->host->viewer.published.fields.mode = 1; }},
        {"published frame's first depth", [](capture_rig *r) { r->host->viewer.published.fields.half0[2] = 1; }},
        {"published frame's second depth", [](capture_rig *r) { r->host->viewer.published.fields.half1[2] = 1; }},
        {"published frame's sine", [](capture_rig *r) { r->host->viewer.published.fields.direction_a = 0; }},
        {"published frame's cosine", [](capture_rig *r) { r->host->viewer.published.fields.direction_b = 0; }},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        // A new rig for each row keeps one plant from hiding behind another.
        capture_rig r;
        diag_taxi_capture_prepared(&r.captures, &r.loop, 0);
        source_frame_taxi_input(&r.loop.taxi, &r.host->viewer.published.fields);
        // The plant comes after both sides are filled, as either call above would overwrite it.
        // That is why the steps are spelled out here instead of calling frame().
        w.plant(&r);
        EXPECT_STREQ(diag_taxi_capture_published(&r.captures, &r.loop),
                     "Source taxi capture does not match the completed publication.");
        // A refused record is neither counted nor marked as written.
        EXPECT_EQ(r.captures.captured, 0u);
        EXPECT_EQ(r.captures.written, 0u);
    }
    // Unplanted, the record joins the history with the publication's
    // counter and camera terms.
    capture_rig r;
    // With the counter at 9 and prepares at 4, one frame gives prepared counter 9, published
    // counter 10 and generation 5.
    r.clock.frame_counter = 9;
    r.loop.prepares = 4;
    ASSERT_EQ(r.frame(), nullptr);
    ASSERT_EQ(r.captures.kept.size(), 1u);
    const taxi_source_capture &c = r.captures.kept[0];
    EXPECT_EQ(c.generation, 5u);
    EXPECT_EQ(c.prepared_counter, 9u);
    EXPECT_EQ(c.published_counter, 10u);
    EXPECT_EQ(c.city, 1u);
    EXPECT_EQ(c.driver, 2u);
    // The raw heading 1228800 is kept as it is, and its whole part, 1228800 / 4096 = 300, goes
    // into vehicle_heading.
    EXPECT_EQ(c.vehicle[3], 300 * 4096);
    EXPECT_EQ(c.vehicle_heading, 300);
    EXPECT_EQ(c.camera_tracking[0], 77);
    EXPECT_EQ(c.distance_fixed, 3072 * 4096);
    EXPECT_EQ(r.captures.written, 1u);
    // Nothing pending (a frame begun before the capture armed): nothing to check.
    EXPECT_EQ(diag_taxi_capture_published(&r.captures, &r.loop), nullptr);
    // The first publication used up the pending record, so the second call succeeds without adding
    // to the count.
    EXPECT_EQ(r.captures.captured, 1u);
}

// The third argument is in whole units: 3 adds 3 * 4096 to the captured distance, 3072 becoming
// 3075, while the source distance stays at 3072. The record is read while still pending, so no
// publication is needed.
TEST(TaxiCaptureHistory, PullBackReachesTheCapturedDistanceOnly)
{
    capture_rig r;
    diag_taxi_capture_prepared(&r.captures, &r.loop, 3);
    const taxi_source_capture &c = r.captures.pending.record;
    EXPECT_EQ(c.source_distance_fixed, 3072 * 4096);
    EXPECT_EQ(c.distance_fixed, 3075 * 4096);
    EXPECT_EQ(c.prototype_pullback, 3u);
}

TEST(TaxiCaptureHistory, KeepsTheFirst1024AndWritesTheLastWithTheSequence)
{
    capture_rig r;
    for (int i = 0; i < 1027; ++i) {
        // Stamps each frame with its index, so a record tells which frame it came from: kept[1023]
        // must show 2023 and the last one 2026. It is set before frame() so that both sides of the
        // check see the same position.
        r.loop.taxi.position[0] = 1000 + i;
        ASSERT_EQ(r.frame(), nullptr) << i;
    }
    EXPECT_EQ(r.captures.captured, 1027u);
    ASSERT_EQ(r.captures.kept.size(), 1024u);
    EXPECT_EQ(r.captures.kept[1023].vehicle[0], 1000 + 1023);
    EXPECT_EQ(r.captures.last.vehicle[0], 1000 + 1026);

    taxi_platform_file_ops files;
    taxi_platform_file_ops_posix(&files);
    const std::string dir = fixture_temp_dir();
    const std::string path = dir + "/taxi.json";
    // Receives the closing notice, which is read back at the end of the test.
    std::FILE *out = std::tmpfile();
    ASSERT_EQ(diag_taxi_capture_write(&r.captures, path.c_str(), &files, out), nullptr);
    std::string last;
    ASSERT_GT(source_taxi_capture_text(&last, &r.captures.last), 0);
    EXPECT_EQ(text_at(path), last + "\n");
    const std::string frames = text_at(path + ".frames.json");
    // The header counts must add up: 1027 captured less 1024 kept leaves 3 dropped.
    const std::string head = "{\"source_frame\":true,\"captured\":1027,\"kept\":1024,\"dropped\":3,\"frames\":[\n";
    ASSERT_EQ(frames.rfind(head, 0), 0u);
    std::string first, kept_last;
    ASSERT_GT(source_taxi_capture_text(&first, &r.captures.kept[0]), 0);
    ASSERT_GT(source_taxi_capture_text(&kept_last, &r.captures.kept[1023]), 0);
    // The two extra characters are the comma and newline that separate records.
    EXPECT_EQ(frames.compare(head.size(), first.size() + 2, first + ",\n"), 0);
    const std::string tail = ",\n" + kept_last + "\n]}\n";
    // Keeps the unsigned subtraction below from wrapping if the file came out shorter than the
    // expected tail.
    ASSERT_GE(frames.size(), tail.size());
    EXPECT_EQ(frames.substr(frames.size() - tail.size()), tail) << "the last kept record, not the last captured";
    size_t records = 0;
    // Searching up to the viewport key skips the file's own header, which also opens with
    // source_frame but goes on with captured. The step after each match stops the search from
    // finding the same record again.
    for (size_t at = 0; (at = frames.find("{\"source_frame\":true,\"viewport\"", at)) != std::string::npos; ++at)
        ++records;
    EXPECT_EQ(records, 1024u);
    // The stream stands at its end after the notice was written, and C requires a reposition
    // between writing and reading.
    std::rewind(out);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    EXPECT_STREQ(line, "NATIVE TAXI CAPTURE: 1027 completed frames, first1024 retained; last record and sequence "
                       "written after gameplay.\n");
    std::fclose(out);
}

TEST(TaxiCaptureHistory, ClosingFailures)
{
    taxi_platform_file_ops files;
    taxi_platform_file_ops_posix(&files);
    capture_rig none;
    capture_rig one;
    ASSERT_EQ(one.frame(), nullptr);
    const std::string dir = fixture_temp_dir();
    // The frames file's name is the path's and 12 more bytes: a path of 247
    // bytes gives 259, of 248 the refused 260.
    ASSERT_LT(dir.size(), 140u);
    const std::string deep = dir + "/" + std::string(150 - dir.size() - 1, 'd');
    std::filesystem::create_directories(deep);
    // Pads the file name until the whole path has n bytes. The folder takes 150 and the slash 1,
    // so 247 leaves a name of 96 and 248 one of 97.
    auto of_length = [&](size_t n) { return deep + "/" + std::string(n - deep.size() - 1, 'f'); };
    struct row {
        const char *name;
        const diag_taxi_captures *captures;
        std::string path;
        const char *sentence;
        int last_written; // the last record stands at the path afterwards (-1: not asked)
    };
    // The rows share one capture through const pointers, so a failed write leaves it usable for
    // the next row. The 260-byte row expects no file at the path, which means the length is
    // checked before the last record is written.
    const std::vector<row> rows = {
        {"no frame completed", &none.captures, dir + "/a.json", "No completed native taxi frame captured.", 0},
        {"no folder", &one.captures, dir + "/missing/a.json", "Native taxi capture unavailable.", 0},
        {"a device that refuses the bytes", &one.captures, "/dev/full", "Native taxi capture write failed.", -1},
        {"frames name of 260 bytes", &one.captures, of_length(248), "Native taxi frame capture path too long.", 0},
        {"frames name of 259 bytes", &one.captures, of_length(247), nullptr, 1},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        std::FILE *out = std::tmpfile();
        const char *s = diag_taxi_capture_write(w.captures, w.path.c_str(), &files, out);
        std::fclose(out);
        if (w.sentence)
            EXPECT_STREQ(s, w.sentence);
        else
            EXPECT_EQ(s, nullptr);
        // The device exists whatever the write did, so its row skips this question.
        if (w.last_written >= 0) {
            EXPECT_EQ(std::filesystem::exists(w.path), w.last_written != 0);
        }
    }
    // The frames file alone cannot be made: a folder stands at its name.
    const std::string path = dir + "/b.json";
    // The inner folder keeps the outer one from being empty, so it can be neither replaced by a
    // file nor removed by a plain delete.
    std::filesystem::create_directories(path + ".frames.json/x");
    std::FILE *out = std::tmpfile();
    // The sentence names the sequence and not the capture, which shows that the failure came from
    // the second file.
    EXPECT_STREQ(diag_taxi_capture_write(&one.captures, path.c_str(), &files, out),
                 "Native taxi frame sequence unavailable.");
    std::fclose(out);
}
