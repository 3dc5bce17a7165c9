#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The title screen's content of the title graphics package (ROM addresses):
// - 0x0803415C: the title display descriptor, naming the 64x32 tile map,
//   the 16-colour background palette and the run-length tile stream of the
//   251 background tiles: a 512x256 night skyline under a dusk sky, a road
//   along the bottom, and the big "TAXI" sign over a chequered stripe in
//   the right half (where the scroll stops).
// - 0x087EBF48: four prompt art addresses (one per variant), each four
//   32x16 frames of "PUSH START" in white with a dark shadow.
// - 0x08290AD4: the prompt's 16 colours.
// The title's OBJ table (set 10 the four prompt frames) is written with the
// package's other sets.

struct title_gen_part {
    uint32_t rom;
    std::vector<uint8_t> bytes;
};

// The 16 colours of the prompt.
std::vector<uint16_t> title_gen_prompt_colours();
// The background as 512x256 palette indices (rows top first).
std::vector<uint8_t> title_gen_background();
// Every part above, not overlapping.
std::vector<title_gen_part> title_gen_parts();
// The tile stream of 32-byte tiles, run-length coded within each tile.
std::vector<uint8_t> title_gen_tile_stream(const std::vector<uint8_t> &tiles);

// The title's pictures as RGBA (each 5-bit channel c to floor(c x 255 /
// 31)): the background, 512x256 and opaque ("title/background.rgba"), and
// the first variant's prompt strip, 128x16 with its four 32x16 pieces side
// by side and transparent where the art is empty
// ("state5-live-strip/language-0.rgba").
std::vector<uint8_t> title_gen_background_rgba();
std::vector<uint8_t> title_gen_prompt_strip_rgba();
int title_gen_write(assetgen_output *out);
