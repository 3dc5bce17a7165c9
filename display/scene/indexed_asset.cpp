/*
 * Loads an indexed texture file into a heap copy owned by the asset record and hands out views of
 * its textures. Both load functions pass through the same full validation before the copy is made,
 * so the texture lookup uses the stored offsets as they are and checks only its arguments. A view
 * points into that copy and ends with the next successful load or the free. The record must start
 * zeroed, because a load frees the image it finds there.
 */
#include "display/scene/indexed_asset.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/le.h"

namespace {

bool valid(const uint8_t *bytes, size_t size)
{
    if (!bytes || size < TAXI_INDEXED_HEADER_SIZE || size > TAXI_INDEXED_MAX_FILE ||
        std::memcmp(bytes, "QVI1", 4) != 0)
        return false;
    const uint32_t n = taxi_le_u32(bytes + 4);
    const uint32_t data = taxi_le_u32(bytes + 8);
    // The size is added up in 64 bits, so a huge data size in the header cannot wrap round to
    // match the file size.
    if (n < 1 || n > TAXI_INDEXED_MAX_TEXTURES ||
        size != uint64_t{TAXI_INDEXED_HEADER_SIZE} + uint64_t{TAXI_INDEXED_ENTRY_SIZE} * n + data)
        return false;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *e = bytes + TAXI_INDEXED_HEADER_SIZE + size_t{i} * TAXI_INDEXED_ENTRY_SIZE;
        const uint32_t offset = taxi_le_u32(e + 4), bytes_of = taxi_le_u32(e + 8);
        // Each offset must equal the sum of the sizes before it, which rules out gaps and
        // overlaps. Textures of 8x8 and 16x4 need offsets 0 and 64 and a data size of 128.
        if (e[0] == 0 || e[1] == 0 || e[2] > 8 || e[3] > 8 || offset != sum || bytes_of != uint32_t{e[0]} * e[1] ||
            uint64_t{offset} + bytes_of > data)
            return false;
        sum += bytes_of;
    }
    return sum == data;
}

} // namespace

int taxi_indexed_asset_load_bytes(taxi_indexed_asset *asset, const uint8_t *bytes, size_t size)
{
    if (!asset || !valid(bytes, size))
        return -1;
    // The copy is allocated before the old image is freed, so running out of memory leaves the
    // asset as it was.
    uint8_t *image = static_cast<uint8_t *>(std::malloc(size));
    if (!image)
        return -1;
    std::memcpy(image, bytes, size);
    std::free(asset->image);
    asset->image = image;
    asset->image_size = size;
    asset->count = taxi_le_u32(bytes + 4);
    return 0;
}

int taxi_indexed_asset_load(taxi_indexed_asset *asset, const char *path)
{
    if (!asset || !path)
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(path, TAXI_INDEXED_HEADER_SIZE, TAXI_INDEXED_MAX_FILE, &file) != 0)
        return -1;
    return taxi_indexed_asset_load_bytes(asset, file.data(), file.size());
}

int taxi_indexed_asset_texture(const taxi_indexed_asset *asset, uint32_t index, taxi_indexed_texture *out)
{
    if (!asset || !asset->image || !out || index >= asset->count)
        return -1;
    const uint8_t *e = asset->image + TAXI_INDEXED_HEADER_SIZE + size_t{index} * TAXI_INDEXED_ENTRY_SIZE;
    // Stored offsets count from the end of the entry table; with two textures the pixels begin at
    // 12 + 24 = 36.
    const size_t pixels = TAXI_INDEXED_HEADER_SIZE + size_t{asset->count} * TAXI_INDEXED_ENTRY_SIZE;
    out->width = e[0];
    out->height = e[1];
    out->log2_width = e[2];
    out->log2_height = e[3];
    out->pixels = asset->image + pixels + taxi_le_u32(e + 4);
    out->size = taxi_le_u32(e + 8);
    return 0;
}

void taxi_indexed_asset_free(taxi_indexed_asset *asset)
{
    if (!asset)
        return;
    std::free(asset->image);
    *asset = taxi_indexed_asset{};
}
