// Runs the real program: a refused run must end with status 1 and one line
// on standard error, leaving every file its command line names as it was;
// a run that passes starts up on the generated assets and ends with 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "diag/capture/capture_write.h"
#include "diag/tape/source_timing.h"
#include "platform/files.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

using run_result = program_result;

std::string text_of(const std::string &path)
{
    const std::vector<uint8_t> b = fixture_read(path);
    return std::string(b.begin(), b.end());
}

run_result run(const std::string &cwd, const std::vector<std::string> &args, const std::string &env = "",
               const std::string &executable = program_path())
{
    return program_run(cwd, args, env, executable);
}

// The files of a folder with their contents.
std::map<std::string, std::string> contents(const std::string &dir)
{
    std::map<std::string, std::string> out;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out[e.path().string()] = text_of(e.path().string());
    return out;
}

// A working folder with the sound bank and music that the earned audio
// check reads from the program's outputs folder.
std::string earned_audio_folder()
{
    const std::string dir = fixture_temp_dir();
    const fs::path assets = fs::path(dir) / "outputs/quorvane-native/assets";
    fs::create_directories(assets);
    fs::copy(fixture_asset_path("audio"), assets / "audio", fs::copy_options::recursive);
    fs::copy(fixture_asset_path("music"), assets / "music", fs::copy_options::recursive);
    return dir;
}

TEST(KestriveRun, RefusedRunsLeaveEveryNamedFileAsItWas)
{
    const std::string dir = fixture_temp_dir();
    fixture_write(dir + "/old.txt", std::vector<uint8_t>{'o', 'l', 'd', '\n'});
    fixture_write(dir + "/save.bin", std::vector<uint8_t>(512, 7));
    fixture_write(dir + "/bad-jump.txt", std::vector<uint8_t>{'1', ' ', 'x', '\n'});
    const std::string old = dir + "/old.txt", fresh = dir + "/new.txt", other = dir + "/other.txt";
    struct refused {
        const char *name;
        std::vector<std::string> args;
        std::string sentence;
    };
    const std::string usage = "Usage: kestrive.exe [--scene city1|city2|startup] [--detail] [--drive] [--fullscreen] "
                              "[--ticks N] [--steer left|right] [--snapshot output.bmp] [--capture-orbit degrees] "
                              "[--pacing-frames 60..3600]";
    const std::vector<refused> cases = {
        {"unknown word", {"--random-trace", fresh, "--held-gear-trace", old, "--Drive"}, usage},
        {"value option last", {"--performance-trace", old, "--ticks"}, usage},
        {"scene swallows an option", {"--scene", "--drive", "--save-file", dir + "/save.bin", "--random-trace", fresh},
         "Unknown scene."},
        {"second use of a trace", {"--random-trace", old, "--random-trace", fresh}, "Duplicate random trace."},
        {"second use of a host timing trace", {"--host-time-trace", fresh, "--host-time-trace", old},
         "Duplicate host timing trace."},
        {"drive without elapsed time", {"--drive", "--random-trace", fresh, "--performance-trace", old},
         "Native4K target requires live elapsed presentation, not snapshot-only mode."},
        {"a late rule", {"--snapshot", dir + "/shot.bmp", "--performance-trace", old, "--random-trace", fresh},
         "GPU performance trace requires live4K rendering check."},
        {"two options name one file", {"--random-trace", fresh, "--traffic-frame-trace", dir + "/./new.txt"},
         "Two options name the same file."},
        {"a trace and an input", {"--gameplay-key-replay", old, "--reward-trace", old}, "Two options name the same file."},
        {"a trace that cannot open", {"--random-trace", fresh, "--held-gear-trace", old, "--traffic-spawn-trace",
                                      dir + "/no-folder/spawn.txt"},
         "Cannot open traffic spawn trace."},
        {"a replay that does not read", {"--jump-raw-input-replay", dir + "/bad-jump.txt", "--snapshot",
                                         dir + "/shot.bmp", "--ticks", "10", "--random-trace", fresh},
         "Drift raw replay invalid."},
        {"tick count", {"--ticks", "36001", "--random-trace", fresh}, "Invalid tick count."},
        // Not a refusal but a failed load after the traces were staged: the
        // new trace is removed again and the old one keeps its lines.
        {"earned audio without its assets", {"--startup-earned-audio-quit-check", "--snapshot", dir + "/shot.bmp",
                                             "--random-trace", fresh, "--held-gear-trace", old},
         "Earned audio bank unavailable."},
    };
    const std::map<std::string, std::string> before = contents(dir);
    for (const refused &c : cases) {
        const run_result r = run(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.sentence + "\n") << c.name;
        EXPECT_EQ(contents(dir), before) << c.name << ": a named file was created or changed";
    }
}

// Start-ups that fail after the traces and the capture are staged: a scene
// that does not load (a copy of the program with no assets beside it) and a
// GL context that cannot be made after the earned audio check staged its
// capture. Every named file keeps its bytes, and nothing new is left.
TEST(KestriveRun, FailedStartUpsLeaveEveryNamedFileAsItWas)
{
    const std::string dir = earned_audio_folder();
    const std::string capture = dir + "/outputs/quorvane-native/reports/earned-quit-native-pcm.s8";
    fs::create_directories(fs::path(capture).parent_path());
    fixture_write(capture, std::vector<uint8_t>{1, 2, 3});
    fixture_write(dir + "/old.txt", std::vector<uint8_t>{'o', 'l', 'd', '\n'});
    const std::string lonely = fixture_temp_dir() + "/bin/kestrive";
    fs::create_directories(fs::path(lonely).parent_path());
    fs::copy_file(program_path(), lonely);
    const std::vector<std::string> traces = {"--held-gear-trace", dir + "/old.txt", "--random-trace",
                                             dir + "/new.txt"};
    struct failed {
        const char *name;
        std::vector<std::string> args;
        std::string env, executable, sentence;
    };
    const std::vector<failed> cases = {
        {"scene load", {"--snapshot", dir + "/shot.bmp"}, "", lonely,
         "Cannot open extracted scene. Run tools/extract_scene.py first."},
        {"GL context after the capture", {"--startup-earned-audio-quit-check", "--snapshot", dir + "/shot.bmp"},
         "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json", program_path(), "OpenGL context creation failed."},
    };
    for (const failed &c : cases) {
        const std::map<std::string, std::string> before = contents(dir);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), traces.begin(), traces.end());
        const run_result r = run(dir, args, c.env, c.executable);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.sentence + "\n") << c.name;
        EXPECT_EQ(contents(dir), before) << c.name << ": a named file was created or changed";
    }
}

TEST(KestriveRun, HeadlessSnapshotStartUp)
{
    const std::string dir = fixture_temp_dir();
    const run_result r = run(dir, {"--snapshot", dir + "/shot.bmp", "--random-trace", dir + "/random.txt", "--drive",
                                   "--attract-ai", "--save-file", dir + "/save.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Original attract AI controls actor0; diagnostic driving only, title parent/camera/audio "
                         "attract ownership pending.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("PRESENTATION: swap interval0 request "), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir + "/random.txt")) << "the trace is created once every rule has passed";
    EXPECT_FALSE(fs::exists(dir + "/save.bin")) << "the driving prototype alone neither reads nor writes the save";
}

// A challenge drive's frame carries the challenge HUD, filled from the live
// drive: the Drift's layer is read back once and says so.
TEST(KestriveRun, ChallengeSnapshotDrawsTheChallengeHud)
{
    const std::string dir = fixture_temp_dir();
    const run_result r = run(dir, {"--snapshot", dir + "/shot.bmp", "--challenge-drift-drive-preview", "--ticks", "5"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string pass = "PASS Drift HUD GPU upload: original clock/count15/Combos font0 label/gear; no "
                             "independent handheld screen oracle.\n";
    const size_t at = r.out.find(pass);
    EXPECT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(pass, at + 1), std::string::npos) << "once a run";
}

// The earned audio check's capture goes into the outputs folder it makes
// beside the sound bank; with only the audio there, the run earns its fares
// and the Quit then stops at the credits, whose art is missing.
TEST(KestriveRun, EarnedAudioCaptureMakesTheOutputsFolder)
{
    const std::string dir = earned_audio_folder();
    const run_result r = run(dir, {"--startup-earned-audio-quit-check", "--snapshot", dir + "/shot.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Native credits assets unavailable.\n");
    EXPECT_NE(r.out.find("PASS input-only successive original pickups/deliveries earned credits qualification"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::is_regular_file(fs::path(dir) / "outputs/quorvane-native/reports/earned-quit-native-pcm.s8"));
}

TEST(KestriveRun, WindowStartUpUnderX)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const std::string dir = fixture_temp_dir();
    // The window runs until it is closed: SIGTERM, after start-up, ends it
    // through its shutdown with 0.
    const std::string env = "ASAN_OPTIONS='" + program_window_asan_options() +
                            "' SDL_AUDIODRIVER=dummy timeout --preserve-status -s TERM 4";
    run_result r = run(dir, {}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("PRESENTATION: swap interval1 request "), std::string::npos) << r.out;
    r = run(dir, {"--startup-interactive", "--native-elapsed-time", "--save-file", dir + "/save.bin"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("PC SAVE: load status1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PRESENTATION: swap interval0 request "), std::string::npos) << r.out;
}

} // namespace

// An earned run leaves its captures at exit, each readable in its format;
// a capture that cannot be written is reported and ends the run with 1
// while the others are still written. The earned smoke is bounded to a few
// frames here.
TEST(KestriveRun, EarnedRunWritesItsCapturesAndAFailedOneEndsWithOne)
{
    const std::string dir = fixture_temp_dir();
    const std::vector<std::string> earned = {"--source-earned-smoke", "--audio-smoke-frames", "30",
                                             "--earned-input-trace", dir + "/trace.txt"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), earned.begin(), earned.end());
        return more;
    };
    // A window run: the sanitizer options of one.
    const std::string window = "ASAN_OPTIONS='" + program_window_asan_options() + "' SDL_AUDIODRIVER=dummy";
    auto run = [&](const std::string &cwd, const std::vector<std::string> &args) {
        return ::run(cwd, args, window);
    };
    run_result r = run(dir, with({"--delivery-audit", dir + "/audit.csv", "--earned-traffic-capture",
                                  dir + "/traffic.bin", "--earned-evaluation", dir + "/eval.json"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("TRAFFIC FORECAST CAPTURE: 0 records, 0 contacts, 0 dropped, written.\n"), std::string::npos)
        << r.err;
    // Bounded short of its fare, the smoke prints its one report unjudged,
    // with its input trace written before it.
    EXPECT_NE(r.out.find("NATIVE EARNED REPORT: entries"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("NATIVE PARENT REPORT"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir + "/trace.txt"));
    const std::vector<uint8_t> traffic = fixture_read(dir + "/traffic.bin");
    taxi_capture_header h{};
    ASSERT_EQ(taxi_capture_read_binary(traffic.data(), traffic.size(), &h, nullptr), 0);
    EXPECT_EQ(h.tag, uint32_t(TAXI_CAPTURE_TRAFFIC_TAG));
    const std::string audit = text_of(dir + "/audit.csv");
    EXPECT_GE(taxi_capture_read_csv(audit.data(), audit.size(), taxi_capture_audit_header, 27, nullptr), 0) << audit;
    const std::string eval = text_of(dir + "/eval.json");
    taxi_capture_evaluation summary{};
    EXPECT_EQ(taxi_capture_read_evaluation(eval.data(), eval.size(), &summary), 0) << eval;

    // An existing output is refused before the run.
    fs::remove(dir + "/trace.txt");
    r = run(dir, with({"--delivery-audit", dir + "/audit.csv"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Delivery audit refuses existing output.\n");

    r = run(dir, with({"--earned-evaluation", dir + "/eval2.json", "--delivery-audit", dir + "/missing/audit.csv"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Delivery audit open failed.\n"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir + "/eval2.json"));
    EXPECT_FALSE(fs::exists(dir + "/missing"));

    // The context contract is loaded and checked before the run, after the
    // clock tape it is replayed with (an empty recording of this identity).
    const std::string identity(256, 'a');
    uint8_t id[TAXI_TIMING_IDENTITY_SIZE];
    ASSERT_EQ(source_timing_identity_parse(identity.c_str(), id), 0);
    source_timing_state tape{};
    ASSERT_EQ(source_timing_arm_record(&tape, id), nullptr);
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    std::FILE *quiet = std::tmpfile();
    ASSERT_EQ(source_timing_write(&tape, &files, (dir + "/tape.bin").c_str(), quiet, quiet), 0);
    std::fclose(quiet);
    fixture_write(dir + "/contract.txt", {'Q', 'V', 'X', '2', '\n'});
    const struct {
        std::vector<std::string> args;
        const char *err;
    } refused[] = {
        {{"--source-context-expect", dir + "/contract.txt"}, "Context expectation requires capture and clock replay.\n"},
        {{"--source-context-expect", dir + "/contract.txt", "--source-context-capture", dir + "/ctx.json",
          "--source-timing-replay", dir + "/tape.bin", "--source-timing-identity", identity},
         "Context contract version mismatch.\n"},
        {{"--source-context-capture", dir + "/audit.csv"}, "Context capture refuses existing output.\n"},
    };
    for (const auto &c : refused) {
        fs::remove(dir + "/trace.txt");
        r = run(dir, with(c.args));
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(dir + "/ctx.json"));
    }
}
