#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/save/score.h"

// The default score file ("results/default-scores.qvs" in the asset folder),
// little-endian: the tag "QVS1", a u32 row count that must be 100, then the
// 100 ranking rows; 808 bytes and nothing after.
enum : uint32_t {
    TAXI_SCORE_FILE_SIZE = 808,
    TAXI_SCORE_FILE_ROWS_OFFSET = 8,
};

// Decodes a whole file image; -1 (out untouched) for a wrong size, tag or count.
int taxi_score_file_decode(const uint8_t *bytes, size_t size, taxi_score_ranking *out);

// Reads and decodes the file at `path`; -1 (out untouched) when it is missing,
// unreadable, not exactly 808 bytes or not a valid score file.
int taxi_score_file_load(const char *path, taxi_score_ranking *out);
