/*
 * Exercises the path of a sprite from queue call to pixels. Queue calls write entries into one of
 * three banks, scaled and affine calls also claim a matrix slot in the transport, and a publish
 * lays banks and matrices out as a 128-entry OAM image and empties the queue. Queue calls answer 1
 * for queued, 0 for dropped and -1 for refused arguments, and the cases lean on that difference.
 * The affine arithmetic is checked first with worked numbers, then used as the yardstick for the
 * layer that draws OAM entries into a 240x160 RGBA buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/obj/obj.h"

namespace {

// Width and height count 8-pixel tiles, so sprite(2, 2) is 16x16 pixels. The origin is subtracted
// from the position passed to a queue call.
taxi_sprite_metrics sprite(uint16_t w, uint16_t h, int16_t ox = 0, int16_t oy = 0, uint16_t first = 0)
{
    return {w, h, ox, oy, {0, 0, 0, 0}, first};
}

// Each instance runs the setup on its own records, so cases can't see one another's entries. The
// constructor uses EXPECT because a gtest ASSERT returns from the enclosing function and can't be
// used in a constructor.
struct obj_state {
    taxi_obj_queue queue{};
    taxi_oam_transport transport{};
    taxi_oam_image base{};
    taxi_obj_affine_slots matrices{};
    obj_state() { EXPECT_EQ(taxi_startup_obj_setup(&queue, &transport, &base, &matrices, 1), 0); }
};

// Queues an unscaled sprite on a 240x160 screen with the remaining attributes zero and hands back
// the queue's own result. The placement is discarded, so a case that needs the position must call
// the queue function itself.
int plain(obj_state *s, const taxi_sprite_metrics &m, int32_t x, int32_t y, uint32_t bank = 0, int16_t sort = 0)
{
    taxi_obj_placement p{};
    return taxi_startup_obj_queue(&s->queue, &m, x, y, sort, 240, 160, bank, 0, 0, 0, 0, &p);
}

} // namespace

TEST(ObjQueue, RecordSizes)
{
    // Every copy of the queue is sized by the record itself: its fields
    // take 4,102 bytes.
    EXPECT_EQ(sizeof(taxi_obj_queue), 4102u);
    // The queue and transport are also compared elsewhere with memcmp over their whole size, so a
    // change of layout affects those comparisons as well as these numbers.
    EXPECT_EQ(sizeof(taxi_oam_transport), 1412u);
}

TEST(ObjQueue, PlainEdgesAndFullQueue)
{
    const taxi_sprite_metrics m = sprite(2, 2, 4, 0); // 16x16, x origin 4
    struct case_ {
        const char *name;
        int32_t x, y;
        int expected;
    };
    // The 4 added to x cancels the origin, so the names speak of the field's left edge. At -16 a
    // 16-pixel sprite covers -16 to -1 and is dropped; at -15 its last column falls on x 0 and it
    // is kept. The same holds for y.
    const case_ cases[] = {
        {"field x at the screen width", 240 + 4, 10, 0}, {"field x one inside", 239 + 4, 10, 1},
        {"field x at -width", -16 + 4, 10, 0},           {"field x at 1 - width", -15 + 4, 10, 1},
        {"field y at the screen height", 50, 160, 0},     {"field y at 1 - height", 50, -15, 1},
    };
    for (const case_ &c : cases) {
        obj_state s;
        EXPECT_EQ(plain(&s, m, c.x, c.y), c.expected) << c.name;
        EXPECT_EQ(s.queue.total, c.expected) << c.name;
        // The width is recorded for dropped sprites too, so it can't be used to tell whether the
        // last call queued anything.
        EXPECT_EQ(s.queue.last_width, 16) << c.name;
    }
    obj_state s;
    taxi_obj_placement p{};
    // Position 20 less origin 4 gives the 16 expected in attr1. The entry goes to bank 1, whose
    // first element is read back next.
    ASSERT_EQ(taxi_startup_obj_queue(&s.queue, &m, 20, 30, 0, 240, 160, 1, 0x3F, 7, 0x400, 100, &p), 1);
    const taxi_oam_entry e = s.queue.banks[1][0];
    EXPECT_EQ(e.attr0, (30 | 0x0400 | 0x1000 | 0x2000)) << "y, semi-transparent, mosaic, 256 colours";
    EXPECT_EQ(e.attr1, (16 | 0x3000 | 0x4000)) << "x, both flips, size 1";
    // 0x3F shifted by 10 fills the six bits above the tile number: priority 3 and palette bank 15.
    // With tile 100 the word is 0xFC64.
    EXPECT_EQ(e.attr2, (0x3F << 10) | 100);
    // These refusals must not use up an entry: the loop below counts on exactly one being queued
    // so far.
    EXPECT_EQ(plain(&s, sprite(1, 2), 0, 0), -1) << "8x16 is not a plain shape";
    EXPECT_EQ(plain(&s, m, 20, 30, 3), -1) << "bank 3";

    // Starts at 1 because bank 1 already holds an entry. The 127 added here go to bank 0, so the
    // limit of 128 is reached by the banks together, not by one bank alone.
    for (int i = 1; i < 128; ++i)
        ASSERT_EQ(plain(&s, m, 20, 30), 1);
    const taxi_obj_queue full = s.queue;
    EXPECT_EQ(plain(&s, m, 20, 30), 0) << "129th call";
    EXPECT_EQ(std::memcmp(&full, &s.queue, sizeof full), 0);
}

TEST(ObjQueue, SortOrder)
{
    // The sort is not stable, and the order it gives equal values is pinned exactly: three stay in
    // order, while two swap. Replacing it with a stable sort would fail the second and third
    // cases. The x values serve as labels that show where each record went.
    struct case_ {
        const char *name;
        std::vector<int16_t> sort, x, expected_x;
    };
    const case_ cases[] = {
        {"three equal values", {5, 5, 5}, {1, 2, 3}, {1, 2, 3}},
        {"a pair ends with the larger x first", {5, 5}, {1, 2}, {2, 1}},
        {"four equal values", {5, 5, 5, 5}, {1, 2, 3, 4}, {1, 2, 4, 3}},
        {"by value", {9, 1, 5, -3, 7}, {0, 1, 2, 3, 4}, {3, 1, 2, 4, 0}},
    };
    for (const case_ &c : cases) {
        std::vector<taxi_obj_sort_record> r(c.sort.size());
        // The sort value is the third member of the position, after x and y. In the last case -3
        // belongs to the record with x 3, so 3 comes out first.
        for (size_t i = 0; i < r.size(); ++i)
            r[i].position = {c.x[i], 0, c.sort[i], 0};
        ASSERT_EQ(taxi_obj_sort(r.data(), r.size()), 0);
        std::vector<int16_t> got;
        for (const auto &rec : r)
            got.push_back(rec.position.x);
        EXPECT_EQ(got, c.expected_x) << c.name;
    }
    // A null pointer is refused only when records are promised; an empty sort succeeds without
    // one.
    EXPECT_EQ(taxi_obj_sort(nullptr, 1), -1);
    EXPECT_EQ(taxi_obj_sort(nullptr, 0), 0);
}

// Bank 0, bank 1 and the sorted bank 2 in that order, hidden entries after
// them, the matrices in the affine words, and the queue emptied.
TEST(ObjQueue, PublishLayout)
{
    obj_state s;
    const taxi_sprite_metrics m = sprite(2, 2);
    taxi_obj_placement p{};
    // The entries are queued against their final order: sort 0 before sort -5, and bank 2 before
    // banks 1 and 0. A publish that merely kept call order would therefore fail the checks below.
    ASSERT_EQ(taxi_startup_obj_queue(&s.queue, &m, 10, 10, 0, 240, 160, 2, 0, 0, 0, 0, &p), 1);
    ASSERT_EQ(taxi_startup_obj_queue(&s.queue, &m, 20, 10, -5, 240, 160, 2, 0, 0, 0, 0, &p), 1);
    ASSERT_EQ(plain(&s, m, 30, 10, 1), 1);
    ASSERT_EQ(plain(&s, m, 40, 10, 0), 1);
    ASSERT_EQ(taxi_startup_obj_scaled_queue(&s.queue, &s.transport, &m, 100, 50, 3, 240, 160, 2, 0, 0, 0, 0, 512,
                                            &p),
              1);
    EXPECT_EQ(p.doubled, 1u);
    // Scale 512 draws the 16x16 sprite at twice its size, so its field doubles to 32x32. Centred
    // on x 100, the field starts 16 pixels to the left, at 84.
    EXPECT_EQ(p.x, 100 - 16);
    ASSERT_EQ(taxi_startup_obj_publish(&s.queue, &s.transport, &s.base, &s.matrices), 0);
    const taxi_oam_image &img = s.transport.image;
    // The mask keeps the nine x bits of attr1; the bits above them hold size and flips or the
    // matrix number.
    EXPECT_EQ(img.entries[0].attr1 & 0x1FF, 40) << "bank 0";
    EXPECT_EQ(img.entries[1].attr1 & 0x1FF, 30) << "bank 1";
    EXPECT_EQ(img.entries[2].attr1 & 0x1FF, 20) << "sort -5";
    EXPECT_EQ(img.entries[3].attr1 & 0x1FF, 10) << "sort 0";
    EXPECT_EQ(img.entries[4].attr1 & 0x1FF, 84) << "sort 3, the scaled one";
    EXPECT_EQ(img.entries[4].attr0 & 0x0300, 0x0300) << "affine, double size";
    // A matrix is spread over the affine words of four consecutive entries, so matrix 0 sits in
    // entries 0 to 3 whichever sprites those entries describe. The sprite using it here is entry
    // 4.
    EXPECT_EQ(img.entries[0].affine, 128) << "matrix 0 pa = 256 x 256 / 512";
    EXPECT_EQ(img.entries[3].affine, 128) << "pd";
    // In a hidden entry 0x0200 is set without 0x0100, which turns the sprite off. The remaining
    // bits also place it off screen, at y 161 and x 241.
    for (int i = 5; i < 128; ++i) {
        ASSERT_EQ(img.entries[i].attr0, 0x02A1) << i;
        ASSERT_EQ(img.entries[i].attr1, 0x00F1) << i;
    }
    // The publish leaves the number of shipped entries in the transport but clears the affine
    // count and the queue's counters, so the next round of queue calls starts from nothing.
    EXPECT_EQ(s.transport.total, 5);
    EXPECT_EQ(s.transport.affine_count, 0);
    EXPECT_EQ(s.queue.total, 0);
    EXPECT_EQ(s.queue.bank_count[0] + s.queue.bank_count[1] + s.queue.bank_count[2], 0);
    EXPECT_EQ(s.transport.slots.slots[0].used, 0u) << "slots reset from the template";
}

TEST(ObjQueue, AffineSlots)
{
    obj_state s;
    const taxi_sprite_metrics m = sprite(2, 2);
    taxi_obj_placement p{};
    // Scale 256 takes the plain path and uses no slot.
    ASSERT_EQ(taxi_startup_obj_scaled_queue(&s.queue, &s.transport, &m, 50, 50, 0, 240, 160, 0, 0, 0, 0, 0, 256, &p),
              1);
    // A scale of 256 means unchanged size, so no matrix is needed and none is claimed.
    EXPECT_EQ(s.transport.affine_count, 0);
    EXPECT_EQ(s.transport.slots.slots[0].used, 0u);
    // Equal matrices share a slot.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(taxi_affine_queue(&s.queue, &s.transport, &m, 50, 50, 0, 240, 160, 2, 0, 0, 0, 0, -1, 0, 300, 0,
                                    0, 256, &p),
                  1);
    // The affine count follows queued entries, not distinct matrices: two calls raise it to 2
    // while slot 1 stays free.
    EXPECT_EQ(s.transport.affine_count, 2);
    EXPECT_EQ(s.transport.slots.slots[1].used, 0u);
    // In an affine entry bits 9 to 13 of attr1 number the matrix. A plain entry uses bits 12 and
    // 13 for the flips instead.
    EXPECT_EQ(s.queue.banks[2][0].attr1 >> 9 & 31, 0);
    EXPECT_EQ(s.queue.banks[2][1].attr1 >> 9 & 31, 0);
    // Thirty-one more distinct matrices fill the slots; the 33rd is dropped
    // and leaves the queue exactly as it was.
    for (int k = 1; k < 32; ++k)
        ASSERT_EQ(taxi_affine_queue(&s.queue, &s.transport, &m, 50, 50, 0, 240, 160, 2, 0, 0, 0, 0, -1, 0, 300, 0, 100 * k,
                                    256, &p),
                  1)
            << k;
    // By now 1 plain and 33 affine entries are queued, far below 128, so the next call can only be
    // dropped for lack of a slot. Its value 9900 matches none of those used before, which run from
    // 0 to 3100.
    const taxi_obj_queue before = s.queue;
    const taxi_oam_transport transport = s.transport;
    EXPECT_EQ(taxi_affine_queue(&s.queue, &s.transport, &m, 50, 50, 0, 240, 160, 2, 0, 0, 0, 0, -1, 0, 300, 0, 9900,
                                256, &p),
              0);
    EXPECT_EQ(std::memcmp(&before, &s.queue, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&transport, &s.transport, sizeof transport), 0);
}

// A scaled call dropped for want of a matrix slot must not leave its
// half-written entry where a publish would ship it.
TEST(ObjQueue, DroppedScaledEntryNeverPublished)
{
    obj_state s;
    const taxi_sprite_metrics m = sprite(2, 2);
    taxi_obj_placement p{};
    // Fills the 32 slots by hand with matrices that can't match the one asked for: scale 300 gives
    // 256 x 256 / 300 = 218, while the values stored here stay at 31 or below.
    for (int k = 0; k < 32; ++k)
        s.transport.slots.slots[k] = {1, static_cast<int16_t>(k), 1, 1, 1};
    EXPECT_EQ(taxi_startup_obj_scaled_queue(&s.queue, &s.transport, &m, 60, 60, 0, 240, 160, 0, 0, 0, 0, 0, 300, &p),
              0);
    EXPECT_EQ(s.queue.total, 0);
    ASSERT_EQ(taxi_startup_obj_publish(&s.queue, &s.transport, &s.base, &s.matrices), 0);
    // A scaled entry left behind would have the affine bit 0x0100 set. Requiring exactly 0x0200
    // under the mask catches it in whichever entry it ends up.
    for (const taxi_oam_entry &e : s.transport.image.entries)
        ASSERT_EQ(e.attr0 & 0x0300, 0x0200) << "every entry hidden";
}

TEST(ObjAffine, MatrixFieldAndPoint)
{
    int16_t m[4];
    // The second argument gives the diagonal, 256 x 256 / 512 = 128, and the first the other two,
    // 100 x 256 / 512 = 50 and its negative.
    ASSERT_EQ(taxi_obj_matrix_values(100, 256, 512, m), 0);
    EXPECT_EQ(m[0], 128);
    EXPECT_EQ(m[1], 50);
    EXPECT_EQ(m[2], -50);
    EXPECT_EQ(m[3], 128);
    // A scale of 0 gives the result of dividing by 1: 2 x 256 = 512 and 3 x 256 = 768. The call
    // succeeds instead of failing.
    ASSERT_EQ(taxi_obj_matrix_values(-3, 2, 0, m), 0);
    EXPECT_EQ(m[0], 512);
    EXPECT_EQ(m[2], 768);
    int32_t f[5];
    // Scale 257 is just above 256, so the 64x32 sprite gets a 128x64 field. Half of that off the
    // centre (100, 50) gives 36 and 18.
    ASSERT_EQ(taxi_obj_field(100, 50, 64, 32, 257, 0, f), 0);
    EXPECT_EQ(f[0], 36);
    EXPECT_EQ(f[1], 18);
    EXPECT_EQ(f[4], 1);
    // A width of 24 is not an OAM sprite size, so the call is refused.
    EXPECT_EQ(taxi_obj_field(0, 0, 24, 8, 256, 0, f), -1);
    const int16_t id[4] = {256, 0, 0, 256};
    int32_t u = 0, v = 0;
    // In a doubled field of 128x128 the centre is (64, 64), and it maps to the sprite's own centre
    // (32, 32). At (0, 0) the identity gives 32 - 64 = -32, outside the sprite, while halved
    // parameters give 32 - 32 = 0, just inside.
    EXPECT_EQ(taxi_obj_affine_point(id, 64, 64, 1, 64, 64, &u, &v), 1);
    EXPECT_EQ(u, 32);
    EXPECT_EQ(v, 32);
    EXPECT_EQ(taxi_obj_affine_point(id, 64, 64, 1, 0, 0, &u, &v), 0) << "outside the sprite in a doubled field";
    const int16_t half[4] = {128, 0, 0, 128};
    EXPECT_EQ(taxi_obj_affine_point(half, 64, 64, 1, 0, 0, &u, &v), 1);
    EXPECT_EQ(u, 0);
    int32_t plan[5];
    // The depth has 12 fraction bits, and 256 is taken off its whole part, leaving a distance of
    // 64 here. The offset works out as 65536 x 256 / 65536 = 256, so plan[1] is 376.
    ASSERT_EQ(taxi_half_plan(plan, 120, 80, 64, (64 + 256) << 12, 256, 256, 0), 0);
    EXPECT_EQ(plan[0], 2048) << "64 x 2048 / 64";
    EXPECT_EQ(plan[1], 120 + (32 * 2048 * 256 >> 16));
    // A depth of exactly 256 leaves a distance of 0 to divide by, so no plan is made.
    EXPECT_EQ(taxi_half_plan(plan, 0, 0, 64, 256 << 12, 256, 256, 0), -1);
}

// The OAM layer draws only 64x64 square 16-colour affine entries.
TEST(ObjLayer, RefusesOtherAffineEntries)
{
    taxi_oam_image img{};
    // Zeroed attributes would not carry the hidden bit, so the rest of the image is hidden first
    // and entry 0 alone decides the result.
    for (auto &e : img.entries)
        e = taxi_obj_hidden_entry;
    img.entries[0] = {0x0100 | 20, 0x8000 | 30, 0, 256}; // 32x32 affine
    static taxi_obj_assets assets{};
    taxi_palette_ram ram{};
    std::vector<uint8_t> out(240 * 160 * 4, 0xAA);
    EXPECT_EQ(taxi_oam_layer(out.data(), 240, 160, &img, &assets, &ram, TAXI_OBJ_VRAM), -1);
    // Size bits 0xC000 turn the same square entry into 64x64, which the layer accepts. The zeroed
    // tiles hold only the transparent index 0.
    img.entries[0].attr1 = 0xC000 | 30;
    EXPECT_EQ(taxi_oam_layer(out.data(), 240, 160, &img, &assets, &ram, TAXI_OBJ_VRAM), 0);
    EXPECT_EQ(out[0], 0) << "cleared to transparent";
}

// u = floor((pa dx + pb dy) / 256) + width / 2, v likewise with pc and pd:
// a negative product rounds down, and each parameter acts on its own.
TEST(ObjAffine, AffinePointFloorsEachParameterOnItsOwn)
{
    // Offsets are taken from the field's centre, 32 here. With pa 100, dx -1 gives -100 / 256,
    // which rounds down to -1 and u 31, while dx +1 gives 0 and u 32. Rounding toward zero would
    // give 32 for both.
    const struct {
        const char *name;
        int16_t m[4];
        int32_t double_flag, fx, fy;
        int result;
        int32_t u, v;
    } cases[] = {
        {"identity corner", {256, 0, 0, 256}, 0, 0, 0, 1, 0, 0},
        {"pa, dx -1", {100, 0, 0, 256}, 0, 31, 32, 1, 31, 32},
        {"pa, dx +1", {100, 0, 0, 256}, 0, 33, 32, 1, 32, 32},
        {"pb, dy +1", {256, -1, 0, 256}, 0, 32, 33, 1, 31, 33},
        {"pb, dy -1", {256, 100, 0, 256}, 0, 32, 31, 1, 31, 31},
        {"pc, dx +1", {256, 0, -1, 256}, 0, 33, 32, 1, 33, 31},
        {"pc, dx -1", {256, 0, 100, 256}, 0, 31, 32, 1, 31, 31},
        {"pd, dy -1", {256, 0, 0, 100}, 0, 32, 31, 1, 32, 31},
        {"pd, dy +1", {256, 0, 0, 100}, 0, 32, 33, 1, 32, 32},
        {"left of the sprite", {512, 0, 0, 256}, 0, 15, 32, 0, -2, 32},
        {"doubled centre", {256, 0, 0, 256}, 1, 64, 64, 1, 32, 32},
        {"doubled, half scale corner", {128, 0, 0, 128}, 1, 0, 127, 1, 0, 63},
        {"outside the field", {256, 0, 0, 256}, 0, 64, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        int32_t u = 0, v = 0;
        EXPECT_EQ(taxi_obj_affine_point(c.m, 64, 64, c.double_flag, c.fx, c.fy, &u, &v), c.result) << c.name;
        // A point outside the sprite but inside the field still gets its coordinates, such as 512
        // x -17 / 256 + 32 = -2, and they are checked. For the point outside the field only the
        // result counts.
        if (c.result == 1 || c.u != 0) {
            EXPECT_EQ(u, c.u) << c.name;
            EXPECT_EQ(v, c.v) << c.name;
        }
    }
}

// A row stepped pixel by pixel, as the OAM layer draws it, lands where the
// affine point puts every pixel of it: sprites of other sizes and shapes, both
// fields, and the parameters' extremes.
TEST(ObjAffine, SteppedRowsMatchThePoint)
{
    // 181 is 256 x cos 45 degrees, so the third matrix is a pure rotation. The 16-bit extremes
    // show up steps or sums held in too narrow a type, and the zero matrix maps the whole field to
    // the centre.
    const int16_t matrices[][4] = {
        {256, 0, 0, 256}, {-256, 0, 0, -256}, {181, -181, 181, 181}, {300, 77, -45, 128},
        {32767, -32768, -32768, 32767}, {1, -1, -1, 1}, {0, 0, 0, 0},
    };
    const int32_t sizes[][2] = {{64, 64}, {8, 32}, {32, 16}};
    for (const auto &m : matrices)
        for (const auto &size : sizes)
            for (int32_t doubled = 0; doubled <= 1; ++doubled) {
                const int32_t w = size[0], h = size[1], k = doubled ? 2 : 1;
                for (int32_t fy = 0; fy < h * k; ++fy) {
                    // The row carries its start in 1/256 texels, measured from the sprite's
                    // centre, and a fixed step per pixel. Half the size is added only after the
                    // shift, which rounds down as the point does.
                    const taxi_obj_affine_row row = taxi_obj_affine_row_at(m, w, h, doubled, fy);
                    int64_t nu = row.nu, nv = row.nv;
                    for (int32_t fx = 0; fx < w * k; ++fx, nu += row.du, nv += row.dv) {
                        const int64_t su = (nu >> 8) + w / 2, sv = (nv >> 8) + h / 2;
                        int32_t u = 0, v = 0;
                        const int inside = taxi_obj_affine_point(m, w, h, doubled, fx, fy, &u, &v);
                        // Coordinates must agree for pixels outside the sprite as well, so the
                        // point function has to write them for each pixel of the field, not just
                        // when it returns 1.
                        ASSERT_EQ(su, u) << m[0] << " " << m[1] << " " << m[2] << " " << m[3] << " at " << fx << ","
                                         << fy << " of " << w << "x" << h << " doubled " << doubled;
                        ASSERT_EQ(sv, v) << m[0] << " " << m[1] << " " << m[2] << " " << m[3] << " at " << fx << ","
                                         << fy << " of " << w << "x" << h << " doubled " << doubled;
                        ASSERT_EQ(inside, su >= 0 && su < w && sv >= 0 && sv < h ? 1 : 0);
                    }
                }
            }
}

// The field doubles above scale 256 (read as signed 16 bits) or with the
// double flag; a half plan never asks for exactly 256, which reads 257.
TEST(ObjAffine, FieldDoublesAbove256AndHalfPlansSkip256)
{
    // The centre stays at 100: 100 - 16 = 84 for the 32-pixel field, 100 - 32 = 68 for the doubled
    // one. 0x10000 + 100 is above 256 as a whole, but its low 16 bits are 100, so it does not
    // double.
    const struct {
        int32_t scale, double_flag;
        int32_t left, width, doubled;
    } fields[] = {{256, 0, 84, 32, 0},         {257, 0, 68, 64, 1},         {255, 0, 84, 32, 0},
                  {256, 1, 68, 64, 1},         {-300, 0, 84, 32, 0},        {0x10000 + 257, 0, 68, 64, 1},
                  {0x10000 + 100, 0, 84, 32, 0}};
    for (const auto &c : fields) {
        int32_t f[5];
        ASSERT_EQ(taxi_obj_field(100, 50, 32, 32, c.scale, c.double_flag, f), 0);
        EXPECT_EQ(f[0], c.left) << c.scale << " " << c.double_flag;
        EXPECT_EQ(f[2], c.width) << c.scale << " " << c.double_flag;
        EXPECT_EQ(f[4], c.doubled) << c.scale << " " << c.double_flag;
    }
    // The scale is size x 2048 / distance without its fraction: 131072 / 513 gives 255, and 131072
    // / 511 gives 256, which is raised to 257. Negative 256 is left as it is.
    const struct {
        int32_t size, distance, scale;
    } plans[] = {{64, 513, 255}, {64, 512, 257}, {64, 511, 257}, {64, 500, 262}, {32, 256, 257}, {64, -512, -256}};
    for (const auto &c : plans) {
        int32_t plan[5];
        ASSERT_EQ(taxi_half_plan(plan, 120, 80, c.size, (256 + c.distance) << 12, 256, 256, 0), 0);
        EXPECT_EQ(plan[0], c.scale) << c.size << " at " << c.distance;
    }
}

// A scaled entry is kept or dropped by its (doubled) field position tested
// against the sprite's unscaled size.
TEST(ObjQueue, ScaledVisibilityUsesTheUnscaledSize)
{
    // At x 0 the doubled field starts at -16, so its right half would still reach the screen, yet
    // the entry is dropped because the test assumes 16 pixels. At x 1 it starts at -15 and is
    // kept.
    const struct {
        int32_t x, y;
        int expected;
    } cases[] = {{1, 80, 1},   {0, 80, 0},   {-10, 80, 0}, {255, 80, 1}, {256, 80, 0},
                 {100, 1, 1},  {100, 0, 0},  {100, -10, 0}, {100, 175, 1}, {100, 176, 0}};
    const taxi_sprite_metrics m = sprite(2, 2); // 16x16, a 32x32 field at scale 512
    for (const auto &c : cases) {
        obj_state s;
        taxi_obj_placement p{};
        EXPECT_EQ(taxi_startup_obj_scaled_queue(&s.queue, &s.transport, &m, c.x, c.y, 0, 240, 160, 0, 0, 0, 0, 0, 512,
                                                &p),
                  c.expected)
            << c.x << ", " << c.y;
        EXPECT_EQ(s.queue.last_width, 16) << "the unscaled size";
    }
}

// The title and affine queues take palette bank offset + base, a base of -1
// counting as 0.
TEST(ObjQueue, PaletteBaseMinusOneCountsAsZero)
{
    // With base -1 and offset 3, adding the two directly would give bank 2 instead of 3.
    const struct {
        int32_t base;
        uint32_t offset, bank;
    } cases[] = {{-1, 3, 3}, {-1, 0, 0}, {0, 3, 3}, {2, 3, 5}, {-1, 15, 15}};
    const taxi_sprite_metrics m = sprite(2, 2);
    for (const auto &c : cases) {
        obj_state s;
        taxi_obj_placement p{};
        ASSERT_EQ(taxi_title_obj_queue(&s.queue, &m, 50, 50, 0, 240, 160, 0, 1, 0, 0, 0, c.base, c.offset, &p), 1);
        EXPECT_EQ(s.queue.banks[0][0].attr2 >> 12, c.bank) << "title, base " << c.base << " offset " << c.offset;
        // Shares the state with the title call, but goes to bank 2 where that one used bank 0, so
        // each finds its entry at index 0.
        ASSERT_EQ(taxi_affine_queue(&s.queue, &s.transport, &m, 50, 50, 0, 240, 160, 2, 1, 0, 0, 0, c.base, c.offset,
                                    300, 0, 0, 256, &p),
                  1);
        EXPECT_EQ(s.queue.banks[2][0].attr2 >> 12, c.bank) << "affine, base " << c.base << " offset " << c.offset;
    }
}

namespace {

// OBJ tiles for the layer: sprite A at tile 0 with texel (u, v) of colour
// index (u + v) mod 16, so index 0 (transparent) along some diagonals, and
// sprite B at tile 64 all of index 5.
struct layer_fixture {
    std::unique_ptr<taxi_obj_assets> assets = std::make_unique<taxi_obj_assets>();
    taxi_palette_ram ram{};
    layer_fixture()
    {
        std::memset(assets.get(), 0, sizeof *assets);
        for (int v = 0; v < 64; ++v)
            for (int u = 0; u < 64; ++u) {
                // Tiles take 32 bytes, four per row of eight texels, and a row of the sprite spans
                // eight tiles. Texel (10, 3) is in tile 1 at byte 32 + 12 + 1 = 45. The even texel
                // is the low half of the byte.
                const size_t at = size_t((v / 8) * 8 + u / 8) * 32 + size_t(v % 8) * 4 + size_t(u % 8) / 2;
                const uint8_t a = static_cast<uint8_t>((u + v) % 16);
                assets->tiles[at] |= static_cast<uint8_t>(u % 2 ? a << 4 : a);
                // 2048 is 64 tiles of 32 bytes, which makes this sprite's first tile number 64.
                assets->tiles[2048 + at] |= static_cast<uint8_t>(u % 2 ? 5 << 4 : 5);
            }
        // Sprite colours start at 256 in palette memory. 0x0421 adds one to each of the three
        // 5-bit channels, so the sixteen colours differ. The extra 1 keeps index 0 from being
        // black, so it must be treated as transparent by index, not by colour.
        for (int i = 0; i < 16; ++i)
            ram.colours[256 + i] = static_cast<uint16_t>(i * 0x0421 + 1);
    }
};

struct layer_entry {
    uint16_t attr0, attr1, attr2;
    int16_t m[4];
};

// Entry i takes matrix i, so at most 32 entries fit, and callers must leave bits 9 to 13 of attr1
// clear.
taxi_oam_image layer_image(const std::vector<layer_entry> &entries)
{
    taxi_oam_image img{};
    for (auto &e : img.entries)
        e = taxi_obj_hidden_entry;
    for (size_t i = 0; i < entries.size(); ++i) {
        const layer_entry &e = entries[i];
        // The members are set one at a time because entry i's affine word belongs to matrix i / 4.
        // Assigning a whole entry would wipe a value stored for an earlier one: entry 1 holds pb
        // of matrix 0.
        img.entries[i].attr0 = e.attr0;
        img.entries[i].attr1 = static_cast<uint16_t>(e.attr1 | (i << 9)); // matrix i
        img.entries[i].attr2 = e.attr2;
        for (size_t k = 0; k < 4; ++k)
            img.entries[4 * i + k].affine = e.m[k];
    }
    return img;
}

// The layer as the rules state it, pixel by pixel through the affine point.
std::vector<uint8_t> reference_layer(const taxi_oam_image &img, const layer_fixture &f)
{
    std::vector<uint8_t> out(240 * 160 * 4, 0);
    uint8_t texels[64 * 64 * 4];
    // Runs from the last entry to the first, so a lower-numbered entry is painted later and ends
    // on top.
    for (int i = TAXI_OAM_ENTRIES - 1; i >= 0; --i) {
        const taxi_oam_entry &e = img.entries[i];
        // Hidden entries lack the affine bit as well, so this skips them too.
        if (!(e.attr0 & 0x0100))
            continue;
        EXPECT_EQ(taxi_obj_tiles_rgba(texels, sizeof texels, f.assets.get(), &f.ram, TAXI_OBJ_VRAM, e.attr2, 64, 64),
                  0);
        const int m = e.attr1 >> 9 & 31;
        const int16_t matrix[4] = {img.entries[4 * m].affine, img.entries[4 * m + 1].affine,
                                   img.entries[4 * m + 2].affine, img.entries[4 * m + 3].affine};
        const int doubled = e.attr0 & 0x0200 ? 1 : 0;
        // The 8-bit y counts as negative from 160 on: 200 becomes -56. The 9-bit x does so from
        // 256 on: 500 becomes -12.
        const int top = (e.attr0 & 0xFF) >= 160 ? (e.attr0 & 0xFF) - 256 : (e.attr0 & 0xFF);
        const int left = (e.attr1 & 0x1FF) >= 256 ? (e.attr1 & 0x1FF) - 512 : (e.attr1 & 0x1FF);
        for (int fy = 0; fy < 64 << doubled; ++fy)
            for (int fx = 0; fx < 64 << doubled; ++fx) {
                const int px = left + fx, py = top + fy;
                int32_t u = 0, v = 0;
                if (px < 0 || px >= 240 || py < 0 || py >= 160 ||
                    taxi_obj_affine_point(matrix, 64, 64, doubled, fx, fy, &u, &v) != 1)
                    continue;
                const uint8_t *t = texels + (v * 64 + u) * 4;
                // Zero alpha marks colour index 0, and skipping it keeps what a higher-numbered
                // entry has already drawn.
                if (t[3])
                    std::memcpy(out.data() + (py * 240 + px) * 4, t, 4);
            }
    }
    return out;
}

} // namespace

// The OAM layer against the affine point, entry by entry: y wraps from 160,
// x is signed, index 0 leaves what is below, entry 0 ends on top, and each
// matrix parameter moves the texels on its own.
TEST(ObjLayer, DrawsLikeTheAffinePoint)
{
    const layer_fixture f;
    // Constants known at compile time let the braces below narrow the combined values to 16 bits;
    // plain variables would not compile there.
    const uint16_t kAffine = 0x0100, kDouble = 0x0200, kSize64 = 0xC000, kSpriteB = 64;
    const struct {
        const char *name;
        std::vector<layer_entry> entries;
    } cases[] = {
        {"identity", {{kAffine | 40, kSize64 | 50, 0, {256, 0, 0, 256}}}},
        {"y 159 shows one row", {{kAffine | 159, kSize64 | 50, 0, {256, 0, 0, 256}}}},
        {"y 200 wraps to -56", {{kAffine | 200, kSize64 | 50, 0, {256, 0, 0, 256}}}},
        {"doubled at y 160 wraps to -96", {{kAffine | kDouble | 160, kSize64 | 50, 0, {128, 0, 0, 128}}}},
        {"x 500 is -12", {{kAffine | 40, kSize64 | 500, 0, {256, 0, 0, 256}}}},
        {"pa alone", {{kAffine | kDouble | 10, kSize64 | 20, 0, {200, 0, 0, 256}}}},
        {"pb alone", {{kAffine | kDouble | 10, kSize64 | 20, 0, {256, 60, 0, 256}}}},
        {"pc alone", {{kAffine | kDouble | 10, kSize64 | 20, 0, {256, 0, -70, 256}}}},
        {"pd alone", {{kAffine | kDouble | 10, kSize64 | 20, 0, {256, 0, 0, 180}}}},
        {"entry 0 over entry 1, index 0 shows entry 1",
         {{kAffine | 40, kSize64 | 50, 0, {256, 0, 0, 256}}, {kAffine | 30, kSize64 | 40, kSpriteB, {256, 0, 0, 256}}}},
        {"entry 0 under nothing it does not cover",
         {{kAffine | 100, kSize64 | 150, kSpriteB, {256, 0, 0, 256}},
          {kAffine | 40, kSize64 | 50, 0, {256, 0, 0, 256}}}},
    };
    for (const auto &c : cases) {
        const taxi_oam_image img = layer_image(c.entries);
        // The filler differs from cleared pixels, so an area the layer failed to clear shows up as
        // a difference.
        std::vector<uint8_t> out(240 * 160 * 4, 0xAA);
        ASSERT_EQ(taxi_oam_layer(out.data(), 240, 160, &img, f.assets.get(), &f.ram, TAXI_OBJ_VRAM), 0) << c.name;
        const std::vector<uint8_t> expected = reference_layer(img, f);
        size_t differ = 0, first = 0, opaque = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] != expected[i] && differ++ == 0)
                first = i;
            // Counts opaque pixels in the expected picture, so that two empty pictures can't pass
            // as a match.
            opaque += (i % 4 == 3) && expected[i];
        }
        EXPECT_EQ(differ, 0u) << c.name << ": first at pixel " << first / 4 % 240 << ", " << first / 4 / 240;
        EXPECT_GT(opaque, 0u) << c.name;
    }

    // Worked pixels of the identity and the overlap: texel (3, 5) of A has
    // index 8; texel (0, 0) is transparent, so B's index 5 shows there.
    uint8_t a8[4], b5[4];
    // A's corner is at (50, 40) and B's at (40, 30), so the screen pixel (50, 40) is texel (0, 0)
    // of A and texel (10, 10) of B.
    taxi_oam_image img = layer_image({{kAffine | 40, kSize64 | 50, 0, {256, 0, 0, 256}},
                                      {kAffine | 30, kSize64 | 40, kSpriteB, {256, 0, 0, 256}}});
    std::vector<uint8_t> out(240 * 160 * 4, 0xAA);
    ASSERT_EQ(taxi_oam_layer(out.data(), 240, 160, &img, f.assets.get(), &f.ram, TAXI_OBJ_VRAM), 0);
    uint8_t texels[64 * 64 * 4];
    ASSERT_EQ(taxi_obj_tiles_rgba(texels, sizeof texels, f.assets.get(), &f.ram, TAXI_OBJ_VRAM, 0, 64, 64), 0);
    std::memcpy(a8, texels + (5 * 64 + 3) * 4, 4);
    EXPECT_EQ(texels[3], 0) << "index 0 is transparent";
    ASSERT_EQ(taxi_obj_tiles_rgba(texels, sizeof texels, f.assets.get(), &f.ram, TAXI_OBJ_VRAM, kSpriteB, 64, 64), 0);
    std::memcpy(b5, texels, 4);
    EXPECT_EQ(b5[3], 255);
    EXPECT_EQ(std::memcmp(out.data() + ((40 + 5) * 240 + 50 + 3) * 4, a8, 4), 0);
    EXPECT_EQ(std::memcmp(out.data() + (40 * 240 + 50) * 4, b5, 4), 0);
    // Pixel (45, 35) is left of and above A but inside B. Pixel (45, 20) is above both, so it
    // keeps the cleared value.
    EXPECT_EQ(out[(35 * 240 + 45) * 4 + 3], 255) << "B alone";
    EXPECT_EQ(out[(20 * 240 + 45) * 4 + 3], 0) << "cleared";
}
