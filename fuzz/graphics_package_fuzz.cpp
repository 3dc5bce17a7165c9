#include <cstddef>
#include <cstdint>
#include <memory>

#include "display/graphics/graphics_owner.h"
#include "display/graphics/graphics_package.h"

// A package that loads is a whole 8 MiB image; the owned set-up then reads
// the OBJ asset sets out of it (the eleven gameplay sets, the title sets and
// a sprite's metrics at an offset the input names) and must stay inside it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_graphics_package package{};
    if (taxi_graphics_package_load_bytes(&package, data, size) != 0)
        return 0;
    if (package.size != TAXI_GRAPHICS_IMAGE_SIZE)
        __builtin_trap();
    auto assets = std::make_unique<taxi_obj_assets>();
    taxi_palette_registration table{};
    table.source_flags = 4;
    taxi_palette_ram ram{};
    taxi_obj_assets_load_eleven(assets.get(), &table, &ram, package.image, package.size, TAXI_OBJ_TABLE,
                                TAXI_OWNER_VRAM);
    auto title = std::make_unique<taxi_obj_assets>();
    taxi_title_assets_load(title.get(), &table, &ram, package.image, package.size);
    taxi_sprite_metrics metrics{};
    const size_t offset = size >= 16 ? (size_t{data[8]} | size_t{data[9]} << 8 | size_t{data[10]} << 16) : 0;
    taxi_sprite_metrics_read(package.image, package.size, offset, &metrics);
    taxi_graphics_package_release(&package);
    return 0;
}
