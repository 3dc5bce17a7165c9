#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "audio/audio_host.h"
#include "common/fail_hook.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kRate = 21024;

std::vector<int8_t> frame_of(int8_t first, uint32_t count = 352)
{
    std::vector<int8_t> f(count);
    for (uint32_t i = 0; i < count; ++i)
        f[i] = static_cast<int8_t>(first + int(i % 7));
    return f;
}

// A host on the fake device and the fake clock.
class AudioHostFake : public testing::Test {
protected:
    void SetUp() override
    {
        taxi_platform_audio_ops_fake(&audio, &device);
        clock_fake.frequency = TAXI_PLATFORM_COUNTER_FREQUENCY;
        clock_fake.now = 1;
        taxi_platform_clock_ops_fake(&clock, &clock_fake);
    }
    void TearDown() override
    {
        taxi_audio_host_close(&host);
        fail_audio_stop = {nullptr, nullptr};
    }
    void open()
    {
        ASSERT_EQ(taxi_audio_host_open(&host, kRate, &audio, &clock), 0);
        ASSERT_NE(host, nullptr);
    }
    taxi_audio_host_statistics stats()
    {
        taxi_audio_host_statistics s{};
        EXPECT_EQ(taxi_audio_host_stats(host, &s), 0);
        return s;
    }
    // Fills the four buffers and the 16 ring slots.
    void fill()
    {
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(taxi_audio_host_write(host, frame_of(int8_t(i)).data(), 352), 0) << "write " << i;
    }

    taxi_platform_audio_fake device{};
    taxi_platform_audio_ops audio{};
    taxi_platform_clock_fake clock_fake{};
    taxi_platform_clock_ops clock{};
    taxi_audio_host *host = nullptr;
};

TEST_F(AudioHostFake, OpenPreparesFourBuffersAndRegistersTheFailStop)
{
    open();
    EXPECT_EQ(device.open, 1);
    EXPECT_EQ(device.rate, kRate);
    EXPECT_EQ(host->prepared, 4u);
    EXPECT_EQ(fail_audio_stop.user, static_cast<void *>(&host));
    ASSERT_NE(fail_audio_stop.stop, nullptr);
    EXPECT_EQ(taxi_audio_host_open(&host, kRate, &audio, &clock), -1) << "the holder already holds a host";

    // The fail stop is the whole close.
    fail_audio_stop.stop(fail_audio_stop.user);
    EXPECT_EQ(host, nullptr);
    EXPECT_EQ(device.open, 0);
}

TEST_F(AudioHostFake, RefusedOpensLeaveNothingBehind)
{
    EXPECT_EQ(taxi_audio_host_open(&host, 0, &audio, &clock), -1);
    EXPECT_EQ(taxi_audio_host_open(&host, 96001, &audio, &clock), -1);
    EXPECT_EQ(taxi_audio_host_open(nullptr, kRate, &audio, &clock), -1);
    device.fail_open = 1;
    EXPECT_EQ(taxi_audio_host_open(&host, kRate, &audio, &clock), -1);
    EXPECT_EQ(host, nullptr);
    EXPECT_EQ(fail_audio_stop.stop, nullptr);
}

TEST_F(AudioHostFake, WritesGoToAFreeBufferThenTheRingThenOverrun)
{
    open();
    EXPECT_EQ(taxi_audio_host_write(host, frame_of(0).data(), 353), -1);
    EXPECT_EQ(taxi_audio_host_write(host, frame_of(0).data(), 0), -1);
    EXPECT_EQ(taxi_audio_host_write(host, nullptr, 352), -1);
    EXPECT_EQ(stats().writes, 0u) << "a refused write changes nothing";

    // With an empty ring and a free buffer the frame goes straight to the
    // device, each sample shifted left by 8.
    std::vector<int8_t> first = frame_of(-3, 8);
    ASSERT_EQ(taxi_audio_host_write(host, first.data(), 8), 0);
    EXPECT_EQ(taxi_platform_audio_fake_queued(&device), 1u);
    EXPECT_EQ(host->ring_count, 0u);
    EXPECT_EQ(host->headers[0].length_bytes, 16u);
    EXPECT_EQ(host->buffers[0][0], -768);
    EXPECT_EQ(host->buffers[0][3], 0);
    EXPECT_EQ(host->buffers[0][6], 768);

    for (int i = 1; i < 20; ++i)
        ASSERT_EQ(taxi_audio_host_write(host, frame_of(int8_t(i)).data(), 352), 0) << "write " << i;
    EXPECT_EQ(taxi_platform_audio_fake_queued(&device), 4u);
    EXPECT_EQ(host->ring_count, 16u);
    // Four buffers play and 16 frames wait: the next write is not taken.
    EXPECT_EQ(taxi_audio_host_write(host, frame_of(99).data(), 352), 1);
    EXPECT_EQ(host->ring_count, 16u);
    taxi_audio_host_statistics s = stats();
    EXPECT_EQ(s.writes, 21u);
    EXPECT_EQ(s.overruns, 1u);
    EXPECT_EQ(s.max_depth, 16u);
    EXPECT_EQ(s.samples, 8u + 3 * 352);
    EXPECT_EQ(s.time_format, 2u);
    EXPECT_EQ(taxi_audio_host_pending(host), 20);

    // Two buffers complete: the worker (or the next pump) refills them from
    // the ring head, oldest first.
    EXPECT_EQ(taxi_platform_audio_fake_complete(&device, 2), 2u);
    EXPECT_EQ(taxi_audio_host_pending(host), 18);
    EXPECT_EQ(host->ring_count, 14u);
    EXPECT_EQ(host->buffers[0][0], 4 * 256) << "frame 4 took buffer 0";
    EXPECT_EQ(stats().position, 8u + 352);
}

TEST_F(AudioHostFake, WriteWaitRetriesEachMillisecondUntilItsTimeout)
{
    open();
    fill();
    EXPECT_EQ(taxi_audio_host_write_wait(host, frame_of(1).data(), 352, 5), 1);
    taxi_audio_host_statistics s = stats();
    EXPECT_EQ(s.waits, 1u);
    EXPECT_EQ(clock_fake.sleeps, 5u);
    EXPECT_EQ(s.overruns, 6u) << "the first try and five retries";
    // Room made before the call: taken at once, no wait.
    taxi_platform_audio_fake_complete(&device, 1);
    taxi_audio_host_pump(host);
    EXPECT_EQ(taxi_audio_host_write_wait(host, frame_of(1).data(), 352, 5), 0);
    EXPECT_EQ(stats().waits, 1u);
}

TEST_F(AudioHostFake, StopDropsTheRingAndResumeAcceptsWritesAgain)
{
    open();
    fill();
    ASSERT_EQ(taxi_audio_host_stop(host), 0);
    EXPECT_EQ(host->ring_count, 0u);
    EXPECT_EQ(taxi_platform_audio_fake_queued(&device), 0u);
    EXPECT_EQ(device.resets, 1u);
    EXPECT_EQ(taxi_audio_host_write(host, frame_of(0).data(), 352), -1);
    EXPECT_EQ(taxi_audio_host_pump(host), 0);
    ASSERT_EQ(taxi_audio_host_resume(host), 0);
    EXPECT_EQ(taxi_audio_host_write(host, frame_of(0).data(), 352), 0);
    EXPECT_EQ(taxi_platform_audio_fake_queued(&device), 1u);

    // A failed reset is sticky: pumps fail and resume is refused until close.
    device.fail_reset = 1;
    EXPECT_EQ(taxi_audio_host_stop(host), -1);
    EXPECT_EQ(taxi_audio_host_resume(host), -1);
    EXPECT_EQ(taxi_audio_host_pump(host), -1);
    EXPECT_EQ(taxi_audio_host_pending(host), -1);
}

TEST_F(AudioHostFake, AFailedDeviceWriteIsSticky)
{
    open();
    device.fail_write = 1;
    EXPECT_EQ(taxi_audio_host_write(host, frame_of(0).data(), 352), -1);
    device.fail_write = 0;
    EXPECT_EQ(taxi_audio_host_write(host, frame_of(0).data(), 352), -1);
    EXPECT_EQ(taxi_audio_host_resume(host), -1);
}

// Closing while buffers are still queued resets the device first, so every
// step succeeds; without a host the close has nothing to do.
TEST_F(AudioHostFake, CloseWhileSoundPlaysReleasesEverything)
{
    EXPECT_EQ(taxi_audio_host_close(&host), 0);
    EXPECT_EQ(taxi_audio_host_close(nullptr), -1);
    open();
    fill();
    ASSERT_EQ(taxi_platform_audio_fake_queued(&device), 4u);
    EXPECT_EQ(taxi_audio_host_close(&host), 0);
    EXPECT_EQ(host, nullptr);
    EXPECT_EQ(device.open, 0);
    EXPECT_EQ(taxi_platform_audio_fake_queued(&device), 0u);
    EXPECT_EQ(fail_audio_stop.stop, nullptr);
}

// A failing step does not stop the close: the host is released and the
// failure reported at the end.
TEST_F(AudioHostFake, CloseGoesOnPastAFailingStep)
{
    open();
    fill();
    device.fail_reset = 1;
    EXPECT_EQ(taxi_audio_host_close(&host), -1);
    EXPECT_EQ(host, nullptr);
    EXPECT_EQ(fail_audio_stop.stop, nullptr);
    // The fake still holds the buffers the reset did not drop: the device
    // refused its close. Let it go for the next test.
    EXPECT_EQ(device.open, 1);
    device.queue = nullptr;
    device.open = 0;
}

// 120 frames through the worker thread on the SDL device (the dummy driver
// where there is no sound card), closed while buffers are still queued.
TEST(AudioHostSdl, PlaysFramesThroughTheWorkerAndClosesWhileQueued)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    taxi_platform_audio_ops audio{};
    taxi_platform_audio_ops_sdl(&audio);
    taxi_platform_clock_ops clock{};
    taxi_platform_clock_ops_posix(&clock);
    taxi_audio_host *host = nullptr;
    ASSERT_EQ(taxi_audio_host_open(&host, kRate, &audio, &clock), 0);
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(taxi_audio_host_write_wait(host, frame_of(int8_t(i)).data(), 352, 1000), 0) << "frame " << i;
    taxi_audio_host_statistics s{};
    ASSERT_EQ(taxi_audio_host_stats(host, &s), 0);
    // Each retry of a waiting write is a write that the full ring refused.
    EXPECT_EQ(s.writes, 120u + s.overruns);
    EXPECT_GT(s.waits, 0u) << "the device plays in real time, so the writer waited";
    // Only four buffers and 16 ring frames exist: most frames were moved into
    // buffers by the worker as earlier ones completed.
    EXPECT_GE(s.samples, 100u * 352);
    EXPECT_GT(taxi_audio_host_pending(host), 0);
    EXPECT_EQ(taxi_audio_host_close(&host), 0);
    EXPECT_EQ(host, nullptr);
    taxi_platform_system_shutdown();
}

} // namespace
