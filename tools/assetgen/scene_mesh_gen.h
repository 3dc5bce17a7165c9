#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/indexed_scene_gen.h"
#include "tools/assetgen/world_gen.h"

// The scene mesh ("QVM6", "<scene>.qvm"): the world's vertices and polygons
// as a 3D model with one material per world material, and the RGBA textures
// of the indexed scene, each the palette expansion of its indexed texture
// (index 0 transparent). The sky texture is the indexed scene's background;
// the fill below it is the colour of the background's last row, first texel.
// The optional 4096x4096 replacement is not generated.

// c5 x 255 / 31 per channel of an RGB555 colour, alpha 255.
std::array<uint8_t, 4> scene_mesh_gen_rgba(uint16_t colour);

std::vector<uint8_t> scene_mesh_gen_bytes(const world_gen_world &world, const indexed_scene_gen_scene &scene,
                                          const std::array<uint16_t, 256> &palette);

int scene_mesh_gen_write(assetgen_output *out);
