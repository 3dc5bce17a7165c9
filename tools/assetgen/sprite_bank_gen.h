#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The taxi shadow art ("taxi-software/taxi-software.qvx", "QVX1", 131,596
// bytes): 64 images of 64x32, the shadow of the car turned by image / 64 of
// a turn, drawn in the scene palette's dark greys on a transparent 0.

std::vector<uint8_t> sprite_bank_gen_bytes();

int sprite_bank_gen_write(assetgen_output *out);
