#pragma once

#include "frontend/text/font_asset.h"

// The results screen's three fonts from an asset folder: "results/font%u"
// for fonts 0 and 1 (3 variants, 224 glyphs) and 2 (1 variant, at least the
// 170 glyphs the screen draws), 32-pixel cells; only font 1 keeps its
// kerning table. 0, or -1 with all three freed. The fonts must be empty.
enum : uint32_t { TAXI_RESULTS_FONT2_GLYPHS = 170 };

int taxi_results_fonts_load(taxi_font_asset fonts[3], const char *root);
