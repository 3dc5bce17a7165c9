// The font loader's in-memory layer: the input is a metrics file, decoded
// with and without kerning against a blank sheet of the size its count asks
// for, and against one a byte short; a decoded font is measured and drawn.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/le.h"
#include "frontend/text/font_asset.h"
#include "frontend/text/text_bank.h"
#include "frontend/text/text_metrics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint32_t count = size >= 6 ? taxi_le_u16(data + 4) : 1;
    if (count > TAXI_FONT_MAX_GLYPHS)
        return 0;
    static std::vector<uint8_t> sheet, frame(TAXI_MENU_BYTES);
    for (const uint32_t cell : {16u, 32u}) {
        const size_t bytes = size_t{count} * 2 * cell * cell * 4;
        sheet.assign(bytes, 0x80);
        for (const int kerning : {0, 1}) {
            for (const size_t sheet_size : {bytes, bytes ? bytes - 1 : 0}) {
                taxi_font_asset font{};
                if (taxi_font_asset_decode(&font, data, size, sheet.data(), sheet_size, 2, cell, kerning) != 0)
                    continue;
                if (sheet_size != bytes || font.glyph_count != count)
                    __builtin_trap();
                const char text[] = {'A', ' ', char(32 + count - 1), '\x7f', '\x01', 0};
                taxi_text_measure(font.metrics, font.glyph_count, text,
                                  reinterpret_cast<const uint8_t *>(font.kerning), font.spacing);
                text_bank(frame.data(), &font, "A A", 120, 80, 1, 31, 1);
                taxi_font_asset_free(&font);
            }
        }
    }
    return 0;
}
