#pragma once

// Arithmetic shared by the raster modules (not part of their interface):
// 32-bit wrapping steps, the bounds rule of the span-only forms and the
// perspective attributes of a vertex.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/wrap.h"
#include "display/raster/span_raster.h"

namespace taxi_raster {

// Set by taxi_raster_plain_reading.
extern bool plain_reading;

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

// The spans of rows first..end-1 of an edge table as `row` makes each one
// (1 set, 0 empty, -1 refused, which refuses them all): 1, or 0 when
// refused. `out`, a whole frame height, is written only when every row
// passes.
template <typename Row>
int collect_row_spans(taxi_indexed_span *out, const taxi_indexed_edge_row *table, int32_t first, int32_t end,
                      Row row)
{
    taxi_indexed_span spans[TAXI_FRAME_HEIGHT] = {};
    for (int32_t y = first; y < end; ++y) {
        taxi_indexed_span s{};
        const int r = row(table[y], &s);
        if (r < 0)
            return 0;
        if (r == 1)
            spans[y] = s;
    }
    std::memcpy(out, spans, sizeof spans);
    return 1;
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

// The texel index of (u, v): the shifts arithmetic, the masks applied to
// the shifted values.
inline uint32_t sample_index(int32_t u, int32_t v, uint32_t u_mask, uint32_t v_mask, uint32_t u_shift,
                             uint32_t v_shift)
{
    return (taxi_u32(taxi_asr(u, u_shift)) & u_mask) + (taxi_u32(taxi_asr(v, v_shift)) & v_mask);
}

// Every sample of a run of `steps` inside a texture of `size` bytes, one
// sample at a time.
inline bool run_inside_each(uint64_t size, uint32_t u_mask, uint32_t v_mask, uint32_t u_shift, uint32_t v_shift,
                            int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t steps)
{
    for (uint32_t i = 0; i < steps; ++i) {
        if (sample_index(u, v, u_mask, v_mask, u_shift, v_shift) >= size)
            return false;
        u = add(u, du);
        v = add(v, dv);
    }
    return true;
}

// The same answer: no masked index exceeds u_mask + v_mask, so a texture
// larger than that sum holds every sample of any run (the whole texture of
// a sound sampling); only a smaller one is walked.
inline bool run_inside(uint64_t size, uint32_t u_mask, uint32_t v_mask, uint32_t u_shift, uint32_t v_shift,
                       int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t steps)
{
    if (!plain_reading && uint64_t{u_mask} + v_mask < size)
        return true;
    return run_inside_each(size, u_mask, v_mask, u_shift, v_shift, u, v, du, dv, steps);
}

// Writes a run already checked to lie in the frame and inside the texture:
// `stride` 2 along a row (pairs), 240 down a column. Each step samples
// (u, v), writes the texel into both pixels of its pair unless it is 0, and
// steps u and v; *u and *v come back advanced past the last step. Adds the
// steps to the reads and the pairs written to the writes of `counts`.
void run_write(uint8_t *p, uint32_t stride, const uint8_t *texture, uint32_t u_mask, uint32_t v_mask,
               uint32_t u_shift, uint32_t v_shift, int32_t *u, int32_t *v, int32_t du, int32_t dv, uint32_t steps,
               taxi_texture_counts *counts);

// What an edge walk steps besides x: u and v, the shade term w, or both.
// The routines that read neither (or only one) leave the others 0.
enum edge_attributes : uint32_t {
    EDGE_X = 0,
    EDGE_UV = 1,
    EDGE_W = 2,
    EDGE_ALL = 3,
};

// indexed_edges stepping only `attributes` (the rows' others are 0).
int edges_of(taxi_indexed_edge_row *table, uint32_t rows, const taxi_raster_vertex *vertices, uint32_t count,
             int32_t first_row, int32_t end_row, int32_t far_depth, int32_t margin, int32_t *out_first,
             int32_t *out_end, int shade_from_vertices, uint32_t attributes);

// run_write over a batch of checked spans, adding to `total`: `count`
// spans, span i the row first + i (stride 2, from its start x) or the
// two-pixel column first + i (stride 240, from its start row); spans of
// length 0 are skipped.
void write_batch(uint8_t *pixels, uint32_t stride, const taxi_indexed_span *spans, int32_t count, int32_t first,
                 const uint8_t *texture, const taxi_sampling &sampling, taxi_texture_counts *total);

// taxi_indexed_draw_row_spans over rows first..end - 1 only (the other rows
// of `spans` are not read).
int draw_row_range(taxi_indexed_frame *frame, const taxi_indexed_span *spans, int32_t first, int32_t end,
                   const uint8_t *texture, uint64_t size, const taxi_sampling *sampling, taxi_texture_counts *counts);

// memcpy and memset out of line, so that they are the library's: inline, a
// size the compiler can bound becomes a string instruction that is slow to
// start for the few hundred bytes of a row.
void copy_bytes(void *to, const void *from, size_t n);
void fill_bytes(void *to, int value, size_t n);

// A pixel-pair column run that stays in the frame (even offset, not in the
// last column, 1 to 160 rows) and samples inside the texture.
inline bool column_run_ok(uint64_t size, uint32_t offset, uint32_t u_mask, uint32_t v_mask, uint32_t u_shift,
                          uint32_t v_shift, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t rows)
{
    return (offset & 1) == 0 && offset <= TAXI_FRAME_PIXELS - 1 && offset % TAXI_FRAME_WIDTH != 239 &&
           u_shift <= 31 && v_shift <= 31 && rows >= 1 && rows <= 160 &&
           offset + (rows - 1) * TAXI_FRAME_WIDTH <= TAXI_FRAME_PIXELS - 1 &&
           run_inside(size, u_mask, v_mask, u_shift, v_shift, u, v, du, dv, rows);
}

// The edge table of a polygon over the whole frame height.
struct walked {
    taxi_indexed_edge_row rows[TAXI_FRAME_HEIGHT];
    int32_t first, end;
};

inline bool walk(walked *w, const taxi_raster_vertex *vertices, uint32_t count, int32_t top, int32_t bottom,
                 int32_t far_depth, int32_t margin, int shade_from_vertices, uint32_t attributes = EDGE_ALL)
{
    w->first = w->end = 0;
    if (!vertices || count < 3 || count > TAXI_RASTER_MAX_VERTICES)
        return false;
    // Only rows between the highest and lowest vertex can be written; clear
    // those so that a row with one edge holds zeros at its other end.
    int32_t lo = vertices[0].y, hi = vertices[0].y;
    for (uint32_t i = 1; i < count; ++i) {
        lo = vertices[i].y < lo ? vertices[i].y : lo;
        hi = vertices[i].y > hi ? vertices[i].y : hi;
    }
    lo = lo < 0 ? 0 : lo > TAXI_FRAME_HEIGHT ? TAXI_FRAME_HEIGHT : lo;
    hi = hi < 0 ? 0 : hi >= TAXI_FRAME_HEIGHT ? TAXI_FRAME_HEIGHT - 1 : hi;
    if (lo <= hi && lo < TAXI_FRAME_HEIGHT)
        fill_bytes(&w->rows[lo], 0, sizeof(taxi_indexed_edge_row) * static_cast<size_t>(hi - lo + 1));
    return edges_of(w->rows, TAXI_FRAME_HEIGHT, vertices, count, top, bottom, far_depth, margin, &w->first, &w->end,
                    shade_from_vertices, plain_reading ? EDGE_ALL : attributes) == 1;
}

} // namespace taxi_raster
