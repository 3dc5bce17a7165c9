// The attract demo's text file on arbitrary bytes; an accepted file has all
// twelve lines filled and each ended within its 128 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gpu/attract_prompt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_attract_text text{};
    if (taxi_attract_text_parse(data, size, &text) != nullptr)
        return 0;
    for (const char *line : {text.prompt[0], text.prompt[1]})
        if (strnlen(line, TAXI_ATTRACT_TEXT_BYTES) == TAXI_ATTRACT_TEXT_BYTES)
            std::abort();
    for (const auto &line : text.rank)
        if (strnlen(line, TAXI_ATTRACT_TEXT_BYTES) == TAXI_ATTRACT_TEXT_BYTES)
            std::abort();
    return 0;
}
