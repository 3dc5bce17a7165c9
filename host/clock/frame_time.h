#pragma once

#include <cstdint>

// Presentation timing as the handheld game reads it: the frame delta between
// two presentations, a running total, a tick that grows by 4 and a parity.
// The presentation state of the display services copies these five values
// field by field, so their meaning must not drift apart.
struct taxi_frame_time {
    uint32_t last_counter; // frame counter at the last presentation
    int32_t total;         // running sum of deltas, held while paused
    int32_t tick;          // grows by 4 at every presentation
    int32_t delta;         // frames between the last two presentations, 1..60
    uint8_t parity;        // 0 and 1 in turn
};

// current - previous as a signed 32-bit difference of two wrapping counters,
// raised to 1 below 2 and lowered to 60 above 60.
int32_t taxi_frame_delta(uint32_t current, uint32_t previous);

// One presentation at frame counter `counter`: delta from the last counter,
// the counter remembered, total += delta unless paused, tick += 4, parity
// flipped. -1 for a null record.
int taxi_frame_time_update(taxi_frame_time *frame_time, uint32_t counter, uint8_t paused);

// The delta the game-start sequence takes: `current` only while the sequence
// runs unhindered (start_phase -1, start_active nonzero, both flags 0),
// otherwise `previous`.
int32_t taxi_frame_time_intro_delta(int32_t previous, int32_t current, int16_t start_phase, uint8_t start_active,
                                    uint8_t flag_a, uint8_t flag_b);

// `previous` when any of the four flags is nonzero, otherwise `current`.
int32_t taxi_frame_time_normal_delta(int32_t previous, int32_t current, uint8_t f1, uint8_t f2, uint8_t f3,
                                     uint8_t f4);
