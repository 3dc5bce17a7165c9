#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/clock/frame_audio.h"

namespace {

int record_vblank(void *user, uint32_t argument)
{
    static_cast<std::vector<uint32_t> *>(user)->push_back(argument);
    return argument == 0xBAD ? -1 : 0;
}

} // namespace

// An event runs the audio frame step over the record's operands, then the
// callback site, then signals the wait; a failing site fails the event.
TEST(FrameAudio, AnEventMakesOneFrameCallsBackAndSignalsTheWait)
{
    taxi_frame_event_state event{};
    ASSERT_EQ(taxi_frame_event_register(&event, 0), 0);
    taxi_audio_source_frame control{};
    control.rate = TAXI_AUDIO_OUTPUT_RATE;
    control.output_enabled = 1;
    control.effects_gate = 1;
    control.effects_enabled = 1;
    control.effects_volume = 64;
    taxi_music_tracker tracker{};
    auto asset = std::make_unique<taxi_music_asset>();
    uint16_t pitch[768] = {};
    taxi_music_context context{};
    taxi_audio_channel channels[4] = {};
    auto bank = std::make_unique<taxi_audio_asset>();
    // One plain sound of 400 samples of 64 (with its 256 tail samples).
    std::vector<uint8_t> data(656, 64);
    bank->sounds[0] = {TAXI_AUDIO_OUTPUT_RATE, 0, 400, data.data(), data.size()};
    ASSERT_EQ(taxi_audio_channel_start(channels, &bank->sounds[0], TAXI_AUDIO_OUTPUT_RATE, 0, 0), 0);
    int16_t mix[352];
    int8_t a[352] = {}, b[352] = {};
    const taxi_audio_output_buffer outputs[2] = {{a, 352}, {b, 352}};
    taxi_frame_audio_delivery d{&event,   &control, &tracker, asset.get(), pitch, &context, channels,
                                bank.get(), mix,    352,      outputs,     0x1234, 0,        nullptr,
                                nullptr};
    taxi_frame_wait_state wait{1, 0};

    ASSERT_EQ(taxi_frame_audio_deliver(&d, &wait), 0);
    EXPECT_EQ(event.counter, 1u);
    EXPECT_EQ(event.value, 0x1234u);
    EXPECT_EQ(wait.flags, TAXI_FRAME_WAIT_VBLANK_SEEN);
    // 64 x 64 / 64 = 64 per sample, 4,096 in the mix, 64 in the frame.
    EXPECT_EQ(a[0], 64);
    EXPECT_EQ(a[351], 64);
    EXPECT_EQ(control.output_index, 1u);
    EXPECT_EQ(d.ticked, 0);

    std::vector<uint32_t> calls;
    d.vblank = record_vblank;
    d.vblank_user = &calls;
    ASSERT_EQ(taxi_frame_event_register(&event, 0x0800ABCDu), 0);
    wait.flags = 0;
    ASSERT_EQ(taxi_frame_audio_deliver_after_counter(&d, &wait, 2), 0);
    EXPECT_EQ(calls, (std::vector<uint32_t>{0x0800ABCDu}));
    EXPECT_EQ(b[0], 64);
    EXPECT_EQ(b[47], 64) << "the sound's last 48 samples";
    EXPECT_EQ(b[48], 0);
    EXPECT_EQ(taxi_frame_audio_deliver_after_counter(&d, &wait, 9), -1);

    // A failing callback fails the event before the wait is signalled; so
    // does an unknown callback site without a VBlank callback.
    ASSERT_EQ(taxi_frame_event_register(&event, 0xBAD), 0);
    wait.flags = 0;
    EXPECT_EQ(taxi_frame_audio_deliver(&d, &wait), -1);
    EXPECT_EQ(wait.flags, 0);
    d.vblank = nullptr;
    ASSERT_EQ(taxi_frame_event_register(&event, 0x0800ABCDu), 0);
    EXPECT_EQ(taxi_frame_audio_deliver(&d, &wait), -1);
    // A refused frame step fails the event at its first site.
    control.output_index = 2;
    ASSERT_EQ(taxi_frame_event_register(&event, 0), 0);
    EXPECT_EQ(taxi_frame_audio_deliver(&d, &wait), -1);
    EXPECT_EQ(wait.flags, 0);
}
