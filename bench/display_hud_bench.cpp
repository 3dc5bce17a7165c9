// One presented frame of the owned HUD and taxi on the handheld-structured
// path: the cash wheels' digit copies flushed and decoded to RGBA (with the
// rank digits), the taxi's two halves re-framed and queued, the OBJ publish,
// and the published OAM decoded to a 240x160 RGBA layer.
// Target: 150 us or less on one core in the optimised build (86 to 120 us
// measured; 262 us before the tile decode and the OAM layer were tightened).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_assets.h"
#include "display/hud/hud_compose.h"
#include "display/graphics/owned_taxi.h"
#include "tests/support/owned_graphics.h"

namespace {

void BM_OwnedHudFrame(benchmark::State &state)
{
    const auto s = std::make_unique<owned_graphics>();
    if (owned_graphics_load(s.get(), bench_asset("taxis/graphics.qvg").c_str()) != 0) {
        state.SkipWithError("the generated graphics package did not load");
        return;
    }
    taxi_hud_cash_view cash{};
    for (int i = 0; i < 10; ++i)
        cash.money[i] = static_cast<uint16_t>(6 * i);
    for (int i = 0; i < 9; ++i)
        cash.meter[i] = static_cast<uint16_t>(8 * i);
    std::vector<uint8_t> cells(TAXI_HUD_CASH_RGBA), rank(1024), layer(240 * 160 * 4);
    uint32_t cache = 0xFFFFFFFF, frame = 0;
    taxi_transfer_request palette{};
    const int32_t h0[3] = {90, 80, 10}, h1[3] = {150, 80, 10};
    for (auto _ : state) {
        cash.money[9] = static_cast<uint16_t>((cash.money[9] + 1) % 60);
        if (taxi_hud_cash_pixels(cells.data(), &s->owner, &cash) != 0 || taxi_rank_hud_decode(rank.data(), &s->owner) ||
            taxi_render_owned(&s->owner, &s->copies, &s->request, &palette, &cache, frame, 0, 1, 0, h0, h1, 300, 1, 0,
                              256, 240, 160, 0) != 0 ||
            taxi_ordinary_objects_publish(&s->owner) != 0 ||
            taxi_oam_layer(layer.data(), 240, 160, &s->transport.image, &s->assets, &s->ram, s->owner.vram) != 0) {
            state.SkipWithError("a HUD step failed");
            return;
        }
        frame = (frame + 1) & 63;
        benchmark::DoNotOptimize(layer.data());
    }
}
BENCHMARK(BM_OwnedHudFrame);

} // namespace

BENCHMARK_MAIN();
