#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rules/fares/passenger_asset.h"

// The sprite files on arbitrary bytes. The reader copies each file as it
// stands and checks only sizes, so the input names them: its first 64 bytes
// are 32 little-endian i16 differences from each file's proper size (bytes
// past the end count as 0, so the empty input is a good set), and every file
// holds the bytes after them, repeated to its length. A block that decodes
// must hold each file at its look and stage.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const size_t stage_bytes[TAXI_PASSENGER_STAGES] = {8192, 32768, 32768, 73728};
    const size_t head = 2 * TAXI_PASSENGER_SPRITE_FILES;
    size_t sizes[TAXI_PASSENGER_SPRITE_FILES];
    size_t longest = 0;
    for (uint32_t f = 0; f < TAXI_PASSENGER_SPRITE_FILES; ++f) {
        uint8_t low = 0, high = 0;
        if (2 * f < size)
            low = data[2 * f];
        if (2 * f + 1 < size)
            high = data[2 * f + 1];
        const int32_t difference = static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
        const int64_t want = static_cast<int64_t>(stage_bytes[f % TAXI_PASSENGER_STAGES]) + difference;
        sizes[f] = want < 0 ? 0 : static_cast<size_t>(want);
        longest = sizes[f] > longest ? sizes[f] : longest;
    }
    std::vector<uint8_t> content(longest + 1, 0);
    if (size > head)
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = data[head + i % (size - head)];
    taxi_passenger_sprite_file files[TAXI_PASSENGER_SPRITE_FILES];
    for (uint32_t f = 0; f < TAXI_PASSENGER_SPRITE_FILES; ++f)
        files[f] = {content.data(), sizes[f]};

    uint8_t *block = nullptr;
    if (taxi_passenger_sprites_decode(&block, files) != 0) {
        if (block)
            __builtin_trap();
        return 0;
    }
    for (uint32_t f = 0; f < TAXI_PASSENGER_SPRITE_FILES; ++f) {
        const uint32_t stage = f % TAXI_PASSENGER_STAGES;
        if (sizes[f] != stage_bytes[stage])
            __builtin_trap();
        for (uint32_t frame = 0; frame < stage_bytes[stage] / TAXI_PASSENGER_FRAME_SIZE; ++frame) {
            const uint8_t *p = taxi_passenger_sprite_frame(&block, f / TAXI_PASSENGER_STAGES, stage, frame);
            if (!p || std::memcmp(p, content.data() + size_t{frame} * TAXI_PASSENGER_FRAME_SIZE,
                                  TAXI_PASSENGER_FRAME_SIZE) != 0)
                __builtin_trap();
        }
    }
    taxi_passenger_sprites_free(&block);
    return 0;
}
