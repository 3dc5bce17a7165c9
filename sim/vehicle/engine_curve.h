#pragma once

#include <cstdint>

// The engine's torque at an engine speed, interpolated in its 16-point
// curve (0, 1,000, ..., 15,000 rpm) and scaled (4.12). With segment_flag 1
// (first gear) the segment comes from segment_speed while the fraction still
// comes from rpm. Both speeds are taken as 16-bit values. Writes *out and
// returns 0, or -1 (out untouched) for a null pointer or a segment outside
// 0..14.
int taxi_engine_curve_sample(const int32_t *curve, int32_t rpm, int32_t segment_flag, int32_t segment_speed,
                             int32_t scale, int32_t *out);
