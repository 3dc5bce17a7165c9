#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The input replays of the challenge course runs and the gameplay step
// replay, under "replays/": text, one record of whitespace-separated decimal
// numbers per line, one record per tick.
//  - drift-pad.txt: 1800 pad samples "buttons stick_x stick_y right_trigger
//    left_trigger" (buttons 0..65535, sticks -32768..32767, triggers 0..255);
//  - drift-raw.txt: 1800 active-low 10-bit key words; jump-raw.txt: 600;
//  - turn.txt (2100) and bound.txt (2400): "mask stick held", the six-action
//    mask 0..63, the stick command -192..192, the held count 0..1023;
//  - ball.txt: 2700 "mask stick"; flag.txt: 1200 masks;
//  - gameplay-steps.txt: the head "initial_delta 1".
// Every run holds the throttle and sweeps the steering slowly from side to
// side, so the taxi keeps moving over the course. The earned replays win
// their course instead: turn-earned.txt (1430) delivers the Turn's
// customer, drift-earned.txt (1800, active-high keys) and drift-earned-pad.txt
// (1800 pad samples) spin the Drift,
// ball-earned.txt (2700) pops every balloon and flag-earned.txt (1200)
// catches the flag.

// The text of a replay of `count` records of `fields` numbers each, the
// record i given by `record(i, values)`.
std::string replay_gen_text(uint32_t count, uint32_t fields, void (*record)(uint32_t i, int32_t *values));

// The replays by name ("drift-pad", "drift-raw", "jump-raw", "turn", "bound",
// "ball", "flag", the four "*-earned", "gameplay-steps"); empty for another
// name.
std::vector<uint8_t> replay_gen_bytes(const char *name);

// Step: writes every replay.
int replay_gen_write(assetgen_output *out);
