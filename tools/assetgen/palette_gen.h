#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The scene palette (256 RGB555 colours, 512 bytes): "<scene>-palette.rgb555"
// and the same colours as "loading/city-<scene number>-palette.rgb555".
//
// Index 0 is black (texel 0 is transparent anyway); 1..15 a grey ramp; then
// fifteen ramps of 16 entries, entry 16 g + k for ramp g brightening with k.
// The world's materials pick their shade pairs from the ramps; the last two
// ramps (224..255) are the sky and the horizon of the background.

enum {
    PALETTE_GEN_SKY = 224,     // 224..239 the sky, dark to light
    PALETTE_GEN_HORIZON = 240, // 240..255 the horizon haze and hills
};

std::array<uint16_t, 256> palette_gen_scene();
std::vector<uint8_t> palette_gen_bytes(const std::array<uint16_t, 256> &palette);

// Writes every scene's two palette files.
int palette_gen_write(assetgen_output *out);
