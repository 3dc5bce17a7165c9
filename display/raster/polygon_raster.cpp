/*
 * Fills polygons in an indexed frame, textured, flat or shaded. Most forms let walk build a table
 * with two edge points per row and then turn each row into a run of pixel pairs; the perspective
 * form builds its own table over two-pixel columns. The bounds functions produce spans without
 * drawing, and write their output only when the whole polygon passes. Several drawing forms test a
 * row just before writing it, so a refusal there can leave earlier rows in the frame, whereas the
 * perspective form checks all its columns first.
 */
#include "display/raster/polygon_raster.h"

#include <cstring>

#include "common/wrap.h"
#include "display/scene/engine_slots.h"
#include "display/raster/raster_math.h"

using namespace taxi_raster;

namespace {

// Two-pixel columns of the widest range the span-only forms take
// (-1,024..1,024).
constexpr int32_t kMaxColumns = 1024;

// The span-only forms: each row of the polygon's edge table between `left`
// and `right` as the span `row` makes of it (1 set, 0 empty, -1 refused,
// which refuses the whole polygon); `out` is written only when every row
// passes.
template <typename Row>
int rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices, uint32_t count, int32_t left,
                int32_t right, int32_t far_depth, int32_t margin, Row row)
{
    if (!out || !vertices || !bounds_ok(left, right))
        return 0;
    walked w;
    if (!walk(&w, vertices, count, 0, TAXI_FRAME_HEIGHT, far_depth, margin, 0))
        return 0;
    return collect_row_spans(out, w.rows, w.first, w.end, row);
}

// The unclipped forms require this of their vertices. An x of 240 is allowed because the right
// edge of a row is exclusive, while y stops at the last row, 159.
bool inside_screen(const taxi_raster_vertex *vertices, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (vertices[i].x < 0 || vertices[i].x > 240 || vertices[i].y < 0 || vertices[i].y > 159)
            return false;
    return true;
}


int textured_rows(taxi_indexed_frame *frame, const walked &w, bool clipped, const uint8_t *texture, uint64_t size,
                  const taxi_sampling *s, taxi_texture_counts *counts)
{
    // A polygon that covers no rows counts as drawn, so callers get 1 and not a refusal.
    if (w.end <= w.first)
        return 1;
    const int32_t rows = w.end - w.first;
    // Rows in the table are indexed by screen y, so the batch gets the address of entry w.first
    // together with that same row number. Passing the table's start would pair the edges with the
    // wrong rows.
    const int r = clipped ? taxi_pair_row_batch_clipped(frame, w.first, rows, &w.rows[w.first], 0, TAXI_FRAME_WIDTH,
                                                        texture, size, s->u_mask, s->v_mask, s->u_shift,
                                                        s->v_shift, counts)
                          : taxi_pair_row_batch(frame, w.first, rows, &w.rows[w.first], texture, size, s->u_mask,
                                                s->v_mask, s->u_shift, s->v_shift, counts);
    return r == 0 ? 1 : 0;
}

// The dither pair of row y: (low, high) on even rows, swapped on odd.
void dither_pair(uint8_t *p, uint8_t lo, uint8_t hi, int32_t y)
{
    // Swapping on odd rows makes a checkerboard: rows 4 and 5 hold lo, hi and hi, lo.
    p[0] = (y & 1) ? hi : lo;
    p[1] = (y & 1) ? lo : hi;
}

} // namespace

int taxi_indexed_unshaded_clipped_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices,
                                              uint32_t count, int32_t left, int32_t right)
{
    // Nothing is shaded here, so the far depth and margin are passed as 0.
    return rows_bounds(out, vertices, count, left, right, 0, 0,
                       [left, right](const taxi_indexed_edge_row &row, taxi_indexed_span *s) {
                           return taxi_pair_row_prepare_bounds(s, &row, left, right);
                       });
}

int taxi_indexed_unshaded_clipped_polygon_work(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                               uint32_t count, const uint8_t *texture, uint64_t size,
                                               const taxi_sampling *sampling, taxi_texture_counts *counts)
{
    if (counts)
        *counts = {};
    walked w;
    if (!frame || !texture || !sampling || !walk(&w, vertices, count, 0, TAXI_FRAME_HEIGHT, 0, 0, 0, EDGE_UV))
        return 0;
    return textured_rows(frame, w, true, texture, size, sampling, counts);
}

int taxi_indexed_unshaded_polygon_work(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                       uint32_t count, const uint8_t *texture, uint64_t size,
                                       const taxi_sampling *sampling, taxi_texture_counts *counts)
{
    if (counts)
        *counts = {};
    walked w;
    // The tests run from left to right: inside_screen reads the vertices, so the null and count
    // tests must stand before it.
    if (!frame || !texture || !sampling || !vertices || count < 3 || count > TAXI_RASTER_MAX_VERTICES ||
        !inside_screen(vertices, count) || !walk(&w, vertices, count, 0, TAXI_FRAME_HEIGHT, 0, 0, 0, EDGE_UV))
        return 0;
    return textured_rows(frame, w, false, texture, size, sampling, counts);
}

int taxi_indexed_unshaded_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices, uint32_t count,
                                  const uint8_t *texture, uint64_t size, const taxi_sampling *sampling)
{
    return taxi_indexed_unshaded_polygon_work(frame, vertices, count, texture, size, sampling, nullptr);
}

int taxi_indexed_perspective_columns_bounds(taxi_indexed_span *out, uint32_t capacity,
                                            const taxi_raster_vertex *vertices, uint32_t count, int32_t left,
                                            int32_t right)
{
    // The count limit also protects the local vertex array, which has room for
    // TAXI_RASTER_MAX_VERTICES entries.
    if (!out || !vertices || count < 3 || count > TAXI_RASTER_MAX_VERTICES || !bounds_ok(left, right))
        return 0;
    const int32_t width = right - left;
    const int32_t columns = width / 2;
    // The caller's capacity bounds the final copy and kMaxColumns bounds the two local tables, so
    // both limits must hold before anything is filled.
    if (static_cast<uint32_t>(columns) > capacity || columns > kMaxColumns)
        return 0;
    taxi_raster_vertex p[TAXI_RASTER_MAX_VERTICES];
    for (uint32_t i = 0; i < count; ++i) {
        taxi_raster_vertex rel = vertices[i];
        // With x made relative to left, table columns start at 0: for left -100, a vertex at -40
        // becomes 60 and falls in column 30.
        rel.x = sub(rel.x, left);
        if (!perspective_vertex(rel, &p[i]))
            return 0;
    }
    // Edges walked over x: half 0 takes the edges whose previous vertex has
    // the smaller x (the top of a polygon in screen winding), half 1 the rest.
    taxi_indexed_edge_row table[kMaxColumns];
    std::memset(table, 0, sizeof(taxi_indexed_edge_row) * static_cast<size_t>(columns));
    // These start values describe an empty range, so a polygon whose edges all miss the range
    // gives no spans but still succeeds.
    int32_t smallest = columns, largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const taxi_raster_vertex &prev = p[(i + count - 1) % count];
        const taxi_raster_vertex &cur = p[i];
        // A vertical edge has no extent in x and would make dx zero in the divisions below. The
        // edges that meet it supply the end points.
        if (prev.x == cur.x)
            continue;
        const int half = prev.x < cur.x ? 0 : 1;
        const taxi_raster_vertex &l = prev.x < cur.x ? prev : cur;
        const taxi_raster_vertex &r = prev.x < cur.x ? cur : prev;
        if (!(l.x < width && r.x >= 0))
            continue;
        const int32_t dx = sub(r.x, l.x);
        // y carries 12 fraction bits: an edge from (10, 20) to (30, 30) gets (10 << 12) / 20 =
        // 2048, half a row per pixel.
        const int32_t dy = div(taxi_wrap_shl(sub(r.y, l.y), 12), dx);
        const int32_t du = div(sub(r.u, l.u), dx), dv = div(sub(r.v, l.v), dx), dw = div(sub(r.depth, l.depth), dx);
        int32_t x = l.x, y = taxi_wrap_shl(l.y, 12), u = l.u, v = l.v, w = l.depth;
        // An edge that begins left of the range is moved along its own slope to x 0: from x -6,
        // six steps are added to y, u, v and w alike, so they stay in register.
        if (x < 0) {
            const int32_t k = taxi_wrap_neg(x);
            y = add(y, mul(dy, k));
            u = add(u, mul(du, k));
            v = add(v, mul(dv, k));
            w = add(w, mul(dw, k));
            x = 0;
        }
        const int32_t end_x = r.x > width ? width : r.x;
        const int32_t first_column = x >> 1;
        // The end is rounded up to a whole column: x 5 to 12 starts in column 2 and gives 13 >> 1
        // = 6, so n is 4, columns 2 to 5. The minimum of one serves an edge that ends exactly at x
        // 0 after clipping, where the formula gives 0.
        int32_t n = ((end_x + 1) >> 1) - first_column;
        n = n < 1 ? 1 : n;
        smallest = first_column < smallest ? first_column : smallest;
        largest = first_column + n > largest ? first_column + n : largest;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t c = first_column + k;
            // The number of table columns is rounded down while the edge's end is rounded up, so
            // this test keeps the write below inside the table.
            if (c >= columns)
                return 0;
            // Where two edges of the same half meet in one column, the edge later in the vertex
            // order overwrites the earlier one. The row is stored without its fraction, but the
            // walk keeps the full value.
            table[c].half[half] = {y >> 12, u, v, w};
            // A column is two pixels wide, so each value moves by two pixel steps.
            y = add(y, mul(dy, 2));
            u = add(u, mul(du, 2));
            v = add(v, mul(dv, 2));
            w = add(w, mul(dw, 2));
        }
    }
    // Spans are gathered locally and copied at the end, so a column refused part way leaves the
    // output as it was. Columns without a span keep length 0.
    taxi_indexed_span spans[kMaxColumns];
    std::memset(spans, 0, sizeof(taxi_indexed_span) * static_cast<size_t>(columns));
    for (int32_t c = smallest; c < largest && c < columns; ++c) {
        taxi_indexed_span s{};
        // A negative result refuses the whole polygon, 1 supplies a span, and the remaining case
        // leaves the column empty.
        const int r = taxi_pair_column_setup(&table[c], 0, TAXI_FRAME_HEIGHT, &s);
        if (r < 0)
            return 0;
        if (r == 1)
            spans[c] = s;
    }
    std::memcpy(out, spans, sizeof(taxi_indexed_span) * static_cast<size_t>(columns));
    return 1;
}

int taxi_indexed_perspective_columns_spans(taxi_indexed_span *out, const taxi_raster_vertex *vertices,
                                           uint32_t count)
{
    return taxi_indexed_perspective_columns_bounds(out, TAXI_FRAME_COLUMNS, vertices, count, 0, TAXI_FRAME_WIDTH);
}

int taxi_indexed_perspective_columns_polygon_work(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                                  uint32_t count, const uint8_t *texture, uint64_t size,
                                                  const taxi_sampling *sampling, taxi_texture_counts *counts)
{
    if (counts)
        *counts = {};
    taxi_indexed_span spans[TAXI_FRAME_COLUMNS];
    if (!frame || !texture || !sampling ||
        !taxi_indexed_perspective_columns_bounds(spans, TAXI_FRAME_COLUMNS, vertices, count, 0, TAXI_FRAME_WIDTH))
        return 0;
    const taxi_sampling &s = *sampling;
    // Every column checked first, so that a failing one leaves the frame as
    // it was.
    for (int c = 0; c < TAXI_FRAME_COLUMNS; ++c) {
        const taxi_indexed_span &r = spans[c];
        // The sign and length tests come first because both values are then cast to unsigned 32
        // bits. The byte offset is row times width plus two per column: row 10, column 5 is 2410
        // in a 240-pixel frame.
        if (r.length && (r.start < 0 || r.length > 160 ||
                         !column_run_ok(size, static_cast<uint32_t>(r.start * TAXI_FRAME_WIDTH + 2 * c), s.u_mask,
                                        s.v_mask, s.u_shift, s.v_shift, r.u, r.v, r.du, r.dv,
                                        static_cast<uint32_t>(r.length))))
            return 0;
    }
    taxi_texture_counts total{};
    // write_batch does not compare its indices with the texture size, so it depends on the loop
    // above having passed all the columns.
    if (!plain_reading) {
        write_batch(frame->pixels, TAXI_FRAME_WIDTH, spans, TAXI_FRAME_COLUMNS, 0, texture, s, &total);
    } else {
        for (int c = 0; c < TAXI_FRAME_COLUMNS; ++c) {
            const taxi_indexed_span &r = spans[c];
            if (!r.length)
                continue;
            int32_t u = r.u, v = r.v;
            // Each column gets a fresh count that is then added to the total, so the sum is right
            // whether the call adds to its record or overwrites it.
            taxi_texture_counts one{};
            taxi_pair_column_raster_work(frame, static_cast<uint32_t>(r.start * TAXI_FRAME_WIDTH + 2 * c), texture,
                                         size, s.u_mask, s.v_mask, s.u_shift, s.v_shift, &u, &v, r.du, r.dv,
                                         static_cast<uint32_t>(r.length), &one);
            total.reads += one.reads;
            total.writes += one.writes;
        }
    }
    if (counts)
        *counts = total;
    return 1;
}

int taxi_indexed_perspective_columns_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                             uint32_t count, const uint8_t *texture, uint64_t size,
                                             const taxi_sampling *sampling)
{
    return taxi_indexed_perspective_columns_polygon_work(frame, vertices, count, texture, size, sampling, nullptr);
}

int taxi_indexed_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices, uint32_t count,
                         const uint8_t *texture, uint64_t size, const taxi_sampling *sampling,
                         const taxi_shade_table *shades, int32_t left, int32_t right, int32_t top, int32_t bottom,
                         int32_t far_depth, int32_t margin)
{
    // The clip rectangle must be non-empty and lie within the frame. The row and column tests
    // below build on that.
    if (!frame || !texture || !shades || !sampling || !(0 <= left && left < right && right <= TAXI_FRAME_WIDTH) ||
        !(0 <= top && top < bottom && bottom <= TAXI_FRAME_HEIGHT))
        return 0;
    walked w;
    if (!walk(&w, vertices, count, top, bottom, far_depth, margin, 0))
        return 0;
    const taxi_sampling &s = *sampling;
    for (int32_t y = w.first; y < w.end; ++y) {
        const taxi_indexed_edge_point &l = w.rows[y].half[0], &r = w.rows[y].half[1];
        // Rows wholly to one side of the clip range are passed over, as are rows whose right edge
        // is not beyond the left one. The latter also keeps the divisor below above zero.
        if (r.x < left || l.x >= right || sub(r.x, l.x) <= 0)
            continue;
        const int32_t at = l.x > left ? l.x : left;
        const int32_t start = at & ~1;
        const int32_t n = (r.x < right ? r.x : right) - start;
        if (n <= 0)
            continue;
        // The start is rounded down and the count up, so whole pairs cover the row: edges 5 and 9
        // give start 4, n 5 and 3 pairs, pixels 4 to 9.
        const int32_t pairs = (n + 1) >> 1;
        if (start + 2 * pairs > TAXI_FRAME_WIDTH)
            return 0;
        // The slopes use the true distance between the edges, not the rounded or clipped one, so
        // clipping does not change the texture's scale.
        const int32_t span = sub(r.x, l.x);
        const int32_t du = div(sub(r.u, l.u), span), dv = div(sub(r.v, l.v), span), dw = div(sub(r.w, l.w), span);
        int32_t u = l.u, v = l.v, sh = l.w;
        // The values are taken forward over the hidden pixels: with l.x -10 and left 0, ten steps
        // are added. A start moved only by the rounding to even gets no correction.
        if (l.x < left) {
            const int32_t k = left - l.x;
            u = add(u, mul(du, k));
            v = add(v, mul(dv, k));
            sh = add(sh, mul(dw, k));
        }
        // The steps are doubled because the span advances by pairs. If a span is refused, the rows
        // above it have already been drawn.
        if (!taxi_indexed_keyed_span(frame->pixels + y * TAXI_FRAME_WIDTH + start, static_cast<uint32_t>(pairs),
                                     texture, size, shades, u, v, sh, mul(du, 2), mul(dv, 2), mul(dw, 2), s.u_mask,
                                     s.v_mask, s.u_shift, s.v_shift))
            return 0;
    }
    return 1;
}

int taxi_indexed_flat_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices, uint32_t count,
                                  int32_t left, int32_t right)
{
    return rows_bounds(out, vertices, count, left, right, 0, 0,
                       [left, right](const taxi_indexed_edge_row &row, taxi_indexed_span *s) {
                           const taxi_indexed_edge_point &l = row.half[0], &r = row.half[1];
                           const int32_t start = (l.x > left ? l.x : left) & ~1;
                           const int32_t n = (r.x < right ? r.x : right) - start;
                           if (n <= 0)
                               return 0;
                           // Rounding the start down or the length up can carry a span over a
                           // limit. Returning -1 then refuses the whole polygon, where 0 would
                           // only drop the row.
                           if (start < left || start + ((n + 1) & ~1) > right)
                               return -1;
                           *s = {start, static_cast<uint64_t>((n + 1) >> 1), 0, 0, 0, 0, 0, 0};
                           return 1;
                       });
}

int taxi_indexed_clipped_flat_polygon_work(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                           uint32_t count, uint16_t colour, taxi_flat_counts *counts)
{
    if (counts)
        *counts = {};
    walked w;
    // A flat fill needs only the x of each edge, so no texture or shade value from the table is
    // used on this path.
    if (!frame || !walk(&w, vertices, count, 0, TAXI_FRAME_HEIGHT, 0, 0, 0, EDGE_X))
        return 0;
    if (w.end <= w.first)
        return 1;
    return taxi_flat_row_batch(frame, w.first, w.end - w.first, &w.rows[w.first], 0, TAXI_FRAME_WIDTH, colour,
                               counts) == 0
               ? 1
               : 0;
}

int taxi_indexed_flat_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices, uint32_t count,
                              uint16_t colour, int clipped)
{
    if (clipped)
        return taxi_indexed_clipped_flat_polygon_work(frame, vertices, count, colour, nullptr);
    walked w;
    if (!frame || !vertices || count < 3 || count > TAXI_RASTER_MAX_VERTICES || !inside_screen(vertices, count) ||
        !walk(&w, vertices, count, 0, TAXI_FRAME_HEIGHT, 0, 0, 0, EDGE_X))
        return 0;
    // The pattern depends only on the colour and on whether the row is even, so two ready-made
    // rows serve the whole polygon.
    taxi_dither_rows dither;
    taxi_dither_rows_of(&dither, colour);
    for (int32_t y = w.first; y < w.end; ++y) {
        const taxi_indexed_edge_point &l = w.rows[y].half[0], &r = w.rows[y].half[1];
        const int32_t start = l.x & ~1;
        if (start >= r.x)
            continue;
        // An edge left of the screen is refused here and not clipped, since the copy below would
        // begin before the row.
        if (l.x < 0)
            return 0;
        // The length is rounded up to whole pairs: edges 5 and 9 give start 4 and (9 - 4 + 1) & ~1
        // = 6 pixels.
        const int32_t pixels = (r.x - start + 1) & ~1;
        if (start + pixels > TAXI_FRAME_WIDTH)
            return 0;
        // The source is offset by the same x as the target, so the dither stays fixed to the
        // screen grid wherever the polygon's edge lies.
        std::memcpy(frame->pixels + y * TAXI_FRAME_WIDTH + start, dither.rows[y & 1] + start,
                    static_cast<size_t>(pixels));
    }
    return 1;
}

int taxi_indexed_shaded_flat_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices,
                                         uint32_t count, int32_t left, int32_t right, int32_t far_depth,
                                         int32_t margin)
{
    return rows_bounds(out, vertices, count, left, right, far_depth, margin,
                       [left, right](const taxi_indexed_edge_row &row, taxi_indexed_span *s) {
                           const taxi_indexed_edge_point &l = row.half[0], &r = row.half[1];
                           const int32_t g = l.x & ~1;
                           if (!(sub(r.x, g) > 0 && g < right && r.x >= left))
                               return 0;
                           const int32_t start = left > g ? left : g;
                           // The added 1 makes the later halving round up: from start 4, a right
                           // edge at 10 gives m 7 and 3 pairs, and one at 11 gives m 8 and 4
                           // pairs.
                           const int32_t m = (r.x < right ? r.x : right) - start + 1;
                           if (start + (m & ~1) > right)
                               return -1;
                           // The slope is measured from the even pixel g, where the first pair
                           // begins. The test above has made sure that the divisor is positive.
                           const int32_t ds = div(sub(r.w, l.w), sub(r.x, g));
                           int32_t shade = l.w;
                           // When the range cuts off the row's beginning, the shade advances over
                           // the left - g hidden pixels, so the visible part keeps the shade it
                           // would have had unclipped.
                           if (g < left)
                               shade = add(shade, mul(ds, left - g));
                           *s = {start, static_cast<uint64_t>(m >> 1), 0, 0, shade, 0, 0, mul(ds, 2)};
                           return 1;
                       });
}

int taxi_indexed_shaded_flat_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices, uint32_t count,
                                     uint16_t colour, const taxi_shade_table *shades, int32_t far_depth,
                                     int32_t margin)
{
    walked w;
    if (!frame || !shades || !walk(&w, vertices, count, 0, TAXI_FRAME_HEIGHT, far_depth, margin, 0))
        return 0;
    // The colour word holds two palette indices for the dither: 0x1234 gives lo 0x34 and hi 0x12.
    const uint8_t lo = static_cast<uint8_t>(colour), hi = static_cast<uint8_t>(colour >> 8);
    for (int32_t y = w.first; y < w.end; ++y) {
        const taxi_indexed_edge_point &l = w.rows[y].half[0], &r = w.rows[y].half[1];
        const int32_t g = l.x & ~1;
        // g is even, so the limit of 239 still admits 238, the last pair of a row.
        if (!(sub(r.x, g) > 0 && g < 239 && r.x >= 0))
            continue;
        const int32_t start = l.x < 0 ? 0 : g;
        const int32_t n = (r.x < 240 ? r.x : 240) - start + 1;
        if (start + (n & ~1) > TAXI_FRAME_WIDTH)
            return 0;
        const int32_t ds = div(sub(r.w, l.w), sub(r.x, g));
        int32_t shade = l.w;
        // g is negative here, so -g is the number of pixels between the even start and the
        // screen's edge: an l.x of -5 gives g -6 and six steps of shade.
        if (l.x < 0)
            shade = add(shade, mul(ds, -g));
        uint8_t *p = frame->pixels + y * TAXI_FRAME_WIDTH + start;
        for (int32_t k = 0; k < (n >> 1); ++k, p += 2) {
            // The bank is chosen anew for each pair. Both indices are below 256, so joining them
            // to bank << 8 with OR is the same as adding.
            const uint32_t bank = taxi_indexed_shade_bank(shade) << 8;
            dither_pair(p, shades->entries[bank | lo], shades->entries[bank | hi], y);
            shade = add(shade, mul(ds, 2));
        }
    }
    return 1;
}

int taxi_indexed_attribute_flat_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                        const int32_t *shade_words, uint32_t count, const uint8_t *material,
                                        const taxi_shade_table *shades, int32_t far_depth, int32_t margin)
{
    if (!frame || !vertices || !shade_words || !material || count < 3 || count > TAXI_RASTER_MAX_VERTICES)
        return 0;
    // The shade words travel in the u field of a local copy, so the edge walk interpolates them
    // along with the depth shade and the caller's vertices stay unchanged.
    taxi_raster_vertex with_shades[TAXI_RASTER_MAX_VERTICES];
    for (uint32_t i = 0; i < count; ++i) {
        with_shades[i] = vertices[i];
        with_shades[i].u = shade_words[i];
    }
    walked w;
    if (!walk(&w, with_shades, count, 0, TAXI_FRAME_HEIGHT, far_depth, margin, 0))
        return 0;
    for (int32_t y = w.first; y < w.end; ++y) {
        const taxi_indexed_edge_point &l = w.rows[y].half[0], &r = w.rows[y].half[1];
        const int32_t o = l.x & ~1;
        // A row with no width is dropped before the divisions, which use this same distance as
        // their divisor.
        if (sub(r.x, o) <= 0)
            continue;
        const int32_t da = div(sub(r.u, l.u), sub(r.x, o)), db = div(sub(r.w, l.w), sub(r.x, o));
        int32_t a = l.u, b = l.w;
        // Both values advance over the pixels left of the screen, counted from the even start, so
        // that they match x 0 where drawing then begins.
        if (l.x < 0) {
            a = add(a, mul(da, -o));
            b = add(b, mul(db, -o));
        }
        if (!(o < 239 && r.x >= 0))
            continue;
        const int32_t start = l.x >= 0 ? o : 0;
        const int32_t n = (r.x < 240 ? r.x : 240) - start + 1;
        if (start + (n & ~1) > TAXI_FRAME_WIDTH)
            return 0;
        uint8_t *p = frame->pixels + y * TAXI_FRAME_WIDTH + start;
        for (int32_t k = 0; k < (n >> 1); ++k, p += 2) {
            // The level is the whole part above 24 fraction bits, held to 0..7. Values below 1 <<
            // 24, negative ones included, give 0; 0x03800000 gives 3 and reads material bytes 6
            // and 7; 0x0A000000 gives 10 and is cut to 7. The material must therefore hold 16
            // bytes.
            uint32_t level = a < (1 << 24) ? 0 : static_cast<uint32_t>(a >> 24);
            level = level > 7 ? 7 : level;
            uint8_t d = material[2 * level], e = material[2 * level + 1];
            // The shade table is optional: with a null one the two material bytes go to the frame
            // as they are, and b is stepped without being used.
            if (shades) {
                const uint32_t bank = taxi_indexed_shade_bank(b) << 8;
                d = shades->entries[bank | d];
                e = shades->entries[bank | e];
            }
            dither_pair(p, d, e, y);
            a = add(a, mul(da, 2));
            b = add(b, mul(db, 2));
        }
    }
    return 1;
}
