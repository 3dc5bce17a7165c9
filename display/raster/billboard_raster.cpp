/*
 * Draws a texture scaled into a screen rectangle, two pixels at a time. The unshaded path turns
 * the rectangle into one span per row, with constant texel steps, and gives the spans to the
 * shared row drawing. The shaded path picks a single shade bank from the depth and writes the
 * pixels itself, row by row. The last two functions draw nothing: one builds raster flags for a
 * billboard and the other maps such flags to a routine.
 */
#include "display/raster/billboard_raster.h"

#include <cstring>

#include "common/wrap.h"
#include "display/raster/raster_math.h"
#include "display/scene/world_frame.h"

using namespace taxi_raster;

namespace {

// The texel steps of a billboard: (width << 14) / dx and (height << 14) / dy
// (unsigned). False for an empty rectangle.
bool billboard_steps(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t width, uint32_t height, uint32_t *du,
                     uint32_t *dv)
{
    // The steps have 14 fraction bits: 64 texels over 32 pixels give (64 << 14) / 32 = 32768, two
    // texels per pixel. Testing both sizes first also keeps the divisions away from zero.
    const int32_t dx = taxi_wrap_sub(x1, x0), dy = taxi_wrap_sub(y1, y0);
    if (dx <= 0 || dy <= 0)
        return false;
    *du = (width << 14) / static_cast<uint32_t>(dx);
    *dv = (height << 14) / static_cast<uint32_t>(dy);
    return true;
}

} // namespace

namespace {

// The spans of taxi_indexed_billboard_rows_bounds on the rows the billboard
// covers, *first_row..*end_row - 1, written into `out` (its other rows left as they
// were).
int billboard_rows(taxi_indexed_span *out, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t width,
                   uint32_t height, int32_t left, int32_t right, int clipped, uint32_t bank, int32_t *first_row,
                   int32_t *end_row)
{
    // Sizes need not be powers of two here, because this function only computes steps. The drawing
    // callers, which turn sizes into masks, test that themselves.
    if (bank > 9 || !out || width < 1 || width > 128 || height < 1 || height > 128 || !bounds_ok(left, right))
        return 0;
    uint32_t du = 0, dv = 0;
    if (!billboard_steps(x0, y0, x1, y1, width, height, &du, &dv))
        return 0;
    const int32_t dx = taxi_wrap_sub(x1, x0), dy = taxi_wrap_sub(y1, y0);
    int32_t u = 0, v = 0;
    if (clipped) {
        // The texels hidden left of the range are skipped, which needs the original x0, so u is
        // computed before x0 is raised. With x0 -10, left 0 and one texel per pixel, u starts at
        // 10 x 16384 = 163840.
        u = x0 <= left ? taxi_wrap_mul(taxi_wrap_sub(left, x0), taxi_i32(du)) : 0;
        x0 = x0 > left ? x0 : left;
        x1 = x1 < right ? x1 : right;
        // The same skip for rows above the screen, again before y0 is moved: y0 -3 starts v three
        // steps down the texture.
        v = y0 < 1 ? taxi_wrap_mul(taxi_wrap_neg(y0), taxi_i32(dv)) : 0;
        y0 = y0 > 0 ? y0 : 0;
        y1 = y1 < TAXI_FRAME_HEIGHT ? y1 : TAXI_FRAME_HEIGHT;
    } else {
        u = dy > 1 ? taxi_i32(dv) : dx > 1 ? taxi_i32(du) : 0;
    }
    // A rectangle on the screen narrower than a pixel pair (a far lamp) gives
    // rows of no pairs: nothing to draw, not a refusal.
    const int32_t start = x0 & ~1, end = x1 & ~1;
    // After clipping, a rectangle wholly outside the range has its start beyond its end, or y0 not
    // below y1, and is refused here. Without clipping, the same test refuses a rectangle that
    // sticks out of the range.
    if (!(left <= start && 0 <= y0 && y0 < y1 && y1 <= TAXI_FRAME_HEIGHT && end <= right && start <= end))
        return 0;
    for (int32_t y = y0; y < y1; ++y) {
        // One span step covers two pixels, so du is doubled while v moves by a single dv per row.
        // With x0 5 and x1 11 the start is 4 and the length (11 - 4) >> 1 = 3 pairs, pixels 4 to
        // 9.
        out[y] = {start, static_cast<uint64_t>((x1 - start) >> 1), u, v, static_cast<int32_t>(bank << 12),
                  taxi_wrap_mul(taxi_i32(du), 2), 0, 0};
        v = taxi_wrap_add(v, taxi_i32(dv));
    }
    *first_row = y0;
    *end_row = y1;
    return 1;
}

} // namespace

int taxi_indexed_billboard_rows_bounds(taxi_indexed_span *out, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                       uint32_t width, uint32_t height, int32_t left, int32_t right, int clipped,
                                       uint32_t bank)
{
    // The zeroed local array gives the uncovered rows a length of 0, and copying it only after
    // success keeps the caller's records unchanged on a refusal.
    taxi_indexed_span spans[TAXI_FRAME_HEIGHT] = {};
    int32_t first = 0, end = 0;
    if (!billboard_rows(spans, x0, y0, x1, y1, width, height, left, right, clipped, bank, &first, &end))
        return 0;
    std::memcpy(out, spans, sizeof spans);
    return 1;
}

int taxi_indexed_billboard_work(taxi_indexed_frame *frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                const uint8_t *texture, uint64_t size, uint32_t width, uint32_t height,
                                uint32_t log2_width, int clipped, taxi_texture_counts *counts)
{
    if (counts)
        *counts = {};
    if (log2_width > 7 || !texture || !frame || !power_of_two(height, 128) || width != (1u << log2_width))
        return 0;
    // The v shift is short by log2_width, so the shifted v is already the row times the width, and
    // the mask removes the fraction bits below it. For a 64 x 32 texture the shift is 8 and the
    // mask 31 << 6: v = 3 << 14 gives 192, the first texel of row 3.
    const taxi_sampling s = {width - 1, (height - 1) << log2_width, 14, 14 - log2_width};
    taxi_indexed_span spans[TAXI_FRAME_HEIGHT];
    if (plain_reading) {
        if (!taxi_indexed_billboard_rows_bounds(spans, x0, y0, x1, y1, width, height, 0, TAXI_FRAME_WIDTH, clipped,
                                                0))
            return 0;
        return taxi_indexed_draw_row_spans(frame, spans, texture, size, &s, counts) == 0 ? 1 : 0;
    }
    // Only rows first to end - 1 of the uninitialised spans are filled on this path, so the
    // drawing call must be limited to that range.
    int32_t first = 0, end = 0;
    if (!billboard_rows(spans, x0, y0, x1, y1, width, height, 0, TAXI_FRAME_WIDTH, clipped, 0, &first, &end))
        return 0;
    return draw_row_range(frame, spans, first, end, texture, size, &s, counts) == 0 ? 1 : 0;
}

int taxi_indexed_billboard(taxi_indexed_frame *frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           const uint8_t *texture, uint64_t size, uint32_t width, uint32_t height,
                           uint32_t log2_width, int clipped)
{
    return taxi_indexed_billboard_work(frame, x0, y0, x1, y1, texture, size, width, height, log2_width, clipped,
                                       nullptr);
}

int taxi_indexed_billboard_bank(uint32_t *out, int32_t depth, int32_t far_depth, int32_t margin)
{
    if (!out)
        return 0;
    // The bank rises as depth nears far_depth. With far_depth 1000 and margin 100, depth 900 gives
    // bank 2, depth 950 gives 50 x 8 / 100 + 2 = 6, and depth 1000 gives 10, which is refused.
    int32_t bank = taxi_wrap_mul(taxi_wrap_add(taxi_wrap_sub(depth, far_depth), margin), 8);
    if (margin != 0)
        bank = taxi_div_trunc(bank, margin);
    bank = taxi_wrap_add(bank, 2);
    if (bank < 0 || bank > 9)
        return 0;
    *out = static_cast<uint32_t>(bank);
    return 1;
}

int taxi_indexed_shaded_billboard(taxi_indexed_frame *frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                  const uint8_t *texture, uint64_t size, uint32_t width, uint32_t height,
                                  uint32_t log2_width, const taxi_shade_table *shades, int32_t depth,
                                  int32_t far_depth, int32_t margin)
{
    uint32_t bank = 0;
    if (!taxi_indexed_billboard_bank(&bank, depth, far_depth, margin) || !shades || !frame || !texture ||
        log2_width >= 8 || !power_of_two(height, 128) || width != (1u << log2_width))
        return 0;
    uint32_t du = 0, dv = 0;
    if (!billboard_steps(x0, y0, x1, y1, width, height, &du, &dv))
        return 0;
    // Columns left of the screen are skipped in u, while the first drawn x is rounded down to an
    // even pixel so that pairs stay on the frame's pair grid.
    const int32_t u0 = x0 <= 0 ? taxi_wrap_mul(taxi_wrap_neg(x0), taxi_i32(du)) : 0;
    const int32_t first = x0 > 1 ? (x0 & ~1) : 0;
    const int32_t last = (x1 < TAXI_FRAME_WIDTH ? x1 : TAXI_FRAME_WIDTH) & ~1;
    const int32_t top = y0 > 0 ? y0 : 0, bottom = y1 < TAXI_FRAME_HEIGHT ? y1 : TAXI_FRAME_HEIGHT;
    // Narrower than a pixel pair: nothing to draw.
    if (first > last || top >= bottom)
        return 0;
    int32_t v = y0 < 1 ? taxi_wrap_mul(taxi_wrap_neg(y0), taxi_i32(dv)) : 0;
    const uint8_t *table = shades->entries + (bank << 8);
    const uint32_t u_mask = width - 1, v_mask = (height - 1) << log2_width, v_shift = 14 - log2_width;
    for (int32_t y = top; y < bottom; ++y) {
        int32_t u = u0;
        uint8_t *p = frame->pixels + y * TAXI_FRAME_WIDTH;
        for (int32_t x = first; x < last; x += 2) {
            const uint32_t index = (taxi_u32(u >> 14) & u_mask) + (taxi_u32(v >> v_shift) & v_mask);
            // The index is tested for each pair as it is drawn, so a texture with fewer bytes than
            // its masks can reach ends the call with the earlier pairs already in the frame.
            if (index >= size)
                return 0;
            const uint8_t c = texture[index];
            // Texel 0 is transparent: the pair keeps what the frame held, but u still advances.
            if (c) {
                p[x] = table[c];
                // The right pixel ORs the shaded colour with that of the next index in the same
                // group of four. Texel 5 is joined with 6, and texel 7 wraps to 4 rather than
                // moving on to 8.
                p[x + 1] = static_cast<uint8_t>(table[c] | table[(c & ~3) | ((c + 1) & 3)]);
            }
            u = taxi_wrap_add(u, taxi_wrap_mul(taxi_i32(du), 2));
        }
        v = taxi_wrap_add(v, taxi_i32(dv));
    }
    return 1;
}

uint16_t taxi_indexed_billboard_packet_flags(uint32_t a, uint32_t b, int clipped)
{
    // Both choices start with the side bit, and the unclipped case takes it off again below.
    uint16_t flags = (a == 0 && !(b & 3)) ? (TAXI_RASTER_SPECIAL | TAXI_RASTER_SIDE)
                                           : (TAXI_RASTER_QUAD | TAXI_RASTER_SIDE);
    if (!clipped)
        flags &= static_cast<uint16_t>(~TAXI_RASTER_SIDE);
    if (b & 8)
        flags |= TAXI_RASTER_BEYOND_MARGIN;
    return flags;
}

uint32_t taxi_indexed_textured_billboard_callback(uint16_t flags)
{
    if (!(flags & TAXI_RASTER_SPECIAL))
        return 0;
    // The order of the tests is a priority: a packet that is both beyond the margin and clipped at
    // the side gets the far billboard routine, not the clipped one.
    if (flags & TAXI_RASTER_NEAR)
        return TAXI_ROUTINE_NEAR_CLIPPED;
    if (flags & TAXI_RASTER_FAR)
        return TAXI_ROUTINE_FAR_CLIPPED;
    if (flags & TAXI_RASTER_BEYOND_MARGIN)
        return TAXI_ROUTINE_BILLBOARD_FAR;
    if (flags & TAXI_RASTER_SIDE)
        return TAXI_ROUTINE_BILLBOARD_CLIPPED;
    return TAXI_ROUTINE_BILLBOARD;
}
