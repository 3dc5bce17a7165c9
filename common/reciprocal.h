#pragma once

#include <array>
#include <cstdint>

// Truncating division by a divisor of 1..65,535 as a multiplication: with
// m = floor(2^47 / d) + 1 (m x d = 2^47 + e, 0 < e <= d), |n| x m / 2^47
// exceeds |n| / d by |n| x e / (d x 2^47) < 1 / d for every |n| <= 2^31, too
// little to reach the next whole quotient, so its floor is the quotient.
// The same result as n / d for every 32-bit n (INT32_MIN included), without
// the latency of a hardware division.

constexpr int kTaxiReciprocalShift = 47;

// m for divisor d (1..65,535).
constexpr uint64_t taxi_reciprocal_of(uint32_t d) { return (uint64_t{1} << kTaxiReciprocalShift) / d + 1; }

// n / d, truncating toward zero, for d > 0 given as its m.
inline int32_t taxi_div_reciprocal(int32_t n, uint64_t m)
{
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    const uint32_t q =
        static_cast<uint32_t>((static_cast<unsigned __int128>(magnitude) * m) >> kTaxiReciprocalShift);
    return static_cast<int32_t>(n < 0 ? 0u - q : q);
}

// The m of every divisor 1..128 (index 0 unused), for the byte normals.
inline constexpr std::array<uint64_t, 129> kTaxiByteReciprocals = [] {
    std::array<uint64_t, 129> t{};
    for (uint32_t d = 1; d <= 128; ++d)
        t[d] = taxi_reciprocal_of(d);
    return t;
}();
