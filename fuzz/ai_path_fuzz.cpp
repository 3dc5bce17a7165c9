#include <cstddef>
#include <cstdint>

#include "sim/ai/ai_path.h"

// A path that loads is followed: the target at a spread of parameters reads
// only its points.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_ai_path path{};
    if (taxi_ai_path_decode(&path, data, size) != 0)
        return 0;
    for (uint32_t parameter = 0; parameter < 65536; parameter += 4099) {
        taxi_point target{};
        taxi_ai_path_target(taxi_ai_path_points(&path), path.count, parameter, &target);
    }
    taxi_ai_path_free(&path);
    return 0;
}
