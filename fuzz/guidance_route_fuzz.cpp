// The guidance loop file reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "rules/fares/guidance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_guidance_route route{};
    taxi_guidance_route_decode(&route, data, size);
    return 0;
}
