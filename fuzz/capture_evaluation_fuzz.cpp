/*
 * Runs the evaluation reader on arbitrary bytes; its result is ignored, accepted or not.
 */
#include <cstddef>
#include <cstdint>

#include "diag/capture/capture_write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_capture_evaluation summary{};
    taxi_capture_read_evaluation(reinterpret_cast<const char *>(data), size, &summary);
    return 0;
}
