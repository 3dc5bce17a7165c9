/*
 * Runs the pitch table decoder over arbitrary bytes, checking nothing of the outcome.
 */
#include <cstddef>
#include <cstdint>

#include "audio/music_asset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint16_t pitch[TAXI_MUSIC_PITCH_COUNT];
    taxi_music_asset_decode_pitch(pitch, data, size);
    return 0;
}
