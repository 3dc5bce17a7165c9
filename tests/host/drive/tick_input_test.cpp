#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/menus/bound_pause.h"
#include "host/drive/drive_challenge_branch.h"
#include "host/drive/drive_tick.h"
#include "host/input/native_input.h"
#include "host/drive/tick_input.h"
#include "tests/host/drive_fixture.h"
#include "tests/rules/challenge_inserts.h"

// Tick input assembly from the pad and the scripted steering.

namespace {

taxi_xbox_pad pad_with(uint16_t buttons, int16_t stick_x, uint8_t right, uint8_t left)
{
    taxi_xbox_pad pad;
    taxi_xbox_decode(&pad, buttons, stick_x, 0, right, left);
    return pad;
}

// One assembly; the command record starts with `camera`, the camera command
// carried over from the tick before.
struct assembled {
    int status;
    taxi_drive_command command;
    taxi_driver_input input;
    taxi_tick_input_result result;
};

assembled assemble(const taxi_tick_input_source &src, uint8_t camera = 0)
{
    assembled a{};
    a.command.camera = camera;
    a.status = taxi_tick_input_assemble(&src, &a.command, &a.input, &a.result);
    return a;
}

} // namespace

TEST(TickInput, LiveAndScriptedTicks)
{
    taxi_xbox_pad none;
    taxi_xbox_disconnected(&none);
    const taxi_xbox_pad trigger = pad_with(0, 0, 31, 0);
    const taxi_xbox_pad light = pad_with(0, 0, 30, 0);
    const taxi_xbox_pad stick = pad_with(0, -20000, 0, 200);
    struct input_case {
        const char *name;
        const taxi_xbox_pad *pad;
        uint8_t scripted, layout, probe, probe_brake;
        int32_t steer;
        uint8_t bits, accelerate, brake;
        bool steering; // analog steering from the stick
        uint32_t held; // active-high held keys
    };
    constexpr uint32_t kA = 1u << TAXI_KEY_INDEX_A, kB = 1u << TAXI_KEY_INDEX_B, kLeft = 1u << TAXI_KEY_INDEX_LEFT;
    const std::vector<input_case> cases = {
        {"disconnected, no keys", &none, 0, 0, 0, 0, 0, 0x00, 0, 0, false, 0},
        {"right trigger 31 in layout 1", &trigger, 0, 1, 0, 0, 0, 0x04, 1, 0, false, kA},
        {"right trigger 30", &light, 0, 0, 0, 0, 0, 0x00, 0, 0, false, 0},
        {"stick left, left trigger", &stick, 0, 0, 0, 0, 0, 0x09, 0, 1, true, kLeft | kB},
        {"live route probe braking", &none, 0, 0, 1, 1, 0, 0x08, 0, 1, false, 0},
        {"scripted steering right", &stick, 1, 0, 0, 0, 5, 0x06, 1, 0, false, kLeft | kB},
        {"scripted steering left", &none, 1, 0, 0, 0, -1, 0x05, 1, 0, false, 0},
        {"scripted probe brake", &none, 1, 0, 1, 1, 0, 0x08, 0, 1, false, 0},
    };
    for (const input_case &c : cases) {
        taxi_tick_input_source src{};
        src.pad = c.pad;
        src.scripted = c.scripted;
        src.layout = c.layout;
        src.route_probe_active = c.probe;
        src.route_probe_brake = c.probe_brake;
        src.script_steer = c.steer;
        src.settings_byte = 0x44;
        src.global_delta = 2;
        src.ticks = 3;
        const assembled a = assemble(src, 0x02);
        ASSERT_EQ(a.status, 0) << c.name;
        const taxi_drive_command &command = a.command;
        const taxi_driver_input &input = a.input;
        EXPECT_EQ(command.bits, c.bits) << c.name;
        EXPECT_EQ(input.accelerate, c.accelerate) << c.name;
        EXPECT_EQ(input.brake, c.brake) << c.name;
        EXPECT_EQ(command.steering != 0, c.steering) << c.name;
        EXPECT_EQ(command.camera & 0x02, 0x02) << c.name << ": the camera command carries over";
        EXPECT_EQ(input.drive | input.reverse, 0) << c.name;
        EXPECT_EQ(input.rule_byte, 0x44) << c.name;
        EXPECT_EQ(input.delta, 2) << c.name;
        EXPECT_EQ(input.ticks, 3) << c.name;
        EXPECT_EQ(a.result.query, uint32_t(c.layout)) << c.name;
        // Held keys are the pad's driving keys: the stick holds Left and a
        // trigger beyond 30 holds A or B, as the key model sees them.
        uint32_t held = 0;
        for (int k = 0; k < TAXI_KEY_COUNT; ++k)
            held |= uint32_t(input.held[k]) << k;
        EXPECT_EQ(held, c.held) << c.name;
    }
    EXPECT_EQ(assemble(taxi_tick_input_source{}).status, -1) << "no pad sample";
}

// Scripted challenge ticks ask for the drive gear on every 60th such tick
// (from the first); the game-start sequence and live ticks do not count.
TEST(TickInput, ScriptedChallengeTicksAskForTheDriveGear)
{
    taxi_xbox_pad none;
    taxi_xbox_disconnected(&none);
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
        uint32_t counter = c.counter;
        taxi_tick_input_source src{};
        src.pad = &none;
        src.scripted = c.scripted;
        src.challenge = 1;
        src.start_running = c.start_running;
        src.gear_tick = &counter;
        src.ticks = 1;
        const assembled a = assemble(src);
        ASSERT_EQ(a.status, 0) << c.name;
        const taxi_driver_input &input = a.input;
        EXPECT_EQ(input.drive, c.drive) << c.name;
        EXPECT_EQ(input.reverse, 0) << c.name;
        EXPECT_EQ(counter, c.counter_after) << c.name;
    }
}

namespace {

// The active-high held keys of a driving input record.
uint16_t held_of(const taxi_driver_input &input)
{
    uint16_t held = 0;
    for (int k = 0; k < TAXI_KEY_COUNT; ++k)
        held = uint16_t(held | (input.held[k] << k));
    return held;
}

// What one scripted tick gave.
struct tick_out {
    uint8_t bits;
    int16_t steering;
    uint16_t held;
    uint8_t drive, reverse;
    bool operator==(const tick_out &) const = default;
};

std::ostream &operator<<(std::ostream &os, const tick_out &t)
{
    return os << "bits " << int(t.bits) << " steering " << t.steering << " held " << t.held << " drive "
              << int(t.drive) << " reverse " << int(t.reverse);
}

// Runs scripted ticks in control layout 1 (every action held-based) without a
// pad; `start` marks the ticks of the game-start sequence.
std::vector<tick_out> scripted_ticks(taxi_tick_replays *replays, const std::string &start)
{
    clear_native_driving_buttons();
    taxi_xbox_pad none;
    taxi_xbox_disconnected(&none);
    std::vector<tick_out> out;
    for (char c : start) {
        taxi_tick_input_source src{};
        src.pad = &none;
        src.scripted = 1;
        src.layout = 1;
        src.start_running = c == 'S';
        src.ticks = 1;
        src.replays = replays;
        const assembled a = assemble(src);
        EXPECT_EQ(a.status, 0);
        out.push_back({a.command.bits, a.command.steering, held_of(a.input), a.input.drive, a.input.reverse});
    }
    return out;
}

} // namespace

// Each replay replaces the scripted full throttle by its entries, one a
// tick; the game-start sequence and an exhausted replay give their fixed
// inputs and leave the cursor alone. Masks: bits 0-3 steer left, right,
// accelerate, brake; bit 4 drive gear, bit 5 reverse gear.
TEST(TickInput, ReplaysDriveTheScriptedTicks)
{
    static const uint8_t flag_masks[] = {0x15, 0x2A};
    static const uint8_t turn_masks[] = {0x16, 0x05};
    static const int16_t turn_analog[] = {-100, 192};
    static const uint16_t turn_held[] = {0x201, 0x020};
    static const uint8_t ball_masks[] = {0x25};
    static const int16_t ball_analog[] = {150};
    // Raw drift words, active-high: A + Left + R (accelerate, steer left,
    // drive gear in layout 1), then B + L (brake, reverse gear).
    static const uint16_t drift_raw[] = {0x121, 0x202};
    static taxi_xbox_pad drift_pads[2];
    taxi_xbox_decode(&drift_pads[0], 0, -20000, 0, 200, 0); // stick left, right trigger
    taxi_xbox_decode(&drift_pads[1], 0x1000, 0, 0, 0, 31);  // A, left trigger 31
    const int16_t stick_left = int16_t(taxi_xbox_steering_command(-20000));
    ASSERT_GT(stick_left, 0);

    struct replay_case {
        const char *name;
        void (*open)(taxi_tick_replays *);
        std::string start;
        std::vector<tick_out> expected;
        uint32_t index_after;
        uint32_t taxi_tick_replays::*index;
    };
    const std::vector<replay_case> cases = {
        {"Flag: masks, then 0 when exhausted",
         [](taxi_tick_replays *r) { r->flag_masks = flag_masks, r->flag_count = 2; }, "S---",
         {{0x00, 0, 0, 0, 0}, {0x05, 0, 0, 1, 0}, {0x0A, 0, 0, 0, 1}, {0x00, 0, 0, 0, 0}}, 2,
         &taxi_tick_replays::flag_index},
        {"Turn: masks, analog and held; exhausted brakes",
         [](taxi_tick_replays *r) {
             r->turn_masks = turn_masks, r->turn_analog = turn_analog, r->turn_held = turn_held, r->turn_count = 2;
         },
         "S----",
         {{0x04, 0, 0, 0, 0}, {0x06, -100, 0x201, 1, 0}, {0x05, 192, 0x020, 0, 0}, {0x08, 0, 0, 0, 0},
          {0x08, 0, 0, 0, 0}},
         2, &taxi_tick_replays::turn_index},
        {"Ball: mask and analog, 0 and 0 when exhausted",
         [](taxi_tick_replays *r) { r->ball_masks = ball_masks, r->ball_analog = ball_analog, r->ball_count = 1; },
         "S--", {{0x00, 0, 0, 0, 0}, {0x05, 150, 0, 0, 1}, {0x00, 0, 0, 0, 0}}, 1, &taxi_tick_replays::ball_index},
        {"Drift raw: the key model answers; A during the start",
         [](taxi_tick_replays *r) { r->drift_raw = drift_raw, r->drift_count = 2; }, "S---",
         {{0x04, 0, 0x001, 0, 0}, {0x05, 0, 0x121, 1, 0}, {0x08, 0, 0x202, 0, 1}, {0x00, 0, 0, 0, 0}}, 2,
         &taxi_tick_replays::drift_index},
        {"Drift pad: triggers, stick and keys; a full trigger during the start",
         [](taxi_tick_replays *r) { r->drift_pads = drift_pads, r->drift_xbox = 1, r->drift_count = 2; }, "S---",
         {{0x04, 0, 0, 0, 0}, {0x05, stick_left, 0x020, 0, 0}, {0x0C, 0, 0x001, 0, 0}, {0x00, 0, 0, 0, 0}}, 2,
         &taxi_tick_replays::drift_index},
    };
    for (const replay_case &c : cases) {
        taxi_tick_replays replays{};
        c.open(&replays);
        const std::vector<tick_out> got = scripted_ticks(&replays, c.start);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t t = 0; t < got.size(); ++t)
            EXPECT_EQ(got[t], c.expected[t]) << c.name << ", tick " << t;
        EXPECT_EQ(replays.*c.index, c.index_after) << c.name;
    }
}

// The gear scripts' tick windows, the Jump retry script's pedals, and the
// gear sequence's refusal on a live tick.
TEST(TickInput, GearScriptsAskInTheirWindows)
{
    taxi_xbox_pad none;
    taxi_xbox_disconnected(&none);
    struct gear_case {
        const char *name;
        uint8_t sequence, retry, reward, challenge;
        uint32_t gear_tick, reward_tick;
        uint8_t drive, reverse, accelerate;
    };
    const gear_case cases[] = {
        {"sequence before its window", 1, 0, 0, 0, 58, 0, 0, 0, 1},
        {"sequence reverse from 59", 1, 0, 0, 0, 59, 0, 0, 1, 1},
        {"sequence reverse to 68", 1, 0, 0, 0, 68, 0, 0, 1, 1},
        {"sequence drive from 69", 1, 0, 0, 0, 69, 0, 1, 0, 1},
        {"sequence drive to 78", 1, 0, 0, 0, 78, 0, 1, 0, 1},
        {"sequence after its window", 1, 0, 0, 0, 79, 0, 0, 0, 1},
        {"retry: coasts and asks drive on 4", 0, 3, 0, 1, 4, 0, 1, 0, 0},
        {"retry: accelerates from 5", 0, 3, 0, 1, 5, 0, 0, 0, 1},
        {"retry: coasts on 0 of the next cycle", 0, 3, 0, 1, 60, 0, 0, 0, 0},
        {"retry: drive again on 64", 0, 3, 0, 1, 64, 0, 1, 0, 0},
        {"reward before its window", 0, 0, 1, 0, 0, 59, 0, 0, 1},
        {"reward reverse 60..69", 0, 0, 1, 0, 0, 69, 0, 1, 1},
        {"reward drive 70..79", 0, 0, 1, 0, 0, 70, 1, 0, 1},
        {"reward after its window", 0, 0, 1, 0, 0, 80, 0, 0, 1},
        {"reward in the next cycle", 0, 0, 1, 0, 0, 240, 0, 1, 1},
    };
    for (const gear_case &c : cases) {
        taxi_tick_scripts scripts{};
        scripts.gear_input_sequence = c.sequence;
        scripts.jump_retry_check = c.retry;
        scripts.reward_drive_running = c.reward;
        scripts.reward_drive_tick = c.reward_tick;
        uint32_t gear_tick = c.gear_tick;
        taxi_tick_input_source src{};
        src.pad = &none;
        src.scripted = 1;
        src.challenge = c.challenge;
        src.gear_tick = &gear_tick;
        src.scripts = &scripts;
        src.ticks = 1;
        const assembled a = assemble(src);
        ASSERT_EQ(a.status, 0) << c.name;
        const taxi_drive_command &command = a.command;
        const taxi_driver_input &input = a.input;
        EXPECT_EQ(input.drive, c.drive) << c.name;
        EXPECT_EQ(input.reverse, c.reverse) << c.name;
        EXPECT_EQ(input.accelerate, c.accelerate) << c.name;
        EXPECT_EQ(command.bits, c.accelerate << 2) << c.name;
        EXPECT_EQ(gear_tick, c.gear_tick + (c.sequence || c.challenge)) << c.name;
        EXPECT_EQ(scripts.reward_drive_tick, c.reward_tick + c.reward) << c.name;
        // A gear script asks gears only: no key is held for it.
        for (int k = 0; k < TAXI_KEY_COUNT; ++k)
            EXPECT_EQ(input.held[k], 0) << c.name << ", key " << k;
    }

    taxi_tick_scripts scripts{};
    scripts.gear_input_sequence = 1;
    uint32_t gear_tick = 0;
    taxi_tick_input_source src{};
    src.pad = &none;
    src.gear_tick = &gear_tick;
    src.scripts = &scripts;
    const assembled a = assemble(src);
    EXPECT_EQ(a.status, -3);
    EXPECT_STREQ(a.result.failure, "Gear input sequence requires ordinary scripted driving.");
    EXPECT_EQ(gear_tick, 0u);
}

// The route probe's analog command replaces the stick; the analog trace lets
// a scripted tick steer from a connected pad.
TEST(TickInput, AnalogSteeringSources)
{
    const taxi_xbox_pad stick = pad_with(0, -20000, 0, 0);
    const int16_t from_stick = int16_t(taxi_xbox_steering_command(-20000));
    struct analog_case {
        const char *name;
        uint8_t scripted, trace, probe, speed_steering;
        int16_t steering;
    };
    const analog_case cases[] = {
        {"live stick", 0, 0, 0, 0, from_stick},
        {"scripted ignores the stick", 1, 0, 0, 0, 0},
        {"scripted with the analog trace", 1, 1, 0, 0, from_stick},
        {"route probe speed steering", 0, 0, 1, 1, -77},
        {"route probe without speed steering", 0, 0, 1, 0, from_stick},
    };
    for (const analog_case &c : cases) {
        taxi_tick_scripts scripts{};
        scripts.analog_trace = c.trace;
        taxi_tick_input_source src{};
        src.pad = &stick;
        src.scripted = c.scripted;
        src.scripts = &scripts;
        src.route_probe_active = c.probe;
        src.route_probe_speed_steering = c.speed_steering;
        src.route_probe_analog = -77;
        src.ticks = 1;
        const assembled a = assemble(src);
        ASSERT_EQ(a.status, 0) << c.name;
        const taxi_drive_command &command = a.command;
        EXPECT_EQ(command.steering, c.steering) << c.name;
    }
}

TEST(TickInput, KeyboardAllowance)
{
    taxi_tick_scripts none{}, smoke{};
    smoke.game_audio_smoke = 1;
    EXPECT_EQ(taxi_tick_keyboard_allowed(nullptr, 0, 0), 1);
    EXPECT_EQ(taxi_tick_keyboard_allowed(&none, 0, 0), 1);
    EXPECT_EQ(taxi_tick_keyboard_allowed(&none, 1, 0), 0) << "attract drive";
    EXPECT_EQ(taxi_tick_keyboard_allowed(&none, 0, 1), 0) << "step replay";
    EXPECT_EQ(taxi_tick_keyboard_allowed(&smoke, 0, 0), 0) << "game audio smoke";
}

// The profile screen script sends one key on every odd tick.
TEST(TickInput, ProfileScreenScriptKeys)
{
    enum : uint16_t { A = 0x001, UP = 0x040, DOWN = 0x080 };
    struct profile_case {
        const char *name;
        uint32_t tick;
        taxi_profile_script_view view;
        uint16_t key;
    };
    const profile_case cases[] = {
        {"even tick sends nothing", 1, {0, 0, 0, 1, 1, 1, {}, 3}, 0},
        {"cross check, no selection, row 0", 0, {0, 0, 0, 1, 0, 0, {}, 3}, DOWN},
        {"cross check on row 1", 0, {0, 1, 0, 1, 0, 0, {}, 3}, A},
        {"new profile named A..", 0, {1, 0, 'A', 0, 1, 0, {}, 3}, UP},
        {"new profile named B..", 0, {1, 0, 'B', 0, 1, 0, {}, 3}, A},
        {"discard on the last option", 0, {1, 2, 'B', 0, 0, 1, {}, 3}, A},
        {"discard elsewhere", 0, {1, 1, 'B', 0, 0, 1, {}, 3}, DOWN},
        {"discard with two options", 0, {0, 1, 0, 0, 0, 1, {}, 2}, A},
        {"no check", 2, {0, 0, 0, 0, 0, 0, {}, 3}, A},
    };
    for (const profile_case &c : cases) {
        uint32_t tick = c.tick;
        EXPECT_EQ(taxi_tick_profile_script_key(&tick, &c.view), c.key) << c.name;
        EXPECT_EQ(tick, c.tick + 1) << c.name;
    }
    EXPECT_EQ(taxi_tick_profile_script_key(nullptr, &cases[0].view), 0);
}

// Through the tick: the gear sequence on a live tick ends the run with its
// sentence; on scripted ticks it asks for reverse from its 60th tick. The
// reset starts the scripts over.
TEST(TickInput, GearSequenceThroughTheTick)
{
    drive_session_ptr s = drive_fixture_session(drive_fixture_options());
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0) << s->failure;
    s->scripts.gear_input_sequence = 1;
    taxi_xbox_pad none;
    taxi_xbox_disconnected(&none);
    taxi_drive_tick_state state{};
    const taxi_drive_tick_script scripted{1, 0, 0, 0, 0, 1, 0};
    for (int t = 0; t < 60; ++t)
        ASSERT_EQ(taxi_drive_tick(s.get(), &none, &scripted, &state), 0) << s->failure;
    EXPECT_EQ(s->gear_input_tick, 60u);
    EXPECT_EQ(s->driver_input.reverse, 1) << "tick 59 asks for reverse";
    const taxi_drive_tick_script live{0, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(taxi_drive_tick(s.get(), &none, &live, &state), -1);
    EXPECT_STREQ(s->failure, "Gear input sequence requires ordinary scripted driving.");

    // A reset restarts the gear scripts, the drift replay and the Turn replay.
    s->replays.drift_index = 5;
    s->replays.drift_held = 0x21;
    s->replays.turn_index = 7;
    s->replays.turn_mask = 0x14;
    ASSERT_EQ(taxi_drive_session_reset(s.get(), nullptr, nullptr), 0) << s->failure;
    EXPECT_EQ(s->gear_input_tick, 0u);
    EXPECT_EQ(s->replays.drift_index, 0u);
    EXPECT_EQ(s->replays.drift_held, 0);
    EXPECT_EQ(s->replays.turn_index, 0u);
    EXPECT_EQ(s->replays.turn_mask, 0);
}

namespace {

// A challenge drive over its generated world with the branch as its tick
// (and the Bound's pause menu when asked), past the start countdown.
struct branch_drive {
    std::vector<uint8_t> save = std::vector<uint8_t>(512, 0);
    taxi_challenge_branch branch{};
    drive_session_ptr s;
    taxi_xbox_pad none{};

    branch_drive(int32_t challenge, bool pause_menu)
    {
        save[0] = 0x22;
        branch.inserts = &kChallengeInserts;
        branch.block = save.data();
        branch.sound = 1;
        if (pause_menu) {
            branch.pause = taxi_bound_pause_hooks();
            branch.pause.clear(nullptr);
        }
        taxi_drive_options o = drive_fixture_options();
        o.settings = save.data();
        o.challenge = challenge;
        o.passenger_diagnostic = 0;
        taxi_drive_hooks hooks{};
        hooks.challenge = taxi_drive_challenge_branch_hooks(&branch);
        s = drive_fixture_session(o, nullptr, &hooks);
        const std::string world = "challenge" + std::to_string(challenge);
        EXPECT_EQ(taxi_drive_session_load(s.get(), world.c_str(), nullptr, nullptr, 0, nullptr), 0);
        s->game_start.active = 0;
        taxi_xbox_disconnected(&none);
    }

    int tick(uint8_t scripted = 1)
    {
        const taxi_drive_tick_script script{scripted, 0, 0, 0, 0, 1, 0};
        taxi_drive_tick_state state{};
        return taxi_drive_tick(s.get(), &none, &script, &state);
    }
};

} // namespace

// The key model steps once a tick, as the input-time trace shows with one
// line a tick. The Bound steps it in its branch before the pause menu (with a
// menu or without), also while its result shows and the taxi drives on; the
// assembly then only asks it. The other challenges step it in the assembly.
TEST(TickInput, TheKeyModelStepsOnceATick)
{
    struct sample_case {
        const char *name;
        int32_t challenge;
        bool pause_menu;
    };
    const sample_case cases[] = {
        {"Turn", TAXI_DRIVE_TURN, false},
        {"Bound", TAXI_DRIVE_BOUND, false},
        {"Bound with its pause menu", TAXI_DRIVE_BOUND, true},
    };
    for (const sample_case &c : cases) {
        branch_drive d(c.challenge, c.pause_menu);
        char *text = nullptr;
        size_t size = 0;
        input_time_trace = open_memstream(&text, &size);
        for (int t = 0; t < 6; ++t) {
            if (t == 2 && c.challenge == TAXI_DRIVE_BOUND)
                d.branch.bound.clock = 1; // ends in this tick: the result shows from it
            ASSERT_EQ(d.tick(), 0) << c.name << ": " << d.s->failure;
        }
        std::fclose(input_time_trace);
        input_time_trace = nullptr;
        const std::string trace(text, size);
        std::free(text);
        EXPECT_EQ(d.s->simulation_error, 0) << c.name << ": the taxi drove every tick";
        if (c.challenge == TAXI_DRIVE_BOUND) {
            EXPECT_EQ(d.branch.ended, 1) << c.name;
        }
        std::string once;
        for (int t = 0; t < 6; ++t)
            once += "1 1 1023\n";
        EXPECT_EQ(trace, once) << c.name;
    }
}

// While the Bound's result shows, a live tick drives on from the keyboard
// only where the run allows the keyboard.
TEST(TickInput, TheBoundResultDriveKeepsTheKeyboardAllowance)
{
    std::unique_ptr<taxi_platform_window_fake> fake(new taxi_platform_window_fake);
    taxi_platform_window_fake_init(fake.get());
    taxi_platform_window_ops ops{};
    taxi_platform_window_ops_fake(&ops, fake.get());
    for (uint8_t smoke : {0, 1}) {
        branch_drive d(TAXI_DRIVE_BOUND, false);
        d.s->scripts.game_audio_smoke = smoke;
        d.branch.bound.clock = 1;
        ASSERT_EQ(d.tick(), 0) << d.s->failure;
        ASSERT_EQ(d.branch.ended, 1);
        native_keyboard = &ops;
        fake->keys_down[TAXI_VK_UP] = 1;
        const int r = d.tick(0);
        native_keyboard = nullptr;
        ASSERT_EQ(r, 0) << d.s->failure;
        EXPECT_EQ(d.s->driver_input.accelerate, smoke ? 0 : 1) << int(smoke);
    }
}
