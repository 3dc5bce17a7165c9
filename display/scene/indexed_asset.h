#pragma once

#include <cstddef>
#include <cstdint>

// The indexed scene ("QVI1"): up to 512 8-bit textures of palette indices.
//
//   0   "QVI1"
//   4   u32 texture count n, 1..512
//   8   u32 pixel data size D
//   12  n entries of 12 bytes: u8 width, u8 height, u8 log2 width, u8 log2
//       height, u32 offset into the pixel data, u32 size (width x height)
//   12 + 12n  D bytes of pixels, the textures in entry order, row-major

enum {
    TAXI_INDEXED_HEADER_SIZE = 12,
    TAXI_INDEXED_ENTRY_SIZE = 12,
    TAXI_INDEXED_MAX_TEXTURES = 512,
    TAXI_INDEXED_MAX_FILE = 16 * 1024 * 1024,
};

// The whole file image (malloc), its size and the texture count. All zero is
// empty.
struct taxi_indexed_asset {
    uint8_t *image;
    uint64_t image_size;
    uint32_t count;
};

struct taxi_indexed_texture {
    uint32_t width, height;
    uint32_t log2_width, log2_height;
    const uint8_t *pixels; // inside the asset's image
    uint64_t size;         // width x height bytes
};

// Validates a file image in memory and, when valid, replaces the asset's
// image with a copy of it. 0, or -1 with the asset unchanged.
int taxi_indexed_asset_load_bytes(taxi_indexed_asset *asset, const uint8_t *bytes, size_t size);
// The same from a file.
int taxi_indexed_asset_load(taxi_indexed_asset *asset, const char *path);
// 0 with *out, or -1 for a null argument, an empty asset or an index not
// below the count.
int taxi_indexed_asset_texture(const taxi_indexed_asset *asset, uint32_t index, taxi_indexed_texture *out);
// Frees the image and zeroes the record; null is ignored.
void taxi_indexed_asset_free(taxi_indexed_asset *asset);
