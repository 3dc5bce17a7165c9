// The gameplay step replay's head over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "app/options/step_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int32_t delta = 0;
    size_t consumed = 0;
    if (app_step_replay_header(data, size, &delta, &consumed) == 0 && (delta < 0 || delta > 60 || consumed > size))
        __builtin_trap();
    return 0;
}
