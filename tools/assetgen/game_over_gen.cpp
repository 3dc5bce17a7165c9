/*
 * Produces the game-over screen's font, backdrop and word, all drawn in code, and writes them
 * under "ranking/". The font reuses the font_gen_font layout and its metrics writer, but its
 * letters are stamped by glyph_gen_text through a canvas laid over one glyph cell at a time. The
 * backdrop is painted from back to front with filled rectangles, so the order of the fills decides
 * what stays visible.
 */
#include "tools/assetgen/game_over_gen.h"

#include "tools/assetgen/glyph_gen.h"

font_gen_font game_over_gen_font()
{
    // Letters 15x21 drawn from (3, 3) of the cell, ringed by a dark outline
    // three pixels wide: 21x27 in a box of 3x4 tiles. The advance (left +
    // right - 2, the spacing) is 20.
    font_gen_font f{96, 32, 1, -2, false, {}, {}, {}};
    f.sheet.assign(size_t{32} * 32 * 4 * 96, 0);
    f.kerning_table.assign(size_t{96} * 96, 0);
    f.metrics.assign(size_t{96} * 9, 0);
    const uint8_t ink[4] = {248, 160, 32, 255}, outline[4] = {40, 16, 8, 255};
    for (uint32_t g = 0; g < 96; ++g) {
        int16_t *m = &f.metrics[9 * g];
        m[0] = 3;
        m[1] = 4;
        // Words 4 and 6 are the left and right parts of the advance: 11 + 11 - 2 = 20, with the -2
        // from the font's head.
        m[4] = 11;
        m[6] = 11;
        // The space keeps its metrics, so it still advances, but its cell stays transparent.
        if (g == 0)
            continue;
        const char text[2] = {static_cast<char>(32 + g), 0};
        // A cell takes 32 * 32 * 4 = 4096 bytes, so 'A', glyph 33, starts at byte 135168. The
        // outline is one scaled pixel wide, which is why the letter starts at 3.
        glyph_gen_text({f.sheet.data() + size_t{g} * 32 * 32 * 4, 32, 32, 4}, 3, 3, text, 3, ink, outline);
    }
    return f;
}

std::vector<uint8_t> game_over_gen_background()
{
    std::vector<uint8_t> rgba(size_t{256} * 256 * 4);
    const glyph_gen_canvas canvas{rgba.data(), 256, 256, 4};
    for (int32_t y = 0; y < 256; ++y) {
        // The last row, y = 255, gives 93, 50 and 167, so no channel overflows its byte.
        const uint8_t sky[4] = {static_cast<uint8_t>(8 + y / 3), static_cast<uint8_t>(8 + y / 6),
                                static_cast<uint8_t>(40 + y / 2), 255};
        glyph_gen_fill(canvas, 0, y, 256, y + 1, sky);
    }
    // Stars, a skyline of towers with lit windows, and the road below it.
    const uint8_t star[4] = {248, 248, 200, 255}, tower[4] = {16, 16, 32, 255}, window[4] = {232, 200, 96, 255},
                  road[4] = {48, 48, 56, 255}, line[4] = {232, 232, 232, 255};
    // The multipliers scatter the stars without a random source, so the picture comes out the same
    // on each run. The remainders keep them in the top 60 rows, above the highest tower top at
    // 100.
    for (int32_t k = 0; k < 40; ++k)
        glyph_gen_fill(canvas, (k * 53) % 240, (k * 29) % 60, (k * 53) % 240 + 1, (k * 29) % 60 + 1, star);
    for (int32_t x = 0, k = 0; x < 240; x += 20, ++k) {
        // Tops run from 100 to 127; the first four towers get 100, 109, 118 and 127. The last of
        // these has no windows, as its first row would start at 131.
        const int32_t top = 100 + (k * 37) % 28;
        glyph_gen_fill(canvas, x, top, x + 18, 136, tower);
        for (int32_t wy = top + 4; wy < 130; wy += 8)
            for (int32_t wx = x + 3; wx < x + 15; wx += 6)
                if ((wx + wy + k) % 3)
                    glyph_gen_fill(canvas, wx, wy, wx + 2, wy + 3, window);
    }
    glyph_gen_fill(canvas, 0, 136, 256, 160, road);
    for (int32_t x = 4; x < 240; x += 24)
        glyph_gen_fill(canvas, x, 147, x + 12, 149, line);
    return rgba;
}

std::vector<uint8_t> game_over_gen_word(const std::string &word)
{
    // The length is a single byte, so the word may have at most 255 characters. "GAME OVER" is
    // stored as 9 and its nine characters, with no terminator.
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "GOT1");
    assetgen_put_u8(&out, static_cast<uint8_t>(word.size()));
    assetgen_put_bytes(&out, word.data(), word.size());
    return out;
}

int game_over_gen_write(assetgen_output *out)
{
    const font_gen_font font = game_over_gen_font();
    if (assetgen_write_file(out, "ranking/font0-metrics.qvf", font_gen_metrics_bytes(font)) != 0 ||
        assetgen_write_file(out, "ranking/font0.rgba", font.sheet) != 0 ||
        assetgen_write_file(out, "ranking/background.rgba", game_over_gen_background()) != 0)
        return -1;
    return assetgen_write_file(out, "ranking/game-over.got", game_over_gen_word("GAME OVER"));
}
