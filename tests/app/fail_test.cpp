#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/fail.h"
#include "audio/audio_host.h"
#include "tests/support/fixture.h"

namespace {

void say_audio_stopped(void *) { std::fputs("audio stopped\n", stderr); }
void exit_writer() { std::fputs("exit writer\n", stderr); }
void failing_stop(void *) { fail("Native audio stop failed."); }
void failing_exit_writer() { fail("Capture write failed."); }

void set_stop(void (*stop)(void *))
{
    fail_audio_stop.stop = stop;
    fail_audio_stop.user = nullptr;
}

} // namespace

// The message, then the audio stop, then the exit handlers; code 1; and the
// standard output written before the fail reaches its file.
TEST(FailDeathTest, StopsAudioBeforeTheExitHandlersAndExitsWithOne)
{
    const std::string out = fixture_temp_dir() + "/stdout.txt";
    EXPECT_EXIT(
        {
            if (!std::freopen(out.c_str(), "w", stdout))
                std::abort();
            std::fputs("PASS partial line", stdout);
            std::atexit(exit_writer);
            set_stop(say_audio_stopped);
            fail("Window creation failed.");
        },
        testing::ExitedWithCode(1), "^Window creation failed\\.\naudio stopped\nexit writer\n$");
    std::vector<uint8_t> written = fixture_read(out);
    EXPECT_EQ(std::string(written.begin(), written.end()), "PASS partial line");
}

TEST(FailDeathTest, WithoutAStopHookOnlyTheMessageIsWritten)
{
    EXPECT_EXIT(fail("Cannot locate assets."), testing::ExitedWithCode(1), "^Cannot locate assets\\.\n$");
}

// A fail inside the stop goes on to the one exit; a fail inside an exit
// handler of that exit ends the process without starting exit() again.
TEST(FailDeathTest, NestedFailsStillEndWithCodeOne)
{
    EXPECT_EXIT(
        {
            std::atexit(exit_writer);
            set_stop(failing_stop);
            fail("Native audio output failed.");
        },
        testing::ExitedWithCode(1),
        "^Native audio output failed\\.\nNative audio stop failed\\.\nexit writer\n$");
    EXPECT_EXIT(
        {
            std::atexit(exit_writer);
            std::atexit(failing_exit_writer);
            fail("Live elapsed clock advance failed.");
        },
        testing::ExitedWithCode(1), "^Live elapsed clock advance failed\\.\nCapture write failed\\.\n$");
}

namespace {

taxi_platform_audio_fake fail_device{};
taxi_audio_host *fail_host = nullptr;

// An exit-time writer that reports what it finds of the audio output.
void report_device()
{
    std::fprintf(stderr, "device open %d, queued %u, resets %u, host %s\n", fail_device.open,
                 taxi_platform_audio_fake_queued(&fail_device), fail_device.resets, fail_host ? "open" : "closed");
}

[[noreturn]] void play_then_fail()
{
    taxi_platform_audio_ops audio{};
    taxi_platform_audio_ops_fake(&audio, &fail_device);
    taxi_platform_clock_ops clock{};
    taxi_platform_clock_ops_posix(&clock);
    if (taxi_audio_host_open(&fail_host, 21024, &audio, &clock) != 0)
        std::abort();
    int8_t frame[352] = {1, 2, 3};
    for (int i = 0; i < 6; ++i)
        taxi_audio_host_write(fail_host, frame, 352);
    std::fprintf(stderr, "queued %u\n", taxi_platform_audio_fake_queued(&fail_device));
    std::atexit(report_device);
    fail("Native audio output write failed.");
}

} // namespace

// A fail while sound plays closes the output host (worker ended, device reset
// and closed) before the exit-time writers run.
TEST(FailDeathTest, AFailWhileSoundPlaysStopsTheDeviceFirst)
{
    EXPECT_EXIT(play_then_fail(),
        testing::ExitedWithCode(1),
        "^queued 4\nNative audio output write failed\\.\ndevice open 0, queued 0, resets 1, host closed\n$");
}
