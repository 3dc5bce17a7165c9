#pragma once

#include <cstdint>
#include <cstdio>

// The game's one random generator over a caller-held 32-bit state word. Each
// owner (the game, traffic, effects, vehicle start, music) keeps its own word;
// every draw advances the word it is given. A process-wide trace, off until a
// file is set, writes one line per draw:
//   "<label> <old state> <lo> <hi> <new state> <result>\n"
// with the states unsigned and lo, hi and the result signed 32-bit decimals.

// Draws a value in lo..hi (callers pass lo <= hi; when hi - lo + 1 wraps to 0
// the result is lo). A null state gives lo and traces nothing.
int32_t taxi_random_range(uint32_t *state, int32_t lo, int32_t hi);

// The same draw, traced under `label` (null = "other"); the label of later
// untagged draws is kept.
int32_t taxi_random_range_tagged(uint32_t *state, int32_t lo, int32_t hi, const char *label);

// Sets the trace file (null = off) and resets the label to "other"; returns
// the label. The file stays the caller's to close.
const char *taxi_random_trace(std::FILE *file);

// Sets the label of the following untagged draws (null = "other"); returns
// it. The string must outlive its use.
const char *taxi_random_trace_label(const char *label);

// Folds the word in place as a draw does after doubling, and returns it; 0 for
// a null state.
uint32_t taxi_random_fold(uint32_t *state);
