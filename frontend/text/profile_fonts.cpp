#include "frontend/text/profile_fonts.h"

#include <cstdio>

int taxi_profile_fonts_load(taxi_font_asset fonts[TAXI_PROFILE_FONTS], const char *root)
{
    if (!fonts || !root)
        return -1;
    static const uint32_t variants[TAXI_PROFILE_FONTS] = {TAXI_PROFILE_FONT0_VARIANTS, TAXI_PROFILE_FONT1_VARIANTS};
    for (uint32_t k = 0; k < TAXI_PROFILE_FONTS; ++k) {
        char base[32];
        std::snprintf(base, sizeof base, "profile/font%u", k);
        if (taxi_font_asset_load_named(&fonts[k], root, base, variants[k], 32, 1) != 0 ||
            fonts[k].glyph_count != TAXI_PROFILE_FONT_GLYPHS) {
            for (uint32_t j = 0; j < TAXI_PROFILE_FONTS; ++j)
                taxi_font_asset_free(&fonts[j]);
            return -1;
        }
    }
    return 0;
}
