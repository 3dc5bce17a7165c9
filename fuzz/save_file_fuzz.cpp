#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/le.h"
#include "frontend/save/save_file.h"

// The image as it stands, then (for a 512-byte image) with its checksum made
// right, so that the fuzzer reaches the settings repair and the ranking copy
// without having to find the sum.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_save_block block{};
    taxi_score_ranking ranking{};
    taxi_save_file_decode(data, size, &block, &ranking);
    if (size != TAXI_SAVE_BLOCK_SIZE)
        return 0;
    taxi_save_block image;
    std::memcpy(&image, data, sizeof image);
    taxi_le_put_u32(image.checksum, taxi_save_block_checksum(&image));
    taxi_save_file_decode(reinterpret_cast<const uint8_t *>(&image), sizeof image, &block, &ranking);
    return 0;
}
