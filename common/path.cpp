/*
 * Formats first, then empties the buffer if the result was cut.
 */
#include "common/path.h"

#include <cstdarg>
#include <cstdio>

int taxi_path_format(char *out, size_t capacity, const char *format, ...)
{
    if (!out || capacity == 0 || !format) {
        if (out && capacity > 0)
            out[0] = '\0';
        return -1;
    }
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, capacity, format, args);
    va_end(args);
    // The count from vsnprintf excludes the terminator, so 8 characters need capacity 9.
    if (n < 0 || static_cast<size_t>(n) >= capacity) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}
