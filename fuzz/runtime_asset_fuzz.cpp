#include <cstddef>
#include <cstdint>
#include <memory>

#include "sim/vehicle/runtime_asset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // 50 KiB: on the heap, as the program keeps it.
    auto tables = std::make_unique<taxi_runtime_asset>();
    taxi_runtime_asset_decode(tables.get(), data, size);
    return 0;
}
