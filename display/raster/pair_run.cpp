// The pixel-pair runs of the rasterizers (declared in raster_math.h).
#include "display/raster/raster_math.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/wrap.h"

using namespace taxi_raster;

namespace {

// The pairs of a run `Stride` bytes apart (2 along a row, 240 down a
// column); returns the pairs written. Shift 32 means "read u_shift and
// v_shift", one pair a step: the plain loop. The other forms are the shifts
// of a level-0 sampling of a texture 2^(14 - VShift) texels wide, fixed, and
// take the texel indices of four pairs at once (along a row, one eight-byte
// store when no texel of the four is 0).
template <uint32_t Stride, uint32_t VShift>
inline uint32_t run_loop(uint8_t *p, const uint8_t *texture, uint32_t u_mask, uint32_t v_mask,
                                    uint32_t u_shift, uint32_t v_shift, uint32_t *u, uint32_t *v, uint32_t du,
                                    uint32_t dv, uint32_t steps)
{
    // The coordinates are kept unsigned so that stepping past 32 bits wraps in a defined way. They
    // are turned back to signed before each shift, which keeps negative coordinates sign-extended.
    uint32_t uu = *u, vv = *v, written = 0;
    // Texel 0 is transparent and leaves both pixels alone. Any other texel is doubled into two
    // equal bytes, 0x2A to 0x2A2A, so byte order does not matter, and memcpy lets the address be
    // unaligned.
    const auto pair = [&](uint8_t *at, uint8_t t) {
        if (t) {
            const uint16_t both = static_cast<uint16_t>(t * 0x0101u);
            std::memcpy(at, &both, 2);
            ++written;
        }
    };
#if defined(__SSE2__)
    if (VShift != 32 && steps >= 4) {
        const auto lanes = [](uint32_t a, uint32_t d) {
            return _mm_setr_epi32(taxi_i32(a), taxi_i32(a + d), taxi_i32(a + 2 * d), taxi_i32(a + 3 * d));
        };
        // The lanes hold the coordinates of pairs 0 to 3, and each pass adds four steps to every
        // lane, so lane 0 moves on to pair 4, then 8.
        __m128i lu = lanes(uu, du), lv = lanes(vv, dv);
        const __m128i su = _mm_set1_epi32(taxi_i32(4 * du)), sv = _mm_set1_epi32(taxi_i32(4 * dv));
        const __m128i mu = _mm_set1_epi32(taxi_i32(u_mask)), mv = _mm_set1_epi32(taxi_i32(v_mask));
        for (; steps >= 4; steps -= 4, p += 4 * Stride) {
            // The same index as sample_index: arithmetic shifts, masks, a
            // wrapping sum, lane by lane.
            const __m128i index = _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(lu, 14), mu),
                                                _mm_and_si128(_mm_srai_epi32(lv, static_cast<int>(VShift)), mv));
            // The low half carries the indices of pairs 0 and 1. The unpack brings down the half
            // with pairs 2 and 3.
            const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(index));
            const uint64_t high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(index, index)));
            // No index is compared with the texture size in this function. The caller must have
            // established that each index the run can produce lies inside the texture.
            const uint8_t t0 = texture[static_cast<uint32_t>(low)], t1 = texture[low >> 32];
            const uint8_t t2 = texture[static_cast<uint32_t>(high)], t3 = texture[high >> 32];
            // Along a row four pairs are eight adjacent bytes, so one store can cover them if none
            // is transparent. Texels 1 and 2 in the low lanes make 0x00020001, and the
            // multiplication turns that into 0x02020101, bytes 1, 1, 2, 2. The empty byte above
            // each texel prevents carries.
            if (Stride == 2 && t0 && t1 && t2 && t3) {
                const uint64_t eight = (uint64_t{t0} | uint64_t{t1} << 16 | uint64_t{t2} << 32 | uint64_t{t3} << 48) *
                                       0x0101u;
                std::memcpy(p, &eight, 8);
                written += 4;
            } else {
                pair(p, t0);
                pair(p + Stride, t1);
                pair(p + 2 * Stride, t2);
                pair(p + 3 * Stride, t3);
            }
            lu = _mm_add_epi32(lu, su);
            lv = _mm_add_epi32(lv, sv);
        }
        // Lane 0 now holds the coordinate of the first pair not yet drawn, which is where the loop
        // below goes on. A run of 10 pairs makes two passes of four here and leaves 2.
        uu = taxi_u32(_mm_cvtsi128_si32(lu));
        vv = taxi_u32(_mm_cvtsi128_si32(lv));
    }
#endif
    // This loop takes the last one to three pairs of a vector run, and whole runs when they are
    // short, use the plain form or are built without SSE2.
    for (; steps; --steps, p += Stride) {
        const uint32_t index = VShift == 32 ? sample_index(taxi_i32(uu), taxi_i32(vv), u_mask, v_mask, u_shift, v_shift)
                                            : (taxi_u32(taxi_i32(uu) >> 14) & u_mask) +
                                                  (taxi_u32(taxi_i32(vv) >> VShift) & v_mask);
        pair(p, texture[index]);
        uu += du;
        vv += dv;
    }
    *u = uu;
    *v = vv;
    return written;
}

template <uint32_t Stride, uint32_t VShift>
[[gnu::noinline]] uint32_t run_call(uint8_t *p, const uint8_t *texture, uint32_t u_mask, uint32_t v_mask,
                                    uint32_t u_shift, uint32_t v_shift, uint32_t *u, uint32_t *v, uint32_t du,
                                    uint32_t dv, uint32_t steps)
{
    return run_loop<Stride, VShift>(p, texture, u_mask, v_mask, u_shift, v_shift, u, v, du, dv, steps);
}

// The fixed shifts of a level-0 sampling: 14 for u, 7 to 14 for v.
bool level0(uint32_t u_shift, uint32_t v_shift) { return u_shift == 14 && v_shift >= 7 && v_shift <= 14; }

template <uint32_t Stride>
void write_run(uint8_t *p, const uint8_t *texture, uint32_t u_mask, uint32_t v_mask, uint32_t u_shift,
               uint32_t v_shift, int32_t *u, int32_t *v, int32_t du, int32_t dv, uint32_t steps,
               taxi_texture_counts *counts)
{
    using loop = uint32_t (*)(uint8_t *, const uint8_t *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t *,
                              uint32_t *, uint32_t, uint32_t, uint32_t);
    // The table is ordered by falling shift, so the entry is 14 - v_shift: a 64-texel-wide texture
    // has v_shift 8 and takes entry 6.
    static constexpr loop fixed[8] = {run_call<Stride, 14>, run_call<Stride, 13>, run_call<Stride, 12>,
                                      run_call<Stride, 11>, run_call<Stride, 10>, run_call<Stride, 9>,
                                      run_call<Stride, 8>,  run_call<Stride, 7>};
    // The level0 test must come before the lookup, since a shift outside 7 to 14 would index past
    // the table. The other cases take the form that reads its shifts at run time.
    const loop run = !plain_reading && level0(u_shift, v_shift) ? fixed[14 - v_shift] : run_call<Stride, 32>;
    uint32_t uu = taxi_u32(*u), vv = taxi_u32(*v);
    const uint32_t written = run(p, texture, u_mask, v_mask, u_shift, v_shift, &uu, &vv, taxi_u32(du),
                                 taxi_u32(dv), steps);
    *u = taxi_i32(uu);
    *v = taxi_i32(vv);
    // Counts are added to, not reset, so one record can gather several runs. Reads include
    // transparent texels, while writes count only the pairs stored.
    if (counts) {
        counts->reads += static_cast<int32_t>(steps);
        counts->writes += static_cast<int32_t>(written);
    }
}

// The runs of a batch with the loop inlined: `count` spans, span i the row
// first + i (Stride 2, from its start x) or the two-pixel column first + i
// (Stride 240, from its start row).
template <uint32_t Stride, uint32_t VShift>
[[gnu::noinline]] void batch_loop(uint8_t *pixels, const taxi_indexed_span *spans, int32_t count, int32_t first,
                                  const uint8_t *texture, const taxi_sampling &s, taxi_texture_counts *total)
{
    uint32_t reads = 0, writes = 0;
    for (int32_t i = 0; i < count; ++i) {
        const taxi_indexed_span &r = spans[i];
        // An empty span is passed over before its start is used, so the other fields of such a
        // record do not matter.
        if (!r.length)
            continue;
        const int32_t at = first + i;
        // For 240-pixel rows, a row span on row 10 from x 20 begins at 10 x 240 + 20 = 2420. A
        // column span in column 10 from row 20 begins at 20 x 240 + 2 x 10 = 4820.
        uint8_t *p = Stride == 2 ? pixels + at * TAXI_FRAME_WIDTH + r.start
                                 : pixels + r.start * TAXI_FRAME_WIDTH + 2 * at;
        // The coordinates are copied, so the spans stay unchanged and can be used again.
        uint32_t u = taxi_u32(r.u), v = taxi_u32(r.v);
        const uint32_t steps = static_cast<uint32_t>(r.length);
        writes += run_loop<Stride, VShift>(p, texture, s.u_mask, s.v_mask, s.u_shift, s.v_shift, &u, &v, taxi_u32(r.du),
                                           taxi_u32(r.dv), steps);
        reads += steps;
    }
    // Unlike the counts of a single run, the total is written without a null test, so callers must
    // supply one.
    total->reads += static_cast<int32_t>(reads);
    total->writes += static_cast<int32_t>(writes);
}

template <uint32_t Stride>
void write_batch_of(uint8_t *pixels, const taxi_indexed_span *spans, int32_t count, int32_t first,
                    const uint8_t *texture, const taxi_sampling &s, taxi_texture_counts *total)
{
    using loop = void (*)(uint8_t *, const taxi_indexed_span *, int32_t, int32_t, const uint8_t *,
                          const taxi_sampling &, taxi_texture_counts *);
    // The shifts are the same for the whole batch, so the loop form is chosen once here and not
    // again for each span.
    static constexpr loop fixed[8] = {batch_loop<Stride, 14>, batch_loop<Stride, 13>, batch_loop<Stride, 12>,
                                      batch_loop<Stride, 11>, batch_loop<Stride, 10>, batch_loop<Stride, 9>,
                                      batch_loop<Stride, 8>,  batch_loop<Stride, 7>};
    const loop batch = !plain_reading && level0(s.u_shift, s.v_shift) ? fixed[14 - s.v_shift] : batch_loop<Stride, 32>;
    batch(pixels, spans, count, first, texture, s, total);
}

} // namespace

// Turns the run-time stride into a template argument. The frame width selects columns and any
// other value selects rows, so a row caller's stride is not otherwise checked.
void taxi_raster::write_batch(uint8_t *pixels, uint32_t stride, const taxi_indexed_span *spans, int32_t count,
                              int32_t first, const uint8_t *texture, const taxi_sampling &sampling,
                              taxi_texture_counts *total)
{
    if (stride == TAXI_FRAME_WIDTH)
        write_batch_of<TAXI_FRAME_WIDTH>(pixels, spans, count, first, texture, sampling, total);
    else
        write_batch_of<2>(pixels, spans, count, first, texture, sampling, total);
}

void taxi_raster::run_write(uint8_t *p, uint32_t stride, const uint8_t *texture, uint32_t u_mask, uint32_t v_mask,
                            uint32_t u_shift, uint32_t v_shift, int32_t *u, int32_t *v, int32_t du, int32_t dv,
                            uint32_t steps, taxi_texture_counts *counts)
{
    if (stride == TAXI_FRAME_WIDTH)
        write_run<TAXI_FRAME_WIDTH>(p, texture, u_mask, v_mask, u_shift, v_shift, u, v, du, dv, steps, counts);
    else
        write_run<2>(p, texture, u_mask, v_mask, u_shift, v_shift, u, v, du, dv, steps, counts);
}

// The two ranges must not overlap, as memcpy requires.
void taxi_raster::copy_bytes(void *to, const void *from, size_t n) { std::memcpy(to, from, n); }

void taxi_raster::fill_bytes(void *to, int value, size_t n) { std::memset(to, value, n); }
