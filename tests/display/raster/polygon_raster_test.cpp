/*
 * Compares two ways of rasterising polygons and billboards into a 240 x 160 frame of palette
 * indices: routines that write the pixels themselves, and routines that fill span records for
 * something else to draw. The draw_ helpers play that second part on the CPU, walking the records
 * one pixel pair at a time, and the two frames must then agree. The remaining tests pin the
 * limits: screen edges, zero depth, zero width, the choice of shade bank and coordinates at the
 * 32-bit end. Frames start out filled with 0xEE so that untouched pixels stand out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "display/raster/billboard_raster.h"
#include "display/raster/polygon_raster.h"
#include "display/scene/world_frame.h"

namespace {

using frame_ptr = std::unique_ptr<taxi_indexed_frame>;

// The fill value lies above every texel that texture() makes, whose largest is 6 x 16 + 15 = 111,
// so unshaded drawing cannot be mistaken for background.
frame_ptr blank()
{
    auto f = std::make_unique<taxi_indexed_frame>();
    std::memset(f->pixels, 0xEE, sizeof f->pixels);
    return f;
}

// A 16x16 texture with some transparent texels, and a 32x16 one.
std::vector<uint8_t> texture(uint32_t w, uint32_t h)
{
    // A texel is 0, and so transparent, only where both terms vanish, as at (0, 0) and (0, 7). The
    // low four bits follow x, so a sample from the wrong column changes the value.
    std::vector<uint8_t> t(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            t[y * w + x] = static_cast<uint8_t>((x * 3 + y * 5) % 7 * 16 + x % 16);
    return t;
}

// Each bank is a different one-to-one mapping: bank 6 flips the bits 0x66, so index 7 becomes
// 0x61. Choosing the wrong bank therefore changes every shaded pixel. Index 0 becomes non-zero in
// banks 1 to 9, so transparency has to be decided on the texel before it is shaded.
taxi_shade_table bank_table()
{
    taxi_shade_table s;
    for (int b = 0; b < 10; ++b)
        for (int i = 0; i < 256; ++i)
            s.entries[b * 256 + i] = static_cast<uint8_t>(i ^ (b * 17));
    return s;
}

// A quad wound clockwise on the screen, inside the frame or pushed over its
// top-left corner, with texel corners 0..15 and depths 500..1,500.
std::vector<taxi_raster_vertex> quad(bool inside)
{
    // The shift moves the first corner to (-40, -15), so the shape crosses both the left and the
    // top edge while a good part stays visible. Texel coordinates carry 14 fraction bits.
    const int32_t dx = inside ? 0 : -60, dy = inside ? 0 : -25;
    return {{20 + dx, 10 + dy, 0, 0, 500},
            {200 + dx, 30 + dy, 15 << 14, 0, 800},
            {180 + dx, 140 + dy, 15 << 14, 15 << 14, 1500},
            {30 + dx, 120 + dy, 0, 15 << 14, 900}};
}

// The row offset is formed without a multiply: v_shift is smaller than u_shift by the log2 of the
// texture width, and v_mask is already scaled by that width. With 32 texels a row and shifts of 14
// and 9, v = 3 << 14 gives 96, which is 3 x 32; the mask drops the fraction bits left below. The
// masks also wrap coordinates outside the texture, negative ones included.
struct sampler {
    const uint8_t *texels;
    uint32_t u_mask, v_mask, u_shift, v_shift;
    uint8_t at(int32_t u, int32_t v) const
    {
        return texels[(static_cast<uint32_t>(u >> u_shift) & u_mask) + (static_cast<uint32_t>(v >> v_shift) & v_mask)];
    }
};

// What the GPU makes of span records: each pair sampled at (u, v), shaded
// through the bank of its shade when a table is given.
void draw_rows(taxi_indexed_frame *f, const taxi_indexed_span *spans, const sampler &s, const taxi_shade_table *shades)
{
    for (int y = 0; y < 160; ++y) {
        // Records are indexed by screen row. The start is a pixel x, but the length counts pairs,
        // so a row covers 2 x length pixels, and a length of 0 draws nothing.
        const taxi_indexed_span &r = spans[y];
        int32_t u = r.u, v = r.v, sh = r.shade;
        for (uint64_t k = 0; k < r.length; ++k) {
            const uint8_t t = s.at(u, v);
            // Texel 0 leaves the background in place. The steps below stand outside this test
            // because u, v and shade must advance across transparent pairs too.
            if (t)
                f->pixels[y * 240 + r.start + 2 * k] = f->pixels[y * 240 + r.start + 2 * k + 1] =
                    shades ? shades->entries[(taxi_indexed_shade_bank(sh) << 8) | t] : t;
            u += r.du;
            v += r.dv;
            sh += r.dshade;
        }
    }
}

// Flat counterpart of draw_rows. The two bytes of the colour form a checkerboard: with 0x2A15,
// pixel (10, 10) gets 0x15 and its neighbours (11, 10) and (10, 11) get 0x2A. There is no
// transparent value here, so each covered pixel is written.
void draw_flat_rows(taxi_indexed_frame *f, const taxi_indexed_span *spans, uint16_t colour,
                    const taxi_shade_table *shades)
{
    for (int y = 0; y < 160; ++y) {
        const taxi_indexed_span &r = spans[y];
        int32_t sh = r.shade;
        for (uint64_t k = 0; k < r.length; ++k) {
            for (int p = 0; p < 2; ++p) {
                const int32_t x = r.start + static_cast<int32_t>(2 * k) + p;
                uint8_t c = static_cast<uint8_t>((x + y) % 2 == 0 ? colour : colour >> 8);
                if (shades)
                    c = shades->entries[(taxi_indexed_shade_bank(sh) << 8) | c];
                f->pixels[y * 240 + x] = c;
            }
            // The shade moves once per pair, so both pixels of a pair go through the same bank.
            sh += r.dshade;
        }
    }
}

// Here the record index is a column pair, covering x = 2c and 2c + 1, while start is a screen row
// and length counts rows. One sample fills both pixels, and u and v step once per row down.
void draw_columns(taxi_indexed_frame *f, const taxi_indexed_span *spans, const sampler &s)
{
    for (int c = 0; c < 120; ++c) {
        const taxi_indexed_span &r = spans[c];
        int32_t u = r.u, v = r.v;
        for (uint64_t k = 0; k < r.length; ++k) {
            const uint8_t t = s.at(u, v);
            if (t)
                f->pixels[(r.start + k) * 240 + 2 * c] = f->pixels[(r.start + k) * 240 + 2 * c + 1] = t;
            u += r.du;
            v += r.dv;
        }
    }
}

} // namespace

// Every routine's drawing form against its span-only form: the span records
// drawn as the GPU draws them give the drawing form's pixels.
TEST(PolygonRaster, DrawingFormsAndSpanFormsAgree)
{
    const std::vector<uint8_t> tex = texture(16, 16);
    taxi_sampling s{};
    ASSERT_EQ(taxi_indexed_sampling(&s, 16, 16, 4, 0), 1);
    // The sampler copies the masks and shifts that the drawing routines receive, so both sides
    // address the texture alike and a difference must come from the spans or the drawing.
    const sampler sm{tex.data(), s.u_mask, s.v_mask, s.u_shift, s.v_shift};
    const taxi_shade_table shades = bank_table();
    const uint16_t colour = 0x2A15;
    // The quad's depths run from 500 to 1,500, either side of far - margin = 1,000, so the shaded
    // cases take in both nearer and farther parts.
    const int32_t far = 2000, margin = 1000;
    using draw_fn = std::function<int(taxi_indexed_frame *, const taxi_raster_vertex *)>;
    using spans_fn = std::function<int(taxi_indexed_frame *, const taxi_raster_vertex *)>;
    // Shared by the row cases: each fills these records and draws them before the next case
    // overwrites them. The column cases use their own 120 records.
    taxi_indexed_span spans[160];
    // Each case pairs a routine that draws with the spans meant to match it. The inside flag picks
    // the quad that lies fully on the screen, which the unclipped routines need because they
    // refuse corners outside it.
    const struct {
        const char *name;
        bool inside;
        draw_fn draw;
        spans_fn from_spans;
    } cases[] = {
        {"0x03006914 textured, clipped", false,
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             return taxi_indexed_unshaded_clipped_polygon_work(f, v, 4, tex.data(), tex.size(), &s, nullptr);
         },
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             const int r = taxi_indexed_unshaded_clipped_rows_bounds(spans, v, 4, 0, 240);
             draw_rows(f, spans, sm, nullptr);
             return r;
         }},
        {"0x03006948 textured, inside", true,
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             return taxi_indexed_unshaded_polygon_work(f, v, 4, tex.data(), tex.size(), &s, nullptr);
         },
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             const int r = taxi_indexed_affine_rows_bounds(spans, v, 4, 0, 240, 0);
             draw_rows(f, spans, sm, nullptr);
             return r;
         }},
        {"0x03006934 flat slope, clipped", false,
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             return taxi_indexed_perspective_rows_polygon_work(f, v, 4, tex.data(), tex.size(), &s, nullptr);
         },
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             const int r = taxi_indexed_perspective_rows_bounds(spans, v, 4, 0, 240);
             draw_rows(f, spans, sm, nullptr);
             return r;
         }},
        {"0x030069AC steep slope, clipped", false,
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             return taxi_indexed_perspective_columns_polygon_work(f, v, 4, tex.data(), tex.size(), &s, nullptr);
         },
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             taxi_indexed_span columns[120];
             const int r = taxi_indexed_perspective_columns_bounds(columns, 120, v, 4, 0, 240);
             draw_columns(f, columns, sm);
             return r;
         }},
        {"0x030069B8 steep slope, inside", true,
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             return taxi_indexed_perspective_columns_polygon(f, v, 4, tex.data(), tex.size(), &s);
         },
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             taxi_indexed_span columns[120];
             const int r = taxi_indexed_perspective_columns_spans(columns, v, 4);
             draw_columns(f, columns, sm);
             return r;
         }},
        {"0x0300693C textured beyond the margin", false,
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             return taxi_indexed_polygon(f, v, 4, tex.data(), tex.size(), &s, &shades, 0, 240, 0, 160, far, margin);
         },
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             const int r = taxi_indexed_shaded_rows_bounds(spans, v, 4, 0, 240, far, margin);
             draw_rows(f, spans, sm, &shades);
             return r;
         }},
        {"0x03006950 flat, clipped", false,
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) { return taxi_indexed_flat_polygon(f, v, 4, colour, 1); },
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             const int r = taxi_indexed_flat_rows_bounds(spans, v, 4, 0, 240);
             draw_flat_rows(f, spans, colour, nullptr);
             return r;
         }},
        {"0x0300690C flat, inside", true,
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) { return taxi_indexed_flat_polygon(f, v, 4, colour, 0); },
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             const int r = taxi_indexed_flat_rows_bounds(spans, v, 4, 0, 240);
             draw_flat_rows(f, spans, colour, nullptr);
             return r;
         }},
        {"0x0300694C flat beyond the margin", false,
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             return taxi_indexed_shaded_flat_polygon(f, v, 4, colour, &shades, far, margin);
         },
         [&](taxi_indexed_frame *f, const taxi_raster_vertex *v) {
             const int r = taxi_indexed_shaded_flat_rows_bounds(spans, v, 4, 0, 240, far, margin);
             draw_flat_rows(f, spans, colour, &shades);
             return r;
         }},
    };
    for (const auto &c : cases) {
        const std::vector<taxi_raster_vertex> v = quad(c.inside);
        // Two separate frames, so that neither form can hide a gap by drawing over the other's
        // pixels.
        frame_ptr drawn = blank(), from_spans = blank();
        ASSERT_EQ(c.draw(drawn.get(), v.data()), 1) << c.name;
        ASSERT_EQ(c.from_spans(from_spans.get(), v.data()), 1) << c.name;
        int covered = 0;
        for (int i = 0; i < 38400; ++i)
            covered += drawn->pixels[i] != 0xEE;
        // Guards against an empty agreement: two blank frames would pass the comparison below.
        EXPECT_GT(covered, 4000) << c.name;
        for (int i = 0; i < 38400; ++i)
            ASSERT_EQ(drawn->pixels[i], from_spans->pixels[i]) << c.name << ": pixel " << i % 240 << ", " << i / 240;
    }
}

TEST(PolygonRaster, BillboardDrawingAndSpanFormsAgree)
{
    const std::vector<uint8_t> tex = texture(32, 16);
    // Built by hand for 32 x 16 texels: 31 wraps u, 15 << 5 selects the row in steps of 32, and
    // the shift of 9 is 14 less the 5 bits of the width.
    const sampler sm{tex.data(), 31, 15 << 5, 14, 9};
    const taxi_shade_table shades = bank_table();
    const struct {
        const char *name;
        int32_t x0, y0, x1, y1;
        int clipped;
    } cases[] = {{"0x030069A4 clipped over the corner", -20, -10, 100, 60, 1},
                 {"0x03006A28 inside", 10, 10, 74, 42, 0},
                 {"clipped over the far corner", 200, 130, 300, 190, 1}};
    taxi_indexed_span spans[160];
    for (const auto &c : cases) {
        frame_ptr drawn = blank(), from_spans = blank();
        ASSERT_EQ(taxi_indexed_billboard(drawn.get(), c.x0, c.y0, c.x1, c.y1, tex.data(), tex.size(), 32, 16, 5,
                                         c.clipped),
                  1)
            << c.name;
        ASSERT_EQ(taxi_indexed_billboard_rows_bounds(spans, c.x0, c.y0, c.x1, c.y1, 32, 16, 0, 240, c.clipped, 0), 1)
            << c.name;
        draw_rows(from_spans.get(), spans, sm, nullptr);
        EXPECT_EQ(std::memcmp(drawn->pixels, from_spans->pixels, 38400), 0) << c.name;
    }
    // The far billboard (0x03006A38) through its bank: the left pixel of
    // every pair is what the span records give.
    const int32_t far = 2000, margin = 1000, depth = 1500; // bank 6
    uint32_t bank = 0;
    ASSERT_EQ(taxi_indexed_billboard_bank(&bank, depth, far, margin), 1);
    // 1,500 is half way through the margin, and banks there run from 2 at its near end: 2 + 500 x
    // 8 / 1,000 = 6.
    EXPECT_EQ(bank, 6u);
    frame_ptr drawn = blank(), from_spans = blank();
    ASSERT_EQ(taxi_indexed_shaded_billboard(drawn.get(), -20, -10, 100, 60, tex.data(), tex.size(), 32, 16, 5,
                                            &shades, depth, far, margin),
              1);
    // The bank goes in as the last argument and has to come back in the shade of the records,
    // because draw_rows looks up its bank from there.
    ASSERT_EQ(taxi_indexed_billboard_rows_bounds(spans, -20, -10, 100, 60, 32, 16, 0, 240, 1, bank), 1);
    draw_rows(from_spans.get(), spans, sm, &shades);
    // Rows are 240 pixels wide, an even number, so stepping the index by 2 stays on the even x of
    // each row.
    for (int i = 0; i < 38400; i += 2)
        ASSERT_EQ(drawn->pixels[i], from_spans->pixels[i]) << i % 240 << ", " << i / 240;
    // The right pixel of every pair mixes in the next entry of the texel's
    // group of four, wrapping inside the group (texel 7 takes entry 4).
    int checked = 0, wrapped = 0;
    for (int y = 0; y < 160; ++y) {
        const taxi_indexed_span &r = spans[y];
        int32_t u = r.u, v = r.v;
        // The steps are in the loop header so that the continue for a transparent texel still
        // moves u and v on to the next pair.
        for (uint64_t k = 0; k < r.length; ++k, u += r.du, v += r.dv) {
            const uint8_t t = sm.at(u, v);
            if (!t)
                continue;
            const uint8_t next = static_cast<uint8_t>((t & ~3) | ((t + 1) & 3));
            const int at = y * 240 + r.start + static_cast<int>(2 * k) + 1;
            // The two shaded entries are combined with OR. In bank 6, texel 7 gives 0x61 and its
            // partner 4 gives 0x62, so the right pixel is 0x63.
            ASSERT_EQ(drawn->pixels[at], shades.entries[6 * 256 + t] | shades.entries[6 * 256 + next])
                << "texel " << int(t) << " at " << at % 240 << ", " << y;
            ++checked;
            wrapped += (t & 3) == 3;
        }
    }
    // Without these counts the loop could pass with no texel examined, or with none that reaches
    // the wrap.
    EXPECT_GT(checked, 1000);
    EXPECT_GT(wrapped, 100) << "texels that wrap inside their group were drawn";
}

// The keyed polygon skips a row of zero width, even at an odd x where the
// even start would leave one pair to draw.
TEST(PolygonRaster, KeyedPolygonSkipsAZeroWidthRow)
{
    // No texel is transparent, so a pixel left at 0xEE was not covered by the polygon.
    const std::vector<uint8_t> opaque(256, 0x11);
    taxi_sampling s{};
    ASSERT_EQ(taxi_indexed_sampling(&s, 16, 16, 4, 0), 1);
    const taxi_shade_table shades = bank_table();
    // 11 is the odd case, where rounding the start down to 10 would leave a pair; 12 is the even
    // one for comparison.
    for (const int32_t apex : {11, 12}) {
        frame_ptr f = blank();
        const std::vector<taxi_raster_vertex> tri = {
            {apex, 5, 0, 0, 1500}, {apex + 20, 25, 0, 0, 1500}, {apex - 10, 25, 0, 0, 1500}};
        ASSERT_EQ(taxi_indexed_polygon(f.get(), tri.data(), 3, opaque.data(), 256, &s, &shades, 0, 240, 0, 160, 2000,
                                       1000),
                  1)
            << apex;
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(f->pixels[5 * 240 + x], 0xEE) << "apex " << apex << ", x " << x;
        // Half way down, the row runs from apex - 5 to apex + 10, so the apex column lies well
        // inside it.
        EXPECT_NE(f->pixels[15 * 240 + apex], 0xEE) << "the rows below are drawn";
    }
}

TEST(PolygonRaster, EdgeCases)
{
    const std::vector<uint8_t> tex = texture(16, 16);
    taxi_sampling s{};
    ASSERT_EQ(taxi_indexed_sampling(&s, 16, 16, 4, 0), 1);
    frame_ptr f = blank();

    // Unclipped flat: x = 240 is accepted, 241 refused.
    std::vector<taxi_raster_vertex> v = {{100, 10, 0, 0, 1}, {240, 40, 0, 0, 1}, {100, 80, 0, 0, 1}};
    EXPECT_EQ(taxi_indexed_flat_polygon(f.get(), v.data(), 3, 0x2A15, 0), 1);
    v[1].x = 241;
    EXPECT_EQ(taxi_indexed_flat_polygon(f.get(), v.data(), 3, 0x2A15, 0), 0);
    EXPECT_EQ(taxi_indexed_unshaded_polygon_work(f.get(), v.data(), 3, tex.data(), tex.size(), &s, nullptr), 0);

    // A vertex depth of 0 fails the perspective forms before drawing.
    frame_ptr g = blank();
    std::vector<taxi_raster_vertex> q = quad(true);
    // One bad corner out of four is enough to refuse the polygon. The scan of the frame further
    // down confirms that nothing had been written by then.
    q[2].depth = 0;
    EXPECT_EQ(taxi_indexed_perspective_rows_polygon(g.get(), q.data(), 4, tex.data(), tex.size(), &s), 0);
    EXPECT_EQ(taxi_indexed_perspective_columns_polygon(g.get(), q.data(), 4, tex.data(), tex.size(), &s), 0);
    taxi_indexed_span columns[120];
    q[2].depth = 900;
    // 120 is one record per column pair of the 240-pixel screen, and a shorter array is refused.
    EXPECT_EQ(taxi_indexed_perspective_columns_bounds(columns, 100, q.data(), 4, 0, 240), 0); // needs 120
    EXPECT_EQ(taxi_indexed_perspective_columns_bounds(columns, 120, q.data(), 4, 0, 240), 1);
    for (int i = 0; i < 38400; ++i)
        ASSERT_EQ(g->pixels[i], 0xEE);

    // A keyed polygon over transparent texels leaves the frame as it was.
    const std::vector<uint8_t> clear(256, 0);
    const taxi_shade_table shades = bank_table();
    // Drawing nothing visible still counts as success. The temporary quad lives until the end of
    // the full expression, so its data pointer stays valid during the call.
    EXPECT_EQ(taxi_indexed_polygon(g.get(), quad(true).data(), 4, clear.data(), 256, &s, &shades, 0, 240, 0, 160, 2000,
                                   1000),
              1);
    for (int i = 0; i < 38400; ++i)
        ASSERT_EQ(g->pixels[i], 0xEE);

    // Attribute polygons: shade words below 2^24 take the first pair, from
    // 7 x 2^24 the eighth; with a table the pair goes through the depth bank.
    uint8_t material[16];
    // Sixteen bytes make eight pairs, and the values 0x40 to 0x4F tell which byte was taken.
    for (int k = 0; k < 16; ++k)
        material[k] = static_cast<uint8_t>(0x40 + k);
    const std::vector<taxi_raster_vertex> tri = {{0, 0, 0, 0, 1000}, {40, 20, 0, 0, 1000}, {0, 40, 0, 0, 1000}};
    // The pair number is the shade word's top part, word >> 24, held at 7. The high words give 7,
    // 9 and 127, so two of them depend on that limit.
    const int32_t low[3] = {0, (1 << 24) - 1, 5}, high[3] = {7 << 24, 9 << 24, 0x7FFFFFFF};
    frame_ptr a = blank();
    ASSERT_EQ(taxi_indexed_attribute_flat_polygon(a.get(), tri.data(), low, 3, material, nullptr, 0, 0), 1);
    EXPECT_EQ(a->pixels[10 * 240 + 0], 0x40);
    EXPECT_EQ(a->pixels[10 * 240 + 1], 0x41);
    EXPECT_EQ(a->pixels[11 * 240 + 0], 0x41); // odd rows swap the pair
    ASSERT_EQ(taxi_indexed_attribute_flat_polygon(a.get(), tri.data(), high, 3, material, nullptr, 0, 0), 1);
    // The eighth pair is bytes 14 and 15, 0x4E and 0x4F. It is drawn over the earlier polygon in
    // the same frame.
    EXPECT_EQ(a->pixels[10 * 240 + 0], 0x4E);
    EXPECT_EQ(a->pixels[10 * 240 + 1], 0x4F);
    ASSERT_EQ(taxi_indexed_attribute_flat_polygon(a.get(), tri.data(), high, 3, material, &shades, 2000, 1000), 1);
    // Bank 1 flips the bits 0x11, so 0x4E comes out as 0x5F.
    EXPECT_EQ(a->pixels[10 * 240 + 0], 0x4E ^ 17); // depth 1,000 = far - margin: bank 1
    // Two corners do not make a polygon.
    EXPECT_EQ(taxi_indexed_attribute_flat_polygon(a.get(), tri.data(), high, 2, material, nullptr, 0, 0), 0);

    // Billboard banks and start texels.
    uint32_t bank = 99;
    EXPECT_EQ(taxi_indexed_billboard_bank(&bank, 1000, 2000, 1000), 1);
    // At the same depth, far - margin, a billboard takes bank 2 where the polygon above took bank
    // 1.
    EXPECT_EQ(bank, 2u);
    // 2 + 1,000 x 8 / 1,000 = 10, one past the last bank of the table, which holds banks 0 to 9.
    EXPECT_EQ(taxi_indexed_billboard_bank(&bank, 2000, 2000, 1000), 0); // bank 10
    // A margin of 0 has to be handled apart, as it leaves no range to divide by.
    EXPECT_EQ(taxi_indexed_billboard_bank(&bank, 2000, 2000, 0), 1);
    EXPECT_EQ(bank, 2u);
    const std::vector<uint8_t> big = texture(64, 64);
    // The same depth and margin as the refused bank above, so the whole billboard is refused.
    EXPECT_EQ(taxi_indexed_shaded_billboard(f.get(), 0, 0, 32, 32, big.data(), big.size(), 64, 64, 6, &shades, 2000,
                                            2000, 1000),
              0);
    taxi_indexed_span rows[160];
    ASSERT_EQ(taxi_indexed_billboard_rows_bounds(rows, 10, 10, 42, 42, 64, 64, 0, 240, 0, 0), 1);
    // 64 texels over 32 pixels make a step of 2 texels per pixel. The unclipped form starts one
    // step in, while the clipped form below starts at 0.
    EXPECT_EQ(rows[10].u, 2 << 14); // unclipped, 32 high: two texels in
    ASSERT_EQ(taxi_indexed_billboard_rows_bounds(rows, 10, 10, 42, 42, 64, 64, 0, 240, 1, 0), 1);
    EXPECT_EQ(rows[10].u, 0);
    EXPECT_EQ(rows[10].start, 10);
    // 32 pixels are 16 pairs.
    EXPECT_EQ(rows[10].length, 16u);
    // Row 41 is 31 rows below the top at 10, each worth 2 texels.
    EXPECT_EQ(rows[41].v, 31 * (2 << 14));
    // An unclipped billboard crossing the screen edge is refused.
    EXPECT_EQ(taxi_indexed_billboard(f.get(), 200, 10, 260, 40, big.data(), big.size(), 64, 64, 6, 0), 0);
    EXPECT_EQ(taxi_indexed_billboard(f.get(), 200, 10, 260, 40, big.data(), big.size(), 64, 64, 6, 1), 1);
    // A far lamp one pixel wide covers no pixel pair: it draws nothing, and
    // that is no failure of the frame.
    {
        auto narrow = std::make_unique<taxi_indexed_frame>();
        std::memset(narrow->pixels, 0x33, sizeof narrow->pixels);
        const std::vector<uint8_t> before(narrow->pixels, narrow->pixels + TAXI_FRAME_PIXELS);
        EXPECT_EQ(taxi_indexed_billboard(narrow.get(), 144, 80, 145, 83, big.data(), big.size(), 64, 64, 6, 0), 1);
        EXPECT_EQ(taxi_indexed_billboard(narrow.get(), 144, 80, 145, 83, big.data(), big.size(), 64, 64, 6, 1), 1);
        // Margin 0 keeps the bank at 2. With a margin of 1,000 this depth would be refused for its
        // bank, and the narrow width would not be tested.
        EXPECT_EQ(taxi_indexed_shaded_billboard(narrow.get(), 144, 80, 145, 83, big.data(), big.size(), 64, 64, 6,
                                                &shades, 2000, 2000, 0),
                  1);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), narrow->pixels));
    }

    EXPECT_EQ(taxi_indexed_billboard_packet_flags(0, 0, 1), 0x0C);
    EXPECT_EQ(taxi_indexed_billboard_packet_flags(0, 1, 1), 0x24);
    EXPECT_EQ(taxi_indexed_billboard_packet_flags(0, 8, 0), 0x208);
    EXPECT_EQ(taxi_indexed_billboard_packet_flags(3, 0, 0), 0x20);
    // The flag words produced above are fed back in here. 0x24 lacks bit 3 and selects no routine;
    // 0x08 alone is the plain billboard, and adding bit 2 makes it the clipped one.
    EXPECT_EQ(taxi_indexed_textured_billboard_callback(0x24), 0u);
    EXPECT_EQ(taxi_indexed_textured_billboard_callback(0x0C), TAXI_ROUTINE_BILLBOARD_CLIPPED);
    EXPECT_EQ(taxi_indexed_textured_billboard_callback(0x208), TAXI_ROUTINE_BILLBOARD_FAR);
    EXPECT_EQ(taxi_indexed_textured_billboard_callback(0x09), TAXI_ROUTINE_NEAR_CLIPPED);
    EXPECT_EQ(taxi_indexed_textured_billboard_callback(0x08), TAXI_ROUTINE_BILLBOARD);
}

// Vertices and rectangles far off the screen step with 32-bit wrap like every
// other value: the distance to the first row or column never overflows.
TEST(PolygonRaster, FarOffScreenCornersWrap)
{
    taxi_indexed_span rows[160];
    // The distance from INT32_MIN to row 0 is 2^31, one more than a signed 32-bit value can hold.
    // The lower corners are on the screen, so there are rows to fill and the result is 1.
    const taxi_raster_vertex up[3] = {{10, INT32_MIN, 0, 0, 500}, {100, 50, 0, 0, 500}, {10, 50, 0, 0, 500}};
    EXPECT_EQ(taxi_indexed_affine_rows_bounds(rows, up, 3, 0, 240, 1), 1);
    // The same distance taken along x, for the routine that walks columns.
    const taxi_raster_vertex left[3] = {{INT32_MIN, 10, 0, 0, 500}, {100, 50, 0, 0, 500}, {10, 90, 0, 0, 500}};
    taxi_indexed_span columns[120];
    EXPECT_EQ(taxi_indexed_perspective_columns_bounds(columns, 120, left, 3, 0, 240), 1);
    // A rectangle wholly left of the screen: nothing to draw.
    EXPECT_EQ(taxi_indexed_billboard_rows_bounds(rows, INT32_MIN, 10, INT32_MIN + 64, 42, 64, 64, 0, 240, 1, 0), 0);
}
