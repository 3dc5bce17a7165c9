// The program's start: parsing and validating a long command line, and the
// time from main to the end of start-up on the generated city (target: 300
// ms or less), headless as a snapshot run draws.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/options/command_line.h"
#include "app/options/validation.h"
#include "app/startup/startup.h"
#include "platform/platform.h"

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
BENCHMARK(BM_MainToEndOfStartUp)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
