#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The live tick's own replays under "replays/", 600 ticks each, driving
// forward with the steering swept slowly from side to side:
//  - tick-steps.txt: the head "initial_delta 1", then the handheld frames of
//    each tick (1, 1, 2, 1, 3 over and over);
//  - tick-keys.txt: active-high key words (A held, Left or Right by turns);
//  - tick-pad.txt: pad samples "buttons stick_x stick_y right left" (A and a
//    full right trigger, the stick swept).

// The bytes of "tick-steps", "tick-keys" or "tick-pad"; empty for another name.
std::vector<uint8_t> tick_replay_gen_bytes(const char *name);

// Step: writes the three replays.
int tick_replay_gen_write(assetgen_output *out);
