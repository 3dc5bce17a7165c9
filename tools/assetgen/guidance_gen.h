#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/passenger_gen.h"

// The guidance loops "guidance/<name>.qvg" ("QVG1"): a closed loop along the
// outer lane of a scene's ring road, three points a side, found from the
// extent of the world's road polygons, so that it follows the city's layout.

// The loop of a scene (world_gen scene numbers).
std::vector<passenger_gen_point> guidance_gen_loop(int scene);
std::vector<uint8_t> guidance_gen_bytes(const std::vector<passenger_gen_point> &points);

// Writes a loop for every scene and for the Turn and Bound challenges
// ("challenge4", "challenge5"), which drive the two cities' layouts until
// their own course worlds are generated.
int guidance_gen_write(assetgen_output *out);
