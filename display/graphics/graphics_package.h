#pragma once

#include <cstddef>
#include <cstdint>

// The graphics package: a sparse "QVG1" file that fills an 8 MiB image laid
// out like the handheld cartridge, so ROM address A is image offset
// A - 0x08000000. Bytes that no segment covers are zero.
//
// File: "QVG1", u32 image size (0x800000), u32 segment count n (1..4,096),
// then n segments {u32 image offset, u32 length (not 0), length bytes}, in
// ascending order without overlap, each inside the image, and nothing after
// the last.

enum : uint32_t {
    TAXI_GRAPHICS_IMAGE_SIZE = 0x800000,
    TAXI_GRAPHICS_MAX_SEGMENTS = 4096,
};

struct taxi_graphics_package {
    uint8_t *image; // TAXI_GRAPHICS_IMAGE_SIZE bytes, owned
    uint64_t size;
};

// 0 or -1; on success any previous image is freed and replaced, on failure
// the package is unchanged.
int taxi_graphics_package_load_bytes(taxi_graphics_package *package, const uint8_t *bytes, size_t size);
int taxi_graphics_package_load(taxi_graphics_package *package, const char *path);
void taxi_graphics_package_release(taxi_graphics_package *package);
