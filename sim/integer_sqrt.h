#pragma once

#include <cstdint>

// Floor of the square root by the bit-by-bit method. The 32-bit form is the
// one the simulation's distances use (sums of squares formed in 32 bits); the
// 64-bit form serves where a 32-bit sum would wrap.

inline uint32_t taxi_isqrt_u32(uint32_t v)
{
    uint32_t root = 0;
    uint32_t bit = 0x40000000u;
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

inline uint64_t taxi_isqrt_u64(uint64_t v)
{
    uint64_t root = 0;
    uint64_t bit = uint64_t{1} << 62;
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
