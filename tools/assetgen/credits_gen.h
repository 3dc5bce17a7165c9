#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The credits' files under "credits/": the text tiles (tile k is the
// character 32 + k, a 5x7 letter in colour 1 with a shadow in colour 2), a
// background of dark tiles with small stars, the 104 lines (headings with
// attribute '1' in yellow, names with '0' in white: the lines' banks 4 and
// 5 are the third and fourth caller palettes), an empty text map, the
// background map and the seven palettes.

// Line k of the credits text (30 characters, centred), and its attribute.
std::string credits_gen_line(uint32_t k, char *attribute);

// The bytes of one credits file by its name ("layer0.tiles", ...), or empty.
std::vector<uint8_t> credits_gen_file(const char *name);

int credits_gen_write(assetgen_output *out);
