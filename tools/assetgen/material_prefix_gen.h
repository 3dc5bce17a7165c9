#pragma once

#include <array>
#include <cstdint>

#include "tools/assetgen/assetgen.h"

// The material prefix of a scene ("material-prefix/<scene>.bin", exactly 28
// bytes): the material record the drive reads where the taxi stands on no
// polygon (its byte 20 is the surface byte of the effects). The generated
// scenes use their road material, so that a taxi off the ground raises the
// same dust as on the road.

enum {
    MATERIAL_PREFIX_GEN_SIZE = 28,
};

std::array<uint8_t, MATERIAL_PREFIX_GEN_SIZE> material_prefix_gen_bytes(int scene);

// Writes the prefix of every scene.
int material_prefix_gen_write(assetgen_output *out);
