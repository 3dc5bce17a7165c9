// The challenge HUD's positions file (60 bytes) and gear indicator indices
// (1,440 bytes) on arbitrary bytes: the first 60 bytes (or fewer) are the
// positions, the rest the indicator. Accepted files are planned and composed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rules/challenges/challenge_hud.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t positions = size < TAXI_HUD_POSITIONS_SIZE ? size : TAXI_HUD_POSITIONS_SIZE;
    taxi_challenge_count_plan plan{};
    if (taxi_challenge_ball_hud_plan(&plan, 599, 12, 240, 160, 0x20, 0, data, positions) != 0)
        return 0;
    static uint16_t palette[256];
    std::vector<uint8_t> layer(size_t{TAXI_HUD_WIDTH} * TAXI_HUD_HEIGHT * 4);
    // A clock font of solid 16 x 16 glyphs, so that every position draws.
    static std::vector<uint8_t> metrics(26 * TAXI_HUD_METRICS_RECORD), sheet(26 * 16 * 16 * 4, 255);
    for (size_t g = 0; g < 26; ++g)
        metrics[g * TAXI_HUD_METRICS_RECORD] = metrics[g * TAXI_HUD_METRICS_RECORD + 2] = 2;
    const taxi_hud_font font = {26, 16, 1, metrics.data(), sheet.data(), nullptr, 0};
    taxi_challenge_ball_hud_pixels(layer.data(), &plan, &font);
    taxi_challenge_flag_indicator_pixels(layer.data(), &plan.clock, data + positions, size - positions, palette);
    return 0;
}
