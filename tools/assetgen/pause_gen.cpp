/*
 * Draws a word centred on a 96x32 panel, then cuts that picture into three square tiles stored one
 * after another.
 */
#include "tools/assetgen/pause_gen.h"

#include <cstring>
#include <string>

#include "tools/assetgen/glyph_gen.h"

std::vector<uint8_t> pause_gen_title(uint32_t set)
{
    static const char *const words[3] = {"PAUSE", "RETRY?", "QUIT?"};
    const uint8_t ink[4] = {248, 248, 248, 255};
    const uint8_t edge[4] = {16, 16, 32, 255};
    const uint8_t panel[4] = {32, 48, 120, 255};
    std::vector<uint8_t> banner(96 * 32 * 4, 0);
    const glyph_gen_canvas canvas{banner.data(), 96, 32, 4};
    glyph_gen_fill(canvas, 0, 4, 96, 28, panel);
    // The remainder keeps the index inside the table, so set 3 gives "PAUSE" again.
    const char *word = words[set % 3];
    glyph_gen_text(canvas, (96 - glyph_gen_text_width(word, 2)) / 2, 9, word, 2, ink, edge);
    std::vector<uint8_t> tiles(3 * 32 * 32 * 4);
    // A tile's rows lie 96 pixels apart in the banner but 32 apart in the output: row 2 of tile 1
    // is copied from pixel 224 to pixel 1,088.
    for (uint32_t t = 0; t < 3; ++t)
        for (uint32_t y = 0; y < 32; ++y)
            std::memcpy(&tiles[(t * 32 + y) * 32 * 4], &banner[(y * 96 + t * 32) * 4], 32 * 4);
    return tiles;
}

int pause_gen_write(assetgen_output *out)
{
    static const char *const names[3] = {"main", "restart", "quit"};
    for (uint32_t set = 0; set < 3; ++set)
        if (assetgen_write_file(out, (std::string("pause/") + names[set] + ".rgba").c_str(), pause_gen_title(set)) !=
            0)
            return -1;
    return 0;
}
