#pragma once

#include <cstdint>

#include "display/scene/world_frame.h"
#include "sim/world/world_asset.h"

// The snapshot's opening checks that stand alone: the material program's
// attribute patterns and the complete coverage of a real scene's first flat
// packet. Each prints its PASS line; null, or the sentence that ends the run.

const char *check_attribute_patterns(int32_t width, int32_t height);
// `packet` is the first flat packet of the scene draw just made (null: none).
const char *check_actual_flat_coverage(const taxi_world_packet *packet, const taxi_world_asset *world, int32_t width,
                                       int32_t height);

// The attribute pair of a fixture quad q (0..11) whose z runs q - 1.75.
uint32_t taxi_attribute_pair(uint32_t quad);
