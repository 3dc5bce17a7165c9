#pragma once

#include <cstddef>
#include <cstdint>

#include "common/wrap.h"

// Integer rotations and angles. Angles run 4,096 steps to a turn and only
// their low 12 bits count. The trigonometric tables are the runtime's
// trigonometric block: 4,096 sine values in 8.8 followed directly by 4,096
// cosine values, so cos(a) is entry 4,096 + a. Every result is reproduced bit
// for bit: each shift (arithmetic), truncation and 32-bit wrap is deliberate.

// A point or vector in world units, y up.
struct taxi_point {
    int32_t x;
    int32_t y;
    int32_t z;
};
static_assert(sizeof(taxi_point) == 12, "taxi_point is three i32");

enum {
    TAXI_ANGLE_MASK = 0xFFF,
    TAXI_TRIG_STEPS = 4096,              // entries in each of the sine and cosine tables
    TAXI_TRIG_ENTRIES = 2 * TAXI_TRIG_STEPS,
    TAXI_ARCTAN_ENTRIES = 257,
};

// Rotation about the vertical axis: x' = (x c - z s) >> 8, z' = (x s + z c) >> 8,
// and y' = (256 y) >> 8 in 32 bits, so y keeps its low 24 bits sign-extended
// from bit 23. Returns out, or null (nothing written) for a null argument.
taxi_point *taxi_rotate_y(taxi_point *out, const taxi_point *point, int32_t angle, const int32_t *trig);

// Rotation by R = Rz(c) (Rx(a) Ry(b)), the inner product rounded by its own
// shifts; the point is a row vector. Returns out, or null for a null argument.
taxi_point *taxi_rotate_point(taxi_point *out, const taxi_point *point, int32_t a, int32_t b, int32_t c,
                              const int32_t *trig);

// Each of count points rotated as taxi_rotate_point does, with R built once.
// Returns 0, or -1 (nothing written) for a null argument.
int taxi_rotate_points(taxi_point *out, const taxi_point *points, size_t count, int32_t a, int32_t b, int32_t c,
                       const int32_t *trig);

// Rotation by R = Ry(b) (Rx(a) Rz(c)). Returns out, or null for a null argument.
taxi_point *taxi_rotate_camera(taxi_point *out, const taxi_point *point, int32_t a, int32_t b, int32_t c,
                               const int32_t *trig);

// The shortest turn from a to b, -2048..2048; an exact half turn is -2048
// when (b & 0xFFF) > (a & 0xFFF) and +2048 otherwise.
inline int32_t taxi_angle_difference(int32_t a, int32_t b)
{
    const int32_t from = a & TAXI_ANGLE_MASK;
    const int32_t to = b & TAXI_ANGLE_MASK;
    if (from < to) {
        const int32_t d = to - from;
        return d < 4096 - d ? d : d - 4096;
    }
    if (from == to)
        return 0;
    const int32_t r = from - to;
    return r < 4096 - r ? -r : 4096 - r;
}

// Heading of the direction (a, b) (a the x, b the z component): 0 along +b,
// 1024 along +a. Writes *out and returns 0; -1 (out untouched) for a null
// argument or a table index above 256 (only INT32_MIN as an input does that).
inline int taxi_vector_angle(int32_t a, int32_t b, const int16_t *table, int32_t *out)
{
    if (!table || !out)
        return -1;
    // Plain negation: INT32_MIN stays negative and then fails the index test.
    const int32_t abs_a = taxi_wrap_abs(a);
    const int32_t abs_b = taxi_wrap_abs(b);
    int32_t hi = abs_a > abs_b ? abs_a : abs_b;
    const int32_t lo = abs_a > abs_b ? abs_b : abs_a;
    if (hi == 0)
        hi = 1;
    // The ratio is formed wide: in 32 bits lo x 256 wraps for components of
    // 2^23 and more and gives a wrong angle or a spurious refusal. Below
    // that (every view of the drawing range) a 32-bit division gives the
    // same quotient at a fraction of the latency. lo is negative only for
    // INT32_MIN.
    const int64_t index = lo >= 0 && lo < (1 << 23) ? (taxi_u32(lo) << 8) / taxi_u32(hi)
                                                    : static_cast<int64_t>(lo) * 256 / hi;
    if (index < 0 || index > 256)
        return -1;
    const int32_t v = table[index];
    const int32_t t = abs_b > abs_a ? v : 1024 - v;
    if (a >= 0)
        *out = b >= 0 ? (t & TAXI_ANGLE_MASK) : 2048 - t;
    else
        *out = b >= 0 ? 4096 - t : 2048 + t;
    return 0;
}

// Decodes the file's two 4.12 tables (4,096 little-endian i16 each) into the
// 8.8 trigonometric block: each word w becomes w >> 4. Returns 4,096, or -1
// (nothing written) for a null argument.
int taxi_trig_decode(int32_t *tables, const uint8_t *sine, const uint8_t *cosine);

// Copies the 257 little-endian arctangent words. Returns 257, or -1 (nothing
// written) for a null argument.
int taxi_angle_table_decode(int16_t *table, const uint8_t *words);
