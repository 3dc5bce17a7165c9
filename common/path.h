#pragma once

#include <cstddef>

// Bounded path formatting: a path that does not fit is an error, never a
// truncation. Returns 0, or -1 (with an empty string in `out` when it has any
// room) when the result does not fit or the arguments are bad.
int taxi_path_format(char *out, size_t capacity, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
