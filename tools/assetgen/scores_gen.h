#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The default score file "results/default-scores.qvs": the tag "QVS1", the
// u32 row count 100 and 100 ranking rows of 8 bytes (initials, a zero byte,
// flags, a 24-bit little-endian value dollars << 7 | cents), 808 bytes.
// Rows 0..9 are a synthetic top ten; rows 10..99 are the game's fixed rows
// ("RUX", 5,000 dollars for row 10 and 55 less per row), which the loader
// checks against its own.

enum : size_t {
    SCORES_GEN_SIZE = 808,
    SCORES_GEN_ROWS_OFFSET = 8,
    SCORES_GEN_ROW_SIZE = 8,
};

// One 8-byte ranking row.
void scores_gen_put_row(std::vector<uint8_t> *out, const char initials[3], uint8_t flags, uint32_t dollars,
                             uint32_t cents);

// The whole file.
std::vector<uint8_t> scores_gen_bytes();

// Step: writes results/default-scores.qvs.
int scores_gen_write(assetgen_output *out);
