// The indexed scene reader ("QVI1") on arbitrary bytes; every texture of an
// accepted file is looked up and read whole.
#include <cstddef>
#include <cstdint>

#include "display/scene/indexed_asset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_indexed_asset asset{};
    if (taxi_indexed_asset_load_bytes(&asset, data, size) == 0) {
        unsigned sum = 0;
        taxi_indexed_texture t{};
        for (uint32_t i = 0; i < asset.count; ++i)
            if (taxi_indexed_asset_texture(&asset, i, &t) == 0)
                for (uint64_t k = 0; k < t.size; ++k)
                    sum += t.pixels[k];
        (void)sum;
    }
    taxi_indexed_asset_free(&asset);
    return 0;
}
