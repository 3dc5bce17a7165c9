/*
 * Decodes arbitrary bytes as an effect sheet, then looks up frames of kinds 8 to 10 and checks
 * their pixel ranges against the image.
 */
#include <cstddef>
#include <cstdint>

#include "sim/effects/effect_asset.h"

// A sheet that loads gives frames whose pixels lie inside it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_effect_asset asset{};
    if (taxi_effect_asset_decode(&asset, data, size) != 0)
        return 0;
    // One past the image's last byte, so a frame whose pixels end exactly here still passes.
    const uint8_t *end = asset.image + asset.size;
    for (int kind = 8; kind <= 10; ++kind) {
        for (int index = 0; index < 9; ++index) {
            for (int sub_index = 0; sub_index < 2; ++sub_index) {
                taxi_effect_frame frame;
                // A combination may have no frame; only a result of 1 is checked.
                if (taxi_effect_asset_frame(&asset, 0, kind, index, sub_index, &frame) != 1)
                    continue;
                if (frame.pixels < asset.image || frame.pixel_bytes > static_cast<uint64_t>(end - frame.pixels))
                    __builtin_trap();
            }
        }
    }
    taxi_effect_asset_free(&asset);
    return 0;
}
