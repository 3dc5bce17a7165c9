/*
 * Appends the held, pressed and repeat bytes of every key to an open trace line, leaving it
 * unended.
 */
#include "host/drive/drive_effect_trace.h"
#include "host/input/input.h"

void taxi_drive_effect_state_keys(std::FILE *f)
{
    for (uint32_t k = 0; k < TAXI_KEY_COUNT; ++k)
        std::fprintf(f, " %u %u %u", unsigned(driving_buttons.held[k]), unsigned(driving_buttons.pressed[k]),
                     unsigned(driving_buttons.repeat[k]));
}
