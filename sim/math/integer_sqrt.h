#pragma once

#include <cstdint>

#include "common/wrap.h"

// Floor of the square root by the bit-by-bit method. The 32-bit form is the
// one the simulation's distances use (sums of squares formed in 32 bits); the
// 64-bit form serves where a 32-bit sum would wrap.

namespace taxi_isqrt_detail {

// The method for an unsigned type of either width: the bit starts at the
// highest even power of two that the type holds.
template <typename U>
inline U isqrt(U v)
{
    U root = 0;
    U bit = U{1} << (8 * sizeof(U) - 2);
    while (bit > v)
        bit >>= 2;
    while (bit != 0) {
        if (v >= root + bit) {
            v -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

} // namespace taxi_isqrt_detail

inline uint32_t taxi_isqrt_u32(uint32_t v) { return taxi_isqrt_detail::isqrt<uint32_t>(v); }

inline uint64_t taxi_isqrt_u64(uint64_t v) { return taxi_isqrt_detail::isqrt<uint64_t>(v); }

// The 32-bit root of a x a + b x b, the squares and their sum formed in 32
// bits with wrap-around and the sum read unsigned: the straight distance of
// the simulation's two-axis offsets.
inline uint32_t taxi_isqrt_squares(int32_t a, int32_t b)
{
    return taxi_isqrt_u32(taxi_u32(taxi_wrap_add(taxi_wrap_mul(a, a), taxi_wrap_mul(b, b))));
}
