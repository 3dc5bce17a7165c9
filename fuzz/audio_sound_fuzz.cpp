#include <cstddef>
#include <cstdint>

#include "audio/audio_asset.h"

// One sound of the bank; a plain one gets a tail as its tail file would.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint8_t tail[TAXI_AUDIO_TAIL_SIZE] = {};
    taxi_audio_sound sound{};
    if (taxi_audio_sound_decode(&sound, data, size, tail) != 0)
        return 0;
    delete[] sound.data;
    return 0;
}
