#include "host/clock/clock.h"

uint64_t drive_clock = 0;

int taxi_clock_advance(uint64_t *phase, uint64_t elapsed_ns, uint32_t *frames_out)
{
    if (!phase || !frames_out)
        return -1;
    uint64_t start = *phase;
    if (start > TAXI_CLOCK_PHASE_MAX)
        return -1;
    // elapsed_ns << 18 must fit beside the phase: (~start) >> 18 is the
    // largest count whose shifted value still leaves the sum below 2^64.
    if (elapsed_ns > (~start >> TAXI_CLOCK_PHASE_SHIFT))
        return -1;
    uint64_t sum = start + (elapsed_ns << TAXI_CLOCK_PHASE_SHIFT);
    // At most 2^64 / 4.389e12 (about 4.2 million) frames: fits 32 bits.
    *frames_out = static_cast<uint32_t>(sum / TAXI_CLOCK_FRAME_PHASE);
    *phase = sum % TAXI_CLOCK_FRAME_PHASE;
    return 0;
}

double taxi_clock_alpha(const uint64_t *phase)
{
    if (!phase)
        return 0.0;
    return static_cast<double>(*phase) / static_cast<double>(TAXI_CLOCK_FRAME_PHASE);
}
