#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Whole-file reading for the asset loaders: a file is read in one piece and
// its size checked before any field is used.

// Reads the whole file. Refuses (-1, `out` untouched) a missing or unreadable
// file and a size outside min_size..max_size; the size is checked before any
// buffer is allocated.
int taxi_file_read_all(const char *path, size_t min_size, size_t max_size, std::vector<uint8_t> *out);

// Reads exactly `size` bytes into `out` and requires the end of the file right
// after them. On refusal (-1) `out` may hold part of the file; callers read
// into a scratch buffer.
int taxi_file_read_exact(const char *path, uint8_t *out, size_t size);
