// The snapshot's opening GPU checks through the real program: the program
// hard-linked into a bin/ folder whose ../assets is the generated set and
// whose ../reports holds the packet files and the marker reference frames
// written from the CPU path.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/gpu_city_view.h"
#include "tests/support/marker_fixtures.h"
#include "tests/support/packet_bin.h"
#include "tests/support/packet_fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/start_view.h"

namespace {

// The passenger art is loaded for the marker check.
const std::vector<std::string> city = {"--drive", "--recovered-camera", "--traffic-preview", "--passenger-diagnostic"};

class SnapshotChecks : public ::testing::Test {
protected:
    std::string root, exe;
    gpu_city_view view;

    void SetUp() override
    {
        root = fixture_temp_dir();
        ASSERT_TRUE(packet_bin_setup(root, &view, &exe));
        ASSERT_TRUE(marker_fixture_write_all(root + "/bin"));
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    program_result run(std::vector<std::string> more)
    {
        std::vector<std::string> args = city;
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"--snapshot", root + "/shot.bmp"});
        return program_run(root, args, "", exe);
    }
};

TEST_F(SnapshotChecks, AxisChainRunsFromTheSceneFlatPacketToTheSpecialPackets)
{
    // The drive's first frame sees the roadside sign beside the start across
    // the view's edge: the chain's first check takes it as the scene's flat
    // packet, and every check after it runs on the packet files, in order,
    // to the snapshot.
    const program_result r = run({"--axis-source-check"});
    EXPECT_EQ(r.status, 0) << r.err;
    const char *const lines[] = {
        "PASS actual scene flat GPU complete coverage:38400 source-screen pixels versus recovered native batch; "
        "native prepared packet not original full-frame proof.\n",
        "PASS original marker GPU:10 source frames,1152000 RGB channels;240x160 snapped, controlled embedded "
        "palettes; original active palette/4K continuous pixels unverified.\n",
        "PASS captured rows GPU complete coverage:38400 ",
        "PASS captured shaded GPU complete coverage:38400 ",
        "PASS unshaded BG coverage: ",
        "PASS continuous axis coverage:2048 GPU pixels",
        "PASS flat shaded GPU boundaries: 96 pixels",
        "PASS captured special clipped production GPU: city1 camera3 ",
        "PASS captured special shaded production GPU: city1 camera3 ",
        "PASS: ",
    };
    size_t at = 0;
    for (const char *line : lines) {
        at = r.out.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << r.out;
    }
    EXPECT_TRUE(std::filesystem::exists(root + "/shot.bmp"));
}

TEST_F(SnapshotChecks, AxisChainEndsAtTheFirstMissingOrChangedFile)
{
    // The chain stops at its first failing check, after the flat coverage;
    // each check's own sentences are pinned by the diagnostics tests.
    struct row {
        const char *name;
        std::string path;
        int change; // 0 remove, 1 one byte more
        const char *sentence;
    };
    const std::string bin = root + "/bin";
    const row rows[] = {
        {"marker frame missing", marker_fixture_path(bin, 4), 0, "Original marker framebuffer fixture missing."},
        {"rows packet missing", packet_fixture_path(bin, TAXI_PACKET_AXIS, 0), 0, "Axis fixture metadata mismatch."},
        {"shaded special packet long", packet_fixture_path(bin, TAXI_PACKET_SPECIAL, 2), 1,
         "Special source fixture trailing data."},
    };
    for (const row &c : rows) {
        ASSERT_TRUE(packet_fixture_write_all(view, bin)) << c.name;
        ASSERT_TRUE(marker_fixture_write_all(bin)) << c.name;
        const std::string &path = c.path;
        if (c.change == 0)
            std::filesystem::remove(path);
        else
            std::filesystem::resize_file(path, std::filesystem::file_size(path) + 1);
        const program_result r = run({"--axis-source-check"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.out.find("PASS actual scene flat GPU complete coverage"), std::string::npos) << c.name;
        EXPECT_NE(r.err.find(c.sentence), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(root + "/shot.bmp")) << c.name;
    }
}

TEST_F(SnapshotChecks, AxisCheckWantsACityDrive)
{
    const program_result r = program_run(root, {"--axis-source-check", "--snapshot", root + "/shot.bmp"}, "", exe);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Axis source check requires a loaded city driving scene."), std::string::npos) << r.err;
}

} // namespace
