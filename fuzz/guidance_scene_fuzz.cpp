// The guidance loop of a scene descriptor's named records: the first 104
// bytes are the descriptor, the rest the graphics image at 0x08000000.
#include <cstddef>
#include <cstdint>

#include "rules/fares/guidance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < TAXI_SCENE_DESCRIPTOR_SIZE)
        return 0;
    taxi_guidance_route route{};
    taxi_guidance_scene(&route, data, TAXI_SCENE_DESCRIPTOR_SIZE, data + TAXI_SCENE_DESCRIPTOR_SIZE,
                        size - TAXI_SCENE_DESCRIPTOR_SIZE);
    return 0;
}
