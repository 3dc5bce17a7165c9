// The window smokes as runs of the program in a real window: each ends by
// itself at the smallest frame count that still reaches its injected event
// and comes back from it, with its report and exit 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "frontend/save/save_block.h"
#include "frontend/save/score.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace {

struct smoke_case {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> lines; // prefixes, in this order
    std::vector<std::string> absent;
};

const char presentation[] = "VISIBLE PRESENTATION: ";
const char work[] = "VISIBLE WORK: mean update";
const char live_host[] = "LIVE HOST: ";

std::string text_at(const std::string &path)
{
    const std::vector<uint8_t> b = fixture_read(path);
    return std::string(b.begin(), b.end());
}

} // namespace

TEST(WindowSmokesRun, EachSmokeEndsByItselfWithItsReport)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    // The respawn comes at frame 120 and the focus returns at frame 180;
    // one frame more shows the loop going on after each. The live window
    // smoke has its fixed 360 frames; the frame lifecycle smoke's reset
    // comes some 135 frames in, after its focus window and a dozen
    // publications, and its pad script's 87 steps through the pause menu
    // are done well before frame 300.
    const std::vector<smoke_case> cases = {
        {"respawn",
         {"--respawn-clock-smoke", "--audio-smoke-frames", "121"},
         {"VISIBLE PRESENTATION: 121 completed swaps, client1280x720, ", work,
          "PASS RESPAWN CLOCK: stale delta11 reset to1, injected120ms reset work excluded, 1 host rebase; source "
          "clock phase retained.",
          live_host},
         {"PASS FOCUS"}},
        {"focus",
         {"--focus-suspend-smoke", "--audio-smoke-frames", "181"},
         {"VISIBLE PRESENTATION: 181 completed swaps, ", work,
          "PASS FOCUS SUSPENSION: 60 render frames retained taxi, clock, channels and mixer/update counts; resumed "
          "native gameplay. Controlled host events, not OS focus test.",
          live_host},
         {"PASS RESPAWN"}},
        {"live window",
         {"--native-4k-window-smoke"},
         {"NATIVE4K LIVE WINDOW: stage0 presentation60 client320x400 fullscreen0; source state unchanged.",
          "NATIVE4K LIVE WINDOW: stage1 presentation120 client", "NATIVE4K LIVE WINDOW: stage2 presentation180 client320x400 fullscreen0",
          "NATIVE4K LIVE WINDOW: stage3 presentation240 client1280x720 fullscreen0",
          "PASS NATIVE4K LIVE WINDOW: resize/fullscreen/restore during360 gameplay renders, four transitions "
          "preserved source driving/time state.",
          "VISIBLE PRESENTATION: 360 completed swaps, client3840x2160, ", work, live_host},
         {"PASS RESPAWN", "PASS FOCUS"}},
        {"frame lifecycle",
         {"--source-frame-lifecycle-smoke", "--audio-smoke-frames", "300"},
         {"PASS SOURCE FOCUS: 60 physical frames preserved pending frame, source/event/input/audio and game "
          "owners; immediate resume rebased wall time without changing prior delta. Controlled focus, not OS test.",
          "SOURCE FRAME INIT: reset2 ",
          "PASS SOURCE RESET: pending generation canceled, stale delta11 ->1, fresh graphics/HUD owners,120ms "
          "injected loading excluded, source clock phase/counter retained.",
          "VISIBLE PRESENTATION: 300 completed swaps, client3840x2160, ", work, live_host,
          "PASS SOURCE LIFECYCLE: focus60 reset1 control87 paused_publications81 palettes87 resume_branches3; "
          "actual source frame owner and4K GPU, controlled input/host fixtures only."},
         {"Lifecycle pause step"}},
        {"one frame",
         {"--drive", "--native-elapsed-time", "--audio-preview", "--audio-smoke-frames", "1"},
         {work, "LIVE HOST: 1 gameplay updates, "},
         {presentation}},
    };
    std::vector<std::string> dirs;
    std::vector<std::future<program_result>> runs;
    for (const smoke_case &c : cases) {
        dirs.push_back(fixture_temp_dir());
        runs.push_back(std::async(std::launch::async, [dir = dirs.back(), args = c.args] {
            return program_run(dir, args, program_window_env());
        }));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const smoke_case &c = cases[i];
        SCOPED_TRACE(c.name);
        const program_result r = runs[i].get();
        ASSERT_EQ(r.status, 0) << r.err << r.out;
        size_t at = 0;
        for (const std::string &line : c.lines) {
            const size_t found = r.out.find("\n" + line, at);
            ASSERT_NE(found, std::string::npos) << line << "\n" << r.out;
            at = found + 1;
        }
        for (const std::string &line : c.absent)
            EXPECT_EQ(r.out.find(line), std::string::npos) << line;
        // One row per interval: a frame's count less the first swap.
        const std::string csv = text_at(dirs[i] + "/outputs/quorvane-native/reports/visible-presentation-intervals.csv");
        size_t rows = 0;
        for (char ch : csv)
            rows += ch == '\n';
        const size_t frames = c.args.size() == 1 ? 360 : std::stoul(c.args.back());
        EXPECT_EQ(rows, frames) << "the header and frames - 1 rows";
        EXPECT_EQ(csv.rfind("interval,swap_return_ms\n", 0), 0u);
    }
}

// The frame lifecycle smoke's script plays the first control layout: a save
// with the second one ends the run before its loop.
TEST(WindowSmokesRun, FrameLifecycleSmokeRefusesAnotherControlLayout)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const std::string dir = fixture_temp_dir();
    taxi_save_block block{};
    taxi_score_ranking rows{};
    ASSERT_EQ(taxi_save_block_defaults(&block, &rows, &rows), 0);
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&block);
    ASSERT_EQ(bytes[0] & 0x06, 0) << "the defaults play layout 0";
    bytes[0] = uint8_t((bytes[0] & ~0x06) | (1 << 1)); // layout 1
    ASSERT_EQ(taxi_save_block_prepare(&block), 0);
    fixture_write(dir + "/save.bin", std::vector<uint8_t>(bytes, bytes + sizeof block));
    const program_result r = program_run(
        dir, {"--source-frame-lifecycle-smoke", "--save-file", dir + "/save.bin"}, program_window_env());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Source lifecycle fixture requires ordinary passengers/traffic and control profile0."),
              std::string::npos)
        << r.err << r.out;
    EXPECT_EQ(r.out.find("VISIBLE PRESENTATION"), std::string::npos) << "no frame of the loop";
}
