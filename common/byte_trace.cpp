/*
 * Writes each byte as unsigned decimal behind a space, with no newline.
 */
#include "common/byte_trace.h"

void taxi_trace_bytes(std::FILE *file, const void *data, size_t size)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i)
        std::fprintf(file, " %u", unsigned{bytes[i]});
}
