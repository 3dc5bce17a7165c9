#include "frontend/text/results_fonts.h"

#include "common/path.h"

int taxi_results_fonts_load(taxi_font_asset fonts[3], const char *root)
{
    if (!fonts || !root)
        return -1;
    static const uint32_t variants[3] = {3, 3, 1};
    static const uint32_t least[3] = {TAXI_FONT_MAX_GLYPHS, TAXI_FONT_MAX_GLYPHS, TAXI_RESULTS_FONT2_GLYPHS};
    for (uint32_t k = 0; k < 3; ++k) {
        char metrics[1024], sheet[1024];
        if (taxi_path_format(metrics, sizeof metrics, "%s/results/font%u-metrics.qvf", root, k) != 0 ||
            taxi_path_format(sheet, sizeof sheet, "%s/results/font%u.rgba", root, k) != 0 ||
            taxi_font_asset_load(&fonts[k], metrics, sheet, variants[k], 32, k == 1) != 0 ||
            fonts[k].glyph_count < least[k]) {
            for (uint32_t j = 0; j < 3; ++j)
                taxi_font_asset_free(&fonts[j]);
            return -1;
        }
    }
    return 0;
}
