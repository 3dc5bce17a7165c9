#pragma once

#include <cstddef>
#include <cstdio>

// The text traces print records byte by byte: " %u" for each byte of the
// record as it lies in memory.
void taxi_trace_bytes(std::FILE *file, const void *data, size_t size);
