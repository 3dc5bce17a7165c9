#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/font_gen.h"

// The game-over screen's files under "ranking/":
//  - "font0-metrics.qvf" and "font0.rgba": 96 glyphs, 1 variant, 32-pixel
//    cells, no kerning, spacing -2: the 5x7 letters at three times their
//    size in orange with a dark outline, 3x4 tiles, advancing 20 pixels;
//  - "background.rgba": 256x256 RGBA, of which the screen shows the top-left
//    240x160: a night sky over a dark skyline and a road;
//  - "game-over.got": "GOT1", a length byte and the word "GAME OVER".

font_gen_font game_over_gen_font();
std::vector<uint8_t> game_over_gen_background();
std::vector<uint8_t> game_over_gen_word(const std::string &word);

// Step: writes the three files.
int game_over_gen_write(assetgen_output *out);
