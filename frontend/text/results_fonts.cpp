/*
 * Loads the three results fonts in order; one failure, or too few glyphs, frees them all.
 */
#include "frontend/text/results_fonts.h"

#include <cstdio>

int taxi_results_fonts_load(taxi_font_asset fonts[3], const char *root)
{
    if (!fonts || !root)
        return -1;
    static const uint32_t variants[3] = {3, 3, 1};
    // The glyph count is a minimum here: font 2 passes with 170 or more.
    static const uint32_t least[3] = {TAXI_FONT_MAX_GLYPHS, TAXI_FONT_MAX_GLYPHS, TAXI_RESULTS_FONT2_GLYPHS};
    for (uint32_t k = 0; k < 3; ++k) {
        char base[32];
        std::snprintf(base, sizeof base, "results/font%u", k);
        if (taxi_font_asset_load_named(&fonts[k], root, base, variants[k], 32, k == 1) != 0 ||
            fonts[k].glyph_count < least[k]) {
            // Includes fonts not loaded yet, hence the need for empty ones.
            for (uint32_t j = 0; j < 3; ++j)
                taxi_font_asset_free(&fonts[j]);
            return -1;
        }
    }
    return 0;
}
