/*
 * Reads a packed file of effect frames, checks it completely and serves single frames by key.
 * Loading hands the file's bytes to the decoder, which verifies header, exact size and every
 * record before it keeps a heap copy. Lookups scan the records in that copy and return descriptors
 * whose pixel pointers lead into it, so they last only until the asset is freed. An asset must be
 * zeroed before its first use, since a non-null image counts as loaded.
 */
#include "sim/effects/effect_asset.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/le.h"

namespace {

// The key bytes of a frame record: variant 0 or 1, and per sheet kind the
// indices and sub-indices it may use (smoke 0..3, surface 0..2 in two
// sub-indices, sparks 0..8).
bool frame_key_valid(uint8_t variant, uint8_t kind, uint8_t index, uint8_t sub_index)
{
    if (variant > 1)
        return false;
    // This allows 4 + 6 + 9 = 19 keys per variant. As keys must also be unique, no more than 38
    // frames can pass. A missing key is not an error here, so a lookup can still come back empty.
    switch (kind) {
    case 8:
        return index < 4 && sub_index == 0;
    case 9:
        return index < 3 && sub_index < 2;
    case 10:
        return index < 9 && sub_index == 0;
    default:
        return false;
    }
}

// Checks every frame record: ranges, the pixel area chain and unique keys.
bool frames_valid(const uint8_t *records, uint32_t count, uint32_t pixel_bytes)
{
    // Frames must lie back to back in record order. A first frame of 2 by 1 tiles is 16 by 8
    // pixels and takes 512 bytes, so the second must start at offset 512. The 64-bit sum keeps the
    // bounds test from wrapping.
    uint64_t next_offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *f = records + size_t{i} * TAXI_EFFECT_ASSET_FRAME_SIZE;
        if (!frame_key_valid(f[0], f[1], f[2], f[3]))
            return false;
        const uint16_t tiles_w = taxi_le_u16(f + TAXI_EFFECT_FRAME_WIDTH_TILES);
        const uint16_t tiles_h = taxi_le_u16(f + TAXI_EFFECT_FRAME_HEIGHT_TILES);
        if (tiles_w < 1 || tiles_w > TAXI_EFFECT_ASSET_MAX_TILES || tiles_h < 1 || tiles_h > TAXI_EFFECT_ASSET_MAX_TILES)
            return false;
        const uint32_t width = taxi_le_u16(f + TAXI_EFFECT_FRAME_PIXEL_WIDTH);
        const uint32_t height = taxi_le_u16(f + TAXI_EFFECT_FRAME_PIXEL_HEIGHT);
        // The pixel size must agree with the tile size. An anchor may equal the width or height,
        // which places it just past the last pixel.
        if (width != tiles_w * 8u || height != tiles_h * 8u || taxi_le_u16(f + TAXI_EFFECT_FRAME_ANCHOR_X) > width ||
            taxi_le_u16(f + TAXI_EFFECT_FRAME_ANCHOR_Y) > height || taxi_le_u16(f + TAXI_EFFECT_FRAME_ZERO) != 0)
            return false;
        const uint32_t offset = taxi_le_u32(f + TAXI_EFFECT_FRAME_PIXEL_OFFSET);
        const uint32_t bytes = taxi_le_u32(f + TAXI_EFFECT_FRAME_PIXEL_BYTES);
        if (bytes != width * height * 4u || offset != next_offset || next_offset + bytes > pixel_bytes)
            return false;
        next_offset += bytes;
        // Compares the four key bytes with every earlier record. A duplicate could never be found,
        // because the lookup stops at the first match.
        for (uint32_t j = 0; j < i; ++j)
            if (std::memcmp(records + size_t{j} * TAXI_EFFECT_ASSET_FRAME_SIZE, f, 4) == 0)
                return false;
    }
    // The chain must end exactly at the end of the pixel area, so no bytes are left unclaimed.
    return next_offset == pixel_bytes;
}

} // namespace

int taxi_effect_asset_load(taxi_effect_asset *asset, const char *path)
{
    // A loaded asset is refused, as replacing its image would lose the only pointer to it.
    if (!asset || !path || asset->image)
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(path, TAXI_EFFECT_ASSET_HEADER_SIZE, TAXI_EFFECT_ASSET_MAX_FILE, &file) != 0)
        return -1;
    // The vector is released on return, which is why the decoder makes its own copy.
    return taxi_effect_asset_decode(asset, file.data(), file.size());
}

int taxi_effect_asset_decode(taxi_effect_asset *asset, const uint8_t *data, size_t size)
{
    if (!asset || !data || asset->image || size < TAXI_EFFECT_ASSET_HEADER_SIZE || size > TAXI_EFFECT_ASSET_MAX_FILE)
        return -1;
    if (std::memcmp(data, "QVE1", 4) != 0)
        return -1;
    const uint32_t count = taxi_le_u32(data + 4);
    const uint32_t pixel_bytes = taxi_le_u32(data + 8);
    if (count < 1 || count > TAXI_EFFECT_ASSET_MAX_FRAMES)
        return -1;
    // Formed in 64 bits: a pixel count near 2^32 cannot wrap the sum.
    const uint64_t expected =
        uint64_t{TAXI_EFFECT_ASSET_HEADER_SIZE} + uint64_t{TAXI_EFFECT_ASSET_FRAME_SIZE} * count + pixel_bytes;
    // Both a truncated file and one with trailing bytes fail. The record check relies on this, as
    // it reads count records without testing the size again.
    if (expected != size)
        return -1;
    if (!frames_valid(data + TAXI_EFFECT_ASSET_HEADER_SIZE, count, pixel_bytes))
        return -1;
    // Allocation waits until all checks are done, so no failure path has memory to release and the
    // asset's fields stay unchanged.
    auto *image = static_cast<uint8_t *>(std::malloc(size));
    if (!image)
        return -1;
    std::memcpy(image, data, size);
    asset->image = image;
    asset->size = size;
    asset->frame_count = count;
    asset->pixel_bytes = pixel_bytes;
    return 0;
}

void taxi_effect_asset_free(taxi_effect_asset *asset)
{
    if (!asset)
        return;
    std::free(asset->image);
    // Zeroing makes a second free harmless, since std::free accepts null, and lets the asset be
    // loaded again.
    std::memset(asset, 0, sizeof *asset);
}

int taxi_effect_asset_frame(const taxi_effect_asset *asset, int variant, int kind, int index, int sub_index,
                            taxi_effect_frame *out)
{
    // Bad arguments give 0, the same answer as a key that is not present, and out stays unwritten
    // in both cases.
    if (!asset || !asset->image || !out || variant < 0 || variant > 1 || kind < 8 || kind > 10 || index < 0 ||
        index > 255 || sub_index < 0 || sub_index > 255)
        return 0;
    const uint8_t *records = asset->image + TAXI_EFFECT_ASSET_HEADER_SIZE;
    // The pixel area begins right after the last record, and the offsets in the records count from
    // there.
    const uint8_t *pixels = records + size_t{asset->frame_count} * TAXI_EFFECT_ASSET_FRAME_SIZE;
    for (uint32_t i = 0; i < asset->frame_count; ++i) {
        const uint8_t *f = records + size_t{i} * TAXI_EFFECT_ASSET_FRAME_SIZE;
        if (f[0] != variant || f[1] != kind || f[2] != index || f[3] != sub_index)
            continue;
        taxi_effect_frame d;
        // The info bytes follow directly after the four key bytes.
        std::memcpy(d.info, f + 4, sizeof d.info);
        d.word = taxi_le_u16(f + TAXI_EFFECT_FRAME_WORD);
        d.width = taxi_le_u16(f + TAXI_EFFECT_FRAME_PIXEL_WIDTH);
        d.height = taxi_le_u16(f + TAXI_EFFECT_FRAME_PIXEL_HEIGHT);
        // Decoding has already required this field to be 0 in the record.
        d.zero = 0;
        // Points into the asset's image without copying; the caller must not free it.
        d.pixels = pixels + taxi_le_u32(f + TAXI_EFFECT_FRAME_PIXEL_OFFSET);
        d.pixel_bytes = taxi_le_u32(f + TAXI_EFFECT_FRAME_PIXEL_BYTES);
        *out = d;
        return 1;
    }
    return 0;
}
