// The customer file reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "rules/fares/passenger_asset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_passenger_asset asset{};
    if (taxi_passenger_asset_decode(&asset, data, size) == 0)
        taxi_passenger_asset_free(&asset);
    return 0;
}
