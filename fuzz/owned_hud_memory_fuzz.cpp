#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "display/hud/hud_compose.h"
#include "display/hud/hud_start.h"
#include "tests/support/owned_graphics.h"
#include "tools/assetgen/graphics_package_gen.h"

namespace {

// The owner set up once over the generated drive package, its queued cash,
// rank and start-art copies flushed, as a test sets it up.
const owned_graphics *set_up_once()
{
    static std::unique_ptr<owned_graphics> g = [] {
        auto made = std::make_unique<owned_graphics>();
        const std::vector<uint8_t> file = graphics_package_gen_bytes(graphics_package_gen_segments(GRAPHICS_GEN_DRIVE));
        if (owned_graphics_load_bytes(made.get(), file.data(), file.size()) != 0 ||
            taxi_hud_cash_palette_sources(&made->table) != 0)
            __builtin_trap();
        taxi_rank_hud_plan plan{};
        plan.shown = 1;
        plan.digits[0] = {TAXI_HUD_METER_STRIP, 32, 9, 6, 0, 210, 100};
        plan.digits[1] = {TAXI_HUD_METER_STRIP, 16, 10, 6, 0, 219, 100};
        if (taxi_rank_hud_enqueue(&made->hud, &plan) != 0 ||
            taxi_start_art_replace_owned(&made->owner, &made->copies, &made->request, 1, 2) != 0 ||
            owned_graphics_flush(made.get()) != 0 || taxi_hud_cash_palette_init(&made->owner) != 0)
            __builtin_trap();
        return made;
    }();
    return g.get();
}

} // namespace

// The HUD decoders over the owner memory they read: the input replaces, from
// its start, the OBJ asset sets (tile addresses, palette banks, then the
// 32 KiB of tile memory) and then the palette memory of the set-up owner;
// the empty input decodes the set-up owner as it stands.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const owned_graphics *base = set_up_once();
    auto assets = std::make_unique<taxi_obj_assets>(base->assets);
    taxi_palette_ram ram = base->ram;
    if (size) {
        const size_t to_assets = size < sizeof *assets ? size : sizeof *assets;
        std::memcpy(assets.get(), data, to_assets);
        const size_t to_ram = size - to_assets < sizeof ram ? size - to_assets : sizeof ram;
        std::memcpy(&ram, data + to_assets, to_ram);
    }

    taxi_owner owner = base->owner;
    owner.assets = assets.get();
    owner.ram = &ram;
    std::vector<uint8_t> cash(TAXI_HUD_CASH_RGBA), rank(2 * 512), art(3 * 4096);
    taxi_hud_cash_decode(cash.data(), &owner);
    taxi_rank_hud_decode(rank.data(), &owner);
    taxi_start_art_decode_owned(art.data(), &owner);
    return 0;
}
