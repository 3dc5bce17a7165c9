// The program in a real window, tried as a person would: the keys held
// through the X server's test extension, the window read back from the
// server, the window closed as a window manager closes it.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/x_session.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

using running = program_process;

// Distinct colours: the city's textured walls and streets make some forty;
// the sky bands and a bare ground some twenty.
const char drive_title[] = "Quorvane native driving prototype";

class KestriveWindow : public ::testing::Test {
protected:
    x_session *x = nullptr;
    void SetUp() override
    {
        x = x_session_open();
        if (!x)
            GTEST_SKIP() << "no X server with the test extension";
    }
    void TearDown() override { x_session_close(x); }

    std::vector<uint8_t> read(unsigned long w)
    {
        int width = 0, height = 0;
        return x_session_read(x, w, &width, &height);
    }
};

TEST_F(KestriveWindow, DrivesWithTheKeysAndClosesLikeAWindow)
{
    const std::string dir = fixture_temp_dir();
    running run(dir, {"--drive", "--native-elapsed-time", "--recovered-camera", "--traffic-preview"});
    ASSERT_GT(run.pid, 0);
    const unsigned long w = x_session_find(x, drive_title, 10000);
    ASSERT_NE(w, 0u) << run.err();
    // A loaded machine (the sanitizers, other tests beside this one) can
    // take seconds over the first 4K frames: wait for the city to show, then
    // past the start sequence, which holds the taxi for its first seconds.
    for (int waited = 0; waited < 60000 && picture_colours(read(w)) <= 30; waited += 250)
        pause_ms(250);
    pause_ms(4500);
    std::vector<uint8_t> still = read(w);
    pause_ms(400);
    std::vector<uint8_t> still_later = read(w);
    // A loaded machine draws fewer frames in the same time, and the start
    // sequence may still move the view: two reads 400 ms apart, until they
    // agree (for at most 20 s more).
    for (int waited = 0; waited < 20000 && picture_changed(still, still_later) >= 0.05; waited += 400) {
        still = still_later;
        pause_ms(400);
        still_later = read(w);
    }
    ASSERT_FALSE(still.empty());
    EXPECT_GT(picture_colours(still), 30u) << "the city is on screen (an empty scene is sky and ground)";

    x_session_focus(x, w);
    pause_ms(100);
    ASSERT_TRUE(x_session_key(x, XK_Up, true));
    pause_ms(1500);
    const std::vector<uint8_t> driven = read(w);
    ASSERT_TRUE(x_session_key(x, XK_Left, true));
    pause_ms(2000);
    const std::vector<uint8_t> steered = read(w);
    x_session_key(x, XK_Left, false);
    x_session_key(x, XK_Up, false);
    // R respawns the taxi where the drive started; once its start sequence
    // has passed again, the view is the one from before the drive, give or
    // take the taxi's settling on its wheels (a textured street shifted by
    // a pixel counts as changed).
    ASSERT_TRUE(x_session_key(x, XK_r, true));
    x_session_key(x, XK_r, false);
    pause_ms(4500);
    const std::vector<uint8_t> respawned = read(w);

    const double idle = picture_changed(still, still_later), drive = picture_changed(still_later, driven),
                 steer = picture_changed(driven, steered);
    EXPECT_LT(idle, 0.05) << "nothing held: the view stays";
    EXPECT_GT(drive, 0.1) << "the accelerator moves the taxi through the city";
    EXPECT_GT(steer, 0.1) << "steering turns the view";
    EXPECT_GT(picture_changed(steered, respawned), 0.1) << "R moves the taxi away from where it was driven";
    EXPECT_LT(picture_changed(still, respawned), 0.15) << "R puts the taxi back at its start";

    const auto asked = clock_type::now();
    ASSERT_TRUE(x_session_request_close(x, w));
    EXPECT_EQ(run.wait_exit(1000), 0) << run.err();
    EXPECT_LT(clock_type::now() - asked, std::chrono::seconds(1));
}

TEST_F(KestriveWindow, TerminationEndsTheRunThroughItsShutdown)
{
    for (const int sig : {SIGTERM, SIGINT}) {
        const std::string dir = fixture_temp_dir();
        running run(dir, {"--drive", "--native-elapsed-time", "--recovered-camera", "--traffic-preview"});
        ASSERT_GT(run.pid, 0);
        ASSERT_NE(x_session_find(x, drive_title, 10000), 0u) << run.err();
        pause_ms(300);
        kill(run.pid, sig);
        EXPECT_EQ(run.wait_exit(1000), 0) << "signal " << sig << ": " << run.err();
    }
}

} // namespace

namespace {

// Resident memory of a running process, in KiB (0 when unreadable).
long resident_kib(pid_t pid)
{
    const std::vector<uint8_t> b = fixture_read("/proc/" + std::to_string(pid) + "/status");
    const std::string s(b.begin(), b.end());
    const size_t at = s.find("VmRSS:");
    return at == std::string::npos ? 0 : std::atol(s.c_str() + at + 6);
}

std::string text_at(const std::string &path)
{
    const std::vector<uint8_t> b = fixture_read(path);
    return std::string(b.begin(), b.end());
}

// The lines of `out` from the first that starts with `prefix` on.
std::vector<std::string> lines_from(const std::string &out, const std::string &prefix)
{
    std::vector<std::string> lines;
    size_t at = out.rfind(prefix, 0) == 0 ? 0 : out.find("\n" + prefix);
    if (at == std::string::npos)
        return lines;
    if (at != 0 || out[0] == '\n')
        at += 1;
    for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    return lines;
}

// Whether `line` reads whole by `format` (which ends with %n) into its
// `fields` values.
template <typename... T> bool scans(const std::string &line, const char *format, int fields, T *...values)
{
    int n = -1;
    return std::sscanf(line.c_str(), format, values..., &n) == fields && n == int(line.size());
}

// The program's environment for a bounded window run; a run that does not
// end within four minutes (a GL driver that deadlocks) is killed, so the
// test fails instead of waiting for the test runner's own timeout.
std::string window_env()
{
    return "SDL_AUDIODRIVER=dummy ASAN_OPTIONS='" + program_window_asan_options() + "' timeout -s KILL 240";
}

const std::vector<std::string> bounded = {"--drive", "--native-elapsed-time", "--recovered-camera",
                                          "--traffic-preview", "--audio-preview"};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string> &more)
{
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

TEST_F(KestriveWindow, ABoundedRunWritesItsPerformanceTrace)
{
    const std::string dir = fixture_temp_dir();
    const program_result r = program_run(
        dir, plus(bounded, {"--live-4k-render-check", "--audio-smoke-frames", "12", "--performance-trace",
                            dir + "/perf.csv"}),
        window_env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("4K WINDOW CONTROL: requestedhidden actual_visible0 client3840x2160;"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("LIVE4K GPU COMPLETED: 12 frames at3840x2160; native framebuffer, GPU completion checked "
                         "each frame;"),
              std::string::npos);
    const std::string trace = text_at(dir + "/perf.csv");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = trace.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(trace.substr(at, end - at));
    ASSERT_EQ(lines.size(), 13u) << "the header and one row a presented frame";
    EXPECT_EQ(lines[0].rfind("frame,update_ms,", 0), 0u);
    for (size_t i = 1; i < lines.size(); ++i) {
        unsigned frame = 0, updates = 0;
        double v[14];
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%u,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%u,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &frame,
                              &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &updates, &v[7], &v[8], &v[9], &v[10],
                              &v[11], &v[12], &v[13]),
                  16)
            << lines[i];
        EXPECT_EQ(frame, i - 1);
        if (i == 1) {
            EXPECT_EQ(v[6], 0.0) << "no previous swap: interval 0";
            EXPECT_EQ(v[8], 0.0) << "pre-due 0";
        } else {
            EXPECT_GT(v[6], 0.0) << "interval of row " << i;
        }
        EXPECT_GT(v[7], 0.0) << "GPU time from the timestamp queries";
    }
}

TEST_F(KestriveWindow, WindowRunFailuresEndWithTheirSentence)
{
    const std::string dir = fixture_temp_dir();
    const struct {
        const char *name;
        std::vector<std::string> args;
        const char *sentence;
    } rows[] = {
        {"a full disk under the performance trace",
         plus(bounded, {"--live-4k-render-check", "--audio-smoke-frames", "3", "--performance-trace", "/dev/full"}),
         "Performance trace close failed.\n"},
        {"a live snapshot whose update never came",
         plus(bounded, {"--timestamped-presentation", "--audio-smoke-frames", "5", "--live-snapshot",
                        dir + "/never.bmp"}),
         "Requested live gameplay capture was not reached.\n"},
    };
    for (const auto &row : rows) {
        const program_result r = program_run(dir, row.args, window_env());
        EXPECT_EQ(r.status, 1) << row.name;
        EXPECT_EQ(r.err, row.sentence) << row.name;
        EXPECT_NE(r.out.find("NATIVE FRAME WAIT: waits"), std::string::npos) << row.name << ": the earlier reports";
    }
    EXPECT_FALSE(fs::exists(dir + "/never.bmp"));
}

TEST_F(KestriveWindow, LiveSnapshotAtItsUpdateWithItsPose)
{
    const std::string dir = fixture_temp_dir();
    const std::string shot = dir + "/live.bmp";
    const program_result r = program_run(
        dir, plus(bounded, {"--timestamped-presentation", "--audio-smoke-frames", "420", "--live-snapshot", shot}),
        window_env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("LIVE SNAPSHOT: update350 1280x720 " + shot + ".\n"), std::string::npos) << r.out;
    // The presented-pose draws' counts close the run, in their order.
    const std::vector<std::string> counts = lines_from(r.out, "TIMESTAMPED HUD: ");
    ASSERT_GE(counts.size(), 9u) << r.out;
    unsigned c[9], views = 0, visible = 0, blends = 0, snaps = 0, cached = 0;
    EXPECT_TRUE(scans(counts[0], "TIMESTAMPED HUD: clock%u cash%u tip_requests%u expiry%u.%n", 4, &c[0], &c[1], &c[2],
                      &c[3]))
        << counts[0];
    EXPECT_TRUE(scans(counts[1], "TIMESTAMPED DESTINATION PANEL DRAWS: %u.%n", 1, &c[0])) << counts[1];
    EXPECT_TRUE(scans(counts[2], "TIMESTAMPED GUIDANCE/SHADOW: guidance%u shadow%u.%n", 2, &c[0], &c[1])) << counts[2];
    EXPECT_TRUE(scans(counts[3], "TIMESTAMPED EFFECT MOTION: blends%u snaps%u.%n", 2, &blends, &snaps)) << counts[3];
    EXPECT_TRUE(scans(counts[4], "TIMESTAMPED CACHED EFFECT REQUESTS: %u.%n", 1, &cached)) << counts[4];
    EXPECT_LE(blends + snaps, cached) << "each blend or snap is a presented effect";
    EXPECT_TRUE(scans(counts[5], "TIMESTAMPED TRAFFIC VIEWS: %u.%n", 1, &c[0])) << counts[5];
    EXPECT_TRUE(scans(counts[6], "TIMESTAMPED FALLBACK PASSENGER DRAWS: %u.%n", 1, &c[0])) << counts[6];
    EXPECT_TRUE(scans(counts[7], "TIMESTAMPED PASSENGER VIEWS: %u.%n", 1, &views)) << counts[7];
    EXPECT_TRUE(scans(counts[8],
                      "TIMESTAMPED PASSENGER CULL: records%u eligibility_skips%u attempts%u culled%u visible%u.%n", 5,
                      &c[0], &c[1], &c[2], &c[3], &visible))
        << counts[8];
    EXPECT_EQ(views, visible) << "the visible customers are the ones viewed";
    EXPECT_GT(r.out.find("TIMESTAMPED HUD"), r.out.find("AUDIO SIGNAL")) << "after the sound's lines";
    EXPECT_TRUE(fs::exists(shot));
    const std::string side = text_at(shot + ".json");
    EXPECT_EQ(side.rfind("{\"width\":1280,\"height\":720,\"gameplay_updates\":350,\"source_counter\":", 0), 0u)
        << side;
}

// The sound's closing lines, in their order, after a bounded run that
// played the engine: the frame count and hash, the engine's voices, the
// music, the output and one line for each sound that was asked for.
TEST_F(KestriveWindow, ABoundedRunWithSoundReportsItsAudio)
{
    const std::string dir = fixture_temp_dir();
    const program_result r = program_run(dir, plus(bounded, {"--audio-smoke-frames", "30"}), window_env());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = lines_from(r.out, "LOGICAL AUDIO: ");
    ASSERT_GE(lines.size(), 7u) << r.out;
    EXPECT_LT(r.out.find("NATIVE FRAME WAIT: "), r.out.find("LOGICAL AUDIO: ")) << "after the frame wait";
    // Every handheld frame the elapsed clock passed is one frame event: it
    // made one audio frame, ran the default VBlank callback and signalled
    // the frame wait; a presented frame began one wait.
    unsigned long long ev[3] = {}, waits[3] = {}, updates = 0, ticks = 0;
    unsigned counter = 0, guard = 9, flags = 0;
    const std::vector<std::string> event = lines_from(r.out, "NATIVE FRAME EVENT: ");
    ASSERT_FALSE(event.empty()) << r.out;
    EXPECT_TRUE(scans(event[0],
                      "NATIVE FRAME EVENT: events%llu callbacks%llu acknowledged%llu counter%u settings%u preserve%u "
                      "identity080161dd; software ownership, hardware scanline not sampled.%n",
                      6, &ev[0], &ev[1], &ev[2], &counter, &flags, &guard))
        << event[0];
    const std::vector<std::string> wait = lines_from(r.out, "NATIVE FRAME WAIT: ");
    EXPECT_TRUE(scans(wait[0], "NATIVE FRAME WAIT: waits%llu signals%llu commits%llu; native event flag, full IRQ timing "
                               "pending.%n",
                      3, &waits[0], &waits[1], &waits[2]))
        << wait[0];
    const std::vector<std::string> host = lines_from(r.out, "LIVE HOST: ");
    ASSERT_FALSE(host.empty()) << r.out;
    EXPECT_EQ(std::sscanf(host[0].c_str(), "LIVE HOST: %llu gameplay updates, %llu elapsed", &updates, &ticks), 2);
    EXPECT_GT(ev[0], 0u);
    EXPECT_EQ(ev[1], ev[0]) << event[0];
    EXPECT_EQ(ev[2], ev[0]) << event[0];
    EXPECT_EQ(counter, ev[0]) << "the event's own count";
    EXPECT_EQ(guard, 0u);
    EXPECT_EQ(flags & 0x18u, 0x08u) << "an unguarded event sets the VBlank bits";
    EXPECT_EQ(ticks, ev[0]) << "one audio frame an event";
    EXPECT_EQ(waits[0], 30u) << "one wait a presented frame";
    EXPECT_EQ(waits[1], ev[0]) << "one signal an event";
    EXPECT_TRUE(updates == waits[2] || updates == waits[2] + 1) << "the first update, then one a commit";
    unsigned frames = 0, engine = 0, h[2], requests = 0, rejected = 0, busy = 0, produced = 0, volume = 0, m[3], s[2];
    unsigned long long hash = 0;
    long divisor = 0;
    int rpm = 0;
    char output[16] = {};
    EXPECT_TRUE(scans(lines[0], "LOGICAL AUDIO: frames%u PCMhash%16llx RNG%*u output%15[a-z].%n", 3, &frames, &hash,
                      output))
        << lines[0];
    EXPECT_STREQ(output, "device");
    EXPECT_TRUE(scans(lines[1],
                      "RECOVERED ENGINE DIAGNOSTIC: %u controller frames, handles%u/%u, source divisor%ld, rpm%d; "
                      "full sound controller pending.%n",
                      5, &engine, &h[0], &h[1], &divisor, &rpm))
        << lines[1];
    EXPECT_GT(engine, 0u) << "the engine ran";
    EXPECT_GT(divisor, 0) << "the taxi's speed divisor";
    EXPECT_TRUE(scans(lines[2],
                      "MUSIC: %u source frames mixed, %u gated tracker dispatches, %u nonzero pre-FX samples; Sound "
                      "music test integration, full startup music ownership pending.%n",
                      3, &m[0], &m[1], &m[2]))
        << lines[2];
    // A drive without the front end starts no music and loads no screen.
    EXPECT_EQ(lines[3], "MUSIC STARTS: selected0 0, restored-menu4 0.");
    EXPECT_EQ(lines[4], "LOADING AUDIO: 0 source presentation frames serviced.");
    EXPECT_TRUE(scans(lines[5],
                      "AUDIO PREVIEW: %u original requests, %u rejected, %u unavailable output buffers, %u source "
                      "audio frames (device queued); recovered settings volume%u, music/voices and complete sound "
                      "ownership pending.%n",
                      5, &requests, &rejected, &busy, &produced, &volume))
        << lines[5];
    EXPECT_EQ(produced, frames) << "one frame count in both lines";
    EXPECT_TRUE(scans(lines[6], "AUDIO SIGNAL: %u accepted non-silent frames, %u nonzero signed8 samples.%n", 2, &s[0],
                      &s[1]))
        << lines[6];
    // The request lines add up to the requests, in index order, none of
    // them for a sound never asked for.
    unsigned sum = 0;
    long last = -1;
    for (size_t i = 7; i < lines.size() && lines[i].rfind("AUDIO REQUEST: ", 0) == 0; ++i) {
        unsigned index = 0, count = 0;
        ASSERT_TRUE(scans(lines[i], "AUDIO REQUEST: original index%u count%u.%n", 2, &index, &count)) << lines[i];
        EXPECT_GT(long(index), last);
        EXPECT_GT(count, 0u);
        last = long(index);
        sum += count;
    }
    EXPECT_GT(requests, 0u);
    EXPECT_EQ(sum, requests);
    EXPECT_EQ(r.out.find("TIMESTAMPED"), std::string::npos) << "no timestamped presentation asked for";
}

// The soak: a bounded window run with scripted steering. CI runs a short
// one; KESTRIVE_SOAK_FRAMES=3600 runs the documented full count.
TEST_F(KestriveWindow, SoakKeepsDrivingWithFlatMemory)
{
    const char *env = std::getenv("KESTRIVE_SOAK_FRAMES");
    const int frames = env ? std::atoi(env) : 600;
    ASSERT_GE(frames, 60);
    ASSERT_LE(frames, 4096);
    const std::string dir = fixture_temp_dir();
    running run(dir, plus(bounded, {"--passenger-diagnostic", "--steer", "left", "--audio-smoke-frames",
                                    std::to_string(frames)}));
    ASSERT_GT(run.pid, 0);
    // After its first ticks the drive's title carries the fare's values.
    const unsigned long window = x_session_find(x, "Fare diagnostic | ", 10000);
    ASSERT_NE(window, 0u) << run.err();
    const std::string title = x_session_title(x, window);
    int v[9], n = 0;
    ASSERT_EQ(std::sscanf(title.c_str(),
                          "Fare diagnostic | Time %d | Trip %d | Paid %d.%d | Pending %d.%d | Destination %d / "
                          "distance %d / arrow %d | %n",
                          &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &n),
              9)
        << title;
    EXPECT_TRUE(title.substr(size_t(n)) == "R: reset" || title.substr(size_t(n)) == "Time expired - R to reset")
        << title;
    EXPECT_EQ(title[title.find("Paid ") + 5 + std::to_string(v[2]).size() + 3], ' ') << "two cents digits";
    // Memory after the first third and near the end; a turn allocates
    // nothing, so the two stay close.
    const int per_frame_ms = 17;
    pause_ms(frames * per_frame_ms / 3);
    const long early = resident_kib(run.pid);
    pause_ms(frames * per_frame_ms / 2);
    const long late = resident_kib(run.pid);
    EXPECT_EQ(x_session_find(x, "Simulation stopped", 0), 0u) << "no latched simulation error";
    // The run ends itself after its frames; the bound only catches a hang
    // (a sanitizer build on a loaded machine draws a few frames a second).
    EXPECT_EQ(run.wait_exit(frames * 400 + 60000), 0) << run.err();
    ASSERT_GT(early, 0);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer holds freed memory back in its quarantine, so
    // resident memory grows with every free; it is compared without it.
    (void)late;
#else
    EXPECT_LT(late - early, 8 * 1024) << early << " KiB after a third, " << late << " KiB near the end";
#endif
}

} // namespace
