#include "frontend/text/text_metrics.h"

#include "frontend/text/font_asset.h"

int64_t taxi_text_advance_q8(const uint8_t *metrics, uint32_t count, uint8_t c, uint8_t next, const uint8_t *kerning,
                             int32_t spacing)
{
    if (!metrics || c < 32 || c - 32u >= count)
        return 0;
    const uint32_t glyph = c - 32u;
    // A following character below the space has no glyph: as unsigned it
    // lies beyond the count, which the correction treats as a missing pair.
    const uint32_t following = next ? static_cast<uint32_t>(next) - 32u : 0;
    return int64_t{taxi_glyph_metric(metrics, count, glyph, 0)} * 2048 -
           taxi_text_correction_q8(metrics, count, glyph, following, kerning, spacing, 256);
}

uint32_t taxi_text_measure(const uint8_t *metrics, uint32_t count, const char *text, const uint8_t *kerning,
                           int32_t spacing)
{
    if (!metrics || !text)
        return 0;
    int64_t sum = 0;
    uint32_t tallest = 0;
    for (const char *p = text; *p; ++p) {
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c < 32 || c - 32u >= count)
            continue;
        sum += taxi_text_advance_q8(metrics, count, c, static_cast<uint8_t>(p[1]), kerning, spacing);
        const uint32_t height = static_cast<uint32_t>(taxi_glyph_metric(metrics, count, c - 32u, 1)) * 8;
        if (height > tallest)
            tallest = height;
    }
    const uint32_t pixels = static_cast<uint32_t>(sum / 256);
    return (pixels << 16) | (tallest & 0xFFFFu);
}

int32_t taxi_text_glyph_coordinate(int32_t pen_q8, int32_t offset)
{
    return pen_q8 / 256 - static_cast<int16_t>(offset);
}
