#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/obj/obj.h"

namespace {

taxi_sprite_metrics sprite(uint16_t w, uint16_t h, int16_t ox = 0, int16_t oy = 0, uint16_t first = 0)
{
    return {w, h, ox, oy, {0, 0, 0, 0}, first};
}

struct obj_state {
    taxi_obj_queue queue{};
    taxi_oam_transport transport{};
    taxi_oam_image base{};
    taxi_obj_affine_slots matrices{};
    obj_state() { EXPECT_EQ(taxi_startup_obj_setup(&queue, &transport, &base, &matrices, 1), 0); }
};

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
    const case_ cases[] = {
        {"field x at the screen width", 240 + 4, 10, 0}, {"field x one inside", 239 + 4, 10, 1},
        {"field x at -width", -16 + 4, 10, 0},           {"field x at 1 - width", -15 + 4, 10, 1},
        {"field y at the screen height", 50, 160, 0},     {"field y at 1 - height", 50, -15, 1},
    };
    for (const case_ &c : cases) {
        obj_state s;
        EXPECT_EQ(plain(&s, m, c.x, c.y), c.expected) << c.name;
        EXPECT_EQ(s.queue.total, c.expected) << c.name;
        EXPECT_EQ(s.queue.last_width, 16) << c.name;
    }
    obj_state s;
    taxi_obj_placement p{};
    ASSERT_EQ(taxi_startup_obj_queue(&s.queue, &m, 20, 30, 0, 240, 160, 1, 0x3F, 7, 0x400, 100, &p), 1);
    const taxi_oam_entry e = s.queue.banks[1][0];
    EXPECT_EQ(e.attr0, (30 | 0x0400 | 0x1000 | 0x2000)) << "y, semi-transparent, mosaic, 256 colours";
    EXPECT_EQ(e.attr1, (16 | 0x3000 | 0x4000)) << "x, both flips, size 1";
    EXPECT_EQ(e.attr2, (0x3F << 10) | 100);
    EXPECT_EQ(plain(&s, sprite(1, 2), 0, 0), -1) << "8x16 is not a plain shape";
    EXPECT_EQ(plain(&s, m, 20, 30, 3), -1) << "bank 3";

    for (int i = 1; i < 128; ++i)
        ASSERT_EQ(plain(&s, m, 20, 30), 1);
    const taxi_obj_queue full = s.queue;
    EXPECT_EQ(plain(&s, m, 20, 30), 0) << "129th call";
    EXPECT_EQ(std::memcmp(&full, &s.queue, sizeof full), 0);
}

TEST(ObjQueue, SortOrder)
{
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
        for (size_t i = 0; i < r.size(); ++i)
            r[i].position = {c.x[i], 0, c.sort[i], 0};
        ASSERT_EQ(taxi_obj_sort(r.data(), r.size()), 0);
        std::vector<int16_t> got;
        for (const auto &rec : r)
            got.push_back(rec.position.x);
        EXPECT_EQ(got, c.expected_x) << c.name;
    }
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
    ASSERT_EQ(taxi_startup_obj_queue(&s.queue, &m, 10, 10, 0, 240, 160, 2, 0, 0, 0, 0, &p), 1);
    ASSERT_EQ(taxi_startup_obj_queue(&s.queue, &m, 20, 10, -5, 240, 160, 2, 0, 0, 0, 0, &p), 1);
    ASSERT_EQ(plain(&s, m, 30, 10, 1), 1);
    ASSERT_EQ(plain(&s, m, 40, 10, 0), 1);
    ASSERT_EQ(taxi_startup_obj_scaled_queue(&s.queue, &s.transport, &m, 100, 50, 3, 240, 160, 2, 0, 0, 0, 0, 512,
                                            &p),
              1);
    EXPECT_EQ(p.doubled, 1u);
    EXPECT_EQ(p.x, 100 - 16);
    ASSERT_EQ(taxi_startup_obj_publish(&s.queue, &s.transport, &s.base, &s.matrices), 0);
    const taxi_oam_image &img = s.transport.image;
    EXPECT_EQ(img.entries[0].attr1 & 0x1FF, 40) << "bank 0";
    EXPECT_EQ(img.entries[1].attr1 & 0x1FF, 30) << "bank 1";
    EXPECT_EQ(img.entries[2].attr1 & 0x1FF, 20) << "sort -5";
    EXPECT_EQ(img.entries[3].attr1 & 0x1FF, 10) << "sort 0";
    EXPECT_EQ(img.entries[4].attr1 & 0x1FF, 84) << "sort 3, the scaled one";
    EXPECT_EQ(img.entries[4].attr0 & 0x0300, 0x0300) << "affine, double size";
    EXPECT_EQ(img.entries[0].affine, 128) << "matrix 0 pa = 256 x 256 / 512";
    EXPECT_EQ(img.entries[3].affine, 128) << "pd";
    for (int i = 5; i < 128; ++i) {
        ASSERT_EQ(img.entries[i].attr0, 0x02A1) << i;
        ASSERT_EQ(img.entries[i].attr1, 0x00F1) << i;
    }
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
    EXPECT_EQ(s.transport.affine_count, 0);
    EXPECT_EQ(s.transport.slots.slots[0].used, 0u);
    // Equal matrices share a slot.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(taxi_affine_queue(&s.queue, &s.transport, &m, 50, 50, 0, 240, 160, 2, 0, 0, 0, 0, -1, 0, 300, 0,
                                    0, 256, &p),
                  1);
    EXPECT_EQ(s.transport.affine_count, 2);
    EXPECT_EQ(s.transport.slots.slots[1].used, 0u);
    EXPECT_EQ(s.queue.banks[2][0].attr1 >> 9 & 31, 0);
    EXPECT_EQ(s.queue.banks[2][1].attr1 >> 9 & 31, 0);
    // Thirty-one more distinct matrices fill the slots; the 33rd is dropped
    // and leaves the queue exactly as it was.
    for (int k = 1; k < 32; ++k)
        ASSERT_EQ(taxi_affine_queue(&s.queue, &s.transport, &m, 50, 50, 0, 240, 160, 2, 0, 0, 0, 0, -1, 0, 300, 0, 100 * k,
                                    256, &p),
                  1)
            << k;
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
    for (int k = 0; k < 32; ++k)
        s.transport.slots.slots[k] = {1, static_cast<int16_t>(k), 1, 1, 1};
    EXPECT_EQ(taxi_startup_obj_scaled_queue(&s.queue, &s.transport, &m, 60, 60, 0, 240, 160, 0, 0, 0, 0, 0, 300, &p),
              0);
    EXPECT_EQ(s.queue.total, 0);
    ASSERT_EQ(taxi_startup_obj_publish(&s.queue, &s.transport, &s.base, &s.matrices), 0);
    for (const taxi_oam_entry &e : s.transport.image.entries)
        ASSERT_EQ(e.attr0 & 0x0300, 0x0200) << "every entry hidden";
}

TEST(ObjAffine, MatrixFieldAndPoint)
{
    int16_t m[4];
    ASSERT_EQ(taxi_obj_matrix_values(100, 256, 512, m), 0);
    EXPECT_EQ(m[0], 128);
    EXPECT_EQ(m[1], 50);
    EXPECT_EQ(m[2], -50);
    EXPECT_EQ(m[3], 128);
    ASSERT_EQ(taxi_obj_matrix_values(-3, 2, 0, m), 0);
    EXPECT_EQ(m[0], 512);
    EXPECT_EQ(m[2], 768);
    int32_t f[5];
    ASSERT_EQ(taxi_obj_field(100, 50, 64, 32, 257, 0, f), 0);
    EXPECT_EQ(f[0], 36);
    EXPECT_EQ(f[1], 18);
    EXPECT_EQ(f[4], 1);
    EXPECT_EQ(taxi_obj_field(0, 0, 24, 8, 256, 0, f), -1);
    const int16_t id[4] = {256, 0, 0, 256};
    int32_t u = 0, v = 0;
    EXPECT_EQ(taxi_obj_affine_point(id, 64, 64, 1, 64, 64, &u, &v), 1);
    EXPECT_EQ(u, 32);
    EXPECT_EQ(v, 32);
    EXPECT_EQ(taxi_obj_affine_point(id, 64, 64, 1, 0, 0, &u, &v), 0) << "outside the sprite in a doubled field";
    const int16_t half[4] = {128, 0, 0, 128};
    EXPECT_EQ(taxi_obj_affine_point(half, 64, 64, 1, 0, 0, &u, &v), 1);
    EXPECT_EQ(u, 0);
    int32_t plan[5];
    ASSERT_EQ(taxi_half_plan(plan, 120, 80, 64, (64 + 256) << 12, 256, 256, 0), 0);
    EXPECT_EQ(plan[0], 2048) << "64 x 2048 / 64";
    EXPECT_EQ(plan[1], 120 + (32 * 2048 * 256 >> 16));
    EXPECT_EQ(taxi_half_plan(plan, 0, 0, 64, 256 << 12, 256, 256, 0), -1);
}

// The OAM layer draws only 64x64 square 16-colour affine entries.
TEST(ObjLayer, RefusesOtherAffineEntries)
{
    taxi_oam_image img{};
    for (auto &e : img.entries)
        e = taxi_obj_hidden_entry;
    img.entries[0] = {0x0100 | 20, 0x8000 | 30, 0, 256}; // 32x32 affine
    static taxi_obj_assets assets{};
    taxi_palette_ram ram{};
    std::vector<uint8_t> out(240 * 160 * 4, 0xAA);
    EXPECT_EQ(taxi_oam_layer(out.data(), 240, 160, &img, &assets, &ram, TAXI_OBJ_VRAM), -1);
    img.entries[0].attr1 = 0xC000 | 30;
    EXPECT_EQ(taxi_oam_layer(out.data(), 240, 160, &img, &assets, &ram, TAXI_OBJ_VRAM), 0);
    EXPECT_EQ(out[0], 0) << "cleared to transparent";
}
