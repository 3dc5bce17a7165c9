#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/hud/hud_compose.h"
#include "display/hud/hud_start.h"
#include "tests/support/owned_graphics.h"

// The HUD decoders read the owner's asset sets, palette memory and tile
// memory, all of which the ordinary set-up fills from the graphics package.
// So the input is a package file: read by the package reader, set up as a
// test sets up its owner, then the cash wheels, the rank digits and the
// start art are queued, flushed into the tile memory and decoded, as the
// gameplay HUD does. The last byte picks the wheel values and the art.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto g = std::make_unique<owned_graphics>();
    if (owned_graphics_load_bytes(g.get(), data, size) != 0)
        return 0;
    const uint32_t pick = size ? data[size - 1] : 0;

    std::vector<uint8_t> cash_rgba(TAXI_HUD_CASH_RGBA), rank_rgba(2 * 512), art_rgba(3 * 4096);
    taxi_hud_cash_decode(cash_rgba.data(), &g->owner);
    taxi_rank_hud_decode(rank_rgba.data(), &g->owner);
    taxi_start_art_decode_owned(art_rgba.data(), &g->owner);

    taxi_hud_cash_palette_sources(&g->table);
    taxi_hud_cash_view cash{};
    for (uint32_t i = 0; i < 10; ++i)
        cash.money[i] = i == 3 || i == 7 ? TAXI_HUD_WHEEL_BLANK : static_cast<uint16_t>((pick + 7 * i) % 60);
    for (uint32_t i = 0; i < 9; ++i)
        cash.meter[i] = i == 2 || i == 6 ? TAXI_HUD_WHEEL_BLANK : static_cast<uint16_t>((pick + 11 * i) % 80);
    taxi_hud_cash_pixels(cash_rgba.data(), &g->owner, &cash);

    g->copies = {};
    taxi_rank_hud_plan plan{};
    plan.shown = 1;
    plan.x = 200;
    plan.y = 88;
    plan.digits[0] = {TAXI_HUD_METER_STRIP, pick % 80, 9, 6, 0, 210, 100};
    plan.digits[1] = {TAXI_HUD_METER_STRIP, (pick / 3) % 80, 10, 6, 0, 219, 100};
    if (taxi_rank_hud_enqueue(&g->hud, &plan) == 0 && owned_graphics_flush(g.get()) == 0)
        taxi_rank_hud_decode(rank_rgba.data(), &g->owner);

    g->copies = {};
    if (taxi_start_art_replace_owned(&g->owner, &g->copies, &g->request, pick % 3, (pick / 3) % 5) == 0 &&
        owned_graphics_flush(g.get()) == 0)
        taxi_start_art_decode_owned(art_rgba.data(), &g->owner);
    return 0;
}
