/*
 * Runs the name entry character decoder over arbitrary bytes and discards the record.
 */
#include <cstddef>
#include <cstdint>

#include "frontend/flows/name_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_name_characters characters;
    taxi_name_characters_decode(data, size, &characters);
    return 0;
}
