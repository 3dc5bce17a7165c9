#pragma once

#include <cstdint>

#include "diag/gpucheck/check_files.h"
#include "gpu/world_compose.h"

// The owned sprite lifecycle check: 2,048 uploads of the owned taxi
// routine's art over the four drivers and 64 frames (the first 64 all frame
// 0 with the driver changing every upload), each read back from GL and from
// its retained sprite source and compared with the driver's taxi picture
// file, with the sprite source table never growing and holding exactly one
// record of the texture.

enum : uint32_t {
    TAXI_OWNED_LIFECYCLE_UPLOADS = 2048,
};

// The driver and frame of upload u.
void taxi_owned_lifecycle_step(uint32_t u, uint32_t *driver, uint32_t *frame);

// Over a copy of the drive (its driver changed; the next frame makes the
// drive's own art again). Null, or the sentence.
const char *check_owned_sprite_lifecycle(const taxi_compose_drive *drive, const taxi_check_files *files);
