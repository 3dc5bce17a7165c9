/*
 * Checks how sprite art replacements become tile copies, either queued for a later flush or
 * returned at once as a transfer request. The first test fills the queue to its 64 entries; the
 * second runs queued copies through three flush entry points against an image and a tile copy held
 * in memory. A refused flush leaves the queue count as it was, and a successful one sets it to 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/obj/sprite_art.h"

namespace {

// A 64 KiB image whose byte at image offset i is i & 0xFF, and a tile copy.
struct art_scene {
    std::vector<uint8_t> image = std::vector<uint8_t>(0x10000);
    std::vector<uint8_t> tiles = std::vector<uint8_t>(0x8000, 0);
    taxi_sprite_copy_queue queue{};
    taxi_transfer_request scratch{};
    taxi_copy_flush_context flush{};
    art_scene()
    {
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i);
        // flush points into this object's own vectors, queue and scratch, so a copied scene would
        // still work on the original's memory.
        flush = {image.data(), image.size(), tiles.data(), tiles.size(), 0x06010000, 0, &queue, &scratch};
    }
};

const taxi_sprite_description kSprite = {11, 3, 16, 0x06010000, 8, 8, 64}; // 64x64 at tile 64

} // namespace

TEST(SpriteArt, ReplaceAndFullQueue)
{
    taxi_sprite_copy_queue q{};
    taxi_transfer_request r{};
    EXPECT_EQ(taxi_sprite_replace(&q, &kSprite, 0x08000000, 2, 5, 1, 0, &r), 0) << "sprite 5 of 3";
    EXPECT_EQ(taxi_sprite_replace(&q, &kSprite, 0x08000000, 2, 0, 11, 0, &r), 0) << "set 11 of 11";
    // The two refused calls above took no slot, so exactly 64 still fit.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(taxi_sprite_replace(&q, &kSprite, 0x08000000, 2, 0, 1, 0, &r), 1);
    // One 64x64 picture is 8 * 8 tiles of 32 bytes, 2048 in all; argument 2 therefore starts 4096
    // bytes into the art.
    EXPECT_EQ(q.copies[0].source, 0x08000000u + 2 * 2048);
    EXPECT_EQ(q.copies[0].destination, 0x06010000u + 64 * 32);
    EXPECT_EQ(q.copies[0].bytes, 2048u);
    EXPECT_EQ(taxi_sprite_replace(&q, &kSprite, 0x08000000, 2, 0, 1, 0, &r), 0) << "65th";
    EXPECT_EQ(q.count, 64);
    EXPECT_EQ(taxi_sprite_replace(&q, &kSprite, 0x08000000, 1, 0, 1, 1, &r), 1) << "immediate with a full queue";
    // 0x200 words of 4 bytes are the 2048 bytes of one picture.
    EXPECT_EQ(r.control, 0x84000200u);
    EXPECT_EQ(r.source, 0x08000800u);
}

TEST(SpriteArt, Flushes)
{
    art_scene s;
    s.queue.copies[0] = {0x08000100, 0x06010000, 2048};
    s.queue.copies[1] = {0x03005400, 0x06010800, 64};
    s.queue.count = 2;
    // The image-only flush refuses the second entry before copying anything.
    EXPECT_EQ(taxi_sprite_copy_flush_owned(&s.flush), -1);
    EXPECT_EQ(s.tiles[0], 0);
    EXPECT_EQ(s.queue.count, 2);
    // With the blank area as an extra source both are copied.
    std::vector<uint8_t> blank(64, 0xEE);
    const taxi_copy_source source{0x03005400, blank.data(), blank.size()};
    ASSERT_EQ(taxi_sprite_copy_flush_sources_owned(&s.flush, &source, 1), 0);
    EXPECT_EQ(s.scratch.control, 0x84000010u);
    EXPECT_EQ(s.tiles[0], 0x00);
    EXPECT_EQ(s.tiles[1], 0x01);
    EXPECT_EQ(s.tiles[2047], 0xFF);
    EXPECT_EQ(s.tiles[2048], 0xEE);
    EXPECT_EQ(s.queue.count, 0);

    // The bare flush stops at a failing callback, keeping what it copied.
    art_scene t;
    t.queue.copies[0] = {0x08000100, 0x06010000, 2048};
    t.queue.copies[1] = {0x08000100, 0x06010800, 64};
    t.queue.count = 2;
    struct counter {
        taxi_copy_flush_context *flush;
        int calls;
    } user{&t.flush, 0};
    // Captures nothing, so it converts to a plain function pointer; the call count travels through
    // the user pointer.
    auto first_only = [](void *u, const taxi_transfer_request *r) {
        auto *c = static_cast<counter *>(u);
        if (c->calls++ > 0)
            return -1;
        return taxi_copy_transfer(c->flush, r);
    };
    EXPECT_EQ(taxi_sprite_copy_flush(&t.queue, &t.scratch, first_only, &user), -1);
    EXPECT_EQ(t.tiles[1], 0x01);
    EXPECT_EQ(t.queue.count, 2);
    // The request for the refused second entry was already built: 64 bytes are 0x10 words.
    EXPECT_EQ(t.scratch.control, 0x84000010u);
    // A destination past the tile copy is refused.
    t.queue.copies[0] = {0x08000100, 0x06017FE0, 64};
    t.queue.count = 1;
    EXPECT_EQ(taxi_sprite_copy_flush_owned(&t.flush), -1);
}
