/*
 * Decodes arbitrary bytes as traffic sprites and, if they are accepted, converts one to RGBA using
 * the colours decoded with them.
 */
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sim/traffic/traffic_sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto sprites = std::make_unique<taxi_traffic_sprites>();
    if (taxi_traffic_sprites_decode(sprites.get(), data, size) != 0)
        return 0;
    static uint8_t rgba[TAXI_TRAFFIC_SPRITE_RGBA_SIZE];
    taxi_traffic_sprite_rgba(sprites.get(), 15, sprites->colours, rgba);
    return 0;
}
