#include "sim/vehicle/engine_curve.h"

#include "common/wrap.h"

int taxi_engine_curve_sample(const int32_t *curve, int32_t rpm, int32_t segment_flag, int32_t segment_speed,
                             int32_t scale, int32_t *out)
{
    if (!curve || !out)
        return -1;
    const int32_t r = static_cast<int16_t>(rpm);
    const int32_t k = segment_flag == 1 ? (static_cast<int16_t>(segment_speed) - 1000) / 1000 : r / 1000;
    if (k < 0 || k > 14)
        return -1;
    // The fraction is the engine speed's place past the segment's start, in
    // 4.12; with the segment chosen by segment_speed it may lie outside 0..1.
    int32_t frac = taxi_div_trunc(taxi_wrap_shl(r - 1000 * k, 12), 1000);
    int32_t v = taxi_wrap_add(curve[k], taxi_asr(taxi_wrap_mul(taxi_wrap_sub(curve[k + 1], curve[k]), frac), 12));
    // The scaling shift is unsigned.
    *out = taxi_i32(taxi_u32(taxi_wrap_mul(v, scale)) >> 12);
    return 0;
}
