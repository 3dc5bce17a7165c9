#include "tools/assetgen/attract_gen.h"

#include <cstdio>
#include <cstring>

#include "tools/assetgen/drive_art_gen.h"
#include "tools/assetgen/glyph_gen.h"

const attract_gen_text attract_gen_texts[12] = {
    {30, "PRESS START"}, {31, "TO PLAY"}, {320, "1ST"}, {321, "2ND"}, {322, "3RD"}, {323, "4TH"},
    {324, "5TH"},        {325, "6TH"},    {326, "7TH"}, {327, "8TH"}, {328, "9TH"}, {329, "10TH"},
};

namespace {

// A font of 32-pixel cells with the 5x7 shapes outlined at the cell's
// top-left, glyph g showing the character 32 + g: the overlay sets its lines
// 10 pixels apart, so a glyph is 9 pixels tall (2 in 8-pixel units) and 7
// wide, 8 apart (the width of 1 less no correction), so that a centred text
// starts on a whole pixel.
font_gen_font outlined_font(uint32_t count, uint32_t variants, int16_t bias, bool kerning, const uint8_t (*fills)[4])
{
    font_gen_font f{count, 32, variants, bias, kerning, {}, {}, {}};
    f.sheet.assign(size_t{32} * 32 * 4 * count * variants, 0);
    f.metrics.assign(size_t{count} * 9, 0);
    // A pair's correction is its kerning byte less the bias; a last glyph's
    // is 8 less the bias and its fifth word: both 0.
    f.kerning_table.assign(size_t{count} * count, kerning ? static_cast<uint8_t>(bias) : 0);
    const uint8_t edge[4] = {16, 16, 32, 255};
    for (uint32_t g = 0; g < count; ++g) {
        f.metrics[9 * g] = 1;
        f.metrics[9 * g + 1] = 2;
        f.metrics[9 * g + 4] = static_cast<int16_t>(8 - bias);
        const char text[2] = {static_cast<char>(32 + g), 0};
        if (g == 0 || g >= 95)
            continue;
        for (uint32_t v = 0; v < variants; ++v) {
            const glyph_gen_canvas c{f.sheet.data() + (size_t{v} * count + g) * 32 * 32 * 4, 32, 32, 4};
            glyph_gen_text(c, 1, 1, text, 1, fills[v], edge);
        }
    }
    return f;
}

} // namespace

std::vector<uint8_t> attract_gen_text_bytes()
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QRT1");
    assetgen_put_u32(&out, 12);
    for (const attract_gen_text &t : attract_gen_texts) {
        const size_t n = std::strlen(t.text);
        assetgen_put_u16(&out, t.code);
        assetgen_put_u16(&out, static_cast<uint16_t>(n));
        assetgen_put_bytes(&out, t.text, n);
    }
    return out;
}

font_gen_font attract_gen_prompt_font()
{
    static const uint8_t fills[2][4] = {{248, 248, 248, 255}, {248, 216, 64, 255}};
    return outlined_font(224, 2, 1, true, fills);
}

font_gen_font attract_gen_score_font()
{
    static const uint8_t fills[1][4] = {{120, 216, 248, 255}};
    return outlined_font(155, 1, -1, false, fills);
}

std::vector<uint8_t> attract_gen_portrait_bytes(uint32_t driver)
{
    // A face in a cap of the driver's colour: the cap, the skin, two eyes.
    std::vector<uint8_t> out(16 * 16 * 4, 0);
    const glyph_gen_canvas c{out.data(), 16, 16, 4};
    const uint8_t *body = drive_art_gen_driver_colours[driver % DRIVE_ART_GEN_DRIVERS];
    const uint8_t cap[4] = {body[0], body[1], body[2], 255}, skin[4] = {240, 192, 152, 255},
                  dark[4] = {24, 24, 32, 255};
    glyph_gen_fill(c, 0, 0, 16, 16, dark);
    glyph_gen_fill(c, 3, 5, 13, 15, skin);
    glyph_gen_fill(c, 2, 1, 14, 5, cap);
    glyph_gen_fill(c, 1, 4, 15, 6, cap);
    glyph_gen_fill(c, 5, 8, 7, 10, dark);
    glyph_gen_fill(c, 9, 8, 11, 10, dark);
    glyph_gen_fill(c, 6, 12, 10, 13, dark);
    return out;
}

int attract_gen_write(assetgen_output *out)
{
    const font_gen_font prompt = attract_gen_prompt_font(), score = attract_gen_score_font();
    if (assetgen_write_file(out, "attract/text.qrt", attract_gen_text_bytes()) != 0 ||
        assetgen_write_file(out, "attract/font0-metrics.qvf", font_gen_metrics_bytes(prompt)) != 0 ||
        assetgen_write_file(out, "attract/font0.rgba", prompt.sheet) != 0 ||
        assetgen_write_file(out, "attract/font1-metrics.qvf", font_gen_metrics_bytes(score)) != 0 ||
        assetgen_write_file(out, "attract/font1.rgba", score.sheet) != 0)
        return -1;
    for (uint32_t d = 0; d < 4; ++d) {
        char name[48];
        std::snprintf(name, sizeof name, "attract/driver%u.rgba", d);
        if (assetgen_write_file(out, name, attract_gen_portrait_bytes(d)) != 0)
            return -1;
    }
    return 0;
}
