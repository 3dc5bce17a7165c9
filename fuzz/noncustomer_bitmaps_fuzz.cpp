// The non-customer sprite sources over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "rules/fares/passenger_asset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint32_t sources[TAXI_NONCUSTOMER_KINDS];
    taxi_noncustomer_bitmaps_decode(sources, data, size);
    return 0;
}
