#pragma once

#include <cstdint>

// The handheld clock: real time in nanoseconds turned into whole handheld
// frames without drift.
//
// A clock phase is an unsigned count of nanoseconds times 2^18, kept modulo
// one handheld frame. One frame is 280,896 cycles of a 2^24 Hz clock, that is
// 280,896 x 10^9 / 2^24 ns = 16,742,706.298828125 ns, and in phase units
// exactly 280,896 x 10^9 / 64 = 4,389,000,000,000: the 18 extra fraction bits
// make the frame length whole, so no rounding accumulates from turn to turn.

enum : uint64_t {
    TAXI_CLOCK_FRAME_PHASE = 4389000000000ull,        // phase units per handheld frame
    TAXI_CLOCK_PHASE_MAX = TAXI_CLOCK_FRAME_PHASE - 1, // largest valid phase
};

enum : unsigned { TAXI_CLOCK_PHASE_SHIFT = 18 };   // fraction bits of the phase below a nanosecond

// Clock phase of the main loop's default timing; the renderers interpolate
// with taxi_clock_alpha of it.
extern uint64_t drive_clock;

// Adds elapsed_ns x 2^18 to the phase, stores the remainder modulo one frame
// back and the whole frames in *frames_out. Refused (-1, nothing written)
// for a null pointer, a stored phase above TAXI_CLOCK_PHASE_MAX, or an
// elapsed time above (~phase) >> 18, beyond which the 64-bit sum would
// overflow.
int taxi_clock_advance(uint64_t *phase, uint64_t elapsed_ns, uint32_t *frames_out);

// Fraction of the current handheld frame already elapsed, phase / 4.389e12;
// 0 <= alpha < 1 for a valid phase; 0 for a null pointer.
double taxi_clock_alpha(const uint64_t *phase);
