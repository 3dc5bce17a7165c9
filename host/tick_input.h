#pragma once

#include <cstdint>

#include "host/xbox.h"
#include "sim/ai/ai_path.h"
#include "sim/vehicle/command.h"
#include "sim/vehicle/driver.h"

// Tick input assembly: the tick's pad sample, the keyboard and the scripted
// steering become the command record and the driving input record that the
// vehicle step consumes. The key model `driving_buttons` is stepped on the
// way (the actions are asked of it).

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
    uint32_t *gear_tick;
};

// What the assembly gives besides the two records.
struct taxi_tick_input_result {
    uint32_t query;     // the action query word: layout | vehicle byte << 8
    uint8_t accelerate; // the accelerate decision (the effects tail reads it)
    uint8_t brake;
};

// Assembles the two records. The camera command byte of `command` carries
// over from the tick before, its look-back bit following the right-stick
// click of a live connected pad. Under the attract AI the AI's command bits
// are the scripted answers of the accelerate and brake actions and no gear
// is asked for. 0; -1 for a null argument; -2 when the AI's step failed
// (the vehicle and records may then be partly written: the tick latches
// its error).
int taxi_tick_input_assemble(const taxi_tick_input_source *source, taxi_drive_command *command,
                             taxi_driver_input *input, taxi_tick_input_result *result);
