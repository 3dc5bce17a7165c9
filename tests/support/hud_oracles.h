#pragma once

// The HUD checks' reference files, written from the CPU path over the
// generated set: the tip frames, the rank label frames, and the rank digit
// images as the HUD composition decodes them from the owned graphics.
// Header-only: include it from a test binary that links the diagnostics.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "diag/gpucheck/hud_checks.h"
#include "display/hud/hud_compose.h"
#include "tests/support/fixture.h"
#include "tests/support/owned_graphics.h"

// The 80 digit rows of "pixels.rgba": row k the two 8x16 RGBA images of the
// rank digits at wheel values k and 79 - k. Empty when the package fails.
inline std::vector<uint8_t> hud_oracle_rank_digits()
{
    auto g = std::make_unique<owned_graphics>();
    if (owned_graphics_load(g.get(), fixture_asset_path("taxis/graphics.qvg").c_str()) != 0)
        return {};
    std::vector<uint8_t> out;
    for (uint32_t k = 0; k < TAXI_RANK_DIGIT_ROWS; ++k) {
        taxi_rank_hud_plan plan{};
        plan.shown = 1;
        plan.x = 200;
        plan.y = 88;
        plan.digits[0] = {TAXI_HUD_METER_STRIP, k, 9, 6, 0, 210, 100};
        plan.digits[1] = {TAXI_HUD_METER_STRIP, 79 - k, 10, 6, 0, 219, 100};
        g->copies = {};
        uint8_t rgba[1024];
        if (taxi_rank_hud_enqueue(&g->hud, &plan) != 0 || owned_graphics_flush(g.get()) != 0 ||
            taxi_rank_hud_decode(rgba, &g->owner) != 0)
            return {};
        out.insert(out.end(), rgba, rgba + sizeof rgba);
    }
    return out;
}

// Writes the tip frames to root/outputs/quorvane-native/reports/tip-bitmap-oracles.bin
// and the rank references into `rank` ("bitmap-oracles.bin", "pixels.rgba").
inline void hud_oracles_write(const std::string &root, const std::string &rank)
{
    const std::string reports = root + "/outputs/quorvane-native/reports";
    std::filesystem::create_directories(reports);
    std::filesystem::create_directories(rank);
    const std::vector<uint8_t> tips = fixture_asset_bytes("hud/tips-indexed.bin");
    fixture_write(reports + "/tip-bitmap-oracles.bin", taxi_tip_oracle_bytes(tips.data()));
    const std::vector<uint8_t> labels = fixture_asset_bytes("hud/rank-labels.indices");
    fixture_write(rank + "/bitmap-oracles.bin", taxi_rank_oracle_bitmaps(labels.data()));
    fixture_write(rank + "/pixels.rgba", hud_oracle_rank_digits());
}
