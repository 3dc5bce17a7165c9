#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu/scene_mesh.h"

// The scene palette restore check's comparison: every scene texture and
// every sprite source of a bank 0 or higher read back from GL and compared
// byte for byte with its retained source pixels, greyed by the gameplay
// alternate palette when that is on and the texture takes it (scene
// textures do; sprite banks 0, 2 and 11 do not), then capped at the fade
// level.

struct taxi_palette_restore_counts {
    uint32_t scene_textures; // of the last comparison
    size_t bytes;            // compared in all
    uint32_t cash;           // comparisons of the cash slot textures
};

// 1 when a sprite source of `bank` takes the alternate palette.
int taxi_palette_restore_takes_grey(int32_t bank);

// One comparison over the mesh's textures and the sprite sources; `cash`
// the 19 cash slot ids. 0, -1 at the first difference (or a GL error), -2
// when a buffer could not be had.
int taxi_palette_restore_compare(const taxi_scene_mesh *mesh, int greyed, int16_t cap, const uint32_t *cash,
                                 uint32_t cash_count, taxi_palette_restore_counts *counts);
