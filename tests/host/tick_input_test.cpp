/*
 * Feeds pad samples and scripted steering through taxi_tick_input_assemble and checks the drive
 * command and driver input that come out. A live tick takes its controls from the pad, while a
 * scripted one takes them from the script's steering value. In both, the route probe can call for
 * the brake. The second test follows the gear counter, which the caller owns and the assembly
 * advances through a pointer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/tick_input.h"

// Tick input assembly from the pad and the scripted steering.

namespace {

// Decodes a sample with the vertical stick at 0. The right trigger comes before the left in the
// arguments, in the order the decoder takes them.
taxi_xbox_pad pad_with(uint16_t buttons, int16_t stick_x, uint8_t right, uint8_t left)
{
    taxi_xbox_pad pad;
    taxi_xbox_decode(&pad, buttons, stick_x, 0, right, left);
    return pad;
}

} // namespace

TEST(TickInput, LiveAndScriptedTicks)
{
    taxi_xbox_pad none;
    taxi_xbox_disconnected(&none);
    // 31 and 30 lie on the two sides of the trigger threshold: the first accelerates and the
    // second does nothing.
    const taxi_xbox_pad trigger = pad_with(0, 0, 31, 0);
    const taxi_xbox_pad light = pad_with(0, 0, 30, 0);
    const taxi_xbox_pad stick = pad_with(0, -20000, 0, 200);
    // One tick's source settings and the output expected from them. In bits, 0x01 is left, 0x02
    // right, 0x04 accelerate and 0x08 brake, so stick left with the left trigger gives 0x09 and
    // scripted right gives 0x06. A scripted tick accelerates by itself unless the probe brakes,
    // which leaves 0x08 alone.
    struct input_case {
        const char *name;
        const taxi_xbox_pad *pad;
        uint8_t scripted, layout, probe, probe_brake;
        int32_t steer;
        uint8_t bits, accelerate, brake;
        bool steering; // analog steering from the stick
    };
    const std::vector<input_case> cases = {
        {"disconnected, no keys", &none, 0, 0, 0, 0, 0, 0x00, 0, 0, false},
        {"right trigger 31 in layout 1", &trigger, 0, 1, 0, 0, 0, 0x04, 1, 0, false},
        {"right trigger 30", &light, 0, 0, 0, 0, 0, 0x00, 0, 0, false},
        {"stick left, left trigger", &stick, 0, 0, 0, 0, 0, 0x09, 0, 1, true},
        {"live route probe braking", &none, 0, 0, 1, 1, 0, 0x08, 0, 1, false},
        {"scripted steering right", &stick, 1, 0, 0, 0, 5, 0x06, 1, 0, false},
        {"scripted steering left", &none, 1, 0, 0, 0, -1, 0x05, 1, 0, false},
        {"scripted probe brake", &none, 1, 0, 1, 1, 0, 0x08, 0, 1, false},
    };
    for (const input_case &c : cases) {
        taxi_tick_input_source src{};
        src.pad = c.pad;
        src.scripted = c.scripted;
        src.layout = c.layout;
        src.route_probe_active = c.probe;
        src.route_probe_brake = c.probe_brake;
        src.script_steer = c.steer;
        // Distinct values for the settings byte, the delta and the tick count, so that swapped
        // fields would show up in the checks below.
        src.settings_byte = 0x44;
        src.global_delta = 2;
        src.ticks = 3;
        taxi_drive_command command{};
        command.camera = 0x02;
        taxi_driver_input input{};
        taxi_tick_input_result result{};
        ASSERT_EQ(taxi_tick_input_assemble(&src, &command, &input, &result), 0) << c.name;
        EXPECT_EQ(command.bits, c.bits) << c.name;
        EXPECT_EQ(input.accelerate, c.accelerate) << c.name;
        EXPECT_EQ(input.brake, c.brake) << c.name;
        EXPECT_EQ(command.steering != 0, c.steering) << c.name;
        EXPECT_EQ(command.camera & 0x02, 0x02) << c.name << ": the camera command carries over";
        EXPECT_EQ(input.drive | input.reverse, 0) << c.name;
        EXPECT_EQ(input.start_flag, 0x44) << c.name;
        EXPECT_EQ(input.delta, 2) << c.name;
        EXPECT_EQ(input.ticks, 3) << c.name;
        EXPECT_EQ(result.query, uint32_t(c.layout)) << c.name;
        // Held keys are the pad's own keys (the triggers press none): the
        // stick holds Left.
        uint32_t held = 0;
        // Packs the held array into one word, bit k for key k, so a single comparison also catches
        // keys that should not be held.
        for (int k = 0; k < TAXI_KEYS; ++k)
            held |= uint32_t(input.held[k]) << k;
        // This holds for the scripted row with the stick sample too: the script steers right with
        // 0x06 while the pad's own Left key is still reported as held.
        EXPECT_EQ(held, c.pad == &stick ? 1u << TAXI_KEY_LEFT : 0u) << c.name;
    }
    taxi_drive_command command{};
    taxi_driver_input input{};
    taxi_tick_input_result result{};
    // A zeroed source has a null pad, which is refused with -1.
    taxi_tick_input_source src{};
    EXPECT_EQ(taxi_tick_input_assemble(&src, &command, &input, &result), -1) << "no pad sample";
}

// Scripted challenge ticks ask for the drive gear on every 60th such tick
// (from the first); the game-start sequence and live ticks do not count.
TEST(TickInput, ScriptedChallengeTicksAskForTheDriveGear)
{
    taxi_xbox_pad none;
    taxi_xbox_disconnected(&none);
    // The counter is tested before it is raised: 0 and 120 are multiples of 60 and ask for the
    // gear, while 59 does not and becomes 60.
    struct gear_case {
        const char *name;
        uint8_t scripted, start_running;
        uint32_t counter, drive, counter_after;
    };
    const gear_case cases[] = {
        {"first tick", 1, 0, 0, 1, 1},
        {"between", 1, 0, 59, 0, 60},
        {"sixtieth", 1, 0, 120, 1, 121},
        {"start sequence", 1, 1, 0, 0, 0},
        {"live tick", 0, 0, 0, 0, 0},
    };
    for (const gear_case &c : cases) {
        // A copy per case, because the assembly writes the new count back through gear_tick.
        uint32_t counter = c.counter;
        taxi_tick_input_source src{};
        src.pad = &none;
        src.scripted = c.scripted;
        // Set in all rows, so only the scripted and start_running flags decide whether a tick
        // counts.
        src.challenge = 1;
        src.start_running = c.start_running;
        src.gear_tick = &counter;
        src.ticks = 1;
        taxi_drive_command command{};
        taxi_driver_input input{};
        taxi_tick_input_result result{};
        ASSERT_EQ(taxi_tick_input_assemble(&src, &command, &input, &result), 0) << c.name;
        EXPECT_EQ(input.drive, c.drive) << c.name;
        EXPECT_EQ(input.reverse, 0) << c.name;
        EXPECT_EQ(counter, c.counter_after) << c.name;
    }
}
