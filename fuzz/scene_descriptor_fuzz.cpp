/*
 * Hands arbitrary bytes to the scene registration setter and traps if an accepted input has the
 * wrong size, loaded flag or face count.
 */
#include <cstddef>
#include <cstdint>

#include "display/graphics/scene_registration.h"

// Only a 104-byte descriptor of kind 4 registers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_scene_registration registration{};
    if (taxi_scene_registration_set(&registration, data, size) != 0)
        return 0;
    if (size != TAXI_SCENE_DESCRIPTOR_SIZE || registration.loaded != 1 || registration.faces > 0x3000)
        __builtin_trap();
    return 0;
}
