/*
 * Rotates points in 8.8 fixed point and decodes the sine, cosine and angle tables from
 * little-endian words. The matrix rotations combine three single-axis matrices and pass the point
 * through as a row vector, so the leftmost matrix acts first. The trigonometric block must be
 * filled before a rotation reads it.
 */
#include "sim/math/rotation.h"

#include "common/le.h"
#include "common/wrap.h"

namespace {

// 4 x 4 rotation matrix in 8.8, row-major.
struct matrix {
    int32_t m[4][4];
};

// The mask keeps the index inside the table for any angle, negative ones included: -1 reads entry
// 4095 and 4101 reads entry 5.
int32_t sine(const int32_t *trig, int32_t angle) { return trig[angle & TAXI_ANGLE_MASK]; }
int32_t cosine(const int32_t *trig, int32_t angle) { return trig[TAXI_TRIG_STEPS + (angle & TAXI_ANGLE_MASK)]; }

matrix rotation_x(const int32_t *trig, int32_t a)
{
    int32_t s = sine(trig, a), c = cosine(trig, a);
    // (y, z) becomes (y c + z s, z c - y s): with s = 256 and c = 0, the point (0, 10, 0) turns to
    // (0, 0, -10).
    return {{{256, 0, 0, 0}, {0, c, taxi_wrap_neg(s), 0}, {0, s, c, 0}, {0, 0, 0, 256}}};
}

matrix rotation_y(const int32_t *trig, int32_t b)
{
    int32_t s = sine(trig, b), c = cosine(trig, b);
    // On a row vector this gives x c - z s and x s + z c, the same turn that taxi_rotate_y
    // computes directly.
    return {{{c, 0, s, 0}, {0, 256, 0, 0}, {taxi_wrap_neg(s), 0, c, 0}, {0, 0, 0, 256}}};
}

matrix rotation_z(const int32_t *trig, int32_t c_angle)
{
    int32_t s = sine(trig, c_angle), c = cosine(trig, c_angle);
    // The sine signs are opposite to those in rotation_x: (x, y) becomes (x c - y s, x s + y c).
    return {{{c, s, 0, 0}, {taxi_wrap_neg(s), c, 0, 0}, {0, 0, 256, 0}, {0, 0, 0, 256}}};
}

// X times Y: each element's four products are summed in 32 bits (wrapping)
// before the one arithmetic shift, so the grouping of a chain of products
// decides the low bits.
matrix product(const matrix &x, const matrix &y)
{
    matrix r;
    for (int row = 0; row < 4; ++row) {
        for (int k = 0; k < 4; ++k) {
            int32_t sum = 0;
            for (int i = 0; i < 4; ++i)
                sum = taxi_wrap_add(sum, taxi_wrap_mul(x.m[row][i], y.m[i][k]));
            r.m[row][k] = taxi_asr(sum, 8);
        }
    }
    return r;
}

// The point as a row vector times R; the fourth row adds R[3][k].
taxi_point transform(const matrix &r, taxi_point p)
{
    int32_t v[3];
    for (int k = 0; k < 3; ++k) {
        int32_t sum = taxi_wrap_add(taxi_wrap_add(taxi_wrap_mul(p.x, r.m[0][k]), taxi_wrap_mul(p.y, r.m[1][k])),
                                    taxi_wrap_mul(p.z, r.m[2][k]));
        // The fourth row is added after the shift, in whole units; the rotations built here leave
        // it 0 in these columns.
        v[k] = taxi_wrap_add(taxi_asr(sum, 8), r.m[3][k]);
    }
    return {v[0], v[1], v[2]};
}

} // namespace

taxi_point *taxi_rotate_y(taxi_point *out, const taxi_point *point, int32_t angle, const int32_t *trig)
{
    if (!out || !point || !trig)
        return nullptr;
    // The copy lets out be the input point: x is overwritten before z is computed from the old x.
    taxi_point p = *point;
    int32_t s = sine(trig, angle), c = cosine(trig, angle);
    out->x = taxi_asr(taxi_wrap_sub(taxi_wrap_mul(p.x, c), taxi_wrap_mul(p.z, s)), 8);
    // 256 y in 32 bits: only the low 24 bits of y survive the round trip.
    out->y = taxi_asr(taxi_wrap_mul(p.y, 256), 8);
    out->z = taxi_asr(taxi_wrap_add(taxi_wrap_mul(p.x, s), taxi_wrap_mul(p.z, c)), 8);
    return out;
}

taxi_point *taxi_rotate_point(taxi_point *out, const taxi_point *point, int32_t a, int32_t b, int32_t c,
                              const int32_t *trig)
{
    return taxi_rotate_points(out, point, 1, a, b, c, trig) == 0 ? out : nullptr;
}

int taxi_rotate_points(taxi_point *out, const taxi_point *points, size_t count, int32_t a, int32_t b, int32_t c,
                       const int32_t *trig)
{
    if (!out || !points || !trig)
        return -1;
    const matrix r = product(rotation_z(trig, c), product(rotation_x(trig, a), rotation_y(trig, b)));
    // The transform takes its point by value, so rotating an array in place works. A count of 0
    // writes nothing and still succeeds.
    for (size_t i = 0; i < count; ++i)
        out[i] = transform(r, points[i]);
    return 0;
}

taxi_point *taxi_rotate_camera(taxi_point *out, const taxi_point *point, int32_t a, int32_t b, int32_t c,
                               const int32_t *trig)
{
    if (!out || !point || !trig)
        return nullptr;
    // The row vector meets the y turn first, then x, then z, the reverse of taxi_rotate_points.
    // Regrouping the products would change the rounding.
    matrix t = product(rotation_x(trig, a), rotation_z(trig, c));
    matrix r = product(rotation_y(trig, b), t);
    *out = transform(r, *point);
    return out;
}

int taxi_trig_decode(int32_t *tables, const uint8_t *sine_words, const uint8_t *cosine_words)
{
    if (!tables || !sine_words || !cosine_words)
        return -1;
    // 4.12 to 8.8 by an arithmetic shift: negative values round toward minus
    // infinity (-1 stays -1).
    for (int i = 0; i < TAXI_TRIG_STEPS; ++i) {
        // 4096, which is 1.0 in 4.12, becomes 256, and -17 becomes -2. The cosines go directly
        // behind the sines, where cosine() looks for them, so the output needs 8,192 entries.
        tables[i] = taxi_le_i16(sine_words + 2 * i) >> 4;
        tables[TAXI_TRIG_STEPS + i] = taxi_le_i16(cosine_words + 2 * i) >> 4;
    }
    return TAXI_TRIG_STEPS;
}

int taxi_angle_table_decode(int16_t *table, const uint8_t *words)
{
    if (!table || !words)
        return -1;
    // Unlike the sine and cosine words, these are stored unscaled; the input must hold 514 bytes.
    for (int i = 0; i < TAXI_ARCTAN_ENTRIES; ++i)
        table[i] = taxi_le_i16(words + 2 * i);
    return TAXI_ARCTAN_ENTRIES;
}
