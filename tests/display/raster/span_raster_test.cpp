#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/raster/span_raster.h"

namespace {

std::unique_ptr<taxi_indexed_frame> blank(uint8_t fill = 0xEE)
{
    auto f = std::make_unique<taxi_indexed_frame>();
    std::memset(f->pixels, fill, sizeof f->pixels);
    return f;
}

// A 4x4 texture whose texel i is i (so texel 0 is transparent).
const uint8_t kRamp[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

} // namespace

TEST(SpanRaster, Sampling)
{
    taxi_sampling s{};
    ASSERT_EQ(taxi_indexed_sampling(&s, 32, 64, 5, 0), 1);
    EXPECT_EQ(s.u_mask, 31u);
    EXPECT_EQ(s.v_mask, 63u << 5);
    EXPECT_EQ(s.u_shift, 14u);
    EXPECT_EQ(s.v_shift, 9u);
    ASSERT_EQ(taxi_indexed_sampling(&s, 32, 64, 5, 2), 1);
    EXPECT_EQ(s.u_mask, 7u);
    EXPECT_EQ(s.v_mask, 15u << 3);
    EXPECT_EQ(s.u_shift, 16u);
    EXPECT_EQ(s.v_shift, 13u);
    EXPECT_EQ(taxi_indexed_sampling(&s, 32, 64, 4, 0), 0); // 32 is not 1 << 4
    EXPECT_EQ(taxi_indexed_sampling(&s, 256, 64, 8, 0), 0);
    EXPECT_EQ(taxi_indexed_sampling(&s, 32, 48, 5, 0), 0);
    EXPECT_EQ(taxi_indexed_sampling(&s, 32, 4, 5, 3), 0); // 4 >> 3 is 0
}

TEST(SpanRaster, ShadeBanksAndTheDepthShadeRule)
{
    const struct {
        int32_t shade;
        uint32_t bank;
    } banks[] = {{-5, 0}, {4095, 0}, {4096, 1}, {8191, 1}, {36863, 8}, {36864, 9}, {1 << 30, 9}};
    for (const auto &c : banks)
        EXPECT_EQ(taxi_indexed_shade_bank(c.shade), c.bank) << c.shade;
    EXPECT_EQ(taxi_indexed_depth_shade(38400 - 1000, 38400, 1000), 4096);
    EXPECT_EQ(taxi_indexed_depth_shade(38400, 38400, 1000), 36864);
    EXPECT_EQ(taxi_indexed_depth_shade(38400, 38400, 0), 4096);
    EXPECT_EQ(taxi_indexed_depth_shade(38399, 38400, 0), 4096 - 32768);
}

TEST(SpanRaster, PairRowsAndColumns)
{
    auto f = blank();
    int32_t u = 0, v = 0;
    taxi_texture_counts c{};
    // Row bounds: an odd offset, 121 pairs and 2 pairs from x = 238 fail.
    EXPECT_EQ(taxi_pair_row_raster(f.get(), 1, kRamp, 16, 3, 12, 14, 12, &u, &v, 0, 0, 1, &c), -1);
    EXPECT_EQ(taxi_pair_row_raster(f.get(), 0, kRamp, 16, 3, 12, 14, 12, &u, &v, 0, 0, 121, &c), -1);
    EXPECT_EQ(taxi_pair_row_raster(f.get(), 238, kRamp, 16, 3, 12, 14, 12, &u, &v, 0, 0, 2, &c), -1);
    EXPECT_EQ(taxi_pair_row_raster(f.get(), 38400, kRamp, 16, 3, 12, 14, 12, &u, &v, 0, 0, 1, &c), -1);
    // 120 pairs from x = 0 fill a row: u steps one texel a pair along the
    // first texture row (0, 1, 2, 3, 0, ...); texel 0 leaves its pair.
    u = 0;
    v = 0;
    ASSERT_EQ(taxi_pair_row_raster(f.get(), 240, kRamp, 16, 3, 12, 14, 12, &u, &v, 1 << 14, 0, 120, &c), 0);
    EXPECT_EQ(c.reads, 120);
    EXPECT_EQ(c.writes, 90);
    EXPECT_EQ(u, 120 << 14);
    const uint8_t *row = f->pixels + 240;
    const uint8_t first[10] = {0xEE, 0xEE, 1, 1, 2, 2, 3, 3, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(row, first, 10), 0);
    EXPECT_EQ(row[238], 3);

    // A sample equal to the texture size anywhere fails the whole span first.
    auto g = blank();
    u = 0;
    v = 0;
    EXPECT_EQ(taxi_pair_row_raster(g.get(), 0, kRamp, 15, 3, 12, 14, 12, &u, &v, 1 << 14, 1 << 14, 16, &c), -1);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(g->pixels[2], 0xEE);
    // A texture smaller than its masks allow is still drawn where every
    // sample falls inside it.
    EXPECT_EQ(taxi_pair_row_raster(g.get(), 240, kRamp, 15, 3, 12, 14, 12, &u, &v, 1 << 14, 0, 16, &c), 0);
    EXPECT_EQ(g->pixels[240 + 2], 1);
    u = 0;

    // Columns: odd offsets fail, as does a run past the last row; 160 rows
    // from row 0 succeed, v stepping a texture row each pixel row.
    EXPECT_EQ(taxi_pair_column_raster_work(g.get(), 239, kRamp, 16, 3, 12, 14, 12, &u, &v, 0, 0, 1, &c), -1);
    EXPECT_EQ(taxi_pair_column_raster_work(g.get(), 240, kRamp, 16, 3, 12, 14, 12, &u, &v, 0, 0, 160, &c), -1);
    u = 1 << 14;
    v = 0;
    ASSERT_EQ(taxi_pair_column_raster_work(g.get(), 10, kRamp, 16, 3, 12, 14, 12, &u, &v, 0, 1 << 14, 160, &c), 0);
    EXPECT_EQ(c.reads, 160);
    EXPECT_EQ(c.writes, 160);
    EXPECT_EQ(g->pixels[10], 1);
    EXPECT_EQ(g->pixels[11], 1);
    EXPECT_EQ(g->pixels[240 + 10], 5);
    EXPECT_EQ(g->pixels[159 * 240 + 11], 13);
}

TEST(SpanRaster, KeyedSpanShadesThroughTheTable)
{
    taxi_shade_table shades;
    for (int b = 0; b < 10; ++b)
        for (int i = 0; i < 256; ++i)
            shades.entries[b * 256 + i] = static_cast<uint8_t>(b * 16 + (i & 15));
    auto f = blank();
    // Texels 0, 1, 2, 3 at banks 0, 1, 2, 3: the first pair is transparent.
    ASSERT_EQ(taxi_indexed_keyed_span(f->pixels, 4, kRamp, 16, &shades, 0, 0, 0, 1 << 14, 0, 4096, 3, 12, 14, 12), 1);
    const uint8_t expected[8] = {0xEE, 0xEE, 17, 17, 34, 34, 51, 51};
    EXPECT_EQ(std::memcmp(f->pixels, expected, 8), 0);
    EXPECT_EQ(taxi_indexed_keyed_span(f->pixels + 8, 2, kRamp, 1, &shades, 0, 0, 0, 1 << 14, 0, 0, 3, 12, 14, 12), 0);
    EXPECT_EQ(f->pixels[8], 0xEE);
    EXPECT_EQ(taxi_indexed_keyed_span(f->pixels, 0, kRamp, 16, &shades, 0, 0, 0, 0, 0, 0, 3, 12, 14, 12), 1);
    EXPECT_EQ(taxi_indexed_keyed_pair(f->pixels, 0, 0, &shades), 0);
}

TEST(SpanRaster, EdgeWalk)
{
    taxi_indexed_edge_row table[160] = {};
    int32_t first = -1, end = -1;
    // A flat polygon: every vertex on one row gives no rows.
    const taxi_raster_vertex flat[3] = {{0, 10, 0, 0, 1}, {50, 10, 0, 0, 1}, {20, 10, 0, 0, 1}};
    ASSERT_EQ(indexed_edges(table, 160, flat, 3, 0, 160, 0, 0, &first, &end, 1), 1);
    EXPECT_GE(first, end);

    // A triangle from (10, 0) down to (0, 8) and (20, 8): the left edge runs
    // up into half 0, the right edge down into half 1, x in whole pixels.
    const taxi_raster_vertex tri[3] = {{10, 0, 0, 0, 100}, {20, 8, 0, 0, 900}, {0, 8, 0, 0, 900}};
    ASSERT_EQ(indexed_edges(table, 160, tri, 3, 0, 160, 0, 0, &first, &end, 1), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 8);
    EXPECT_EQ(table[0].half[0].x, 10);
    EXPECT_EQ(table[0].half[1].x, 10);
    EXPECT_EQ(table[4].half[0].x, 5);
    EXPECT_EQ(table[4].half[1].x, 15);
    EXPECT_EQ(table[4].half[1].w, 500); // shades from the vertices
    // Walked from row 6: the edges start advanced by six steps.
    std::memset(table, 0, sizeof table);
    ASSERT_EQ(indexed_edges(table, 160, tri, 3, 6, 160, 0, 0, &first, &end, 1), 1);
    EXPECT_EQ(first, 6);
    EXPECT_EQ(table[6].half[1].x, 17);

    // An edge that ends exactly on the first row still writes that row.
    std::memset(table, 0, sizeof table);
    const taxi_raster_vertex above[3] = {{0, -10, 0, 0, 1}, {30, 5, 0, 0, 1}, {40, 0, 0, 0, 1}};
    ASSERT_EQ(indexed_edges(table, 160, above, 3, 0, 160, 0, 0, &first, &end, 1), 1);
    EXPECT_EQ(table[0].half[0].x, 40); // the edge (30, 5) -> (40, 0) runs up, ending at row 0
    // Bad arguments and a table too short for the rows walked.
    EXPECT_EQ(indexed_edges(table, 160, tri, 2, 0, 160, 0, 0, &first, &end, 1), 0);
    EXPECT_EQ(indexed_edges(table, 160, tri, 3, 5, 5, 0, 0, &first, &end, 1), 0);
    EXPECT_EQ(indexed_edges(table, 4, tri, 3, 0, 4, 0, 0, &first, &end, 1), 1);
    EXPECT_EQ(indexed_edges(table, 160, tri, 3, 0, 161, 0, 0, &first, &end, 1), 0);
}

TEST(SpanRaster, RowSetUpsFromFiveToEleven)
{
    // Perspective rows cover pixels 4..9 (3 pairs), affine rows 4..11 (4).
    taxi_indexed_edge_row row = {{{5, 0, 0, 0}, {11, 0, 0, 0}}};
    row.half[0].w = row.half[1].w = (1 << 30) / 1000 << 6; // depth 1,000 at both ends
    row.half[0].u = (4 << 14 << 8) / 1000;
    row.half[1].u = (10 << 14 << 8) / 1000;
    taxi_indexed_span s{};
    ASSERT_EQ(taxi_pair_row_prepare_perspective(&s, &row, 0, 240), 1);
    EXPECT_EQ(s.start, 4);
    EXPECT_EQ(s.length, 3u);
    EXPECT_NEAR(s.u, 4 << 14, 64);
    EXPECT_NEAR(s.du, 2 << 14, 64); // one texel a pixel, doubled per pair
    row.half[0].u = 4 << 14;
    row.half[1].u = 10 << 14;
    ASSERT_EQ(taxi_pair_row_prepare_bounds(&s, &row, 0, 240), 1);
    EXPECT_EQ(s.start, 4);
    EXPECT_EQ(s.length, 4u);
    EXPECT_EQ(s.u, 4 << 14);
    EXPECT_EQ(s.du, 2 << 14);
    // Clipped on the left at 8: the values advance by three steps.
    ASSERT_EQ(taxi_pair_row_prepare_bounds(&s, &row, 8, 240), 1);
    EXPECT_EQ(s.start, 8);
    EXPECT_EQ(s.length, 2u);
    EXPECT_EQ(s.u, 7 << 14);
    EXPECT_EQ(taxi_pair_row_prepare_bounds(&s, &row, 12, 240), 0);
    EXPECT_EQ(taxi_pair_row_prepare_bounds(&s, &row, 1, 240), -1);
    // No span when the right end is not right of the left end.
    const taxi_indexed_edge_row back = {{{11, 0, 0, 0}, {11, 0, 0, 0}}};
    EXPECT_EQ(taxi_pair_row_prepare_bounds(&s, &back, 0, 240), 0);
    EXPECT_EQ(taxi_pair_row_prepare_perspective(&s, &back, 0, 240), 0);
}

TEST(SpanRaster, FlatRowsDitherAndCountTheirWrites)
{
    auto f = blank();
    taxi_indexed_edge_row rows[2] = {{{{2, 0, 0, 0}, {12, 0, 0, 0}}}, {{{0, 0, 0, 0}, {8, 0, 0, 0}}}};
    taxi_flat_counts c{};
    ASSERT_EQ(taxi_flat_row_batch(f.get(), 0, 2, rows, 0, 240, 0x2A15, &c), 0);
    EXPECT_EQ(f->pixels[2], 0x15);
    EXPECT_EQ(f->pixels[3], 0x2A);
    EXPECT_EQ(f->pixels[11], 0x2A);
    EXPECT_EQ(f->pixels[12], 0xEE);
    EXPECT_EQ(f->pixels[240], 0x2A); // row 1 reversed
    EXPECT_EQ(f->pixels[241], 0x15);
    // Row 0: 5 pairs from x = 2 (bit 1 set): one alone, two words; row 1: 4
    // pairs from 0: two words.
    EXPECT_EQ(c.pairs, 1);
    EXPECT_EQ(c.groups, 4);
    // A run past the frame fails the batch before anything is written.
    auto g = blank();
    taxi_indexed_edge_row wide[2] = {{{{0, 0, 0, 0}, {8, 0, 0, 0}}}, {{{-4, 0, 0, 0}, {300, 0, 0, 0}}}};
    EXPECT_EQ(taxi_flat_row_batch(g.get(), 0, 2, wide, -4, 240, 0x2A15, &c), -1);
    EXPECT_EQ(g->pixels[0], 0xEE);
    EXPECT_EQ(taxi_flat_row_batch(g.get(), 159, 2, rows, 0, 240, 0x2A15, &c), -1);
}

TEST(SpanRaster, BatchesLeaveTheFrameOnFailure)
{
    auto f = blank();
    // Row 0 is good, row 1 samples outside a 12-byte texture.
    taxi_indexed_edge_row rows[2] = {{{{0, 0, 0, 0}, {4, 3 << 14, 0, 0}}}, {{{0, 0, 3 << 14, 0}, {4, 3 << 14, 3 << 14, 0}}}};
    taxi_texture_counts c{};
    EXPECT_EQ(taxi_pair_row_batch(f.get(), 0, 2, rows, kRamp, 12, 3, 12, 14, 12, &c), -1);
    EXPECT_EQ(f->pixels[2], 0xEE);
    ASSERT_EQ(taxi_pair_row_batch(f.get(), 0, 2, rows, kRamp, 16, 3, 12, 14, 12, &c), 0);
    EXPECT_EQ(f->pixels[2], 1);
    EXPECT_EQ(f->pixels[240 + 2], 13);
    EXPECT_EQ(c.reads, 4);
    EXPECT_EQ(c.writes, 3);
    EXPECT_EQ(taxi_pair_row_batch_clipped(f.get(), 0, 2, rows, 0, 241, kRamp, 16, 3, 12, 14, 12, &c), -1);
}

// An edge whose bottom lies on the first row walked still writes that one
// row: a polygon that only touches the first row leaves its point there.
TEST(SpanRaster, EdgeEndingOnTheFirstRowWritesOneRow)
{
    const struct {
        const char *name;
        taxi_raster_vertex v[3];
        int32_t first_row;
    } cases[] = {
        {"touching row 0 from above", {{0, -10, 0, 0, 1}, {40, 0, 0, 0, 1}, {10, -5, 0, 0, 1}}, 0},
        {"touching row 5 when walked from row 5", {{0, 0, 0, 0, 1}, {40, 5, 0, 0, 1}, {10, 2, 0, 0, 1}}, 5},
    };
    for (const auto &c : cases) {
        taxi_indexed_edge_row table[160] = {};
        int32_t first = -1, end = -1;
        ASSERT_EQ(indexed_edges(table, 160, c.v, 3, c.first_row, 160, 0, 0, &first, &end, 1), 1) << c.name;
        EXPECT_EQ(first, c.first_row) << c.name;
        EXPECT_EQ(table[c.first_row].half[0].x, 40) << c.name << ": the upward edge";
        EXPECT_EQ(table[c.first_row].half[1].x, 40) << c.name << ": the downward edge";
        EXPECT_EQ(table[c.first_row + 1].half[0].x, 0) << c.name << ": nothing below";
        EXPECT_EQ(table[c.first_row + 1].half[1].x, 0) << c.name;
    }
}
