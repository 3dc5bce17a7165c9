// The drive load's scene descriptor reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "host/drive/drive_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_drive_scene_mesh counts{};
    taxi_drive_scene_registration_decode(data, size, &counts);
    return 0;
}
