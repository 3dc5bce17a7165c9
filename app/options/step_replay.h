#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The head of a gameplay step replay, "initial_delta %u": the word
// "initial_delta" at the very start of the file and a delta of 0..60
// handheld frames read as "%u" reads it (common/numeral.h). The tick steps
// follow it and are read by the gameplay tick.

enum { APP_STEP_REPLAY_MAX_DELTA = 60 };

// Decodes the head from the file's first bytes: 0 with the delta in *delta
// and the bytes it took (up to the last digit) in *consumed, -1 when the
// bytes do not start with a valid head (nothing written).
int app_step_replay_header(const uint8_t *bytes, size_t size, int32_t *delta, size_t *consumed);

// Reads the head from an open replay and leaves the stream just after the
// delta. 0 or -1 (the stream position is then unspecified).
int app_step_replay_read_header(std::FILE *file, int32_t *delta);
