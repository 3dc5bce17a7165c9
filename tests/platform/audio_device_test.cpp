/*
 * Drives one audio interface through two back ends: a fake device that finishes buffers on request
 * and SDL with its dummy driver. A header is prepared, written to the queue, marked done and then
 * either written again or unprepared. A completion event tells the waiting side that something has
 * finished, and the header flags say which buffer it was. Closing needs an empty queue, so the
 * tests reset the device or let it drain first.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cstdlib>
#include <vector>

#include "platform/audio_device.h"
#include "platform/platform.h"

namespace {

// Four buffers of one handheld frame (352 samples, 704 bytes), as the audio
// host uses them.
struct buffers {
    // The headers point into the storage of these vectors, so the samples must not be resized, nor
    // the struct copied for use elsewhere, once the headers are set.
    std::vector<int16_t> samples[4];
    taxi_platform_audio_header headers[4];
};

// Gives each buffer its own constant level, 256, 512, 768 and 1024. The byte length 704 is 352
// samples of 2 bytes, and the flags start at 0, which means not prepared.
void make_buffers(buffers *b)
{
    for (int i = 0; i < 4; ++i) {
        b->samples[i].assign(352, static_cast<int16_t>((i + 1) * 256));
        b->headers[i] = taxi_platform_audio_header{b->samples[i].data(), 704, 0, nullptr};
    }
}

TEST(PlatformAudio, FakeDeviceCompletesOnlyWhenTold)
{
    taxi_platform_audio_fake fake{};
    taxi_platform_audio_ops audio{};
    taxi_platform_audio_ops_fake(&audio, &fake);
    taxi_platform_event *completion = nullptr;
    ASSERT_EQ(taxi_platform_event_create(0, 0, &completion), 0);
    taxi_platform_audio_device *device = nullptr;
    // 0 and 96001 are refused as sample rates, and no device is opened for them.
    EXPECT_EQ(audio.open(audio.self, 0, completion, &device), -1);
    EXPECT_EQ(audio.open(audio.self, 96001, completion, &device), -1);
    ASSERT_EQ(audio.open(audio.self, 21024, completion, &device), 0);
    EXPECT_EQ(fake.rate, 21024u);

    buffers b;
    make_buffers(&b);
    // Writing comes before preparing here on purpose. The refusal leaves the header usable, as the
    // loop below prepares and queues it normally.
    EXPECT_EQ(audio.write(audio.self, device, &b.headers[0]), -1) << "an unprepared header is refused";
    taxi_platform_audio_header odd{b.samples[0].data(), 703, 0, nullptr};
    EXPECT_EQ(audio.prepare(audio.self, device, &odd), -1) << "an odd byte count is half a sample";
    for (auto &h : b.headers)
        ASSERT_EQ(audio.prepare(audio.self, device, &h), 0);
    for (auto &h : b.headers)
        ASSERT_EQ(audio.write(audio.self, device, &h), 0);
    EXPECT_EQ(taxi_platform_audio_fake_queued(&fake), 4u);
    for (auto &h : b.headers) {
        EXPECT_EQ(taxi_platform_audio_header_flags(&h), TAXI_AUDIO_HEADER_PREPARED | TAXI_AUDIO_HEADER_INQUEUE);
        EXPECT_FALSE(taxi_platform_audio_header_free(&h));
    }
    EXPECT_EQ(audio.write(audio.self, device, &b.headers[1]), -1) << "a queued header cannot be written again";
    EXPECT_EQ(audio.unprepare(audio.self, device, &b.headers[1]), -1);
    EXPECT_EQ(audio.close(audio.self, device), -1) << "close is refused while buffers are queued";

    taxi_platform_event *events[] = {completion};
    // A timeout of 0 only polls. It shows that queueing alone does not signal the event; after one
    // completion the same poll returns index 0, the event's place in the array.
    EXPECT_EQ(taxi_platform_event_wait_any(events, 1, 0), TAXI_PLATFORM_WAIT_TIMEOUT);
    EXPECT_EQ(taxi_platform_audio_fake_complete(&fake, 1), 1u);
    EXPECT_EQ(taxi_platform_event_wait_any(events, 1, 0), 0);
    EXPECT_EQ(taxi_platform_audio_header_flags(&b.headers[0]), TAXI_AUDIO_HEADER_PREPARED | TAXI_AUDIO_HEADER_DONE);
    EXPECT_TRUE(taxi_platform_audio_header_free(&b.headers[0]));
    EXPECT_FALSE(taxi_platform_audio_header_free(&b.headers[1])) << "buffers complete in the order written";
    uint64_t position = 0;
    ASSERT_EQ(audio.position(audio.self, device, &position), 0);
    // The position counts samples and not bytes: one finished buffer of 704 bytes adds 352.
    EXPECT_EQ(position, 352u);

    // A completed header goes to the back of the queue again.
    ASSERT_EQ(audio.write(audio.self, device, &b.headers[0]), 0);
    // The queue now holds headers 1, 2, 3 and 0 in that order, so completing two finishes 1 and 2
    // and leaves 3 and the rewritten 0 waiting.
    EXPECT_EQ(taxi_platform_audio_fake_complete(&fake, 2), 2u);
    ASSERT_EQ(audio.position(audio.self, device, &position), 0);
    EXPECT_EQ(position, 3u * 352u);
    EXPECT_TRUE(taxi_platform_audio_header_free(&b.headers[2]));
    EXPECT_FALSE(taxi_platform_audio_header_free(&b.headers[3]));

    // Reset drops the rest: done, off the queue, position back to 0.
    ASSERT_EQ(audio.reset(audio.self, device), 0);
    EXPECT_EQ(taxi_platform_audio_fake_queued(&fake), 0u);
    for (auto &h : b.headers)
        EXPECT_TRUE(taxi_platform_audio_header_free(&h));
    ASSERT_EQ(audio.position(audio.self, device, &position), 0);
    EXPECT_EQ(position, 0u);
    // Unprepare is refused for a queued header, so it has to follow the reset. The device is
    // closed next, and the event it was opened with is destroyed last.
    for (auto &h : b.headers)
        EXPECT_EQ(audio.unprepare(audio.self, device, &h), 0);
    EXPECT_EQ(audio.close(audio.self, device), 0);
    taxi_platform_event_destroy(completion);
}

// Plays the four buffers through the SDL back end and waits (with a bound
// that only guards against a hang) until every one is done.
void play_four(const char *driver_override, const char *expected_driver)
{
    // Set before the device is opened, so that SDL sees the name when it picks a driver. The
    // variable belongs to the whole process and keeps its value after this function returns.
    if (driver_override)
        setenv("SDL_AUDIODRIVER", driver_override, 1);
    taxi_platform_audio_ops audio{};
    taxi_platform_audio_ops_sdl(&audio);
    taxi_platform_event *completion = nullptr;
    ASSERT_EQ(taxi_platform_event_create(0, 0, &completion), 0);
    taxi_platform_audio_device *device = nullptr;
    ASSERT_EQ(audio.open(audio.self, 21024, completion, &device), 0);
    if (expected_driver)
        EXPECT_STREQ(taxi_platform_audio_sdl_driver(device), expected_driver);
    else
        EXPECT_STRNE(taxi_platform_audio_sdl_driver(device), "");

    buffers b;
    make_buffers(&b);
    for (auto &h : b.headers) {
        ASSERT_EQ(audio.prepare(audio.self, device, &h), 0);
        ASSERT_EQ(audio.write(audio.self, device, &h), 0);
    }
    taxi_platform_event *events[] = {completion};
    // The flags are checked before waiting, because several buffers may finish before one wake-up.
    // Waiting once per buffer could then block on a signal that has already been used up. If the
    // rounds run out, the flag check after the loop fails.
    for (int round = 0; round < 100; ++round) {
        bool all_done = true;
        for (auto &h : b.headers)
            all_done = all_done && (taxi_platform_audio_header_flags(&h) & TAXI_AUDIO_HEADER_DONE);
        if (all_done)
            break;
        // The bound only guards against a hang: a frame lasts 17 ms.
        ASSERT_EQ(taxi_platform_event_wait_any(events, 1, 10000), 0) << "no buffer completed within 10 s";
    }
    for (auto &h : b.headers)
        EXPECT_EQ(taxi_platform_audio_header_flags(&h), TAXI_AUDIO_HEADER_PREPARED | TAXI_AUDIO_HEADER_DONE);
    uint64_t position = 0;
    ASSERT_EQ(audio.position(audio.self, device, &position), 0);
    // Four buffers of 352 samples make 1408, however long the device ran between or after them.
    EXPECT_EQ(position, 4u * 352u) << "silence between buffers does not count as played";
    EXPECT_EQ(audio.reset(audio.self, device), 0);
    ASSERT_EQ(audio.position(audio.self, device, &position), 0);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(audio.close(audio.self, device), 0);
    taxi_platform_event_destroy(completion);
    taxi_platform_system_shutdown();
}

TEST(PlatformAudio, SdlDummyDriverPlaysBuffers) { play_four("dummy", "dummy"); }

// The named driver does not exist, yet the open must succeed and report the dummy driver in its
// place.
TEST(PlatformAudio, SdlFallsBackToDummyWhenNoDeviceOpens) { play_four("no-such-driver", "dummy"); }

} // namespace
