#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The city and driver selection art, "city-selection/" and
// "driver-selection/":
//  - "background.indices": 512x512 indices, one 256x256 panel a choice. The
//    city's: the first city at (0, 0), a daytime skyline with a sun; the
//    second at (256, 0), an evening skyline with a moon; the locked second at
//    (0, 256), that skyline in greys behind a padlock. The driver's: driver d
//    at (256 (d & 1), 256 (d / 2)), a large face under a cap and over a
//    shirt in the driver's colour (red, green, blue, yellow);
//  - "background.rgb555": 256 colours (city) or 16 (driver);
//  - "footer.indices", "footer.rgb555": the footer strip (the menus' own);
//  - "labels.rgba": 32x32 portraits. City: the first city lit and dimmed,
//    the second lit and dimmed, the padlock; driver: each driver's face lit
//    and dimmed;
//  - "prompts.rgba": the two 16x16 button icons (A green, B red).

enum : uint32_t {
    SELECTION_GEN_CITY = 0,
    SELECTION_GEN_DRIVER = 1,
};

std::vector<uint8_t> selection_gen_background(uint32_t kind);
std::vector<uint8_t> selection_gen_palette(uint32_t kind);
std::vector<uint8_t> selection_gen_portraits(uint32_t kind);

int selection_gen_write(assetgen_output *out);
