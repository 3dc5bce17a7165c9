// The scripted drive block and the snapshot run through the real program:
// the driving-prototype report after N scripted ticks, the 4K snapshot of
// the drive there, steering, and the run's failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/bmp_picture.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace {

struct report {
    int ticks = -1, x = 0, y = 0, z = 0, speed = 0;
};

report report_of(const std::string &out)
{
    report r;
    const size_t at = out.find("Native driving prototype: ");
    if (at != std::string::npos)
        std::sscanf(out.c_str() + at, "Native driving prototype: %d scripted ticks; position %d,%d,%d; speed %d.",
                    &r.ticks, &r.x, &r.y, &r.z, &r.speed);
    return r;
}

using picture = bmp_picture;

picture bmp_of(const std::string &path) { return bmp_picture_read(path); }

// Pixels of the taxi's yellow body (BGRA) in the picture's middle third
// across and lower half.
size_t taxi_pixels(const picture &p)
{
    size_t n = 0;
    for (int32_t y = 0; y < p.height / 2; ++y) // rows bottom first
        for (int32_t x = p.width / 3; x < 2 * p.width / 3; ++x) {
            const uint8_t *q = &p.bytes[54 + (static_cast<size_t>(y) * p.width + x) * 4];
            n += q[2] > 200 && q[1] > 150 && q[0] < 90 ? 1 : 0;
        }
    return n;
}

// Pixels of the challenge objects' beige (the generated flag's cloth and
// balloons: warm, neither the grey scene nor the yellow taxi nor the HUD's
// gold) in the picture's upper middle, above the taxi.
size_t beige_pixels(const picture &p)
{
    size_t n = 0;
    for (int32_t y = p.height / 2; y < 3 * p.height / 4; ++y) // rows bottom first
        for (int32_t x = p.width / 3; x < 2 * p.width / 3; ++x) {
            const uint8_t *q = &p.bytes[54 + (static_cast<size_t>(y) * p.width + x) * 4];
            n += q[2] > q[1] && q[1] > q[0] && q[2] - q[0] >= 15 && q[0] >= 90 && q[2] <= 200 ? 1 : 0;
        }
    return n;
}

// Pixels in the picture's top rows [0, rows) between columns [x0, x1) (BGRA,
// rows bottom first) that `is` takes.
template <typename Pick> size_t top_pixels(const picture &p, int32_t rows, int32_t x0, int32_t x1, Pick is)
{
    size_t n = 0;
    for (int32_t y = p.height - rows; y < p.height; ++y)
        for (int32_t x = x0; x < x1; ++x)
            n += is(&p.bytes[54 + (static_cast<size_t>(y) * p.width + x) * 4]) ? 1 : 0;
    return n;
}

const std::vector<std::string> city = {"--drive", "--recovered-camera", "--traffic-preview"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string> &more)
{
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

TEST(DriveRun, SnapshotShowsTheDriveAfterItsTicks)
{
    const std::string dir = fixture_temp_dir();
    const program_result start = program_run(dir, with(city, {"--snapshot", dir + "/start.bmp"}));
    ASSERT_EQ(start.status, 0) << start.err;
    const program_result r = program_run(dir, with(city, {"--ticks", "600", "--snapshot", dir + "/shot.bmp"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const report at_start = report_of(start.out), after = report_of(r.out);
    EXPECT_EQ(at_start.ticks, 0);
    EXPECT_EQ(at_start.speed, 0) << "no tick: the start position and speed";
    EXPECT_EQ(after.ticks, 600);
    EXPECT_GT(after.speed, 0);
    EXPECT_NE(after.z, at_start.z) << "full throttle moved the taxi";
    EXPECT_NE(r.out.find("TRAFFIC PREVIEW: "), std::string::npos);
    EXPECT_NE(r.out.find(" polygons; 3840x2160 native render; 120-frame offscreen throughput "), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("PASS: "), r.out.rfind("PASS: "));
    EXPECT_NE(r.out.find("NATIVE4K TARGET: rendered122 window blits0.\n"), std::string::npos)
        << "the snapshot frame, the frame it writes and 120 throughput frames, all off screen";

    const picture shot = bmp_of(dir + "/shot.bmp"), first = bmp_of(dir + "/start.bmp");
    EXPECT_EQ(shot.width, 3840);
    EXPECT_EQ(shot.height, 2160);
    EXPECT_EQ(shot.bits, 32);
    ASSERT_EQ(shot.bytes.size(), 54u + 3840u * 2160u * 4u);
    // The camera follows the taxi: after the start sequence it is in the
    // middle of the picture, with another part of the city around it than
    // at the start.
    EXPECT_GT(taxi_pixels(shot), 2000u);
    EXPECT_NE(shot.bytes, first.bytes);
    // The same ticks draw the same picture: the snapshot is the state the
    // report describes, not a moment of its own.
    const program_result again = program_run(dir, with(city, {"--ticks", "600", "--snapshot", dir + "/again.bmp"}));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(report_of(again.out).z, after.z);
    EXPECT_EQ(bmp_of(dir + "/again.bmp").bytes, shot.bytes);
}

TEST(DriveRun, SteeringLeftAndRightEndApart)
{
    const std::string dir = fixture_temp_dir();
    report ends[3];
    const char *steer[3] = {nullptr, "left", "right"};
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> args = with(city, {"--ticks", "300", "--snapshot", dir + "/s.bmp"});
        if (steer[i])
            args = with(args, {"--steer", steer[i]});
        const program_result r = program_run(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        ends[i] = report_of(r.out);
        ASSERT_EQ(ends[i].ticks, 300) << r.out;
    }
    EXPECT_NE(ends[1].x, ends[2].x);
    EXPECT_NE(ends[1].x, ends[0].x);
    EXPECT_NE(ends[2].x, ends[0].x);
    EXPECT_TRUE((ends[1].x < ends[0].x) != (ends[2].x < ends[0].x)) << "to either side of the straight run";
}

// The Flag's and the Ball's drives draw their course objects into the
// snapshot: the flag ahead at the start, a balloon ahead after 60 ticks.
TEST(DriveRun, ChallengeSnapshotsDrawTheFlagAndTheBalloons)
{
    const std::string dir = fixture_temp_dir();
    const std::vector<std::string> runs[] = {
        {"--challenge-flag-drive-preview", "--snapshot", dir + "/flag.bmp"},
        // The Ball past its entry fade (33 ticks) and 60 ticks into its start.
        {"--challenge-ball-drive-preview", "--ticks", "93", "--snapshot", dir + "/ball.bmp"},
    };
    for (const std::vector<std::string> &args : runs) {
        SCOPED_TRACE(args[0]);
        const program_result r = program_run(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(" polygons; 3840x2160 native render; 120-frame offscreen throughput "), std::string::npos)
            << r.out;
        // The Ball's live summary draws one frame more before the snapshot's.
        const std::string rendered = args[0] == "--challenge-ball-drive-preview" ? "123" : "122";
        EXPECT_NE(r.out.find("NATIVE4K TARGET: rendered" + rendered + " window blits0.\n"), std::string::npos) << r.out;
        const picture shot = bmp_of(args.back());
        EXPECT_EQ(shot.width, 3840);
        EXPECT_EQ(shot.height, 2160);
        ASSERT_EQ(shot.bytes.size(), 54u + 3840u * 2160u * 4u);
        EXPECT_GT(taxi_pixels(shot), 2000u);
        EXPECT_GT(beige_pixels(shot), 2000u) << "the course object stands ahead of the taxi";
    }
}

// The drive's frame carries the gameplay HUD: the main clock's white digits
// in the top left corner over the sky, the cash total's green wheels in the
// top right one, and the cash tiles set up once for the whole run.
TEST(DriveRun, ASnapshotShowsTheGameplayHud)
{
    const std::string dir = fixture_temp_dir();
    const program_result r =
        program_run(dir, {"--drive", "--passenger-diagnostic", "--ticks", "30", "--snapshot", dir + "/hud.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string tiles = "NATIVE CASH TILES: ";
    ASSERT_NE(r.out.find(tiles), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(tiles), r.out.rfind(tiles)) << "the cash tiles are set up once, not every frame";
    const picture shot = bmp_of(dir + "/hud.bmp");
    ASSERT_EQ(shot.bytes.size(), 54u + 3840u * 2160u * 4u);
    const int32_t rows = shot.height / 5, w = shot.width;
    const size_t clock =
        top_pixels(shot, rows, 0, w / 6, [](const uint8_t *q) { return q[0] > 230 && q[1] > 230 && q[2] > 230; });
    const size_t cash = top_pixels(shot, rows, 2 * w / 3, w,
                                   [](const uint8_t *q) { return q[1] > 180 && q[0] < 120 && q[2] < 120; });
    EXPECT_GT(clock, 20000u) << "the main clock's digits";
    EXPECT_GT(cash, 20000u) << "the cash total's wheels";
}

// A snapshot run in native elapsed time closes with the elapsed clock's
// reports too, with nothing counted: no frame was presented.
TEST(DriveRun, ASnapshotInNativeElapsedTimeReportsItsUnusedFrameClock)
{
    const std::string dir = fixture_temp_dir();
    const program_result r = program_run(dir, {"--drive", "--native-elapsed-time", "--snapshot", dir + "/s.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("NATIVE FRAME EVENT: events0 callbacks0 acknowledged0 counter0 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NATIVE FRAME WAIT: waits0 signals0 commits0; "), std::string::npos) << r.out;
    EXPECT_LT(r.out.find("PASS: "), r.out.find("NATIVE FRAME EVENT: ")) << "after the run, in the closing reports";
}

TEST(DriveRun, ASnapshotThatCannotBeWrittenEndsTheRunAfterTheReport)
{
    const std::string dir = fixture_temp_dir();
    const program_result r = program_run(dir, {"--drive", "--snapshot", dir + "/missing/shot.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot write snapshot.\n");
    EXPECT_NE(r.out.find("Native driving prototype: 0 scripted ticks"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("PASS: "), std::string::npos);
}

} // namespace

namespace {

std::vector<uint8_t> file_bytes(const std::string &path)
{
    std::vector<uint8_t> bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

} // namespace

// The snapshot run with the owned taxi's captures and the composer's source
// workload report asks for the CPU source frame and the GPU scene check:
// the program writes the report, the Source240, CPU-frame and GPU-scene
// files and the combined CPU frame under the OAM layer, and exits 0.
TEST(DriveRun, SourceReportAndCombinedCpuFrame)
{
    const std::string dir = fixture_temp_dir();
    const program_result r = program_run(
        dir, with(city, {"--snapshot", dir + "/s.bmp", "--taxi-owned-graphics", "--taxi-source-capture",
                         dir + "/cap", "--source-column-work-report", dir + "/rep", "--source-scene-gpu-check"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("NATIVE SOURCE RASTER WORK: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Source GPU scene: RGB8 mismatches"), std::string::npos) << r.out;
    const struct {
        const char *suffix;
        size_t size; // 0: a line of JSON
    } files[] = {
        {"/rep", 0},
        {"/rep.source240.json", 0},
        {"/rep.cpu-frame-indexed.bin", 38400},
        {"/rep.cpu-frame.json", 0},
        {"/rep.gpu-scene.json", 0},
        {"/rep.gpu-scene.rgba", 153600},
        {"/cap.oam-layer.rgba", 153600},
        {"/cap.scene-shadow-taxi.rgba", 153600},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.suffix);
        const std::vector<uint8_t> bytes = file_bytes(dir + f.suffix);
        if (f.size) {
            EXPECT_EQ(bytes.size(), f.size);
            continue;
        }
        ASSERT_GT(bytes.size(), 2u);
        EXPECT_EQ(bytes.front(), '{');
        EXPECT_EQ(bytes.back(), '\n');
    }
    // The combined frame is opaque, the taxi's layer where that is opaque.
    const std::vector<uint8_t> combined = file_bytes(dir + "/cap.scene-shadow-taxi.rgba"),
                               layer = file_bytes(dir + "/cap.oam-layer.rgba"),
                               indexed = file_bytes(dir + "/rep.cpu-frame-indexed.bin");
    ASSERT_EQ(combined.size(), 153600u);
    ASSERT_EQ(layer.size(), 153600u);
    ASSERT_EQ(indexed.size(), 38400u);
    size_t taxi = 0;
    for (size_t i = 0; i < 38400; ++i) {
        EXPECT_EQ(combined[4 * i + 3], 255) << i;
        if (layer[4 * i + 3]) {
            ++taxi;
            EXPECT_EQ(std::memcmp(&combined[4 * i], &layer[4 * i], 4), 0) << i;
        }
    }
    EXPECT_GT(taxi, 200u);
}
