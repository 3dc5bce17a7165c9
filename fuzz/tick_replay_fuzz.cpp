// The live tick's three replay readers over arbitrary bytes, each read
// until it refuses.
#include <cstddef>
#include <cstdint>

#include "host/drive/tick_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_tick_replay replay{};
    if (taxi_tick_replay_open(&replay, data, size) != 0)
        return 0;
    uint32_t frames = 0;
    // An accepted record must hold a frame count in range and leave the cursor within the input.
    while (taxi_step_replay_next(&replay, &frames) == 0)
        if (frames < 1 || frames > TAXI_STEP_REPLAY_MAX_FRAMES || replay.cursor > size)
            __builtin_trap();
    // The readers share one cursor, so without this the key reader would start where the step
    // reader stopped instead of at the first byte.
    replay.cursor = 0;
    uint16_t keys = 0;
    while (taxi_key_replay_next(&replay, &keys) == 0)
        if (keys > TAXI_KEY_REPLAY_MAX_KEYS || replay.cursor > size)
            __builtin_trap();
    replay.cursor = 0;
    taxi_xbox_pad pad{};
    // Each pad that is read must come back as connected.
    while (taxi_pad_replay_next(&replay, &pad) == 0)
        if (pad.connected != 1 || replay.cursor > size)
            __builtin_trap();
    return 0;
}
