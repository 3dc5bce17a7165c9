#include "display/graphics/graphics_package.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/le.h"

int taxi_graphics_package_load_bytes(taxi_graphics_package *package, const uint8_t *bytes, size_t size)
{
    if (!package || !bytes || size < 12 || std::memcmp(bytes, "QVG1", 4) != 0)
        return -1;
    const uint32_t image_size = taxi_le_u32(bytes + 4), n = taxi_le_u32(bytes + 8);
    if (image_size != TAXI_GRAPHICS_IMAGE_SIZE || n < 1 || n > TAXI_GRAPHICS_MAX_SEGMENTS)
        return -1;
    // Validate the whole layout before allocating.
    size_t at = 12;
    uint64_t end = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (size - at < 8)
            return -1;
        const uint32_t offset = taxi_le_u32(bytes + at), length = taxi_le_u32(bytes + at + 4);
        if (length == 0 || offset < end || offset > TAXI_GRAPHICS_IMAGE_SIZE ||
            length > TAXI_GRAPHICS_IMAGE_SIZE - offset || size - at - 8 < length)
            return -1;
        at += 8 + length;
        end = uint64_t{offset} + length;
    }
    if (at != size)
        return -1;
    // Zeroed by the allocator: an image this large comes as fresh pages,
    // so only the pages that segments cover are ever touched (the gaps of
    // a sparse package cost nothing until read).
    uint8_t *image = static_cast<uint8_t *>(std::calloc(TAXI_GRAPHICS_IMAGE_SIZE, 1));
    if (!image)
        return -1;
    at = 12;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t offset = taxi_le_u32(bytes + at), length = taxi_le_u32(bytes + at + 4);
        std::memcpy(image + offset, bytes + at + 8, length);
        at += 8 + length;
    }
    std::free(package->image);
    package->image = image;
    package->size = TAXI_GRAPHICS_IMAGE_SIZE;
    return 0;
}

int taxi_graphics_package_load(taxi_graphics_package *package, const char *path)
{
    if (!package || !path)
        return -1;
    std::vector<uint8_t> bytes;
    // The largest valid file: every segment head plus the whole image.
    const size_t most = 12 + 8ull * TAXI_GRAPHICS_MAX_SEGMENTS + TAXI_GRAPHICS_IMAGE_SIZE;
    if (taxi_file_read_all(path, 12, most, &bytes) != 0)
        return -1;
    return taxi_graphics_package_load_bytes(package, bytes.data(), bytes.size());
}

void taxi_graphics_package_release(taxi_graphics_package *package)
{
    if (!package)
        return;
    std::free(package->image);
    *package = {};
}
