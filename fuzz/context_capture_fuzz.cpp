/*
 * Reads arbitrary bytes as a context capture and traps when an accepted one counts more rows or
 * initial entries than TAXI_CONTEXT_ROWS or TAXI_CONTEXT_INITIAL.
 */
#include <cstddef>
#include <cstdint>

#include "diag/script/context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static taxi_context_capture capture;
    if (taxi_context_capture_read(reinterpret_cast<const char *>(data), size, &capture) == 0 &&
        (capture.rows_done > TAXI_CONTEXT_ROWS || capture.initial_count > TAXI_CONTEXT_INITIAL))
        __builtin_trap();
    return 0;
}
