#pragma once

// Arithmetic shared by the raster modules (not part of their interface):
// 32-bit wrapping steps, the bounds rule of the span-only forms and the
// perspective attributes of a vertex.

#include <cstdint>

#include "common/wrap.h"
#include "display/span_raster.h"

namespace taxi_raster {

inline int32_t add(int32_t a, int32_t b) { return taxi_wrap_add(a, b); }
inline int32_t sub(int32_t a, int32_t b) { return taxi_wrap_sub(a, b); }
inline int32_t mul(int32_t a, int32_t b) { return taxi_wrap_mul(a, b); }
inline int32_t div(int32_t a, int32_t b) { return taxi_div_trunc(a, b); }

// A horizontal range of the span-only forms: -1024 <= left < right <= 1024,
// both even.
inline bool bounds_ok(int32_t left, int32_t right)
{
    return right <= 1024 && left >= -1024 && left < right && (left & 1) == 0 && (right & 1) == 0;
}

inline bool power_of_two(uint32_t v, uint32_t most) { return v >= 1 && v <= most && (v & (v - 1)) == 0; }

// The perspective attributes of a vertex: u' = (u << 8) / depth, v'
// likewise and w = (2^30 / depth) << 6 (the quotient in 64 bits, the shift
// in 32). False for a depth of 0.
inline bool perspective_vertex(const taxi_raster_vertex &in, taxi_raster_vertex *out)
{
    if (in.depth == 0)
        return false;
    const int64_t q = (int64_t{1} << 30) / in.depth;
    *out = {in.x, in.y, div(taxi_wrap_shl(in.u, 8), in.depth), div(taxi_wrap_shl(in.v, 8), in.depth),
            taxi_wrap_shl(static_cast<int32_t>(q), 6)};
    return true;
}

} // namespace taxi_raster
