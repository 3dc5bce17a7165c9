#pragma once

#include <cstdint>

// The handheld's integer rules: 32-bit two's complement that wraps, arithmetic
// right shifts and truncating division. Every wrapping operation goes through
// unsigned arithmetic so that no signed overflow is left to the compiler.

inline int32_t taxi_wrap_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t taxi_wrap_sub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t taxi_wrap_mul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline int32_t taxi_wrap_neg(int32_t a)
{
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// Left shift that keeps the low 32 bits, as the handheld's LSL does.
inline int32_t taxi_wrap_shl(int32_t a, unsigned n)
{
    return n >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(a) << n);
}

// Arithmetic right shift (rounds toward minus infinity); shifts of 32 or more
// give the sign.
inline int32_t taxi_asr(int32_t a, unsigned n)
{
    return n >= 32 ? (a < 0 ? -1 : 0) : (a >> n);
}

// The low `bits` bits (1 to 32) of a value as a signed number.
inline int32_t taxi_sign_extend(int32_t a, unsigned bits)
{
    return taxi_asr(taxi_wrap_shl(a, 32 - bits), 32 - bits);
}

// Truncating division. The one overflowing quotient (INT32_MIN / -1) wraps to
// INT32_MIN; callers check for a zero divisor themselves, which gives 0 here.
inline int32_t taxi_div_trunc(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    if (b == -1)
        return taxi_wrap_neg(a);
    return a / b;
}

// Remainder of the truncating division (sign of the dividend); x % -1 is 0.
inline int32_t taxi_rem_trunc(int32_t a, int32_t b)
{
    if (b == 0 || b == -1)
        return 0;
    return a % b;
}

// Absolute value by plain negation: INT32_MIN stays INT32_MIN.
inline int32_t taxi_wrap_abs(int32_t a)
{
    return a < 0 ? taxi_wrap_neg(a) : a;
}

// Reinterpretations of a 32-bit pattern.
inline int32_t taxi_i32(uint32_t v) { return static_cast<int32_t>(v); }
inline uint32_t taxi_u32(int32_t v) { return static_cast<uint32_t>(v); }
