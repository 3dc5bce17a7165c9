#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The pause menu's title art: "pause/main.rgba", "pause/restart.rgba" and
// "pause/quit.rgba", each a word ("PAUSE", "RETRY?", "QUIT?") on a panel
// across three 32x32 RGBA tiles, left to right (12,288 bytes).

std::vector<uint8_t> pause_gen_title(uint32_t set);

int pause_gen_write(assetgen_output *out);
