#include "host/drive/tick_input.h"

#include <cstring>

#include "host/input/action.h"
#include "host/input/native_input.h"
#include "sim/ai/ai_drive.h"

namespace {

enum {
    ACTION_LEFT = 0,
    ACTION_RIGHT = 1,
    ACTION_ACCELERATE = 2,
    ACTION_BRAKE = 3,
    ACTION_DRIVE = 4,
    ACTION_REVERSE = 5,
};

// A query word with bit 16 set takes the answers of actions 0..3 from its
// top byte (bit 24 + action), in the command bits' order.
constexpr uint32_t kQueryScripted = 0x10000u;
constexpr unsigned kQueryAnswerShift = 24;

constexpr uint16_t kKeyMask = 0x3FF; // the ten handheld keys
constexpr uint16_t kHeldA = 0x001;   // active-high A
constexpr uint8_t kMaskBrake = 0x08; // an exhausted Turn replay brakes
constexpr unsigned kMaskDriveBit = 4, kMaskReverseBit = 5;

// Menu keys of the profile screen script, active-high.
constexpr uint16_t kMenuA = 0x001, kMenuUp = 0x040, kMenuDown = 0x080;

// One replay store's next entry: its index, advancing the cursor, or -1 once
// the store is exhausted (the cursor then stays at the count).
int64_t next_entry(uint32_t *index, uint32_t count)
{
    if (*index >= count)
        return -1;
    return int64_t((*index)++);
}

bool in_window(uint32_t t, uint32_t first, uint32_t last) { return t >= first && t <= last; }

} // namespace

int taxi_tick_keyboard_allowed(const taxi_tick_scripts *scripts, int attract, int step_replay)
{
    if (attract || step_replay)
        return 0;
    return !scripts || !scripts->game_audio_smoke;
}

int taxi_tick_input_assemble(const taxi_tick_input_source *src, taxi_drive_command *command,
                             taxi_driver_input *input, taxi_tick_input_result *result)
{
    if (!src || !src->pad || !command || !input || !result ||
        (src->ai_path && (!src->vehicle || !src->ai_counter)))
        return -1;
    result->failure = nullptr;
    taxi_tick_replays *rp = src->replays;
    taxi_tick_scripts *scripts = src->scripts;
    const bool scripted = src->scripted != 0;
    const bool start = src->start_running != 0;
    const bool retry_script = scripted && scripts && scripts->jump_retry_check == 3;
    if (scripts && scripts->gear_input_sequence && (!scripted || src->ai_path)) {
        result->failure = "Gear input sequence requires ordinary scripted driving.";
        return -3;
    }
    // The replays drive scripted ticks only.
    const bool drift = scripted && rp && (rp->drift_xbox ? rp->drift_pads != nullptr : rp->drift_raw != nullptr);
    const bool flag = scripted && rp && rp->flag_masks;
    const bool turn = scripted && rp && rp->turn_masks && rp->turn_analog && rp->turn_held;
    const bool ball = scripted && rp && rp->ball_masks && rp->ball_analog;

    // The drift replay's pad (pad samples) or key word (raw) of the tick.
    taxi_xbox_pad pad = *src->pad;
    if (drift) {
        if (rp->drift_xbox) {
            if (start) {
                taxi_xbox_decode(&pad, 0, 0, 0, 255, 0);
            } else {
                const int64_t e = next_entry(&rp->drift_index, rp->drift_count);
                if (e >= 0)
                    pad = rp->drift_pads[e];
                else
                    taxi_xbox_decode(&pad, 0, 0, 0, 0, 0);
            }
            rp->drift_held = pad.connected == 1 ? uint16_t(~pad.keys & kKeyMask) : 0;
        } else if (start) {
            rp->drift_held = kHeldA;
        } else {
            const int64_t e = next_entry(&rp->drift_index, rp->drift_count);
            rp->drift_held = e >= 0 ? uint16_t(rp->drift_raw[e] & kKeyMask) : 0;
        }
    }
    const bool connected = pad.connected == 1;
    // The key model steps with active-low keys: the drift replay's, else the pad's.
    const uint16_t keys = drift ? uint16_t(~rp->drift_held & kKeyMask) : taxi_xbox_driving_keys(&pad, src->layout);
    if (!src->keys_sampled)
        sample_native_driving_buttons(keys, src->ticks);
    const uint32_t query = uint32_t(src->layout) | (uint32_t(src->vehicle_byte) << 8);
    const int keyboard = src->keyboard_allowed && !scripted;
    auto action = [&](uint32_t a) { return native_host_action(query, a, keyboard) ? 1 : 0; };

    const uint8_t camera = command->camera;
    std::memset(command, 0, sizeof *command);

    int accelerate = 0, brake = 0, left = 0, right = 0;
    int64_t turn_entry = -1; // the Turn replay's entry of this tick (-1: none)
    if (!scripted) {
        if (src->route_probe_active) {
            brake = src->route_probe_brake ? 1 : 0;
            accelerate = !brake;
        } else {
            accelerate = action(ACTION_ACCELERATE) || pad.right_trigger > TAXI_XBOX_TRIGGER_PRESS;
            brake = action(ACTION_BRAKE) || pad.left_trigger > TAXI_XBOX_TRIGGER_PRESS;
        }
        left = action(ACTION_LEFT);
        right = action(ACTION_RIGHT);
    } else {
        brake = src->route_probe_active && src->route_probe_brake ? 1 : 0;
        accelerate = !brake;
        // The Jump retry script coasts for the first five ticks of every 60.
        if (retry_script && !start && src->gear_tick) {
            accelerate = *src->gear_tick % 60 > 4;
            brake = 0;
        }
        right = src->script_steer > 0;
        left = src->script_steer < 0;
        auto take = [&](uint8_t mask) {
            left = mask & 1;
            right = (mask >> 1) & 1;
            accelerate = (mask >> 2) & 1;
            brake = (mask >> 3) & 1;
        };
        if (flag) {
            const int64_t e = start ? -1 : next_entry(&rp->flag_index, rp->flag_count);
            rp->flag_mask = e >= 0 ? rp->flag_masks[e] : 0;
            take(rp->flag_mask);
        }
        if (turn && !start) {
            turn_entry = next_entry(&rp->turn_index, rp->turn_count);
            rp->turn_mask = turn_entry >= 0 ? rp->turn_masks[turn_entry] : kMaskBrake;
            take(rp->turn_mask);
            command->steering = turn_entry >= 0 ? rp->turn_analog[turn_entry] : 0;
        }
        if (ball) {
            const int64_t e = start ? -1 : next_entry(&rp->ball_index, rp->ball_count);
            rp->ball_mask = e >= 0 ? rp->ball_masks[e] : 0;
            take(rp->ball_mask);
            command->steering = e >= 0 ? rp->ball_analog[e] : 0;
        }
        if (drift) {
            accelerate = action(ACTION_ACCELERATE);
            brake = action(ACTION_BRAKE);
            left = action(ACTION_LEFT);
            right = action(ACTION_RIGHT);
            if (rp->drift_xbox) {
                accelerate = accelerate || pad.right_trigger > TAXI_XBOX_TRIGGER_PRESS;
                brake = brake || pad.left_trigger > TAXI_XBOX_TRIGGER_PRESS;
            }
        }
    }

    command->bits = uint8_t(left | (right << 1) | (accelerate << 2) | (brake << 3));
    const bool live_pad = !scripted && connected && !src->ai_path;
    command->camera = live_pad ? taxi_xbox_camera_command(camera, pad.right_click) : camera;
    const bool stick = !scripted || (scripts && scripts->analog_trace) || (drift && rp->drift_xbox);
    if (stick && connected)
        command->steering = int16_t(taxi_xbox_vehicle_steering_command(pad.stick_x, src->vehicle_flag,
                                                                       src->context_word));
    if (src->route_probe_active && src->route_probe_speed_steering)
        command->steering = int16_t(src->route_probe_analog);

    uint32_t answered = query;
    if (src->ai_path) {
        // The AI writes the command record; the key model then answers the
        // pedals from its command bits (the scripted part of the query word).
        if (taxi_ai_world_prepare(src->vehicle, src->vehicle, command, src->ai_counter, src->ai_path) < 0)
            return -2;
        answered = query | kQueryScripted | (uint32_t(command->bits) << kQueryAnswerShift);
        accelerate = native_host_action(answered, ACTION_ACCELERATE, 0) ? 1 : 0;
        brake = native_host_action(answered, ACTION_BRAKE, 0) ? 1 : 0;
    }

    std::memset(input, 0, sizeof *input);
    input->accelerate = uint8_t(accelerate);
    input->brake = uint8_t(brake);
    // The pad's driving keys, its triggers pressing their keys as for the key model.
    uint16_t held = connected ? uint16_t(~taxi_xbox_driving_keys(&pad, src->layout) & kKeyMask) : 0;
    if (turn_entry >= 0)
        held = rp->turn_held[turn_entry];
    else if (drift)
        held = rp->drift_held;
    // Gears: asked of the key model on live ticks only, and never under the
    // attract AI; the scripts below ask for them on scripted ticks.
    if (!scripted && !src->ai_path) {
        input->drive = uint8_t(action(ACTION_DRIVE));
        input->reverse = uint8_t(action(ACTION_REVERSE));
    }
    if (scripts && scripts->gear_input_sequence && src->gear_tick) {
        const uint32_t t = (*src->gear_tick)++;
        input->reverse |= uint8_t(in_window(t, 59, 68));
        input->drive |= uint8_t(in_window(t, 69, 78));
    }
    if (scripted && src->challenge && !start && src->gear_tick && !src->ai_path) {
        input->drive |= uint8_t(*src->gear_tick % 60 == (retry_script ? 4u : 0u));
        *src->gear_tick += 1;
    }
    auto gears_of = [&](uint8_t mask) {
        input->drive = (mask >> kMaskDriveBit) & 1;
        input->reverse = (mask >> kMaskReverseBit) & 1;
    };
    if (turn)
        gears_of(rp->turn_mask);
    if (flag)
        gears_of(rp->flag_mask);
    if (ball)
        gears_of(rp->ball_mask);
    if (drift) {
        // Asked under the attract AI's scripted part too (which answers no gear).
        input->drive = uint8_t(native_host_action(answered, ACTION_DRIVE, 0) ? 1 : 0);
        input->reverse = uint8_t(native_host_action(answered, ACTION_REVERSE, 0) ? 1 : 0);
    }
    if (scripts && scripts->reward_drive_running) {
        const uint32_t t = scripts->reward_drive_tick % 180;
        scripts->reward_drive_tick += 1;
        input->reverse |= uint8_t(in_window(t, 60, 69));
        input->drive |= uint8_t(in_window(t, 70, 79));
    }
    input->rule_byte = src->settings_byte;
    for (int k = 0; k < TAXI_KEY_COUNT; ++k)
        input->held[k] = (held >> k) & 1;
    input->delta = src->global_delta;
    input->ticks = src->ticks;

    result->query = answered;
    result->accelerate = uint8_t(accelerate);
    result->brake = uint8_t(brake);
    // The key model's Select press; never under the attract AI's answers.
    result->select = uint8_t(native_host_action(answered, TAXI_ACTION_SELECT, 0) ? 1 : 0);
    return 0;
}

uint16_t taxi_tick_profile_script_key(uint32_t *tick, const taxi_profile_script_view *view)
{
    if (!tick || !view)
        return 0;
    *tick += 1;
    if ((*tick & 1) == 0)
        return 0;
    if (!view->has_selection && view->cross_profile_check && view->row != 1)
        return kMenuDown;
    if (view->has_selection && view->new_profile_check && view->name_first == 'A')
        return kMenuUp;
    if (view->discard_check == 1)
        return view->option_count == uint32_t(view->row) + 1 ? kMenuA : kMenuDown;
    return kMenuA;
}
