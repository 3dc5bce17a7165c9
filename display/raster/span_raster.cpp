/*
 * Turns a polygon's vertices into runs of pixel pairs in a 240x160 indexed frame and draws them.
 * An edge walk first fills a table holding the left and right end of each row. A set-up step then
 * turns table rows into spans: an even start, a pair count, and texture or shade values with their
 * steps. The textured frame-drawing forms check their spans against the frame and the texture
 * before handing them to the shared writers, so a refused polygon leaves the pixels untouched.
 * Flat rows are checked the same way and copied from a dither pattern. One flag, plain_reading,
 * selects the longer route through the same work.
 */
#include "display/raster/span_raster.h"

#include <cstring>

#include "common/wrap.h"
#include "display/scene/engine_slots.h"
#include "display/raster/raster_math.h"

using namespace taxi_raster;

// Read at several points within a single draw. When true, run_inside walks each sample, walk steps
// all edge attributes, and the perspective row polygon goes through whole-frame span arrays.
bool taxi_raster::plain_reading = false;

void taxi_raster_plain_reading(int on) { plain_reading = on != 0; }

namespace {

// A run must begin on an even pixel and end within its own row. At column 236 two pairs fit (236 +
// 4 = 240) and three are refused. The limit of 120 pairs is tested before the doubling, so 2 *
// pairs cannot wrap.
bool row_raster_ok(uint32_t offset, uint32_t u_shift, uint32_t v_shift, uint32_t pairs)
{
    return (offset & 1) == 0 && offset < TAXI_FRAME_PIXELS && u_shift < 32 && v_shift < 32 && pairs >= 1 &&
           pairs <= 120 && (offset % TAXI_FRAME_WIDTH) + 2 * pairs <= TAXI_FRAME_WIDTH;
}


// True depth at a row or column end from its w.
int32_t depth_of(int32_t w) { return taxi_projection_divide(1 << 30, w >> 6); }

// Callers size their span arrays by TAXI_FRAME_HEIGHT and index them from 0 to rows - 1, so this
// row limit guards those arrays as well as the frame. First row 150 takes 10 rows but not 11.
bool batch_ok(int32_t first_row, int32_t rows, const void *a, const void *b)
{
    return rows >= 1 && first_row >= 0 && first_row < TAXI_FRAME_HEIGHT && first_row + rows <= TAXI_FRAME_HEIGHT &&
           a && b;
}

using row_prepare_fn = int (*)(taxi_indexed_span *, const taxi_indexed_edge_row *, int32_t, int32_t);

// The textured batches: spans from each row (or the plain rule when
// `prepare` is null), every one checked before any is drawn.
int textured_batch(taxi_indexed_frame *frame, int32_t first_row, int32_t rows, const taxi_indexed_edge_row *edge_rows,
                   int32_t left, int32_t right, row_prepare_fn prepare, const uint8_t *texture, uint64_t size,
                   uint32_t u_mask, uint32_t v_mask, uint32_t u_shift, uint32_t v_shift, taxi_texture_counts *counts)
{
    if (!batch_ok(first_row, rows, frame, edge_rows) || !texture || u_shift >= 32 || v_shift >= 32)
        return -1;
    // The bounds matter only when a set-up function is given; the plain rule ignores left and
    // right. Capping right at the frame width is needed here because bounds_ok alone accepts
    // values up to 1024.
    if (prepare && !(left < right && right <= TAXI_FRAME_WIDTH && (left & 1) == 0 && (right & 1) == 0))
        return -1;
    taxi_indexed_span spans[TAXI_FRAME_HEIGHT];
    for (int32_t i = 0; i < rows; ++i) {
        taxi_indexed_span &s = spans[i];
        // An empty row keeps this zero length, which write_batch skips, so spans[i] still stands
        // for row first_row + i.
        s = {};
        const taxi_indexed_edge_row &e = edge_rows[i];
        if (prepare) {
            const int r = prepare(&s, &e, left, right);
            if (r < 0)
                return -1;
            if (r == 0)
                s.length = 0;
        } else {
            // The plain rule spreads the texture change over the distance from the even start, not
            // from the edge itself. Edges 5 and 12 give start 4, n = 8 and 4 pairs, covering
            // pixels 4 to 11; an odd n rounds up to a whole pair.
            const int32_t xl = e.half[0].x, xr = e.half[1].x;
            const int32_t start = xl & ~1;
            const int32_t n = sub(xr, start);
            if (n > 0) {
                // Refuses the whole batch when the left edge lies off the frame or the row has
                // fewer than n pixels left after start.
                if (xl < 0 || xl > 239 || TAXI_FRAME_WIDTH - start < n)
                    return -1;
                s.start = start;
                s.u = e.half[0].u;
                s.v = e.half[0].v;
                // The quotient is the change per pixel. It is doubled because one sample covers
                // two pixels.
                s.du = mul(taxi_projection_divide(sub(e.half[1].u, e.half[0].u), n), 2);
                s.dv = mul(taxi_projection_divide(sub(e.half[1].v, e.half[0].v), n), 2);
                s.length = static_cast<uint64_t>((n + 1) >> 1);
            }
        }
        if (s.length) {
            const uint32_t offset = static_cast<uint32_t>((first_row + i) * TAXI_FRAME_WIDTH + s.start);
            // The negative start needs its own test because the offset alone can hide it. Row 3
            // with start -2 gives offset 718, which is column 238 of row 2 and would pass as a
            // one-pair run.
            if (s.start < 0 || !row_raster_ok(offset, u_shift, v_shift, static_cast<uint32_t>(s.length)) ||
                !run_inside(size, u_mask, v_mask, u_shift, v_shift, s.u, s.v, s.du, s.dv,
                            static_cast<uint32_t>(s.length)))
                return -1;
        }
    }
    // Drawing begins only after the loop has accepted all rows, so a return of -1 leaves both the
    // frame and the counts unchanged. The totals are added to the caller's counts, which lets
    // several batches share one record.
    taxi_texture_counts total{};
    write_batch(frame->pixels, 2, spans, rows, first_row, texture, {u_mask, v_mask, u_shift, v_shift}, &total);
    if (counts) {
        counts->reads += total.reads;
        counts->writes += total.writes;
    }
    return 0;
}

} // namespace

// Row 0 starts with the low byte and row 1 with the high byte, so a pixel gets the low byte when x
// + y is even. Colour 0x1234 gives 34 12 34 12 in row 0 and 12 34 12 34 in row 1.
void taxi_dither_rows_of(taxi_dither_rows *out, uint16_t colour)
{
    const uint8_t lo = static_cast<uint8_t>(colour), hi = static_cast<uint8_t>(colour >> 8);
    out->rows[0][0] = out->rows[1][1] = lo;
    out->rows[0][1] = out->rows[1][0] = hi;
    // Doubling copies of the first pair fill each row.
    for (int n = 2; n < TAXI_FRAME_WIDTH; n *= 2) {
        // The filled part doubles from 2 to 128 bytes, and the last copy is cut to 240 - 128 =
        // 112. Since k is at most n, source and target do not overlap, and an even n keeps the two
        // colours in step.
        const size_t k = static_cast<size_t>(n < TAXI_FRAME_WIDTH - n ? n : TAXI_FRAME_WIDTH - n);
        std::memcpy(out->rows[0] + n, out->rows[0], k);
        std::memcpy(out->rows[1] + n, out->rows[1], k);
    }
}

// Maps depth to a shade with 4096 units per bank, rising from bank 1 at far_depth - margin to bank
// 9 at far_depth. With far 1000 and margin 100, depth 900 gives 4096, depth 950 gives 16384 + 4096
// = 20480 (bank 5) and depth 1000 gives 36864 (bank 9). The product wraps once the difference
// leaves -65536 to 65535.
int32_t taxi_indexed_depth_shade(int32_t depth, int32_t far_depth, int32_t margin)
{
    if (margin != 0)
        return add(div(mul(sub(add(depth, margin), far_depth), 32768), margin), 4096);
    // A zero margin has no ramp to divide by, so one unit of depth crosses the whole range:
    // far_depth itself is bank 1 and far_depth + 1 is bank 9.
    return add(mul(sub(depth, far_depth), 32768), 4096);
}

// Clamps to banks 0 to 9, so the index (bank << 8) | texel used by the keyed routines stays at or
// below 9 * 256 + 255 = 2559. Negative shades must become 0 before the unsigned shift, or they
// would land in bank 9.
uint32_t taxi_indexed_shade_bank(int32_t shade)
{
    const uint32_t b = taxi_u32(shade < 0 ? 0 : shade) >> 12;
    return b > 9 ? 9 : b;
}

// Builds masks and shifts so that the masked v is already a row offset and can be added to the
// masked u. For a 64x32 texture at level 1 the level is 32x16: u_mask 31, v_mask 15 << 5 = 480,
// u_shift 15, v_shift 10. The largest index is 31 + 480 = 511, the last texel of that level.
int taxi_indexed_sampling(taxi_sampling *out, uint32_t width, uint32_t height, uint32_t log2_width,
                          uint32_t level)
{
    // Both sizes must be powers of two for the masks to work. A level that would shrink the height
    // to 0 is refused, since h - 1 would then wrap.
    if (!out || log2_width > 7 || level > log2_width || height < 1 || height > 128 || (height & (height - 1)) ||
        width != (1u << log2_width) || (height >> level) == 0)
        return 0;
    const uint32_t w = width >> level, h = height >> level;
    out->u_mask = w - 1;
    out->v_mask = (h - 1) << (log2_width - level);
    out->u_shift = level + 14;
    // The unsigned difference may wrap below zero, but adding 14 brings it back; with log2_width
    // at most 7 the result lies between 7 and 21. A v of 5 << 14 in the 64x32 example gives 80,
    // masked to 64, which is row 2 of 32 texels.
    out->v_shift = 2 * level - log2_width + 14;
    return 1;
}

int indexed_edges(taxi_indexed_edge_row *table, uint32_t rows, const taxi_raster_vertex *vertices, uint32_t count,
                  int32_t first_row, int32_t end_row, int32_t far_depth, int32_t margin, int32_t *out_first,
                  int32_t *out_end, int shade_from_vertices)
{
    return edges_of(table, rows, vertices, count, first_row, end_row, far_depth, margin, out_first, out_end,
                    shade_from_vertices, EDGE_ALL);
}

// Walks the polygon edge by edge and writes one end of a table row per scanline. Edges running
// down the frame in vertex order fill half[1], the right end, and edges running up fill half[0],
// the left. The opposite winding therefore swaps the ends, and the row set-ups drop such rows as
// empty. A row has room for one crossing per side, and a later edge overwrites an earlier one, so
// the shape should cross a row once on each side.
int taxi_raster::edges_of(taxi_indexed_edge_row *table, uint32_t rows, const taxi_raster_vertex *vertices,
                          uint32_t count, int32_t first_row, int32_t end_row, int32_t far_depth, int32_t margin,
                          int32_t *out_first, int32_t *out_end, int shade_from_vertices, uint32_t attributes)
{
    const bool uv = attributes & EDGE_UV, shade = attributes & EDGE_W;
    if (!table || !vertices || count < 3 || count > TAXI_RASTER_MAX_VERTICES || end_row > static_cast<int64_t>(rows) ||
        first_row < 0 || first_row >= end_row)
        return 0;
    // Seeded the wrong way round on purpose of the range: if no edge touches the rows, first is
    // end_row and end is first_row, so a loop from first to end - 1 does nothing although the
    // result is 1.
    int32_t smallest = end_row, largest = first_row;
    for (uint32_t i = 0; i < count; ++i) {
        const taxi_raster_vertex &prev = vertices[(i + count - 1) % count];
        const taxi_raster_vertex &cur = vertices[i];
        // A horizontal edge has no height to divide by, and its two end points belong to the
        // neighbouring edges as well.
        if (prev.y == cur.y)
            continue;
        const int half = prev.y < cur.y ? 1 : 0;
        const taxi_raster_vertex &top = prev.y < cur.y ? prev : cur;
        const taxi_raster_vertex &bottom = prev.y < cur.y ? cur : prev;
        if (!(bottom.y >= first_row && top.y < end_row))
            continue;
        const int32_t dy = sub(bottom.y, top.y);
        // x carries 12 fraction bits. An edge from (10, 0) to (13, 4) steps by 12288 / 4 = 3072
        // and yields x = 10, 10, 11, 12 for rows 0 to 3. Row 4 is left to the edge that starts
        // there.
        int32_t x = taxi_wrap_shl(top.x, 12);
        const int32_t dx = div(taxi_wrap_shl(sub(bottom.x, top.x), 12), dy);
        int32_t u = 0, v = 0, w = 0, du = 0, dv = 0, dw = 0;
        // Attributes that were not asked for stay 0 in value and step, which saves their divisions
        // and stores zeros in the table.
        if (uv) {
            u = top.u;
            v = top.v;
            du = div(sub(bottom.u, top.u), dy);
            dv = div(sub(bottom.v, top.v), dy);
        }
        if (shade) {
            // With shade_from_vertices the depth field already holds the w made by
            // perspective_vertex and is interpolated as it is. Otherwise the true depth is first
            // turned into a shade.
            const int32_t wt =
                shade_from_vertices ? top.depth : taxi_indexed_depth_shade(top.depth, far_depth, margin);
            const int32_t wb =
                shade_from_vertices ? bottom.depth : taxi_indexed_depth_shade(bottom.depth, far_depth, margin);
            w = wt;
            dw = div(sub(wb, wt), dy);
        }
        int32_t start = top.y;
        // Jumps over the rows above first_row in one multiplication. In wrapping arithmetic this
        // equals adding the step k times, so a clipped edge has the same values on the remaining
        // rows as an unclipped one.
        if (top.y < first_row) {
            const int32_t k = sub(first_row, top.y);
            x = add(x, mul(dx, k));
            u = add(u, mul(du, k));
            v = add(v, mul(dv, k));
            w = add(w, mul(dw, k));
            start = first_row;
        }
        const int32_t end = bottom.y > end_row ? end_row : bottom.y;
        smallest = start < smallest ? start : smallest;
        largest = end > largest ? end : largest;
        // An edge whose bottom lies exactly on first_row has end equal to start, yet still writes
        // that one row. It does not raise largest past first_row, so by itself it adds no row to
        // the reported range.
        const int32_t n = end - start > 1 ? end - start : 1;
        for (int32_t k = 0; k < n; ++k) {
            const int64_t row = int64_t{start} + k;
            if (row >= rows)
                return 0;
            table[row].half[half] = {x >> 12, u, v, w};
            x = add(x, dx);
            u = add(u, du);
            v = add(v, dv);
            w = add(w, dw);
        }
    }
    if (out_first)
        *out_first = smallest;
    if (out_end)
        *out_end = largest;
    return 1;
}

// The closing 0 asks for shades worked out from true depths. The perspective routines call
// indexed_edges with 1 instead, because their vertices carry w in the depth field.
int taxi_indexed_edges(taxi_indexed_edge_row *table, uint32_t rows, const taxi_raster_vertex *vertices,
                       uint32_t count, int32_t first_row, int32_t end_row, int32_t far_depth, int32_t margin,
                       int32_t *out_first, int32_t *out_end)
{
    return indexed_edges(table, rows, vertices, count, first_row, end_row, far_depth, margin, out_first, out_end, 0);
}

namespace {

// The row set-up of both forms: perspective rows take true u and v at the
// row's ends from the w terms and count pairs from the first pixel drawn;
// affine rows use the edge values and count from the even start.
int row_prepare(taxi_indexed_span *out, const taxi_indexed_edge_row *row, int32_t left, int32_t right,
                bool perspective)
{
    // A result of -1 means refused and makes the callers here give up the whole polygon or batch,
    // while 0 means an empty row that is simply skipped.
    if (!out || !row || !bounds_ok(left, right))
        return -1;
    const taxi_indexed_edge_point &l = row->half[0], &r = row->half[1];
    if (r.x < left || l.x >= right || sub(r.x, l.x) <= 0)
        return 0;
    const int32_t span = sub(r.x, l.x);
    int32_t u = l.u, v = l.v, du = 0, dv = 0;
    if (perspective) {
        // Undoes the division made by perspective_vertex. Depth 1024 with u = 4096 is stored as u'
        // = 1024 and w >> 6 = 2^20; here depth_of gives back 1024, and 1024 * 1024 >> 8 returns
        // 4096. Only the row's ends are exact in this way; the pixels between them are stepped
        // linearly.
        const int32_t zl = depth_of(l.w), zr = depth_of(r.w);
        u = mul(zl, l.u) >> 8;
        v = mul(zl, l.v) >> 8;
        // The difference is divided while it still has its 8 extra fraction bits and shifted down
        // afterwards, which loses less than shifting both ends first.
        du = taxi_projection_divide(sub(mul(zr, r.u), mul(zl, l.u)), span) >> 8;
        dv = taxi_projection_divide(sub(mul(zr, r.v), mul(zl, l.v)), span) >> 8;
    } else {
        du = taxi_projection_divide(sub(r.u, l.u), span);
        dv = taxi_projection_divide(sub(r.v, l.v), span);
    }
    const int32_t s = l.x > left ? l.x : left;
    const int32_t start = s & ~1;
    // Edges 5 and 9 both start at pixel 4, but the perspective form counts (9 - 5 + 1) >> 1 = 2
    // pairs and the affine form (9 - 4 + 1) >> 1 = 3.
    int32_t pairs = ((r.x < right ? r.x : right) - (perspective ? s : start) + 1) >> 1;
    // A right edge exactly on the left bound gets past the empty test with a count of 0, and is
    // raised to one pair here.
    pairs = pairs < 1 ? 1 : pairs;
    if (start + 2 * pairs > right)
        return -1;
    // Moves the texture position to the left bound. This must use the per-pixel steps, before they
    // are doubled for the output record.
    if (l.x < left) {
        u = add(u, mul(du, left - l.x));
        v = add(v, mul(dv, left - l.x));
    }
    *out = {start, static_cast<uint64_t>(pairs), u, v, 0, mul(du, 2), mul(dv, 2), 0};
    return 1;
}

} // namespace

int taxi_pair_row_prepare_perspective(taxi_indexed_span *out, const taxi_indexed_edge_row *row, int32_t left,
                                      int32_t right)
{
    return row_prepare(out, row, left, right, true);
}

int taxi_pair_row_prepare_bounds(taxi_indexed_span *out, const taxi_indexed_edge_row *row, int32_t left,
                                 int32_t right)
{
    return row_prepare(out, row, left, right, false);
}

int taxi_pair_row_prepare_clipped(taxi_indexed_span *out, const taxi_indexed_edge_row *row, int32_t left,
                                  int32_t right)
{
    // Rows meant for drawing must end within the frame, whereas the bounds form also serves wider
    // ranges up to 1024.
    if (right > TAXI_FRAME_WIDTH)
        return -1;
    return taxi_pair_row_prepare_bounds(out, row, left, right);
}

int taxi_indexed_span_prepare(taxi_indexed_span *out, const taxi_indexed_edge_point *left_point,
                              const taxi_indexed_edge_point *right_point, int32_t left, int32_t right)
{
    if (!left_point || !right_point)
        return -1;
    const taxi_indexed_edge_row row = {{*left_point, *right_point}};
    return taxi_pair_row_prepare_bounds(out, &row, left, right);
}

// The row set-up turned on its side: the table entry stands for a two-pixel column, and the x
// fields of its ends hold rows. The steps are not doubled, because a column takes one sample per
// row.
int taxi_pair_column_setup(const taxi_indexed_edge_row *column, int32_t top, int32_t bottom, taxi_indexed_span *out)
{
    if (!column || !out || bottom < top || bottom > TAXI_FRAME_HEIGHT)
        return -1;
    const taxi_indexed_edge_point &a = column->half[0], &b = column->half[1];
    // The run goes two rows past the lower edge value, and the steps are spread over that longer
    // distance. Ends 10 and 18 give end 20, a span of 10 and rows 10 to 19.
    const int32_t y0 = a.x, end = add(b.x, 2);
    if (end <= y0 || y0 >= bottom || end < top)
        return 0;
    const int32_t zl = depth_of(a.w), zr = depth_of(b.w);
    const int32_t span = sub(end, y0);
    int32_t u = mul(zl, a.u) >> 8, v = mul(zl, a.v) >> 8;
    const int32_t du = taxi_projection_divide(sub(mul(zr, b.u), mul(zl, a.u)), span) >> 8;
    const int32_t dv = taxi_projection_divide(sub(mul(zr, b.v), mul(zl, a.v)), span) >> 8;
    int32_t start = y0;
    // When the top bound cuts the column, u and v advance by the rows skipped, so the texture
    // stays fixed to the polygon rather than to the bound.
    if (top >= y0) {
        if (top > y0) {
            u = add(u, mul(du, top - y0));
            v = add(v, mul(dv, top - y0));
        }
        start = top;
    }
    const int32_t rows = (bottom < end ? bottom : end) - start;
    *out = {start, static_cast<uint64_t>(rows > 0 ? rows : 0), u, v, 0, du, dv, 0};
    // A column whose end equals top passes the earlier test and arrives here with no rows. It
    // returns 0, but out has already been given a record of length 0.
    return rows > 0 ? 1 : 0;
}

// Converts the vertices to perspective form, walks the edges and sets up each reached row. A
// single vertex of depth 0 refuses the polygon, and out is written only on success.
int taxi_indexed_perspective_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices, uint32_t count,
                                         int32_t left, int32_t right)
{
    if (!out || !vertices || count < 3 || count > TAXI_RASTER_MAX_VERTICES || !bounds_ok(left, right))
        return 0;
    taxi_raster_vertex p[TAXI_RASTER_MAX_VERTICES];
    for (uint32_t i = 0; i < count; ++i)
        if (!perspective_vertex(vertices[i], &p[i]))
            return 0;
    // Cleared because a row reached by an edge on one side alone is still read at both ends.
    taxi_indexed_edge_row table[TAXI_FRAME_HEIGHT] = {};
    int32_t first = 0, end = 0;
    if (!indexed_edges(table, TAXI_FRAME_HEIGHT, p, count, 0, TAXI_FRAME_HEIGHT, 0, 0, &first, &end, 1))
        return 0;
    return collect_row_spans(out, table, first, end,
                             [left, right](const taxi_indexed_edge_row &row, taxi_indexed_span *s) {
                                 return taxi_pair_row_prepare_perspective(s, &row, left, right);
                             });
}

int taxi_indexed_perspective_rows_spans(taxi_indexed_span *out, const taxi_raster_vertex *vertices, uint32_t count)
{
    return taxi_indexed_perspective_rows_bounds(out, vertices, count, 0, TAXI_FRAME_WIDTH);
}

// Affine spans with an optional shade. The clipped form cuts rows to the bounds and divides by the
// true edge distance; the unclipped form needs every vertex within the bounds and divides from the
// even start. Across edges 5 and 12, a change of 560 in u steps by 560 / 7 = 80 when clipped and
// 560 / 8 = 70 when not.
int affine_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices, uint32_t count, int32_t left,
                       int32_t right, int clipped, int32_t far_depth, int32_t margin, int shaded)
{
    if (!out || !vertices || count < 3 || count > TAXI_RASTER_MAX_VERTICES || !bounds_ok(left, right))
        return 0;
    // Here x may equal right, since the right edge is exclusive when pixels are counted, while y
    // must be an actual frame row from 0 to 159.
    if (!clipped)
        for (uint32_t i = 0; i < count; ++i)
            if (vertices[i].x < left || vertices[i].x > right || vertices[i].y < 0 || vertices[i].y > 159)
                return 0;
    taxi_indexed_edge_row table[TAXI_FRAME_HEIGHT] = {};
    int32_t first = 0, end = 0;
    if (!indexed_edges(table, TAXI_FRAME_HEIGHT, vertices, count, 0, TAXI_FRAME_HEIGHT, far_depth, margin, &first,
                       &end, 0))
        return 0;
    taxi_indexed_span spans[TAXI_FRAME_HEIGHT] = {};
    for (int32_t y = first; y < end; ++y) {
        const taxi_indexed_edge_point &l = table[y].half[0], &r = table[y].half[1];
        int32_t start = 0, n = 0, u = 0, v = 0, w = 0, du = 0, dv = 0, dw = 0;
        if (clipped) {
            if (r.x < left || l.x >= right || sub(r.x, l.x) < 1)
                continue;
            const int32_t s = l.x > left ? l.x : left;
            start = s & ~1;
            // Counted from the even start in pixels, then rounded up to pairs below. A right edge
            // that just touches the left bound gives 0 and is skipped, unlike in row_prepare,
            // which draws one pair.
            n = (r.x < right ? r.x : right) - start;
            if (n < 1)
                continue;
            const int32_t span = sub(r.x, l.x);
            du = div(sub(r.u, l.u), span);
            dv = div(sub(r.v, l.v), span);
            dw = div(sub(r.w, l.w), span);
            u = l.u, v = l.v, w = l.w;
            if (l.x < left) {
                const int32_t k = left - l.x;
                u = add(u, mul(du, k));
                v = add(v, mul(dv, k));
                w = add(w, mul(dw, k));
            }
        } else {
            start = l.x & ~1;
            if (start >= r.x)
                continue;
            n = sub(r.x, start);
            du = div(sub(r.u, l.u), n);
            dv = div(sub(r.v, l.v), n);
            // w and dw stay 0 on this path, so a shade is carried only by clipped spans.
            u = l.u, v = l.v;
        }
        if (start < left || start + 2 * ((n + 1) >> 1) > right)
            return 0;
        spans[y] = {start, static_cast<uint64_t>((n + 1) >> 1), u, v, shaded ? w : 0, mul(du, 2), mul(dv, 2),
                    shaded ? mul(dw, 2) : 0};
    }
    // Copied out after the last row has passed, so a refusal partway leaves the caller's array as
    // it was.
    std::memcpy(out, spans, sizeof spans);
    return 1;
}

int taxi_indexed_affine_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices, uint32_t count,
                                    int32_t left, int32_t right, int clipped)
{
    return affine_rows_bounds(out, vertices, count, left, right, clipped, 0, 0, 0);
}

int taxi_indexed_shaded_rows_bounds(taxi_indexed_span *out, const taxi_raster_vertex *vertices, uint32_t count,
                                    int32_t left, int32_t right, int32_t far_depth, int32_t margin)
{
    return affine_rows_bounds(out, vertices, count, left, right, 1, far_depth, margin, 1);
}

// Checks the spans in one pass and draws in a second, so -1 means nothing was drawn. Success is 0
// here, whereas the polygon routines return 1, and they convert the result.
int taxi_raster::draw_row_range(taxi_indexed_frame *frame, const taxi_indexed_span *spans, int32_t first,
                                int32_t end, const uint8_t *texture, uint64_t size, const taxi_sampling *sampling,
                                taxi_texture_counts *counts)
{
    if (!frame || !spans || !texture || !sampling || first < 0 || end > TAXI_FRAME_HEIGHT)
        return -1;
    const taxi_sampling &s = *sampling;
    for (int y = first; y < end; ++y) {
        const taxi_indexed_span &r = spans[y];
        if (!r.length)
            continue;
        const uint32_t offset = static_cast<uint32_t>(y * TAXI_FRAME_WIDTH + r.start);
        // The length has 64 bits, so it is compared with 120 before the casts; a huge value could
        // otherwise be cut down to a small one that passes.
        if (r.start < 0 || r.length > 120 ||
            !row_raster_ok(offset, s.u_shift, s.v_shift, static_cast<uint32_t>(r.length)) ||
            !run_inside(size, s.u_mask, s.v_mask, s.u_shift, s.v_shift, r.u, r.v, r.du, r.dv,
                        static_cast<uint32_t>(r.length)))
            return -1;
    }
    taxi_texture_counts total{};
    // The range may be empty or reversed when no edge reached the frame, and a negative count must
    // not go to write_batch.
    if (end > first)
        write_batch(frame->pixels, 2, spans + first, end - first, first, texture, s, &total);
    if (counts) {
        counts->reads += total.reads;
        counts->writes += total.writes;
    }
    return 0;
}

int taxi_indexed_draw_row_spans(taxi_indexed_frame *frame, const taxi_indexed_span *spans, const uint8_t *texture,
                                uint64_t size, const taxi_sampling *sampling, taxi_texture_counts *counts)
{
    return draw_row_range(frame, spans, 0, TAXI_FRAME_HEIGHT, texture, size, sampling, counts);
}

namespace {

// The spans of taxi_indexed_perspective_rows_spans on the rows that the
// polygon reaches, first..end - 1 (the other rows of `spans` are left as
// they were): the edge table cleared only on those rows and no copies of
// whole frame heights.
bool perspective_rows(taxi_indexed_span *spans, const taxi_raster_vertex *vertices, uint32_t count, int32_t *first,
                      int32_t *end)
{
    if (!vertices || count < 3 || count > TAXI_RASTER_MAX_VERTICES)
        return false;
    taxi_raster_vertex p[TAXI_RASTER_MAX_VERTICES];
    for (uint32_t i = 0; i < count; ++i)
        if (!perspective_vertex(vertices[i], &p[i]))
            return false;
    // Left uninitialised because walk clears just the rows between the highest and lowest vertex,
    // which are the ones read below.
    walked w;
    if (!walk(&w, p, count, 0, TAXI_FRAME_HEIGHT, 0, 0, 1))
        return false;
    for (int32_t y = w.first; y < w.end; ++y) {
        taxi_indexed_span s{};
        const int r = taxi_pair_row_prepare_perspective(&s, &w.rows[y], 0, TAXI_FRAME_WIDTH);
        if (r < 0)
            return false;
        // The caller's array is not cleared beforehand, so an empty row needs an explicit zero
        // span, or draw_row_range would read leftover contents.
        spans[y] = r == 1 ? s : taxi_indexed_span{};
    }
    *first = w.first;
    *end = w.end;
    return true;
}

} // namespace

int taxi_indexed_perspective_rows_polygon_work(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                               uint32_t count, const uint8_t *texture, uint64_t size,
                                               const taxi_sampling *sampling, taxi_texture_counts *counts)
{
    // Cleared before the checks, so a failed call reports zero work. The draw then adds its totals
    // to this record.
    if (counts)
        *counts = {};
    if (!frame || !texture || !sampling)
        return 0;
    taxi_indexed_span spans[TAXI_FRAME_HEIGHT];
    // This route fills and checks 160 spans through the public routines. The other handles just
    // the rows the polygon reaches, which is why it must pass first and end on to the draw.
    if (plain_reading) {
        if (!taxi_indexed_perspective_rows_bounds(spans, vertices, count, 0, TAXI_FRAME_WIDTH))
            return 0;
        return taxi_indexed_draw_row_spans(frame, spans, texture, size, sampling, counts) == 0 ? 1 : 0;
    }
    int32_t first = 0, end = 0;
    if (!perspective_rows(spans, vertices, count, &first, &end))
        return 0;
    return draw_row_range(frame, spans, first, end, texture, size, sampling, counts) == 0 ? 1 : 0;
}

int taxi_indexed_perspective_rows_polygon(taxi_indexed_frame *frame, const taxi_raster_vertex *vertices,
                                          uint32_t count, const uint8_t *texture, uint64_t size,
                                          const taxi_sampling *sampling)
{
    return taxi_indexed_perspective_rows_polygon_work(frame, vertices, count, texture, size, sampling, nullptr);
}

// Draws one row of shaded pairs, skipping texel 0. The texture run is checked here, but the target
// is not: position must have room for 2 * pairs bytes. Zero pairs succeeds and writes nothing.
int taxi_indexed_keyed_span(uint8_t *position, uint32_t pairs, const uint8_t *texture, uint64_t size,
                            const taxi_shade_table *shades, int32_t u, int32_t v, int32_t shade, int32_t du,
                            int32_t dv, int32_t dshade, uint32_t u_mask, uint32_t v_mask, uint32_t u_shift,
                            uint32_t v_shift)
{
    if (!position || !texture || !shades || u_shift >= 32 || v_shift >= 32)
        return 0;
    if (!run_inside(size, u_mask, v_mask, u_shift, v_shift, u, v, du, dv, pairs))
        return 0;
    for (uint32_t i = 0; i < pairs; ++i, position += 2) {
        const uint8_t t = texture[sample_index(u, v, u_mask, v_mask, u_shift, v_shift)];
        if (t) {
            // The bank selects a block of 256 entries and the texel an entry within it: shade
            // 20480 is bank 5, so texel 7 reads entry 5 * 256 + 7 = 1287.
            const uint8_t c = shades->entries[(taxi_indexed_shade_bank(shade) << 8) | t];
            position[0] = c;
            position[1] = c;
        }
        // The steps are taken for transparent texels too; otherwise the texture and shade would
        // slip after each gap.
        u = add(u, du);
        v = add(v, dv);
        shade = add(shade, dshade);
    }
    return 1;
}

// A return of 0 covers both a missing pointer and a transparent texel, and in both cases the
// pixels are left alone.
int taxi_indexed_keyed_pair(uint8_t *position, uint8_t texel, int32_t shade, const taxi_shade_table *shades)
{
    if (!position || !shades || texel == 0)
        return 0;
    const uint8_t c = shades->entries[(taxi_indexed_shade_bank(shade) << 8) | texel];
    position[0] = c;
    position[1] = c;
    return 1;
}

// On success *u and *v come back advanced past the run, so a following run can continue from them;
// on -1 they are unchanged. The counts are replaced here, not added to as in the batches.
int taxi_pair_row_raster(taxi_indexed_frame *frame, uint32_t offset, const uint8_t *texture, uint64_t size,
                         uint32_t u_mask, uint32_t v_mask, uint32_t u_shift, uint32_t v_shift, int32_t *u,
                         int32_t *v, int32_t du, int32_t dv, uint32_t pairs, taxi_texture_counts *counts)
{
    if (!frame || !texture || !u || !v || !row_raster_ok(offset, u_shift, v_shift, pairs) ||
        !run_inside(size, u_mask, v_mask, u_shift, v_shift, *u, *v, du, dv, pairs))
        return -1;
    taxi_texture_counts c{};
    run_write(frame->pixels + offset, 2, texture, u_mask, v_mask, u_shift, v_shift, u, v, du, dv, pairs, &c);
    if (counts)
        *counts = c;
    return 0;
}

// The same writer as for rows, with a stride of one frame row, so each step moves down a line and
// fills two pixels. column_run_ok must pass first, because run_write does no checks of its own.
int taxi_pair_column_raster_work(taxi_indexed_frame *frame, uint32_t offset, const uint8_t *texture, uint64_t size,
                                 uint32_t u_mask, uint32_t v_mask, uint32_t u_shift, uint32_t v_shift, int32_t *u,
                                 int32_t *v, int32_t du, int32_t dv, uint32_t rows, taxi_texture_counts *counts)
{
    if (!frame || !texture || !u || !v ||
        !column_run_ok(size, offset, u_mask, v_mask, u_shift, v_shift, *u, *v, du, dv, rows))
        return -1;
    taxi_texture_counts c{};
    run_write(frame->pixels + offset, TAXI_FRAME_WIDTH, texture, u_mask, v_mask, u_shift, v_shift, u, v, du, dv,
              rows, &c);
    if (counts)
        *counts = c;
    return 0;
}

int taxi_pair_column_raster(taxi_indexed_frame *frame, uint32_t offset, const uint8_t *texture, uint64_t size,
                            uint32_t u_mask, uint32_t v_mask, uint32_t u_shift, uint32_t v_shift, int32_t *u,
                            int32_t *v, int32_t du, int32_t dv, uint32_t rows)
{
    return taxi_pair_column_raster_work(frame, offset, texture, size, u_mask, v_mask, u_shift, v_shift, u, v, du, dv,
                                        rows, nullptr);
}

// With no set-up function the batch uses the plain rule, and the bounds passed here have no
// effect.
int taxi_pair_row_batch(taxi_indexed_frame *frame, int32_t first_row, int32_t rows,
                        const taxi_indexed_edge_row *edge_rows, const uint8_t *texture, uint64_t size,
                        uint32_t u_mask, uint32_t v_mask, uint32_t u_shift, uint32_t v_shift,
                        taxi_texture_counts *counts)
{
    return textured_batch(frame, first_row, rows, edge_rows, 0, TAXI_FRAME_WIDTH, nullptr, texture, size, u_mask,
                          v_mask, u_shift, v_shift, counts);
}

int taxi_pair_row_batch_clipped(taxi_indexed_frame *frame, int32_t first_row, int32_t rows,
                                const taxi_indexed_edge_row *edge_rows, int32_t left, int32_t right,
                                const uint8_t *texture, uint64_t size, uint32_t u_mask, uint32_t v_mask,
                                uint32_t u_shift, uint32_t v_shift, taxi_texture_counts *counts)
{
    return textured_batch(frame, first_row, rows, edge_rows, left, right, taxi_pair_row_prepare_bounds, texture,
                          size, u_mask, v_mask, u_shift, v_shift, counts);
}

int taxi_pair_row_batch_perspective(taxi_indexed_frame *frame, int32_t first_row, int32_t rows,
                                    const taxi_indexed_edge_row *edge_rows, int32_t left, int32_t right,
                                    const uint8_t *texture, uint64_t size, uint32_t u_mask, uint32_t v_mask,
                                    uint32_t u_shift, uint32_t v_shift, taxi_texture_counts *counts)
{
    return textured_batch(frame, first_row, rows, edge_rows, left, right, taxi_pair_row_prepare_perspective,
                          texture, size, u_mask, v_mask, u_shift, v_shift, counts);
}

// Works out the runs first and copies pixels second, so a row that is refused leaves the frame as
// it was. It reads just the x of the edge rows, so the other attributes may be 0.
int taxi_flat_row_batch(taxi_indexed_frame *frame, int32_t first_row, int32_t rows,
                        const taxi_indexed_edge_row *edge_rows, int32_t left, int32_t right, uint16_t colour,
                        taxi_flat_counts *counts)
{
    if (!batch_ok(first_row, rows, frame, edge_rows) || !(left < right && right <= TAXI_FRAME_WIDTH) ||
        (left & 1) || (right & 1))
        return -1;
    struct run {
        int32_t s, start, pairs;
    } runs[TAXI_FRAME_HEIGHT];
    for (int32_t i = 0; i < rows; ++i) {
        const taxi_indexed_edge_row &e = edge_rows[i];
        const int32_t s = e.half[0].x > left ? e.half[0].x : left;
        const int32_t start = s & ~1;
        const int32_t n = (e.half[1].x < right ? e.half[1].x : right) - start;
        runs[i] = {s, start, 0};
        if (n <= 0)
            continue;
        // The width is rounded up to whole pairs before it is compared with the frame. Left bounds
        // below 0 are accepted, but a run that would start there is refused.
        if (start < 0 || start + ((n + 1) & ~1) > TAXI_FRAME_WIDTH)
            return -1;
        runs[i].pairs = (n + 1) >> 1;
    }
    taxi_dither_rows dither;
    taxi_dither_rows_of(&dither, colour);
    taxi_flat_counts c{};
    for (int32_t i = 0; i < rows; ++i) {
        const run &r = runs[i];
        if (!r.pairs)
            continue;
        const int32_t y = first_row + i;
        // The pattern is indexed by frame row and column rather than by position in the run, so
        // neighbouring polygons of one colour join without a break in the dither.
        std::memcpy(frame->pixels + y * TAXI_FRAME_WIDTH + r.start, dither.rows[y & 1] + r.start,
                    static_cast<size_t>(2 * r.pairs));
        // How the handheld grouped the writes: a leading pair off a word
        // boundary, then words of two pairs, then a trailing pair.
        int32_t left_pairs = r.pairs;
        // Bit 1 of the start tells whether the run begins halfway through a four-pixel word. A
        // start of 6 with 4 pairs counts one leading pair, one group of two and one trailing pair,
        // so pairs rises by 2 and groups by 1.
        if (r.s & 2) {
            c.pairs += 1;
            left_pairs -= 1;
        }
        c.groups += left_pairs / 2;
        c.pairs += left_pairs & 1;
    }
    if (counts) {
        counts->pairs += c.pairs;
        counts->groups += c.groups;
    }
    return 0;
}
