// The program's start-up preview in a real window: it ends at its frame
// count, or when the window is closed, with exit status 0 and its report,
// each frame's centre read back from the window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/x_session.h"

namespace fs = std::filesystem;

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A working folder whose outputs hold the generated intro files.
std::string folder_with_assets()
{
    const std::string dir = fixture_temp_dir();
    const fs::path assets = fs::absolute(fs::path(fixture_asset_path("title")).parent_path());
    fs::create_directories(fs::path(dir) / "outputs/quorvane-native");
    fs::create_directory_symlink(assets, fs::path(dir) / "outputs/quorvane-native/assets");
    return dir;
}

// The number after `key` in the report; -1 without it.
long report_value(const std::string &out, const std::string &key)
{
    const size_t at = out.find(key);
    return at == std::string::npos ? -1 : std::strtol(out.c_str() + at + key.size(), nullptr, 10);
}

// Without the intro's files the viewers end before any window with 2 and
// say nothing.
TEST(ViewerRun, MissingIntroFilesEndWithTwo)
{
    for (const char *viewer : {"--intro-preview", "--startup-preview"}) {
        const program_result r = program_run(fixture_temp_dir(), {viewer, "5"});
        EXPECT_EQ(r.status, 2) << viewer << "\n" << r.err;
        EXPECT_EQ(r.out, "") << viewer;
    }
}

class ViewerWindow : public ::testing::Test {
protected:
    x_session *x = nullptr;
    void SetUp() override
    {
        x = x_session_open();
        if (!x)
            GTEST_SKIP() << "no X server with the test extension";
    }
    void TearDown() override { x_session_close(x); }
};

TEST_F(ViewerWindow, StartupPreviewEndsAtItsFrameCount)
{
    program_process run(folder_with_assets(), {"--startup-preview", "40"});
    ASSERT_GT(run.pid, 0);
    ASSERT_EQ(run.wait_exit(30000), 0) << run.out() << run.err();
    const std::string out = run.out();
    EXPECT_NE(out.find("DISPLAY SAMPLE: frame1 client"), std::string::npos) << out;
    EXPECT_NE(out.find("NATIVE STARTUP PREFIX: bitmap_frames=40 bitmap_completed=0 waits=40 "), std::string::npos)
        << out;
    EXPECT_NE(out.find("NATIVE INTRO PREVIEW: frames=40 fade_requests=0 accepted=0 clipped=0 center_readbacks=40 "
                       "surface_readbacks=40 "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" result=0\n"), std::string::npos) << out;
    EXPECT_EQ(run.err(), "");
}

// The intro shows in the window "Quorvane - Native Intro Preview"; the
// close ends the run with 0 before its 584 frames, every frame's window
// centre having read back as drawn.
TEST_F(ViewerWindow, IntroPreviewShowsAndEndsOnClose)
{
    program_process run(folder_with_assets(), {"--intro-preview"});
    ASSERT_GT(run.pid, 0);
    const unsigned long window = x_session_find(x, "Quorvane - Native Intro Preview", 20000);
    ASSERT_NE(window, 0u) << run.err();
    std::vector<uint8_t> picture;
    int width = 0, height = 0;
    for (int waited = 0; waited < 8000 && picture_colours(picture) < 20; waited += 100) {
        pause_ms(100);
        picture = x_session_read(x, window, &width, &height);
    }
    ASSERT_GE(picture_colours(picture), 20u) << "the intro reached the window";
    ASSERT_TRUE(x_session_request_close(x, window));
    ASSERT_EQ(run.wait_exit(5000), 0) << run.err();
    const std::string out = run.out();
    const long frames = report_value(out, "NATIVE INTRO PREVIEW: frames=");
    EXPECT_GT(frames, 0) << out;
    EXPECT_LT(frames, 584) << out;
    EXPECT_EQ(report_value(out, "center_readbacks="), frames) << out;
    EXPECT_NE(out.find(" result=0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("NATIVE STARTUP PREFIX"), std::string::npos) << out;
    EXPECT_EQ(run.err(), "");
}

} // namespace
