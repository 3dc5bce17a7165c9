#pragma once

#include <cstddef>

#include "diag/capture/capture_file.h"
#include "diag/observe/source_gpu_profile.h"
#include "diag/observe/source_profile.h"

// The source profile's three CSV files, written at the close: the detailed
// CPU records at the profile's path, the stages' aggregates at
// "<path>.stats.csv" and the GPU spans of the timed draws at
// "<path>.gpu.csv". Each is created only at the close, exclusively, and
// the set is written whole or not at all as far as it can be told before
// the first file is put in place: both derived names are checked, all
// three files opened and the GPU results read before any is written.

enum : size_t { SOURCE_PROFILE_PATH_CAPACITY = 260 }; // a derived name of 260 bytes or more is too long

// The derived names of `path` into stats and gpu (each of
// SOURCE_PROFILE_PATH_CAPACITY bytes): null, or "Source profile aggregate
// path too long." / "Source profile GPU path too long.".
const char *source_profile_file_names(const char *path, char *stats, char *gpu);

// Writes the three files (io: how the bytes reach them, null for the C
// library's). Null, or the sentence of the first failure: a derived name too
// long, a file that could not be created ("Source profile CPU output
// unavailable.", "Source profile aggregate output unavailable.", "Source
// profile GPU output unavailable."), a GPU result that is not there (see
// source_gpu_profile_results), or a file not written whole ("Source profile
// CPU output write failed.", "Source profile aggregate output write
// failed.", "Source profile GPU output failed.").
const char *source_profile_files_write(const char *path, const taxi_source_profile *cpu,
                                       const taxi_source_gpu_profile *gpu, const taxi_capture_io *io);
