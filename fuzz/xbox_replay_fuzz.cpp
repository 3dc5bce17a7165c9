#include <cstddef>
#include <cstdint>

#include "common/le.h"
#include "host/input/xbox.h"

// A pad replay's records as raw values: each 8 bytes are the button word,
// stick x and y and the right and left triggers, decoded as a replay does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (size_t at = 0; size - at >= 8; at += 8) {
        const uint8_t *r = data + at;
        taxi_xbox_pad pad;
        if (taxi_xbox_decode(&pad, taxi_le_u16(r), taxi_le_i16(r + 2), taxi_le_i16(r + 4), r[6], r[7]) != &pad)
            __builtin_trap();
    }
    return 0;
}
