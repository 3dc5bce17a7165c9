/*
 * Drives the host's keyboard fallback and key sampling through their globals, such as
 * native_keyboard, driving_buttons and source_frame_active. The fixture points native_keyboard at
 * a fake window whose keys hold() sets, and resets the globals before and after each test so that
 * no test sees another's keys. The sampler takes active-low key words, which active_low() builds,
 * while name_device_mask answers active-high. Setting source_frame_active makes the keyboard
 * actions read 0 and the sampler leave its state alone.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/clock/host_time.h"
#include "host/input/input.h"
#include "host/input/native_input.h"
#include "host/source/source_frame.h"

namespace {

// The keyboard comes from the platform's fake window system.
class NativeInput : public testing::Test {
protected:
    std::unique_ptr<taxi_platform_window_fake> fake{new taxi_platform_window_fake};
    taxi_platform_window_ops ops = {};

    void SetUp() override
    {
        taxi_platform_window_fake_init(fake.get());
        taxi_platform_window_ops_fake(&ops, fake.get());
        native_keyboard = &ops;
        driving_buttons = {};
        source_frame_active = 0;
        native_elapsed_time = 0;
        live_input_delta = 1;
        input_time_trace = nullptr;
    }
    void TearDown() override
    {
        // ops and fake die with the fixture, so the global must not keep pointing at them.
        native_keyboard = nullptr;
        driving_buttons = {};
        source_frame_active = 0;
        native_elapsed_time = 0;
        live_input_delta = 1;
        input_time_trace = nullptr;
    }
    void hold(int vk, bool down = true) { fake->keys_down[vk] = down ? 1 : 0; }
};

// A clear bit means down: B is bit 1, so B alone gives 0x3FD, the 1021 in the sampling trace.
uint16_t active_low(uint16_t down) { return static_cast<uint16_t>(~down & TAXI_KEY_ALL); }

} // namespace

TEST_F(NativeInput, KeyboardBacksUpTheDrivingActions)
{
    const struct {
        int vk;
        uint32_t action;
    } keys[] = {{TAXI_VK_LEFT, 0}, {TAXI_VK_RIGHT, 1}, {TAXI_VK_UP, 2}, {TAXI_VK_DOWN, 3}, {'D', 4}, {'S', 5}};
    for (const auto &k : keys) {
        // All six actions must read 0 first, which also shows that the key released in the
        // previous round no longer counts.
        for (uint32_t action = 0; action < 6; ++action)
            EXPECT_EQ(native_host_action(0, action, 1), 0) << action;
        hold(k.vk);
        for (uint32_t action = 0; action < 6; ++action)
            EXPECT_EQ(native_host_action(0, action, 1), action == k.action ? 1 : 0) << k.vk << " " << action;
        EXPECT_EQ(native_host_action(0, k.action, 0), 0) << "keyboard not allowed";
        source_frame_active = 1;
        EXPECT_EQ(native_host_action(0, k.action, 1), 0) << "the handheld-structured path owns the input";
        source_frame_active = 0;
        hold(k.vk, false);
    }
    hold('D');
    EXPECT_EQ(native_host_action(0, 6, 1), 0) << "Select has no keyboard fallback";

    // The key model answers first, with or without the keyboard.
    sample_native_driving_buttons(active_low(TAXI_KEY_MASK_A), 1);
    EXPECT_EQ(native_host_action(0, 2, 0), 1);
    EXPECT_EQ(native_host_action(2, 2, 0), 0) << "layout 2 accelerates with R";
    // D is still held in the fake, so the 0 below comes from the missing keyboard.
    native_keyboard = nullptr;
    EXPECT_EQ(native_host_action(0, 4, 1), 0) << "no keyboard reads every key as up";
}

TEST_F(NativeInput, LiveSamplingStepsByFramesOrTheElapsedDelta)
{
    std::FILE *trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    input_time_trace = trace;

    // The press loads the countdown with 60. The held samples then take off the 3 frames, giving
    // 57, and live_input_delta's 5 once native_elapsed_time is set, giving 52.
    sample_native_driving_buttons(active_low(TAXI_KEY_MASK_B), 3);
    EXPECT_EQ(driving_buttons.countdown[1], 60);
    sample_native_driving_buttons(active_low(TAXI_KEY_MASK_B), 3);
    EXPECT_EQ(driving_buttons.countdown[1], 57);
    native_elapsed_time = 1;
    live_input_delta = 5;
    sample_native_driving_buttons(active_low(TAXI_KEY_MASK_B), 3);
    EXPECT_EQ(driving_buttons.countdown[1], 52) << "native elapsed time steps by the presented delta";

    source_frame_active = 1;
    const taxi_input_state before = driving_buttons;
    sample_native_driving_buttons(active_low(0), 3);
    EXPECT_EQ(driving_buttons.raw, before.raw);
    EXPECT_EQ(driving_buttons.countdown[1], 52);

    // Each sample that ran wrote its frames, the step used and the raw keys; the fourth call left
    // no line. A stream needs the rewind between writing and reading. Nothing may sample after the
    // fclose, because input_time_trace keeps the closed stream until TearDown.
    std::rewind(trace);
    char text[128] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, trace);
    std::fclose(trace);
    EXPECT_EQ(std::string(text, n), "3 3 1021\n3 3 1021\n3 5 1021\n");
}

TEST_F(NativeInput, MenuMaskJoinsPadAndKeyboard)
{
    taxi_xbox_pad pad = {};
    pad.connected = 1;
    pad.keys = active_low(TAXI_KEY_MASK_UP | TAXI_KEY_MASK_R);
    EXPECT_EQ(name_device_mask(&pad), TAXI_KEY_MASK_UP | TAXI_KEY_MASK_R);

    hold('Z');
    hold('X');
    hold(TAXI_VK_RETURN);
    hold(TAXI_VK_RIGHT);
    hold(TAXI_VK_LEFT);
    hold(TAXI_VK_UP);   // added by the callers that want it
    hold(TAXI_VK_DOWN);
    const uint16_t keyboard = TAXI_KEY_MASK_A | TAXI_KEY_MASK_B | TAXI_KEY_MASK_START | TAXI_KEY_MASK_RIGHT | TAXI_KEY_MASK_LEFT;
    // The keyboard's Up and Down stay out of the mask. The Up bit here is the pad's, and it goes
    // when the pad disconnects.
    EXPECT_EQ(name_device_mask(&pad), keyboard | TAXI_KEY_MASK_UP | TAXI_KEY_MASK_R);
    pad.connected = 0;
    EXPECT_EQ(name_device_mask(&pad), keyboard) << "a disconnected pad adds nothing";
    EXPECT_EQ(name_device_mask(nullptr), keyboard);
}
