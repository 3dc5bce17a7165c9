/*
 * Drives whole audio frames through the live fixture and checks what each leaves behind. A frame
 * mixes music and effects, converts the mix to 352 signed bytes in one of two output buffers, then
 * hashes, counts and hands them to the host or to a capture. audio_frame returns null when all
 * went well and an error text otherwise. The last test calls the step and output functions
 * directly, with records of its own, to reach their argument checks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/audio_frame.h"
#include "audio/audio_mix.h"
#include "tests/audio/live_audio_fixture.h"

namespace {

using AudioFrame = LiveAudio;

// The hash is carried from one frame to the next, so the result equals one hash over frames x 352
// zero bytes.
uint64_t zeros_hash(int frames)
{
    const std::vector<uint8_t> zeros(352, 0);
    uint64_t h = TAXI_AUDIO_HASH_BASIS;
    for (int i = 0; i < frames; ++i)
        h = taxi_audio_hash(h, zeros.data(), zeros.size());
    return h;
}

struct capture {
    std::vector<int8_t> bytes;
    size_t answer_short = 0; // nonzero: answer this many fewer bytes
};

// Keeps all the bytes even when it answers fewer; a short answer is how the sink reports a failed
// write.
size_t capture_write(void *user, const int8_t *bytes, size_t size)
{
    capture *c = static_cast<capture *>(user);
    c->bytes.insert(c->bytes.end(), bytes, bytes + size);
    return size - c->answer_short;
}

} // namespace

TEST(AudioFrameHash, IsFnv1a)
{
    // With no input the basis comes back unchanged; the other two are the 64-bit FNV-1a values of
    // "a" and "foobar".
    EXPECT_EQ(taxi_audio_hash(TAXI_AUDIO_HASH_BASIS, "", 0), 0xCBF29CE484222325ull);
    EXPECT_EQ(taxi_audio_hash(TAXI_AUDIO_HASH_BASIS, "a", 1), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(taxi_audio_hash(TAXI_AUDIO_HASH_BASIS, "foobar", 6), 0x85944171F73967E8ull);
}

TEST_F(AudioFrame, NothingHappensWhileAudioDoesNotRun)
{
    // The snapshot shows that a frame without running audio changes no counter.
    const native_audio_counters before = audio_counters;
    EXPECT_EQ(audio_frame(), nullptr);
    EXPECT_EQ(std::memcmp(&before, &audio_counters, sizeof before), 0);
    EXPECT_EQ(audio_source_frame.output_index, 0u);
}

// With both gates closed a frame is all zeros, yet it is hashed, counted and
// written; successive frames alternate between the two output buffers.
TEST_F(AudioFrame, ClosedGatesGiveSilentFramesThatAreStillHashedAndWritten)
{
    audio_preview = 1;
    initialize();
    ASSERT_NE(audio_host, nullptr);
    audio_settings_state.music_gate = 0;
    audio_settings_state.effects_gate = 0;
    // An effect is playing, so the zeros must come from the closed gates and not from idle
    // channels.
    ASSERT_GE(native_audio_effect_start(9), 0);
    // Fills both buffers with a nonzero value, so the zeros found later were really written by the
    // frame.
    std::memset(audio_source_output, 0x55, sizeof audio_source_output);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(audio_source_frame.output_index, uint32_t(i));
        ASSERT_EQ(audio_frame(), nullptr);
        for (int s = 0; s < 352; ++s)
            ASSERT_EQ(audio_source_output[i][s], 0) << "buffer " << i << " sample " << s;
    }
    EXPECT_EQ(audio_source_frame.output_index, 0u);
    EXPECT_EQ(audio_counters.audio_frames, 2u);
    EXPECT_EQ(audio_counters.audio_pcm_hash, zeros_hash(2));
    EXPECT_EQ(audio_counters.audio_nonzero_samples, 0u);
    EXPECT_EQ(audio_counters.audio_nonzero_frames, 0u);
    EXPECT_EQ(audio_counters.music_frames, 0u);
    EXPECT_EQ(taxi_platform_audio_fake_queued(&device), 2u);
    EXPECT_EQ(audio_source_frame.effects_mixed, 0);
}

// Music and effects: the tracker ticks on 6 frames of 7, the frame is the
// 8-bit conversion of the mix, and frames go to the capture instead of the
// host while it is set.
TEST_F(AudioFrame, MusicAndEffectsAreMixedConvertedAndCaptured)
{
    initialize();
    ASSERT_EQ(taxi_music_tracker_start(&music_tracker, &music_asset, 63), 1);
    music_tracker.enabled = 1;
    ASSERT_GE(native_audio_effect_start(9), 0);
    capture c;
    // The capture holds the address of a local, so no frame may run with it once this test has
    // returned.
    native_audio_capture = {capture_write, &c};
    for (int i = 0; i < 14; ++i) {
        ASSERT_EQ(audio_frame(), nullptr) << "frame " << i;
        if (i == 0) {
            EXPECT_EQ(audio_source_frame.effects_mixed, 1);
        }
    }
    // 14 frames are two rounds of 7 with 6 ticks each, while music is mixed in all 14.
    EXPECT_EQ(audio_counters.music_dispatches, 12u);
    EXPECT_EQ(audio_counters.music_frames, 14u);
    EXPECT_GT(audio_counters.music_nonzero_samples, 0u);
    EXPECT_GT(audio_counters.audio_nonzero_frames, 0u);
    ASSERT_EQ(c.bytes.size(), 14u * 352);
    EXPECT_EQ(audio_counters.audio_pcm_hash, taxi_audio_hash(TAXI_AUDIO_HASH_BASIS, c.bytes.data(), c.bytes.size()));
    // The last frame has index 13, which is odd, so it went to output buffer 1.
    EXPECT_EQ(std::memcmp(c.bytes.data() + 13 * 352, audio_source_output[1], 352), 0);
    // The last frame is the conversion of the mix that made it.
    std::vector<int8_t> converted(352);
    // The mix buffer keeps the last frame only until the next one runs, so this check has to come
    // before the failing call below.
    ASSERT_EQ(taxi_audio_convert(audio_source_mix, converted.data(), 352), 0);
    EXPECT_EQ(std::memcmp(converted.data(), audio_source_output[1], 352), 0);

    c.answer_short = 1;
    EXPECT_STREQ(audio_frame(), "Native audio capture write failed.");
}

// A host whose ring stays full for 1,000 ms ends the run, and the frame is
// counted as busy, not dropped silently.
TEST_F(AudioFrame, AFullHostForASecondEndsTheRun)
{
    audio_preview = 1;
    initialize();
    // The first 20 frames fill the queue; the 21st finds no room and waits.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(audio_frame(), nullptr) << "frame " << i;
    EXPECT_STREQ(audio_frame(), "Native audio output queue timed out; source frame not discarded.");
    EXPECT_EQ(audio_counters.audio_busy, 1u);
    // The refused frame is counted as busy only, so the frame count stays at 20.
    EXPECT_EQ(audio_counters.audio_frames, 20u);
    // The wait runs on the fixture's fake clock, so the test does not take a real second.
    EXPECT_GE(clock_fake.slept_ms, 1000u);
    device.fail_reset = 0;
    // A stopped host fails at once with another text than a full one.
    taxi_audio_host_stop(audio_host);
    EXPECT_STREQ(audio_frame(), "Native audio output write failed.");
}

TEST(AudioFrameStep, RefusesBadControlsAndBuffers)
{
    // The gates stay 0 at first, so the zeroed tracker, music asset and bank are enough for a
    // successful step.
    taxi_audio_source_frame control{};
    control.rate = TAXI_AUDIO_OUTPUT_RATE;
    control.output_enabled = 1;
    taxi_music_tracker tracker{};
    taxi_music_asset *asset = new taxi_music_asset{};
    uint16_t pitch[768] = {};
    taxi_music_context context{};
    taxi_audio_channel channels[4] = {};
    taxi_audio_asset *bank = new taxi_audio_asset{};
    int16_t mix[352];
    int8_t a[352], b[352];
    const taxi_audio_output_buffer outputs[2] = {{a, 352}, {b, 352}};
    uint8_t ticked = 0;
    // Only the mix capacity is a parameter; the other faults are set in `control`, which the
    // lambda holds by reference, and are put right before the next case.
    auto step = [&](uint32_t capacity) {
        return taxi_audio_frame_step(&control, &tracker, asset, pitch, &context, channels, bank, mix, capacity,
                                     outputs, &ticked);
    };
    EXPECT_EQ(step(352), 0);
    EXPECT_EQ(control.output_index, 1u);
    // One sample less than the 352 bytes of an output buffer.
    EXPECT_EQ(step(351), -1);
    // There are two output buffers, so only the indexes 0 and 1 are valid.
    control.output_index = 2;
    EXPECT_EQ(step(352), -1);
    control.output_index = 0;
    control.rate = 0;
    EXPECT_EQ(step(352), -1);
    control.rate = TAXI_AUDIO_OUTPUT_RATE;
    // Converting needs a length that is a multiple of 4.
    control.effects_gate = control.effects_enabled = 1;
    // 350 leaves a remainder of 2 when divided by 4. The same call with 352-byte buffers succeeds
    // below, so the length alone causes the refusal.
    const taxi_audio_output_buffer odd[2] = {{a, 350}, {b, 350}};
    EXPECT_EQ(taxi_audio_output(&control, odd, mix, 352, 1, 0, 0, 1, 1), -1);
    EXPECT_EQ(taxi_audio_output(&control, outputs, mix, 352, 1, 0, 0, 1, 1), 0);
    delete asset;
    delete bank;
}
