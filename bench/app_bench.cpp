// The program's start: parsing and validating a long command line, and the
// time from main to the end of start-up on the generated city (target: 300
// ms or less), headless as a snapshot run draws. The window run: one turn
// of the main loop, one front-end frame, main to the first presented frame,
// the peak memory of a 4K drive and the presentation intervals of a paced
// window run, drawn at 4K and at 1280x720.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/frame_pacer.h"
#include "app/options/command_line.h"
#include "app/run/frame_stats.h"
#include "app/run/frontend_loop.h"
#include "app/run/live_frame.h"
#include "app/run/main_loop.h"
#include "app/startup/drive_links.h"
#include "app/startup/links.h"
#include "host/drive/drive_tick.h"
#include "app/options/validation.h"
#include "app/startup/startup.h"
#include "audio/live_sound.h"
#include "bench/bench_smoke.h"
#include "frontend/driver/frontend_driver.h"
#include "platform/platform.h"

extern char **environ;

namespace {

// A long command line that passes every rule: the flags, numbers, enums
// and paths of a driving snapshot twice over (a later value overwrites an
// earlier one), then the trace files and the paths named once.
std::vector<std::string> long_command_line()
{
    const std::vector<std::string> repeated = {
        "--drive", "--snapshot", "shot.bmp", "--scene", "city2", "--traffic-preview", "--recovered-camera",
        "--passenger-diagnostic", "--driver", "2", "--ticks", "1200", "--steer", "left", "--gear-input-sequence",
        "--capture-orbit", "-45.5", "--prototype-camera-pullback", "1024", "--texture-filter", "smooth",
        "--precise-presentation-wait", "--route-turn-brake", "--route-segment-distance", "4096",
        "--route-avoid-distance", "512", "--route-avoid-waypoint", "12", "--route-bend-speed", "90000",
        "--route-speed-reference", "120000", "--live-snapshot-update", "600", "--earned-select",
        "--camera-owner-trace", "--camera-distinct-headings", "--tip-bitmap-gpu-check", "--rank-hud-gpu-check",
        "--axis-source-check", "--taxi-facing-check", "--taxi-owned-graphics", "--pause-overlay-check",
        "--pause-dialog", "1", "--camera-lookback-check", "--pacing-frames", "600"};
    const std::vector<std::string> once = {
        "--random-trace", "random.txt", "--held-gear-trace", "gear.txt", "--traffic-spawn-trace", "spawn.txt",
        "--effect-boundary-capture", "boundary.bin", "--delivery-audit", "audit.json", "--earned-evaluation",
        "evaluation.json", "--source-timing-identity", "bench"};
    std::vector<std::string> args = {"kestrive"};
    for (int round = 0; round < 2; ++round)
        args.insert(args.end(), repeated.begin(), repeated.end());
    args.insert(args.end(), once.begin(), once.end());
    return args;
}

void BM_ParseAndValidateLongCommandLine(benchmark::State &state)
{
    std::vector<std::string> args = long_command_line();
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    static app_options options;
    const app_validation_env env{0};
    int refused = 0;
    for (auto _ : state) {
        app_options_defaults(&options);
        const char *s = app_command_line_parse(&options, static_cast<int>(argv.size()), argv.data());
        if (!s)
            s = app_validate_pass1(&options, &env);
        for (app_validation_stage stage : {VALIDATE_REPLAY_DRIFT, VALIDATE_REPLAY_COURSE, VALIDATE_REPLAY_BALL,
                                           VALIDATE_REPLAY_EARNED, VALIDATE_REPLAY_FLAG, VALIDATE_PASS2,
                                           VALIDATE_ATTRACT})
            if (!s)
                s = app_validate_stage(&options, stage, &env);
        if (!s)
            s = app_validate_pass3(&options, &env);
        if (!s)
            s = app_validate_stage(&options, VALIDATE_LATE, &env);
        refused += s != nullptr;
        benchmark::DoNotOptimize(options);
    }
    if (refused)
        state.SkipWithError("the command line was refused");
    state.counters["words"] = static_cast<double>(argv.size() - 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAndValidateLongCommandLine);

// From the first line of main to the end of start-up and back: the command
// line, its rules, the asset path, the save data, the attract path and a
// headless GL context, then the release.
void BM_MainToEndOfStartUp(benchmark::State &state)
{
    static taxi_platform platform;
    taxi_platform_system(&platform);
    char shot[] = "/tmp/kestrive-bench-shot.bmp";
    std::vector<std::string> args = {"kestrive", "--drive", "--attract-ai", "--startup-input-check", "--snapshot", shot};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    static app_options options;
    static app_startup startup;
    const app_validation_env env{0};
    for (auto _ : state) {
        app_options_defaults(&options);
        const char *s = app_command_line_parse(&options, static_cast<int>(argv.size()), argv.data());
        if (!s)
            s = app_validate_pass1(&options, &env);
        if (!s)
            s = app_startup_run(&startup, &options, &platform, &env);
        if (s) {
            state.SkipWithError(s);
            break;
        }
        app_startup_release(&startup, &options, &platform);
        startup = app_startup{};
    }
    taxi_platform_system_shutdown();
}
BENCHMARK(BM_MainToEndOfStartUp)->Unit(benchmark::kMillisecond)->Apply(bench_iterations<5>);

// ---- The window run ----------------------------------------------------------
// These need an X server (xvfb-run -a -s "-screen 0 1920x1080x24") and
// SDL_AUDIODRIVER=dummy; without a display they are skipped.

// The program's start-up in this process with the arguments, its frame
// set up: the window (or headless context), the drive and its art.
struct started_run {
    app_options options{};
    app_startup startup{};
    app_run run{};
    bool ok = false;
};

bool start_run(started_run *r, const taxi_platform *platform, std::vector<std::string> args, const char **failure)
{
    static std::vector<std::string> kept;
    kept = std::move(args);
    static std::vector<char *> argv;
    argv.clear();
    for (std::string &a : kept)
        argv.push_back(a.data());
    const app_validation_env env{0};
    // As main: the display defaults first.
    if (startup_links.display_defaults)
        startup_links.display_defaults(&presentation_frame_rate);
    app_options_defaults(&r->options);
    const char *s = app_command_line_parse(&r->options, static_cast<int>(argv.size()), argv.data());
    if (!s)
        s = app_validate_pass1(&r->options, &env);
    if (!s)
        s = app_startup_run(&r->startup, &r->options, platform, &env);
    if (!s) {
        r->run.startup = &r->startup;
        r->run.options = &r->options;
        r->run.platform = platform;
        r->run.drive = app_drive_session();
        // Shown, as the window branch shows it before its first frame.
        if (r->startup.window)
            platform->window.show(platform->window.self, r->startup.window, TAXI_SW_SHOW);
        s = app_frame_setup(&r->run);
    }
    *failure = s;
    r->ok = s == nullptr;
    return r->ok;
}

// The run's frame drawn into its 1280x720 window and presented.
const char *draw_and_present(started_run *r)
{
    const int32_t w = r->startup.client_width, h = r->startup.client_height;
    if (const char *s = app_frame_draw(&r->run, w, h, 1.0))
        return s;
    return app_frame_present(&r->run, w, h, nullptr);
}

// One scripted tick of the run's drive: full throttle, steering left, one
// handheld frame; its effect requests go to the frame. False when it fails.
bool scripted_tick(started_run *r)
{
    taxi_drive_tick_script script{};
    script.scripted = 1;
    script.steer = -1;
    script.ticks = 1;
    taxi_xbox_pad pad;
    taxi_xbox_disconnected(&pad);
    taxi_drive_tick_state tick{};
    if (taxi_drive_tick(r->run.drive, &pad, &script, &tick) != 0)
        return false;
    r->run.effect_count = tick.effect_requests;
    return true;
}

bool have_display(benchmark::State &state)
{
    if (std::getenv("DISPLAY"))
        return true;
    state.SkipWithError("no X display");
    return false;
}

const std::vector<std::string> window_drive = {"kestrive",          "--drive",           "--native-elapsed-time",
                                               "--recovered-camera", "--traffic-preview", "--passenger-diagnostic"};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string> &more)
{
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// One main-loop turn of the drive in a window: a tick, the frame drawn
// into the 1280x720 window and its present (the swap), as the bounded
// window run turns. Target: under 8 ms. The GPU modules keep their shaders
// for the run's one context, so the run is started once for the process.
void BM_MainLoopTurn(benchmark::State &state)
{
    if (!have_display(state))
        return;
    static taxi_platform platform;
    static started_run r;
    static const char *failure = nullptr;
    static const bool started = [] {
        taxi_platform_system(&platform);
        app_startup_links_install();
        return start_run(&r, &platform, plus(window_drive, {"--audio-preview", "--audio-smoke-frames", "1"}),
                         &failure);
    }();
    if (!started) {
        state.SkipWithError(failure ? failure : "start-up failed");
        return;
    }
    for (auto _ : state) {
        if (!scripted_tick(&r)) {
            state.SkipWithError("the tick failed");
            break;
        }
        if (const char *s = draw_and_present(&r)) {
            state.SkipWithError(s);
            break;
        }
    }
    state.counters["frame_w"] = r.startup.client_width;
    state.counters["frame_h"] = r.startup.client_height;
}
BENCHMARK(BM_MainLoopTurn)->Unit(benchmark::kMillisecond)->Apply(bench_min_time<2>);

// The hour soak, headless: the drive started as the snapshot run starts it
// (no window, a 3840x2160 off-screen context), then frames at unlimited
// pacing, each a scripted tick (full throttle, steering left) and the frame
// drawn and finished. KESTRIVE_HOUR_FRAMES sets the count (the full hour is
// 216,000; by default 600). Reports the rate, the game time covered and the
// growth of resident memory from the first third to the end; a latched
// simulation error fails it.
long resident_kib()
{
    long pages = 0, resident = 0;
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_HeadlessHour(benchmark::State &state)
{
    const char *env = std::getenv("KESTRIVE_HOUR_FRAMES");
    const long frames = env ? std::atol(env) : 600;
    if (frames < 3) {
        state.SkipWithError("KESTRIVE_HOUR_FRAMES below 3");
        return;
    }
    static taxi_platform platform;
    taxi_platform_system(&platform);
    app_startup_links_install();
    started_run r;
    const char *failure = nullptr;
    if (!start_run(&r, &platform,
                   {"kestrive", "--drive", "--recovered-camera", "--traffic-preview", "--passenger-diagnostic",
                    "--snapshot", "/tmp/kestrive-bench-hour.bmp"},
                   &failure)) {
        state.SkipWithError(failure ? failure : "start-up failed");
        return;
    }
    auto finish = reinterpret_cast<void (*)(void)>(taxi_platform_gl_lookup(&platform.gl, "glFinish"));
    long early = 0, done = 0;
    const int32_t w = r.startup.client_width, h = r.startup.client_height;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (done = 0; done < frames; ++done) {
            if (!scripted_tick(&r) || r.run.drive->simulation_error) {
                state.SkipWithError("the drive stopped on an error");
                return;
            }
            if (const char *s = app_frame_draw(&r.run, w, h, 1.0)) {
                state.SkipWithError(s);
                return;
            }
            if (finish)
                finish();
            if (done == frames / 3)
                early = resident_kib();
        }
    }
    const long late = resident_kib();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.counters["frames"] = static_cast<double>(done);
    state.counters["fps"] = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    state.counters["game_minutes"] = static_cast<double>(done) / 59.7275 / 60.0;
    state.counters["rss_growth_MB"] = static_cast<double>(late - early) / 1024.0;
    state.counters["frame_w"] = w;
    state.counters["frame_h"] = h;
}
BENCHMARK(BM_HeadlessHour)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// One front-end frame in the 1280x720 window: the front end's step (one
// handheld frame of its driver, no key held) and the frame drawn and
// presented, on the title screen and on the main menu. A screen left (the
// title's idle time-out, the menu's) is opened again outside the timing.
void BM_FrontEndFrame(benchmark::State &state)
{
    if (!have_display(state))
        return;
    static taxi_platform platform;
    static started_run r;
    static const char *failure = nullptr;
    static const bool started = [] {
        taxi_platform_system(&platform);
        app_startup_links_install();
        // The drive's benchmark of this process may have its scene and
        // drive loaded: both are released before this run loads its own.
        if (startup_links.free_scene)
            startup_links.free_scene();
        if (startup_links.free_drive)
            startup_links.free_drive();
        bool ok = start_run(&r, &platform,
                            {"kestrive", "--startup-title-interactive", "--native-elapsed-time",
                             "--audio-preview", "--audio-smoke-frames", "1"},
                            &failure);
        r.run.drive = nullptr;
        r.run.frontend = 1;
        if (ok && (failure = app_frontend_loop_begin(&r.run)))
            ok = false;
        return ok;
    }();
    if (!started) {
        state.SkipWithError(failure ? failure : "start-up failed");
        return;
    }
    const int32_t stage = state.range(0) ? TAXI_STAGE_MAIN_MENU : TAXI_STAGE_TITLE;
    auto open = [&] {
        frontend_live.failure = nullptr;
        return stage == TAXI_STAGE_TITLE ? title_live_begin(&frontend_live)
                                         : startup_parent_begin(&frontend_live, 1, 0);
    };
    if (const char *s = open()) {
        state.SkipWithError(s);
        return;
    }
    taxi_xbox_pad pad;
    taxi_xbox_disconnected(&pad);
    uint8_t ready = 0;
    for (auto _ : state) {
        if (frontend_live.stage != stage) {
            state.PauseTiming();
            const char *s = open();
            state.ResumeTiming();
            if (s) {
                state.SkipWithError(s);
                break;
            }
        }
        app_frontend_turn turn{};
        if (const char *s = app_frontend_turn_run(&r.run, &pad, 1, 1, &ready, &turn)) {
            state.SkipWithError(s);
            break;
        }
        if (const char *s = draw_and_present(&r)) {
            state.SkipWithError(s);
            break;
        }
    }
    state.counters["frame_w"] = r.startup.client_width;
    state.counters["frame_h"] = r.startup.client_height;
}
BENCHMARK(BM_FrontEndFrame)
    ->ArgName("main_menu")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench_min_time<2>);

// Runs the program to its end; its peak resident memory in KiB through
// *peak_kib. The exit status, -1 when it could not run.
int run_program(const std::vector<std::string> &args, long *peak_kib)
{
    const std::string program = std::string(KESTRIVE_ASSET_DIR) + "/../bin/kestrive";
    std::vector<std::string> all = args;
    all[0] = program;
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid < 0)
        return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    *peak_kib = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// From the start of main to the first presented frame of the interactive
// drive (the window, the drive and its art, one 3840x2160 frame blitted
// into the window), measured as the whole run of a window run of one frame:
// an upper bound that includes the closing sequence. Target: under 150 ms.
void BM_MainToFirstPresentedFrame(benchmark::State &state)
{
    if (!have_display(state))
        return;
    long peak = 0;
    for (auto _ : state)
        if (run_program(plus(window_drive, {"--native-4k-target", "--audio-preview", "--audio-smoke-frames", "1"}),
                        &peak) != 0) {
            state.SkipWithError("the run failed");
            return;
        }
}
BENCHMARK(BM_MainToFirstPresentedFrame)->Unit(benchmark::kMillisecond)->Apply(bench_iterations<5>);

// The same start, timed inside a fresh process from its main (this program
// started again with FIRST_FRAME_CHILD), phase by phase, as main and the
// window branch run them: the start-up (command line, assets, window, GL
// context, render target), the drive's art, the audio set-up, the first
// frame's draw (its shaders are built on first use) and its present (the
// 4K target's rasterisation completes in the blit, then the swap). The
// process ends there. Target: under 150 ms in all.
const char FIRST_FRAME_CHILD[] = "--first-frame-phases";
enum { PHASE_STARTUP, PHASE_ART, PHASE_AUDIO, PHASE_DRAW, PHASE_PRESENT, PHASES };
const char *const phase_names[PHASES] = {"startup_ms", "drive_art_ms", "audio_ms", "draw_ms", "present_ms"};
// The main thread's own CPU time of each phase: what the driver's worker
// threads and waits on the X server add lies between the two, and it holds
// up better than the wall time on a busy machine.
const char *const phase_cpu_names[PHASES] = {"startup_cpu_ms", "drive_art_cpu_ms", "audio_cpu_ms", "draw_cpu_ms",
                                             "present_cpu_ms"};

double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::vector<std::string> first_frame_args()
{
    return plus(window_drive, {"--native-4k-target", "--audio-preview", "--audio-smoke-frames", "1"});
}

// In the child: the phases' times in ms on one line, then their main-thread
// CPU times, or "failed <sentence>".
int first_frame_child()
{
    static taxi_platform platform;
    const taxi_platform_clock_ops &clock = platform.clock;
    taxi_platform_system(&platform);
    const int64_t start = clock.counter(clock.self);
    const double frequency = static_cast<double>(clock.frequency(clock.self));
    const double cpu_start = thread_cpu_ms();
    app_startup_links_install();
    static std::vector<std::string> args = first_frame_args();
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    static started_run r;
    const app_validation_env env{0};
    double at[PHASES] = {}, cpu[PHASES] = {};
    auto mark = [&](int phase) {
        at[phase] = static_cast<double>(clock.counter(clock.self) - start) * 1000.0 / frequency;
        cpu[phase] = thread_cpu_ms() - cpu_start;
    };
    if (startup_links.display_defaults)
        startup_links.display_defaults(&presentation_frame_rate);
    app_options_defaults(&r.options);
    const char *s = app_command_line_parse(&r.options, static_cast<int>(argv.size()), argv.data());
    if (!s)
        s = app_validate_pass1(&r.options, &env);
    if (!s)
        s = app_startup_run(&r.startup, &r.options, &platform, &env);
    mark(PHASE_STARTUP);
    if (!s) {
        r.run.startup = &r.startup;
        r.run.options = &r.options;
        r.run.platform = &platform;
        r.run.drive = app_drive_session();
        s = app_frame_setup(&r.run);
        platform.window.show(platform.window.self, r.startup.window, TAXI_SW_SHOW);
    }
    mark(PHASE_ART);
    if (!s) {
        native_audio_platform = native_audio_services{&platform.files, &platform.audio, &platform.clock};
        s = native_audio_initialize();
    }
    mark(PHASE_AUDIO);
    taxi_platform_rect client{};
    if (!s) {
        platform.window.client_rect(platform.window.self, r.startup.window, &client);
        s = app_frame_draw(&r.run, client.right, client.bottom, 1.0);
    }
    mark(PHASE_DRAW);
    if (!s)
        s = app_frame_present(&r.run, client.right, client.bottom, nullptr);
    mark(PHASE_PRESENT);
    if (s)
        std::printf("failed %s\n", s);
    else
        std::printf("%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", at[0], at[1], at[2], at[3], at[4], cpu[0],
                    cpu[1], cpu[2], cpu[3], cpu[4]);
    std::fflush(stdout);
    std::_Exit(0); // no closing sequence: the run is measured to its first frame
}

// Runs this program again with the one argument `flag` (a child mode of
// main) and SDL's dummy audio; the last line of its output through *line.
// False when it could not run or did not end with 0.
bool run_child(const char *flag, std::string *line)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char self[] = "/proc/self/exe";
    std::string mode = flag;
    char *argv[] = {self, mode.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    const size_t last = text.find_last_of('\n', text.size() >= 2 ? text.size() - 2 : 0);
    *line = text.substr(last == std::string::npos ? 0 : last + 1);
    return true;
}

void BM_MainToFirstPresentedFramePhases(benchmark::State &state)
{
    if (!have_display(state))
        return;
    double sums[PHASES] = {}, cpu_sums[PHASES] = {};
    int runs = 0;
    for (auto _ : state) {
        std::string line;
        if (!run_child(FIRST_FRAME_CHILD, &line)) {
            state.SkipWithError("the run failed");
            return;
        }
        double at[PHASES], cpu[PHASES];
        if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &at[0], &at[1], &at[2], &at[3],
                        &at[4], &cpu[0], &cpu[1], &cpu[2], &cpu[3], &cpu[4]) != 2 * PHASES) {
            state.SkipWithError(line.c_str());
            return;
        }
        for (int i = 0; i < PHASES; ++i) {
            sums[i] += at[i] - (i ? at[i - 1] : 0.0);
            cpu_sums[i] += cpu[i] - (i ? cpu[i - 1] : 0.0);
        }
        state.SetIterationTime(at[PHASE_PRESENT] / 1000.0);
        ++runs;
    }
    for (int i = 0; i < PHASES; ++i) {
        state.counters[phase_names[i]] = runs ? sums[i] / runs : 0.0;
        state.counters[phase_cpu_names[i]] = runs ? cpu_sums[i] / runs : 0.0;
    }
}
BENCHMARK(BM_MainToFirstPresentedFramePhases)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Peak memory of a 4K interactive drive: 300 frames of the city with
// traffic and customers drawn into the 3840x2160 target and presented in
// the window. Target: under 300 MB.
void BM_PeakMemory4KDrive(benchmark::State &state)
{
    if (!have_display(state))
        return;
    long peak = 0;
    for (auto _ : state)
        if (run_program(plus(window_drive, {"--native-4k-target", "--audio-preview", "--audio-smoke-frames", "300",
                                            "--steer", "left"}),
                        &peak) != 0) {
            state.SkipWithError("the run failed");
            return;
        }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_PeakMemory4KDrive)->Unit(benchmark::kSecond)->Iterations(1);

// What a performance trace says about where each presented frame's time
// went, for the interval benchmarks below. The loop starts a frame's work at
// its deadline and presents when the work is done, so the swap-to-swap
// interval is one period plus the change in the turn's own cost from the
// previous frame; a late deadline adds its lateness. Columns of a row:
// interval, deadline lateness, and the turn (the due time to after the
// swap) with its swap alone. `waited_late` is the lateness of the frames
// whose previous swap came at least 2 ms before their deadline, so that
// the pacer slept or yielded up to it: the pacer's own precision, apart
// from frames that were due at once because the turn before overran.
// `turn_change` is the size of each turn's change from the turn before,
// the part of an interval's distance from the period that the work adds.
struct trace_columns {
    std::vector<double> interval, late, waited_late, turn, swap, turn_change;
};

// Reads the rows of a performance trace (the header and any other line
// that is not a row are passed over), leaving out frame 0, which has no
// interval.
void trace_read(std::FILE *f, trace_columns *out)
{
    char line[1024];
    while (f && std::fgets(line, sizeof line, f)) {
        unsigned frame = 0, updates = 0;
        double v[15];
        if (std::sscanf(line, "%u,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%u,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &frame, &v[0], &v[1],
                        &v[2], &v[3], &v[4], &v[5], &v[6], &updates, &v[8], &v[9], &v[10], &v[11], &v[12], &v[13],
                        &v[14]) != 16 ||
            frame == 0)
            continue;
        out->interval.push_back(v[6]);
        out->late.push_back(v[12]);
        if (v[9] - v[12] >= 2.0)
            out->waited_late.push_back(v[12]);
        const double turn = v[0] + v[1] + v[2] + v[3] + v[4] + v[5];
        if (!out->turn.empty())
            out->turn_change.push_back(std::fabs(turn - out->turn.back()));
        out->turn.push_back(turn);
        out->swap.push_back(v[5]);
    }
}

// The p-th percentile (nearest rank) of `values`; false when there are none.
bool percentile(const std::vector<double> &values, double p, double *out)
{
    std::vector<double> scratch(values.size());
    return app_interval_percentile(values.data(), static_cast<uint32_t>(values.size()), p, scratch.data(), out) == 0;
}

// The attribution counters in ms: deadline lateness p99, of all frames and
// of the frames the pacer waited for (0 when it waited for none), turn
// p50/p99, swap p99 and the turn's change p99 (0 with a single row). False
// when the trace had no rows.
constexpr int ATTRIBUTIONS = 6;

bool trace_attribution(const trace_columns &t, double out[ATTRIBUTIONS])
{
    out[1] = out[5] = 0;
    return percentile(t.late, 99, &out[0]) && (t.waited_late.empty() || percentile(t.waited_late, 99, &out[1])) &&
           percentile(t.turn, 50, &out[2]) && percentile(t.turn, 99, &out[3]) && percentile(t.swap, 99, &out[4]) &&
           (t.turn_change.empty() || percentile(t.turn_change, 99, &out[5]));
}

const char *const attribution_names[ATTRIBUTIONS] = {"late_p99_ms", "waited_late_p99_ms", "turn_p50_ms",
                                                     "turn_p99_ms", "swap_p99_ms", "turn_change_p99_ms"};

// The presentation intervals of a 600-frame window run at 60 FPS from its
// performance trace (the live 4K check): p50 and p99 in ms, and where the
// time went (trace_columns). Target: p99 within 1 ms of 16.67 ms.
void BM_PresentationIntervals(benchmark::State &state)
{
    if (!have_display(state))
        return;
    const std::string trace = "/tmp/kestrive-bench-intervals.csv";
    trace_columns columns;
    for (auto _ : state) {
        std::remove(trace.c_str());
        long peak = 0;
        if (run_program(plus(window_drive, {"--live-4k-render-check", "--audio-preview", "--audio-smoke-frames",
                                            "600", "--performance-trace", trace}),
                        &peak) != 0) {
            state.SkipWithError("the run failed");
            return;
        }
        std::FILE *f = std::fopen(trace.c_str(), "r");
        columns = {};
        trace_read(f, &columns);
        if (f)
            std::fclose(f);
        std::remove(trace.c_str());
    }
    double p50 = 0, p99 = 0, parts[ATTRIBUTIONS] = {};
    if (!percentile(columns.interval, 50, &p50) || !percentile(columns.interval, 99, &p99) ||
        !trace_attribution(columns, parts)) {
        state.SkipWithError("no intervals in the trace");
        return;
    }
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["intervals"] = static_cast<double>(columns.interval.size());
    for (int i = 0; i < ATTRIBUTIONS; ++i)
        state.counters[attribution_names[i]] = parts[i];
}
BENCHMARK(BM_PresentationIntervals)->Unit(benchmark::kSecond)->Iterations(1);

// The same at the 1280x720 render size: the program's window branch (its
// set-up and main loop) in a fresh process (this program started again with
// PACED_CHILD), a window run of 600 frames drawn into the window, its
// swap-to-swap intervals as the window smoke keeps them. Reports p50 and
// p99, and where the time went from the loop's performance trace: the
// option that asks for the trace is tied to the live 4K check, which draws
// at 3840x2160 only, so the child hands the loop a trace stream itself.
// What a frame costs is also counted in CPU time, which a busy machine
// disturbs less than the wall clock: the main thread's (`main_cpu_ms`) and
// that of llvmpipe's rasteriser threads (`raster_cpu_ms`, 0 on another
// driver), each per presented frame.
const char PACED_CHILD[] = "--paced-intervals";

// The CPU time in ms that this process's llvmpipe-N threads have run, from
// the kernel's per-thread scheduler statistics.
double raster_threads_cpu_ms()
{
    double ms = 0;
    DIR *tasks = opendir("/proc/self/task");
    while (tasks)
        if (const dirent *e = readdir(tasks)) {
            if (e->d_name[0] == '.')
                continue;
            char path[320], name[32] = {};
            unsigned long long ns = 0;
            std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", e->d_name);
            if (std::FILE *f = std::fopen(path, "r")) {
                if (!std::fgets(name, sizeof name, f))
                    name[0] = '\0';
                std::fclose(f);
            }
            if (std::strncmp(name, "llvmpipe-", 9) != 0)
                continue;
            std::snprintf(path, sizeof path, "/proc/self/task/%s/schedstat", e->d_name);
            if (std::FILE *f = std::fopen(path, "r")) {
                if (std::fscanf(f, "%llu", &ns) == 1)
                    ms += static_cast<double>(ns) / 1e6;
                std::fclose(f);
            }
        } else {
            closedir(tasks);
            tasks = nullptr;
        }
    return ms;
}

double main_thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// In the child: "p50 p99 intervals", the attribution values and the two CPU
// times on one line, or "failed <sentence>".
int paced_child()
{
    static taxi_platform platform;
    taxi_platform_system(&platform);
    app_startup_links_install();
    static started_run r;
    const char *s = nullptr;
    double cpu[2] = {};
    std::FILE *trace = std::tmpfile();
    if (!trace)
        s = "no trace stream";
    else if (start_run(&r, &platform, plus(window_drive, {"--audio-preview", "--audio-smoke-frames", "600"}), &s)) {
        r.run.live.update = 350;
        r.options.traces[TRACE_performance_trace].file = trace;
        const double main_before = main_thread_cpu_ms(), raster_before = raster_threads_cpu_ms();
        int finished = 0;
        s = app_window_branch(&r.run, &finished);
        cpu[0] = main_thread_cpu_ms() - main_before;
        cpu[1] = raster_threads_cpu_ms() - raster_before;
        r.options.traces[TRACE_performance_trace].file = nullptr;
    }
    const app_frame_stats &stats = r.run.stats;
    const std::vector<double> intervals(stats.intervals, stats.intervals + stats.interval_count);
    trace_columns columns;
    if (trace && std::fflush(trace) == 0 && std::fseek(trace, 0, SEEK_SET) == 0)
        trace_read(trace, &columns);
    double p50 = 0, p99 = 0, parts[ATTRIBUTIONS] = {};
    if (!s && (!percentile(intervals, 50, &p50) || !percentile(intervals, 99, &p99) ||
               !trace_attribution(columns, parts)))
        s = "no intervals";
    if (s) {
        std::printf("failed %s\n", s);
    } else {
        // Every presented frame of the run has a trace row (frame 0 has no
        // interval and is left out of the columns).
        const double frames = static_cast<double>(columns.turn.size() + 1);
        std::printf("%.3f %.3f %u", p50, p99, stats.interval_count);
        for (double part : parts)
            std::printf(" %.3f", part);
        std::printf(" %.3f %.3f\n", cpu[0] / frames, cpu[1] / frames);
    }
    std::fflush(stdout);
    std::_Exit(0);
}

void BM_PresentationIntervals720(benchmark::State &state)
{
    if (!have_display(state))
        return;
    double p50 = 0, p99 = 0, parts[ATTRIBUTIONS] = {}, cpu[2] = {};
    unsigned count = 0;
    for (auto _ : state) {
        std::string line;
        if (!run_child(PACED_CHILD, &line)) {
            state.SkipWithError("the run failed");
            return;
        }
        static_assert(ATTRIBUTIONS == 6, "the child's line has a field for each attribution");
        if (std::sscanf(line.c_str(), "%lf %lf %u %lf %lf %lf %lf %lf %lf %lf %lf", &p50, &p99, &count, &parts[0],
                        &parts[1], &parts[2], &parts[3], &parts[4], &parts[5], &cpu[0], &cpu[1]) != 11) {
            state.SkipWithError(line.c_str());
            return;
        }
    }
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["intervals"] = count;
    for (int i = 0; i < ATTRIBUTIONS; ++i)
        state.counters[attribution_names[i]] = parts[i];
    state.counters["main_cpu_ms"] = cpu[0];
    state.counters["raster_cpu_ms"] = cpu[1];
}
BENCHMARK(BM_PresentationIntervals720)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], FIRST_FRAME_CHILD) == 0)
        return first_frame_child();
    if (argc == 2 && std::strcmp(argv[1], PACED_CHILD) == 0)
        return paced_child();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
