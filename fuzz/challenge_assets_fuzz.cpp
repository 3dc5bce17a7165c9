// The challenge asset set on arbitrary bytes: six little-endian u32 sizes
// (world, specials, indexed scene, spawn, material prefix, palette) and the
// six files after them, as far as the bytes reach.
#include <cstddef>
#include <cstdint>

#include "common/le.h"
#include "rules/challenges/challenge_course.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 24)
        return 0;
    const uint8_t *parts[6];
    size_t sizes[6];
    size_t at = 24;
    for (int i = 0; i < 6; ++i) {
        const size_t want = taxi_le_u32(data + 4 * i);
        sizes[i] = want < size - at ? want : size - at;
        parts[i] = data + at;
        at += sizes[i];
    }
    const taxi_challenge_asset_files files = {parts[0], sizes[0], parts[1], sizes[1], parts[2], sizes[2],
                                              parts[3], sizes[3], parts[4], sizes[4], parts[5], sizes[5]};
    taxi_challenge_assets assets{};
    taxi_challenge_assets_decode(&assets, &files, data[0] % 9);
    taxi_challenge_assets_free(&assets);
    return 0;
}
