#pragma once

// The folder harnesses' files: generated files held in memory, one of them
// replaced by the input (its first byte picks the file, the rest is the
// content).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/file.h"
#include "gpu/drive_art.h"

// Adds the generated file (the harness stops when it cannot be read).
inline void fuzz_memory_add(taxi_drive_art_memory *m, const std::string &name)
{
    std::vector<uint8_t> bytes;
    if (taxi_file_read_all((std::string(KESTRIVE_ASSET_DIR) + "/" + name).c_str(), 0, 4u << 20, &bytes) != 0)
        __builtin_trap();
    m->files.push_back({name, std::move(bytes)});
}

// Replaces the file names[data[0] % count] with the rest of the input.
inline void fuzz_memory_replace(taxi_drive_art_memory *m, const char *const *names, size_t count, const uint8_t *data,
                                size_t size)
{
    const std::string name = names[data[0] % count];
    for (taxi_drive_art_memory_file &f : m->files)
        if (f.name == name)
            f.bytes.assign(data + 1, data + size);
}
