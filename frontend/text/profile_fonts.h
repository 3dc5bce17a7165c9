#pragma once

#include "frontend/text/font_asset.h"

// The profile screen's two fonts, also drawn by the city and driver screens:
// "profile/font0" (4 colour variants: the title and the initials) and
// "profile/font1" (3 variants: the option rows and the prompts) from an
// asset folder, 32-pixel cells with kerning, exactly 224 glyphs each.
enum : uint32_t {
    TAXI_PROFILE_FONTS = 2,
    TAXI_PROFILE_FONT_GLYPHS = 224,
    TAXI_PROFILE_FONT0_VARIANTS = 4,
    TAXI_PROFILE_FONT1_VARIANTS = 3,
};

// 0, or -1 with both freed (a null argument, a file that does not load or a
// glyph count other than 224). The fonts must be empty.
int taxi_profile_fonts_load(taxi_font_asset fonts[TAXI_PROFILE_FONTS], const char *root);
