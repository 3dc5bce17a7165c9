#pragma once

#include <cstdint>

// The rule byte: byte 0 of the game settings. Bits 1-2 select the control
// layout and bits 5-7 the rule mode (0 the Normal Rules, 1 to 3 the timed
// games, 4 a challenge). Everything that asks which rules apply reads it
// through these two tests: a challenge reads below -96 as signed (0x80 to
// 0x9F); the Normal Rules read below 32.
inline bool taxi_rule_challenge(uint8_t rule) { return static_cast<int8_t>(rule) < -96; }
inline bool taxi_rule_normal(uint8_t rule) { return rule < 32; }
