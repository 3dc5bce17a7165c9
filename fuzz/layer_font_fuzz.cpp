// The text layers' font metrics on arbitrary bytes, with a sheet of the size
// the head asks for, decoded as each font of the layers is (32-pixel cells
// with two variants and kerning, one variant without, 16-pixel cells with
// two). An accepted font is measured over glyph pairs and its glyphs looked
// up at the edges of the sheet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/le.h"
#include "gpu/layer_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint32_t count = size >= 6 ? taxi_le_u16(data + 4) : 1;
    if (count > TAXI_LAYER_FONT_MAX_GLYPHS)
        return 0;
    const struct {
        uint32_t cell, variants;
        int kerning;
    } kinds[] = {{32, 2, 1}, {32, 1, 0}, {16, 2, 0}};
    for (const auto &k : kinds) {
        std::vector<uint8_t> sheet(size_t{k.cell} * k.cell * 4 * count * k.variants);
        taxi_layer_font font;
        if (taxi_layer_font_decode(&font, data, size, sheet.data(), sheet.size(), k.variants, k.cell, k.kerning) != 0)
            continue;
        char text[3] = {0, 0, 0};
        for (uint32_t a = 0; a < font.glyph_count; ++a) {
            text[0] = static_cast<char>(32 + a);
            text[1] = static_cast<char>(32 + (a * 7) % 224);
            (void)taxi_layer_text_width_q8(font.metrics.data(), font.glyph_count,
                                           font.kerning.empty() ? nullptr : font.kerning.data(), font.kerning_bias,
                                           text);
        }
        if (!taxi_layer_font_glyph(&font, k.variants - 1, font.glyph_count - 1) ||
            taxi_layer_font_glyph(&font, k.variants, 0) || taxi_layer_font_glyph(&font, 0, font.glyph_count))
            std::abort();
    }
    return 0;
}
