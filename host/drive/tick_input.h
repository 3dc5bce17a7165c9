#pragma once

#include <cstdint>

#include "host/input/xbox.h"
#include "sim/ai/ai_path.h"
#include "sim/vehicle/command.h"
#include "sim/vehicle/driver.h"

// Tick input assembly: the tick's pad sample, the keyboard and the scripted
// or replayed input become the command record and the driving input record
// that the vehicle step consumes. The key model `driving_buttons` is stepped
// on the way (the actions are asked of it).

// The replayed inputs of a challenge course run: views of the program's
// decoded stores (a null store: that replay is not open), their lengths and
// the cursors that the scripted ticks advance. An action mask holds the
// command bits plus bit 4 drive gear and bit 5 reverse gear.
struct taxi_tick_replays {
    const uint8_t *flag_masks;
    uint32_t flag_count, flag_index;
    const uint8_t *turn_masks;
    const int16_t *turn_analog;  // analog steering -192..192
    const uint16_t *turn_held;   // active-high held keys
    uint32_t turn_count, turn_index;
    const uint8_t *ball_masks;
    const int16_t *ball_analog;
    uint32_t ball_count, ball_index;
    // The drift (or Jump) replay: active-high 10-bit key words, or with
    // `drift_xbox` the pad samples that replace the tick's pad.
    const uint16_t *drift_raw;
    const taxi_xbox_pad *drift_pads;
    uint32_t drift_count, drift_index;
    uint16_t drift_held; // this tick's replayed keys, active-high
    uint8_t drift_xbox;
    // The mask each replay gave last (0 before its first).
    uint8_t flag_mask, turn_mask, ball_mask;
};

// The input scripts that options switch on for a run, with their counters.
struct taxi_tick_scripts {
    uint8_t jump_retry_check;     // 0..3; 3 scripts the Jump retry: pedals and gear on a 60-tick cycle
    uint8_t gear_input_sequence;  // reverse, then drive, once (scripted ticks only)
    uint8_t reward_drive_running; // reverse, then drive, every 180 ticks
    uint8_t analog_trace;         // scripted ticks steer from a connected pad's stick too
    uint8_t game_audio_smoke;     // the game audio smoke drives: no keyboard
    uint8_t unused[3];
    uint32_t reward_drive_tick;
};

// The keyboard stands in for the pad unless a step replay is open (the
// drive trace owns it and says so), an attract drive runs or the game audio
// smoke drives.
int taxi_tick_keyboard_allowed(const taxi_tick_scripts *scripts, int attract, int step_replay);

struct taxi_tick_input_source {
    const taxi_xbox_pad *pad;  // the tick's pad sample
    uint8_t scripted;          // a fixture or script drives the tick: full throttle, the script steers
    uint8_t keyboard_allowed;  // live ticks may fall back to the keyboard
    uint8_t layout;            // control layout 0..2 (save byte 0 bits 1-2)
    uint8_t vehicle_byte;      // the vehicle's first byte (bits 8-15 of the query word)
    uint8_t vehicle_flag;      // cancels the analog steering while the context word is nonzero
    uint8_t settings_byte;     // the driving input's settings byte
    uint8_t route_probe_active;
    uint8_t route_probe_brake;
    uint8_t route_probe_speed_steering; // the route probe's analog command steers
    int32_t route_probe_analog;         // its analog command (positive steers left)
    int32_t script_steer;      // positive steers right, negative left
    uint32_t context_word;     // the drive context's first word
    int32_t global_delta;      // gameplay_global_delta
    int32_t ticks;             // N
    // The attract AI drives (null path: it does not): it steers the vehicle
    // along the path, counting its repositions in *ai_counter.
    const taxi_ai_path *ai_path;
    taxi_vehicle *vehicle;
    uint32_t *ai_counter;
    // A scripted challenge tick outside the game-start sequence asks for the
    // drive gear once every 60 such ticks (counted in *gear_tick, null: none).
    uint8_t challenge;
    uint8_t start_running;
    // The key model was already stepped this tick (the Bound challenge steps
    // it before its pause menu): the assembly only asks it.
    uint8_t keys_sampled;
    uint32_t *gear_tick;
    // The replays and scripts of the run (null: none).
    taxi_tick_replays *replays;
    taxi_tick_scripts *scripts;
};

// What the assembly gives besides the two records.
struct taxi_tick_input_result {
    uint32_t query;     // the action query word: layout | vehicle byte << 8
    uint8_t accelerate; // the accelerate decision (the effects tail reads it)
    uint8_t brake;
    uint8_t select;     // Select newly pressed: the distance panel's toggle
    const char *failure; // with -3: the sentence the run ends with
};

// Assembles the two records. The camera command byte of `command` carries
// over from the tick before, its look-back bit following the right-stick
// click of a live connected pad (not under the attract AI). Under the attract AI the AI's command bits
// are the scripted answers of the accelerate and brake actions and no gear
// is asked for. Scripted ticks advance the open replays' cursors (an
// exhausted replay stays exhausted). 0; -1 for a null argument; -2 when the
// AI's step failed (the vehicle and records may then be partly written: the
// tick latches its error); -3 when the scripts cannot run on this tick (the
// run ends with result->failure).
int taxi_tick_input_assemble(const taxi_tick_input_source *source, taxi_drive_command *command,
                             taxi_driver_input *input, taxi_tick_input_result *result);

// The profile screen's scripted key on a scripted tick of the Jump retry
// script: what the profile flow shows and which check runs.
struct taxi_profile_script_view {
    uint8_t has_selection;      // the flow has a profile selected
    uint8_t row;                // the flow's row (cursor)
    uint8_t name_first;         // the selected profile's first name character
    uint8_t cross_profile_check;
    uint8_t new_profile_check;
    uint8_t discard_check;
    uint8_t unused[2];
    uint32_t option_count;      // taxi_profile_option_count of the preview flags
};

// Counts the tick in *tick; every odd count sends one active-high menu key
// (Down, Up or A), even counts none. 0 also for a null argument.
uint16_t taxi_tick_profile_script_key(uint32_t *tick, const taxi_profile_script_view *view);
