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
