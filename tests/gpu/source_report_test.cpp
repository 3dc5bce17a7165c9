/*
 * Draws a frame with the report switched on and checks the files it leaves against the state it
 * leaves in world_compose, then checks the failure sentences, the picture comparison and the
 * packet counts by themselves. The fixture hands the draw a drive that names the output path, the
 * file operations and the sprite bank. world_compose carries the link between steps: source_cpu
 * holds the CPU and GPU pictures, and source_report_done holds back a second report. A test that
 * wants another report therefore has to clear that flag before it draws again.
 */
#include "gpu/source_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/file.h"
#include "display/scene/world_scene.h"
#include "tests/support/fixture.h"
#include "tests/gpu/compose_fixture.h"

namespace {

// Output names are the report path plus one of these. Clean-up and the once-a-run check both walk
// this list, so an output that is not listed would stay on disk and go unchecked.
const char *const kSuffixes[] = {"", ".source240.json", ".cpu-frame-indexed.bin", ".cpu-frame.json",
                                 ".gpu-scene.json", ".gpu-scene.rgba"};

// A file that cannot be read comes back as an empty string, which is how the once-a-run check
// recognises that a file is absent.
std::string read_text(const std::string &path)
{
    std::vector<uint8_t> bytes;
    if (taxi_file_read_all(path.c_str(), 1, 1 << 24, &bytes) != 0)
        return std::string();
    return std::string(bytes.begin(), bytes.end());
}

// compare() cuts the range to the length of s, so a text shorter than head compares unequal
// instead of throwing.
bool starts_with(const std::string &s, const std::string &head) { return s.compare(0, head.size(), head) == 0; }

class GpuSourceReport : public GpuDrive {
protected:
    // The drive keeps only the c_str() pointers of path and bank, so neither string may change or
    // go away while a drive from report_drive() is in use.
    std::string path = fixture_temp_dir() + "/source-report";
    std::string bank = std::string(KESTRIVE_ASSET_DIR) + "/taxi-software/taxi-software.qvx";
    taxi_platform_file_ops disk{};

    void SetUp() override
    {
        GpuDrive::SetUp();
        taxi_platform_file_ops_posix(&disk);
        // world_compose outlives a single test; a flag left at 1 by an earlier one would keep this
        // test's report from being written.
        world_compose.source_report_done = 0;
        world_compose.source_cpu = taxi_source_cpu_frame{};
    }
    void TearDown() override
    {
        // The result is ignored because a test may have written only some of the files, or none.
        for (const char *suffix : kSuffixes)
            std::remove((path + suffix).c_str());
        world_compose.source_report_done = 0;
        world_compose.source_cpu = taxi_source_cpu_frame{};
        GpuDrive::TearDown();
    }
    // Builds on the fixture's ordinary drive and adds the report inputs. The result points into
    // this fixture; the failure test replaces single fields afterwards to break one input at a
    // time.
    taxi_compose_drive report_drive()
    {
        taxi_compose_drive d = compose();
        d.source_report_path = path.c_str();
        d.capture_files = &disk;
        d.source_shadow_bank_path = bank.c_str();
        d.source_frame_cpu_requested = 1;
        d.source_scene_gpu_requested = 1;
        return d;
    }
};

} // namespace

// Once a run, after the frame's build: the report, the Source240 frame's
// description, the CPU frame (its indices and what drew it) and the GPU
// scene drawn from the same packets, which matches the CPU frame in RGB555
// but for the shadow's row ends (the GPU takes the unclipped billboard
// set-up for a shadow wholly inside the frame, the CPU always clips).
TEST_F(GpuSourceReport, ReportAndSceneFilesOnceARun)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    taxi_compose_drive d = report_drive();
    ::testing::internal::CaptureStdout();
    const char *fatal = draw_shared_queue(&d, 1280, 720);
    // The capture ends before the first assertion, so a failed draw cannot return from the test
    // with stdout still redirected.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(fatal, nullptr) << fatal;
    EXPECT_EQ(world_compose.source_report_done, 1);

    const std::string report = read_text(path);
    ASSERT_TRUE(starts_with(report, "{\"scope\":\"Actual native prepared scene packets clipped to240x160; column, "
                                    "perspective row, clipped flat, clipped row and source-inbounds ordinary row "
                                    "families only, not original full-frame or CPU cycle proof\",\"scene_packets\":" +
                                        std::to_string(world_compose.frame.packet_count) + ",\"column_packets\":"))
        << report;
    ASSERT_EQ(report.back(), '\n');
    // The search for a space starts at the quote that closes the scope sentence; the prefix check
    // above has already shown that it is there.
    EXPECT_EQ(report.find(' ', report.find("proof\"")), std::string::npos) << "no spaces outside the scope";
    for (const char *member : {"\"callbacks\":[{\"callback\":\"030069", "\"special_inputs\":[",
                               "\"combined_qualified_framebuffer_halfword_writes\":"})
        EXPECT_NE(report.find(member), std::string::npos) << member;

    const std::string s240 = read_text(path + ".source240.json");
    EXPECT_TRUE(starts_with(s240, "{\"scope\":\"Isolated native original-width scenery preparation with source "
                                  "viewport and computed bounds; same presented camera/material phase, fresh seen "
                                  "sets; not original full producer or cache lifecycle proof\",\"camera\":[" +
                                      std::to_string(world_compose.view.x) + ","))
        << s240.substr(0, 400);
    EXPECT_NE(s240.find("\"packets\":[{\"source_index\":"), std::string::npos);
    EXPECT_NE(s240.find("\"vertices\":[["), std::string::npos);

    const taxi_source_cpu_frame &cpu = world_compose.source_cpu;
    ASSERT_EQ(cpu.valid, 1);
    ASSERT_EQ(cpu.gpu_ready, 1);
    const std::string indexed = read_text(path + ".cpu-frame-indexed.bin");
    // The size is asserted first so that memcmp cannot read past the end of a short file.
    ASSERT_EQ(indexed.size(), sizeof cpu.indexed);
    EXPECT_EQ(std::memcmp(indexed.data(), cpu.indexed, sizeof cpu.indexed), 0);
    const std::string meta = read_text(path + ".cpu-frame.json");
    EXPECT_TRUE(starts_with(meta, "{\"camera\":[")) << meta;
    EXPECT_NE(meta.find("\"scope\":\"Native live source240 CPU scenery and shadow reference; other actors/HUD/"
                        "hardware priority/full original frame and cadence unverified\"}\n"),
              std::string::npos)
        << meta;
    // The CPU frame is the scene: the sky band and more than a few colours.
    std::vector<int> used(256, 0);
    // Marks each palette index in use. An index is one byte, so 256 slots hold every value, and
    // the sum counts distinct indices, not pixels.
    for (uint8_t i : cpu.indexed)
        used[i] = 1;
    int colours = 0;
    for (int u : used)
        colours += u;
    EXPECT_GT(colours, 8);

    const std::string pixels = read_text(path + ".gpu-scene.rgba");
    ASSERT_EQ(pixels.size(), sizeof cpu.gpu_pixels);
    EXPECT_EQ(std::memcmp(pixels.data(), cpu.gpu_pixels, sizeof cpu.gpu_pixels), 0);
    uint32_t rgb8 = 0, rgb555 = 0;
    // Repeats the comparison on the same two pictures to get the numbers the file should hold. The
    // status follows the RGB555 count alone: a frame with only RGB8 differences still reads
    // PASS_RGB555.
    taxi_source_scene_compare(&cpu, &rgb8, &rgb555);
    char want[512];
    std::snprintf(want, sizeof want,
                  "{\"status\":\"%s\",\"rgb8_mismatch_pixels\":%u,\"rgb555_mismatch_pixels\":%u,\"scope\":"
                  "\"Production GPU background scenery and shadow at source240; no taxi or whole-frame claim\"}\n",
                  rgb555 ? "MISMATCH_FOUND" : "PASS_RGB555", rgb8, rgb555);
    EXPECT_EQ(read_text(path + ".gpu-scene.json"), want);
    // The GPU scene against the CPU frame: any RGB555 difference lies at the
    // ends of the shadow's rows, at most two pixel pairs each.
    int rows = 0;
    for (uint32_t y = 0; y < 160; ++y) {
        int differ = 0;
        for (uint32_t x = 0; x < 240; ++x) {
            // The CPU picture stores palette indices; the palette entry is RGB555 with red in the
            // low five bits, so channel k sits at bit 5 * k.
            const uint16_t c = cpu.palette[cpu.indexed[y * 240 + x]];
            // GPU rows run bottom up: CPU row 0 is read from GPU row 159, which starts at byte 159
            // * 240 * 4 = 152640.
            const uint8_t *g = cpu.gpu_pixels + ((159 - y) * 240 + x) * 4;
            // Each 8-bit channel is rounded to the nearest 5-bit value: 82 gives (82 * 31 + 127) /
            // 255 = 10 and 255 gives 31. The break counts a pixel once however many of its
            // channels differ.
            for (uint32_t k = 0; k < 3; ++k)
                if ((g[k] * 31u + 127) / 255 != ((c >> (5 * k)) & 31u)) {
                    ++differ;
                    break;
                }
        }
        // Two ends of a row, two pairs at each end and two pixels in a pair make 8.
        EXPECT_LE(differ, 8) << "row " << y;
        rows += differ != 0;
    }
    EXPECT_LE(rows, 32) << "the shadow's rows at most";
    EXPECT_NE(out.find("Source GPU scene: RGB8 mismatches" + std::to_string(rgb8) + " RGB555 mismatches" +
                       std::to_string(rgb555) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("NATIVE SOURCE RASTER WORK: "), std::string::npos) << out;

    // Once a run: the next frame writes nothing.
    for (const char *suffix : kSuffixes)
        std::remove((path + suffix).c_str());
    // The flag is still 1 from the first draw and is left so on purpose. The files were removed
    // beforehand, so one that exists now must come from this second draw.
    ASSERT_EQ(draw_shared_queue(&d, 1280, 720), nullptr);
    for (const char *suffix : kSuffixes)
        EXPECT_TRUE(read_text(path + suffix).empty()) << suffix;
}

// Every file's failure ends the run with its sentence; the files are
// written in the order source240, GPU scene report and pixels, CPU frame
// indices and metadata, the report.
TEST_F(GpuSourceReport, FailureSentences)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    taxi_platform_file_fake fake{};
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_fake(&files, &fake);
    // With the 15 characters of that suffix the name comes to 265.
    const std::string long_path(250, 'r'); // no room for ".source240.json"
    const std::string missing = fixture_temp_dir() + "/no-such-bank.qvx";
    // `after` is the number of calls of that step that succeed before one fails, so it selects the
    // file: 0 is the source240 description and 5 is the report, which is written last.
    struct failure {
        int step;
        uint32_t after;
        const char *sentence;
    };
    const failure failures[] = {
        {TAXI_PLATFORM_FILE_STEP_CREATE, 0, "Source240 capture cannot open."},
        {TAXI_PLATFORM_FILE_STEP_WRITE, 0, "Source240 capture close failed."},
        {TAXI_PLATFORM_FILE_STEP_CREATE, 1, "GPU report unavailable."},
        {TAXI_PLATFORM_FILE_STEP_WRITE, 1, "GPU report close failed."},
        {TAXI_PLATFORM_FILE_STEP_CREATE, 2, "GPU pixels write failed."},
        {TAXI_PLATFORM_FILE_STEP_WRITE, 2, "GPU pixels write failed."},
        {TAXI_PLATFORM_FILE_STEP_CREATE, 3, "Source240 CPU output unavailable."},
        {TAXI_PLATFORM_FILE_STEP_WRITE, 3, "Source240 CPU output failed."},
        {TAXI_PLATFORM_FILE_STEP_CREATE, 4, "Source240 CPU metadata unavailable."},
        {TAXI_PLATFORM_FILE_STEP_WRITE, 4, "Source240 CPU metadata close failed."},
        {TAXI_PLATFORM_FILE_STEP_CREATE, 5, "Source column workload report cannot open."},
        {TAXI_PLATFORM_FILE_STEP_WRITE, 5, "Source column workload report cannot close."},
    };
    for (const failure &f : failures) {
        SCOPED_TRACE(f.sentence);
        taxi_compose_drive d = report_drive();
        d.capture_files = &files;
        // Assigned in place because files keeps a pointer to this object. Clearing it also drops
        // the previous case's call counts, which would otherwise shift the file that fail_after
        // selects.
        fake = taxi_platform_file_fake{};
        fake.fail_step = f.step;
        fake.fail_after = f.after;
        world_compose.source_report_done = 0;
        EXPECT_STREQ(draw_shared_queue(&d, 1280, 720), f.sentence);
        // A failed report does not count as done.
        EXPECT_EQ(world_compose.source_report_done, 0);
    }
    const struct {
        const char *name;
        // The two paths are passed as arguments because only a lambda without captures converts to
        // a plain function pointer.
        void (*change)(taxi_compose_drive *d, const std::string &long_path, const std::string &missing);
        const char *sentence;
    } inputs[] = {
        {"a long report path",
         [](taxi_compose_drive *d, const std::string &p, const std::string &) { d->source_report_path = p.c_str(); },
         "Source240 capture path too long."},
        {"no sprite bank path",
         [](taxi_compose_drive *d, const std::string &, const std::string &) { d->source_shadow_bank_path = nullptr; },
         "Source240 CPU asset path failed."},
        {"a missing sprite bank",
         [](taxi_compose_drive *d, const std::string &, const std::string &m) {
             d->source_shadow_bank_path = m.c_str();
         },
         "Source240 CPU shadow bank failed."},
    };
    for (const auto &in : inputs) {
        SCOPED_TRACE(in.name);
        taxi_compose_drive d = report_drive();
        d.capture_files = &files;
        // No failure is set up here, so the sentence has to come from the changed input.
        fake = taxi_platform_file_fake{};
        in.change(&d, long_path, missing);
        world_compose.source_report_done = 0;
        EXPECT_STREQ(draw_shared_queue(&d, 1280, 720), in.sentence);
    }
}

// The comparison pairs GPU row 159 - y with CPU row y; a channel one step
// off in 8 bits is an RGB8 difference only, one that rounds to another
// 5-bit value both.
TEST(SourceSceneCompare, RowsFlippedAndBothMeasures)
{
    // make_unique zeroes the frame, so every CPU pixel starts as index 0, black, and matches the
    // black GPU pixels.
    auto frame = std::make_unique<taxi_source_cpu_frame>();
    frame->palette[0] = 0;
    frame->palette[7] = static_cast<uint16_t>(10 | 20 << 5 | 30 << 10);
    frame->indexed[0] = 7; // CPU row 0, column 0
    for (uint32_t i = 0; i < 240 * 160; ++i)
        frame->gpu_pixels[4 * i + 3] = 255;
    // Pairing the rows without the flip would already fail the exact case, with two differing
    // pixels: this one against black, and CPU row 0 against a black GPU pixel.
    uint8_t *top_left = frame->gpu_pixels + (159 * 240) * 4; // GPU row 159
    // Integer division gives 82, 164 and 246.
    const uint8_t exact[3] = {uint8_t(10 * 255 / 31), uint8_t(20 * 255 / 31), uint8_t(30 * 255 / 31)};
    const struct {
        const char *name;
        // Red 82 + 1 = 83 still rounds to 10, while 82 + 9 = 91 gives (91 * 31 + 127) / 255 = 11.
        int delta; // added to the red channel
        uint32_t rgb8, rgb555;
    } cases[] = {
        {"exact", 0, 0, 0},
        {"one step", 1, 1, 0},
        {"another 5-bit value", 9, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the colour first, so the deltas do not add up from case to case.
        std::memcpy(top_left, exact, 3);
        top_left[0] = static_cast<uint8_t>(top_left[0] + c.delta);
        // Starting at 99 shows that the call writes a zero result itself.
        uint32_t rgb8 = 99, rgb555 = 99;
        taxi_source_scene_compare(frame.get(), &rgb8, &rgb555);
        EXPECT_EQ(rgb8, c.rgb8);
        EXPECT_EQ(rgb555, c.rgb555);
    }
    // The same colour on GPU row 0 is CPU row 159's pixel (black there).
    std::memcpy(top_left, exact, 3);
    std::memcpy(frame->gpu_pixels, exact, 3);
    uint32_t rgb8 = 0, rgb555 = 0;
    taxi_source_scene_compare(frame.get(), &rgb8, &rgb555);
    EXPECT_EQ(rgb8, 1u);
    EXPECT_EQ(rgb555, 1u);
}

// An ordinary row packet is measured only while every clipped vertex lies
// in the handheld frame (x 0..240, y 0..159); in a frame wider than the
// handheld's its vertices may lie left of it too. Other packets count by
// their routine's family.
TEST_F(GpuSourceReport, OrdinaryRowsOutsideTheHandheldFrameAreSkipped)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    taxi_compose_drive d = compose();
    ASSERT_EQ(draw_shared_queue(&d, 1280, 720), nullptr);
    const taxi_world_frame &built = world_compose.frame;
    taxi_source_workload all{};
    ASSERT_EQ(taxi_source_workload_count(&built, d.world, d.indexed, d.shades, &all), nullptr);
    uint64_t tallied = 0;
    // The tallies have to add up to the packet count: a packet missed or counted twice would break
    // the sum.
    for (const taxi_source_callback_tally &t : all.callbacks)
        tallied += t.packets;
    EXPECT_EQ(tallied, built.packet_count);
    EXPECT_EQ(all.scene_packets, built.packet_count);
    EXPECT_GT(all.measured_row_packets, 0u);

    // A visible ordinary row packet wholly inside the frame.
    const taxi_world_packet *inside = nullptr;
    for (uint64_t i = 0; i < built.packet_count && !inside; ++i) {
        const taxi_world_packet &p = built.packets[i];
        if (p.culled || taxi_world_indexed_callback(&p, d.world) != TAXI_ROUTINE_TEXTURED)
            continue;
        bool in = true;
        // The bounds are strict, so the packet starts clear of every edge and the one coordinate
        // changed below decides each case.
        for (uint32_t k = 0; k < p.clipped.count; ++k)
            in = in && p.clipped.vertices[k].screen_x > 0 && p.clipped.vertices[k].screen_x < 240 &&
                 p.clipped.vertices[k].screen_y > 0 && p.clipped.vertices[k].screen_y < 159;
        if (in)
            inside = &p;
    }
    ASSERT_NE(inside, nullptr);
    const struct {
        // True moves the first vertex in x, false in y. The limits are not alike: x 240, one past
        // the last column, is still measured, while y 160 is not.
        bool x;
        int32_t at;
        bool measured;
    } cases[] = {
        {true, -1, false}, {true, 0, true}, {true, 240, true}, {true, 241, false},
        {false, -1, false}, {false, 0, true}, {false, 159, true}, {false, 160, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.x ? "x " : "y ") + std::to_string(c.at));
        taxi_world_packet p = *inside;
        (c.x ? p.clipped.vertices[0].screen_x : p.clipped.vertices[0].screen_y) = c.at;
        // The copied frame is pointed at the single changed packet, so each counter below is 0 or
        // 1 and speaks for that packet alone; the built frame keeps its own list.
        taxi_world_frame one = built;
        one.packets = &p;
        one.packet_count = 1;
        taxi_source_workload w{};
        ASSERT_EQ(taxi_source_workload_count(&one, d.world, d.indexed, d.shades, &w), nullptr);
        EXPECT_EQ(w.measured_row_packets, c.measured ? 1u : 0u);
        EXPECT_EQ(w.visible_measured_packets, c.measured ? 1u : 0u);
        // Measured and skipped exclude each other: a packet outside the bounds moves from one
        // counter to the other.
        EXPECT_EQ(w.source_row_bounds_skipped, c.measured ? 0u : 1u);
        ASSERT_EQ(w.callbacks.size(), 1u);
        EXPECT_EQ(w.callbacks[0].packets, 1u) << "tallied either way";
    }
}
