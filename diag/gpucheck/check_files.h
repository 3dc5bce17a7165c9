#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu/drive_art.h"
#include "sim/vehicle/runtime_asset.h"

// The files the GPU checks read beside the executable: its folder (the path
// cut after the last '/') joined with a relative path in one 260-byte
// buffer.

enum : uint32_t {
    TAXI_CHECK_PATH_CAPACITY = 260,
};

// 0 with the joined path in out (TAXI_CHECK_PATH_CAPACITY bytes), -1 when
// the executable path has no folder or the joined path does not fit.
int taxi_check_path(const char *executable_path, const char *relative, char *out);

// The reader of the checks: the executable's path and how files are read.
struct taxi_check_files {
    const char *executable_path;
    taxi_drive_art_files files;
};

// Reads `relative` (beside the executable's folder) whole, up to `limit`
// bytes: 0 read, 1 missing or unreadable, -1 no path.
int taxi_check_fetch(const taxi_check_files *files, const char *relative, size_t limit, std::vector<uint8_t> *out);

// `relative` of exactly `length` bytes into buffer: null, the path
// sentence (no folder in the executable's path) or the invalid one
// (missing, short or long).
const char *taxi_check_read_exact(const taxi_check_files *files, const char *relative, uint8_t *buffer, size_t length,
                                  const char *path_sentence, const char *invalid_sentence);

// A balloon asset "../assets/NAME" of exactly `length` bytes into buffer:
// null, "Ball asset path failed." or "Ball asset invalid." (missing, short
// or long).
const char *ball_read(const taxi_check_files *files, const char *name, uint8_t *buffer, size_t length);
// The same below "../assets/challenge-flag/": "Flag asset path failed.",
// "Flag asset invalid.".
const char *flag_read(const taxi_check_files *files, const char *name, uint8_t *buffer, size_t length);

// 256 little-endian RGB555 colours from 512 bytes.
void taxi_check_palette(const uint8_t *bytes, uint16_t *palette);

// The runtime tables "../assets/driving.qvr" beside the executable into
// *tables: null, `path_sentence` without a path, `invalid_sentence` for a
// missing or faulty file.
const char *taxi_check_runtime(const taxi_check_files *files, taxi_runtime_asset *tables, const char *path_sentence,
                               const char *invalid_sentence);
