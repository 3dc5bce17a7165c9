/*
 * Turns a metrics image and an RGBA sheet into a font that owns its buffers, and answers lookups
 * into them. Loading by name builds two paths, loading by path reads both files, and decoding
 * checks the bytes and copies them, so the sources can go away afterwards. The target font must be
 * empty at the start and is filled in one assignment at the end. Freeing returns it to that empty
 * state, ready for another load.
 */
#include "frontend/text/font_asset.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "common/path.h"

namespace {

// Loading over a font that holds buffers would lose the only pointers to them, so the loaders
// insist on this state.
bool empty(const taxi_font_asset *font)
{
    return font->glyph_count == 0 && font->spacing == 0 && font->variants == 0 && font->cell == 0 &&
           !font->metrics && !font->kerning && !font->sheet && !font->extents;
}

} // namespace

int taxi_font_asset_decode(taxi_font_asset *font, const uint8_t *metrics, size_t metrics_size, const uint8_t *sheet,
                           size_t sheet_size, uint32_t variants, uint32_t cell, int with_kerning)
{
    if (!font || !metrics || !sheet || !empty(font) || variants < 1 || variants > TAXI_FONT_MAX_VARIANTS ||
        (cell != 16 && cell != 32))
        return -1;
    if (metrics_size < TAXI_FONT_HEAD_BYTES || std::memcmp(metrics, "QVF1", 4) != 0)
        return -1;
    const uint32_t count = taxi_le_u16(metrics + 4);
    if (count < 1 || count > TAXI_FONT_MAX_GLYPHS)
        return -1;
    const size_t records = size_t{count} * TAXI_GLYPH_METRICS_BYTES;
    const size_t pairs = size_t{count} * count;
    // The size must match exactly, so a short file and trailing bytes are both refused. With 95
    // glyphs it is 8 + 1710 + 9025 = 10743 bytes.
    if (metrics_size != TAXI_FONT_HEAD_BYTES + records + pairs)
        return -1;
    const uint8_t *record = metrics + TAXI_FONT_HEAD_BYTES;
    // A glyph may not be larger than its cell: at most 2 tiles a side for a 16-pixel cell and 4
    // for a 32-pixel one.
    for (uint32_t g = 0; g < count; ++g, record += TAXI_GLYPH_METRICS_BYTES)
        if (taxi_le_u16(record) > cell / 8 || taxi_le_u16(record + 2) > cell / 8)
            return -1;
    const uint8_t *table = metrics + TAXI_FONT_HEAD_BYTES + records;
    // A caller that asks for no kerning gets an error if the table holds any, rather than having
    // it dropped unnoticed.
    if (!with_kerning)
        for (size_t i = 0; i < pairs; ++i)
            if (table[i] != 0)
                return -1;
    if (sheet_size != size_t{count} * variants * cell * cell * 4)
        return -1;

    // Built in a local, so a failed allocation frees the partial set and leaves the caller's font
    // untouched.
    taxi_font_asset next{};
    next.metrics = static_cast<uint8_t *>(std::malloc(records));
    next.sheet = static_cast<uint8_t *>(std::malloc(sheet_size));
    next.kerning = with_kerning ? static_cast<int8_t *>(std::malloc(pairs)) : nullptr;
    next.extents = static_cast<uint8_t *>(std::malloc(size_t{count} * 4));
    if (!next.metrics || !next.sheet || !next.extents || (with_kerning && !next.kerning)) {
        taxi_font_asset_free(&next);
        return -1;
    }
    std::memcpy(next.metrics, metrics + TAXI_FONT_HEAD_BYTES, records);
    std::memcpy(next.sheet, sheet, sheet_size);
    if (next.kerning)
        std::memcpy(next.kerning, table, pairs);
    for (uint32_t g = 0; g < count; ++g) {
        // The box starts inside out, so the first visible pixel sets both edges. End edges are
        // exclusive: pixels in columns 3 to 9 give 3 and 10. An x1 still at 0 therefore means that
        // no variant has a visible pixel.
        uint32_t x0 = cell, x1 = 0, y0 = cell, y1 = 0;
        for (uint32_t v = 0; v < variants; ++v) {
            // The sheet holds a whole glyph set per variant: with 95 glyphs, glyph 5 of variant 1
            // is cell 100.
            const uint8_t *pixels = sheet + (size_t{v} * count + g) * cell * cell * 4;
            for (uint32_t y = 0; y < cell; ++y)
                for (uint32_t x = 0; x < cell; ++x)
                    if (pixels[(size_t{y} * cell + x) * 4 + 3]) {
                        x0 = x < x0 ? x : x0, x1 = x + 1 > x1 ? x + 1 : x1;
                        y0 = y < y0 ? y : y0, y1 = y + 1 > y1 ? y + 1 : y1;
                    }
        }
        uint8_t *box = next.extents + 4 * size_t{g};
        if (x1 == 0)
            box[0] = box[1] = box[2] = box[3] = 0;
        else
            box[0] = uint8_t(x0), box[1] = uint8_t(x1), box[2] = uint8_t(y0), box[3] = uint8_t(y1);
    }
    next.glyph_count = static_cast<uint16_t>(count);
    next.spacing = taxi_le_i16(metrics + 6);
    next.variants = variants;
    next.cell = cell;
    *font = next;
    return 0;
}

int taxi_font_asset_load(taxi_font_asset *font, const char *metrics_path, const char *sheet_path, uint32_t variants,
                         uint32_t cell, int with_kerning)
{
    // Variants and cell are checked before any reading because they set the size limit for the
    // sheet file.
    if (!font || !metrics_path || !sheet_path || !empty(font) || variants < 1 ||
        variants > TAXI_FONT_MAX_VARIANTS || (cell != 16 && cell != 32))
        return -1;
    const size_t most_glyphs = TAXI_FONT_MAX_GLYPHS;
    std::vector<uint8_t> metrics, sheet;
    // The upper limit is the largest valid metrics file, 8 + 224 * (18 + 224) = 54216 bytes.
    if (taxi_file_read_all(metrics_path, TAXI_FONT_HEAD_BYTES,
                           TAXI_FONT_HEAD_BYTES + most_glyphs * (TAXI_GLYPH_METRICS_BYTES + most_glyphs),
                           &metrics) != 0 ||
        taxi_file_read_all(sheet_path, 1, most_glyphs * variants * cell * cell * 4, &sheet) != 0)
        return -1;
    return taxi_font_asset_decode(font, metrics.data(), metrics.size(), sheet.data(), sheet.size(), variants, cell,
                                  with_kerning);
}

int taxi_font_asset_load_named(taxi_font_asset *font, const char *root, const char *base, uint32_t variants,
                               uint32_t cell, int with_kerning)
{
    char metrics[1024], sheet[1024];
    if (!root || !base || taxi_path_format(metrics, sizeof metrics, "%s/%s-metrics.qvf", root, base) != 0 ||
        taxi_path_format(sheet, sizeof sheet, "%s/%s.rgba", root, base) != 0)
        return -1;
    return taxi_font_asset_load(font, metrics, sheet, variants, cell, with_kerning);
}

void taxi_font_asset_free(taxi_font_asset *font)
{
    if (!font)
        return;
    std::free(font->metrics);
    std::free(font->kerning);
    std::free(font->sheet);
    std::free(font->extents);
    *font = taxi_font_asset{};
}

const uint8_t *taxi_font_asset_glyph(const taxi_font_asset *font, uint32_t variant, uint32_t glyph)
{
    // A font without a sheet gives null, as does an index past the end, so callers have to test
    // the result.
    if (!font || !font->sheet || variant >= font->variants || glyph >= font->glyph_count)
        return nullptr;
    const size_t cell_bytes = size_t{font->cell} * font->cell * 4;
    return font->sheet + (size_t{variant} * font->glyph_count + glyph) * cell_bytes;
}

int32_t taxi_glyph_metric(const uint8_t *metrics, uint32_t count, uint32_t glyph, uint32_t word)
{
    if (!metrics || glyph >= count || word > 8)
        return 0;
    // Records are 18 bytes of two-byte words, so word 3 of glyph 2 is at byte 42. The value is
    // read as signed: 0xFFFE comes back as -2.
    return taxi_le_i16(metrics + size_t{glyph} * TAXI_GLYPH_METRICS_BYTES + 2 * word);
}
