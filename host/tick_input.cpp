/*
 * Turns one tick's pad sample, keyboard answers or script into the command record and the driver
 * input record. The driving key model is stepped first, because the action queries that follow are
 * asked of it. The pedal and steering decisions then fill the command, an AI step may rewrite it
 * and replace the pedals, and the driver input is filled last from whatever pedals stand by then.
 */
#include "host/tick_input.h"

#include <cstring>

#include "host/native_input.h"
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

} // namespace

int taxi_tick_input_assemble(const taxi_tick_input_source *src, taxi_drive_command *command,
                             taxi_driver_input *input, taxi_tick_input_result *result)
{
    if (!src || !src->pad || !command || !input || !result ||
        (src->ai_path && (!src->vehicle || !src->ai_counter)))
        return -1;
    const taxi_xbox_pad &pad = *src->pad;
    const bool connected = pad.connected == 1;
    // Stepped on scripted ticks too, although their pedals and steering ask no action.
    sample_native_driving_buttons(taxi_xbox_driving_keys(&pad, src->layout), src->ticks);
    // Layout 1 with vehicle byte 3 gives 0x0301.
    const uint32_t query = uint32_t(src->layout) | (uint32_t(src->vehicle_byte) << 8);
    const int keyboard = src->keyboard_allowed && !src->scripted;
    auto action = [&](uint32_t a) { return native_host_action(query, a, keyboard) ? 1 : 0; };

    int accelerate = 0, brake = 0, left = 0, right = 0;
    if (!src->scripted) {
        // An active route probe takes over the pedals only, with exactly one of them pressed; the
        // steering below still comes from the actions.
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
        right = src->script_steer > 0;
        left = src->script_steer < 0;
    }

    // Saved before the memset, since the camera byte is the one part of the old command that
    // carries over.
    const uint8_t camera = command->camera;
    std::memset(command, 0, sizeof *command);
    // The bit order follows the ACTION_ numbers: right with accelerate gives 2 + 4 = 6.
    command->bits = uint8_t(left | (right << 1) | (accelerate << 2) | (brake << 3));
    command->camera = !src->scripted && connected ? taxi_xbox_camera_command(camera, pad.right_click) : camera;
    // Scripted ticks and a disconnected pad keep the zero steering left by the memset.
    if (!src->scripted && connected)
        command->steering = int16_t(taxi_xbox_vehicle_steering_command(pad.stick_x, src->vehicle_flag,
                                                                       src->context_word));

    uint32_t answered = query;
    // A failed AI step returns before input and result are touched, but command has been rewritten
    // by then.
    if (src->ai_path) {
        // The AI writes the command record; the key model then answers the
        // pedals from its command bits (the scripted part of the query word).
        if (taxi_ai_world_prepare(src->vehicle, src->vehicle, command, src->ai_counter, src->ai_path) < 0)
            return -2;
        // Command bits 6 make the top byte 0x06, so bit 26 answers accelerate with yes and bit 27
        // answers brake with no.
        answered = query | kQueryScripted | (uint32_t(command->bits) << kQueryAnswerShift);
        accelerate = native_host_action(answered, ACTION_ACCELERATE, 0) ? 1 : 0;
        brake = native_host_action(answered, ACTION_BRAKE, 0) ? 1 : 0;
    }

    std::memset(input, 0, sizeof *input);
    input->accelerate = uint8_t(accelerate);
    input->brake = uint8_t(brake);
    // Gears: asked for on live ticks only, and never under the attract AI.
    if (!src->scripted && !src->ai_path) {
        input->drive = uint8_t(action(ACTION_DRIVE));
        input->reverse = uint8_t(action(ACTION_REVERSE));
    }
    if (src->scripted && src->challenge && !src->start_running && src->gear_tick && !src->ai_path) {
        // Counter values 0, 60 and 120 ask for drive, the values between do not. The counter moves
        // only on ticks that pass the test above.
        input->drive = *src->gear_tick % 60 == 0 ? 1 : 0;
        *src->gear_tick += 1;
    }
    input->start_flag = src->settings_byte;
    // Pad keys are active-low, so the inversion makes held keys 1: keys 0x3FE gives held 0x001. A
    // disconnected pad holds nothing.
    const uint16_t held = connected ? uint16_t(~pad.keys & 0x3FF) : 0;
    for (int k = 0; k < TAXI_KEYS; ++k)
        input->held[k] = (held >> k) & 1;
    input->delta = src->global_delta;
    input->ticks = src->ticks;

    result->query = answered;
    result->accelerate = uint8_t(accelerate);
    result->brake = uint8_t(brake);
    return 0;
}
