#pragma once

#include <array>
#include <cstdint>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/indexed_scene_gen.h"
#include "tools/assetgen/world_gen.h"

// The scene descriptor ("scene-descriptors/<scene>.bin", 104 bytes): kind 4,
// the world's material, vertex and face (polygon) counts, the indexed
// scene's texture count and background index, the special count at 12; the
// cartridge address of the palette copy in the graphics package (24) and the
// two render-frame parameters (64, 68); the named records' address (52) is 0
// until the graphics package holds them.

enum {
    SCENE_DESCRIPTOR_GEN_SIZE = 104,
};

std::array<uint8_t, SCENE_DESCRIPTOR_GEN_SIZE> scene_descriptor_gen_bytes(const world_gen_world &world,
                                                                          const indexed_scene_gen_scene &scene);

int scene_descriptor_gen_write(assetgen_output *out);
