/*
 * Runs the name entry layout decoder over arbitrary bytes, discarding the record.
 */
#include <cstddef>
#include <cstdint>

#include "frontend/flows/name_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_name_layout layout;
    taxi_name_layout_decode(data, size, &layout);
    return 0;
}
