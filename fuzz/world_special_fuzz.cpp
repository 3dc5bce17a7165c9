#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/world/world_asset.h"
#include "tools/assetgen/world_gen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The generated start-up scene: its specials' material indices are in
    // range and a larger one is not.
    static const std::vector<uint8_t> image = world_gen_bytes(world_gen_scene(2));
    taxi_world_asset world{};
    if (taxi_world_asset_decode(&world, image.data(), image.size()) != 0)
        __builtin_trap(); // the harness's own world must load
    taxi_world_asset_decode_special(&world, data, size);
    taxi_world_asset_free(&world);
    return 0;
}
