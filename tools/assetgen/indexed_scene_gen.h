#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/world_gen.h"

// The indexed scene ("QVI1", "indexed-scenes/<scene>.qvi"): one texture for
// every texture index the world's materials name (base texture plus each
// animation frame), then the 240x160 background at the index after them.
// The counts come from the world, so the file follows the world generator.

struct indexed_scene_gen_texture {
    uint8_t width, height, log2_width, log2_height;
    std::vector<uint8_t> pixels; // row-major palette indices
};

struct indexed_scene_gen_scene {
    std::vector<indexed_scene_gen_texture> textures;
    uint32_t background; // index of the background
};

enum {
    INDEXED_SCENE_GEN_BACKGROUND_WIDTH = 240,
    INDEXED_SCENE_GEN_BACKGROUND_HEIGHT = 160,
};

// The textures of a world: ground and wall textures 64x64, textures of the
// specials' materials 32x64 with a transparent surround, scrolling ones
// 32x32 stripes; each drawn from its material's shade pairs.
indexed_scene_gen_scene indexed_scene_gen_build(const world_gen_world &world);
std::vector<uint8_t> indexed_scene_gen_bytes(const indexed_scene_gen_scene &scene);

int indexed_scene_gen_write(assetgen_output *out);
