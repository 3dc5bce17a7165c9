// The snapshot's opening GPU checks through the real program: the program
// hard-linked into a bin/ folder whose ../assets is the generated set and
// whose ../reports holds the packet files written from the CPU path.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/gpu_city_view.h"
#include "tests/support/packet_fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/start_view.h"

namespace {

const std::vector<std::string> city = {"--drive", "--recovered-camera", "--traffic-preview"};

class SnapshotChecks : public ::testing::Test {
protected:
    std::string root, exe;
    gpu_city_view view;

    void SetUp() override
    {
        root = fixture_temp_dir();
        std::filesystem::create_directories(root + "/bin");
        std::filesystem::create_directories(root + "/reports");
        std::filesystem::create_directory_symlink(KESTRIVE_ASSET_DIR, root + "/assets");
        exe = root + "/bin/kestrive";
        ASSERT_EQ(::link(program_path().c_str(), exe.c_str()), 0) << program_path();
        ASSERT_TRUE(gpu_city_load(&view, 0));
        const start_view v = start_view_of(view.runtime.get(), &view.world, 0);
        ASSERT_EQ(v.ok, 1);
        ASSERT_EQ(gpu_city_build(&view, v), 0);
        ASSERT_TRUE(packet_fixture_write_all(view, root + "/bin"));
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

TEST_F(SnapshotChecks, AxisChainStartsFromTheSceneFlatPacket)
{
    // The generated cities show no side-clipped flat polygon from the drive's
    // start, so the chain's first check finds no flat packet and ends the run
    // before any snapshot is written; the packet checks after it are run on
    // the same files by the diagnostics tests.
    const program_result r = run({"--axis-source-check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Actual scene flat fixture unavailable."), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("PASS: "), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(root + "/shot.bmp"));
}

TEST_F(SnapshotChecks, AxisCheckWantsACityDrive)
{
    const program_result r = program_run(root, {"--axis-source-check", "--snapshot", root + "/shot.bmp"}, "", exe);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Axis source check requires a loaded city driving scene."), std::string::npos) << r.err;
}

} // namespace
