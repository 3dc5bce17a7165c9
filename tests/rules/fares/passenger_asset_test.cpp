/*
 * Feeds the passenger decoders and the placement with good and broken input and checks what they
 * leave behind. Broken files are made in memory from the good fixture files, and a refusal must
 * leave the caller's record or block as it was. The placement tests build stands and routes by
 * hand and follow them into customer records, after the length and class arithmetic has been
 * tested alone. The last test fills the pedestrian pool from a loaded world. Success is 0 and a
 * refusal is -1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rules/fares/passenger_asset.h"
#include "sim/world/world_asset.h"
#include "tests/support/fixture.h"

// The customer file, the sprite frames, route lengths and classes, the
// two-pass placement and the non-customer pool.

namespace {

bool asset_empty(const taxi_passenger_asset &a)
{
    return a.customer_count == 0 && a.route_count == 0 && a.destination_count == 0 && a.customers.empty() &&
           a.destinations.empty() && a.routes.empty();
}

// Copies the four bytes out instead of casting the pointer, since an offset in a byte vector need
// not be aligned for a uint32_t. There is no bounds check: the caller keeps at + 4 within the
// vector.
uint32_t u32_at(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

} // namespace

TEST(PassengerAsset, DamagedFilesAreRefusedLeavingTheRecordEmpty)
{
    const std::vector<uint8_t> good = fixture_asset_bytes("city1.qvp");
    const uint32_t customers = u32_at(good, 4), destinations = u32_at(good, 12);
    // The layout the pokes below rely on: a 16-byte head with counts at 4, 8 and 12, then 32 bytes
    // a customer, 48 bytes a destination, then the routes. With 2 customers and 1 destination the
    // routes would start at 16 + 64 + 48 = 128.
    const size_t routes_at = 16 + 32 * size_t{customers} + 48 * size_t{destinations};
    // A route is its key, its point count and 16 bytes a point, so with 2 points the next key lies
    // 40 bytes on. Giving it the first route's key makes the two equal, which breaks the
    // increasing order.
    const size_t second_route = routes_at + 8 + 16 * size_t{u32_at(good, routes_at + 4)};
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"tag", fixture_poke_u8(good, 3, '2')},
        {"one byte short", fixture_truncate(good, 1)},
        {"one byte over", fixture_extend(good, 1)},
        {"head only", fixture_truncate(good, good.size() - 15)},
        {"129 customers", fixture_poke_u32(good, 4, 129)},
        {"1025 routes", fixture_poke_u32(good, 8, 1025)},
        {"257 destinations", fixture_poke_u32(good, 12, 257)},
        {"destination index = count", fixture_poke_u8(good, 16 + 1, static_cast<uint8_t>(destinations))},
        {"route key not increasing", fixture_poke_u32(good, second_route, u32_at(good, routes_at))},
        {"route of 0 points", fixture_poke_u32(good, routes_at + 4, 0)},
        {"route of 4097 points", fixture_poke_u32(good, routes_at + 4, 4097)},
    };
    for (const auto &c : cases) {
        taxi_passenger_asset asset{};
        EXPECT_EQ(taxi_passenger_asset_decode(&asset, c.bytes.data(), c.bytes.size()), -1) << c.name;
        EXPECT_TRUE(asset_empty(asset)) << c.name;
    }
    // A non-customer may name any destination byte.
    std::vector<uint8_t> other = fixture_poke_u8(good, 16 + 3, 11);
    // Byte 1 of a customer is its destination and byte 3 its category. The cases above refuse a
    // bad destination for this same customer, so it is category 11 that lifts the check.
    other = fixture_poke_u8(other, 16 + 1, 200);
    taxi_passenger_asset asset{};
    EXPECT_EQ(taxi_passenger_asset_decode(&asset, other.data(), other.size()), 0);
    EXPECT_EQ(asset.customers[0].category, 11);
    // A loaded record is not replaced.
    EXPECT_EQ(taxi_passenger_asset_decode(&asset, good.data(), good.size()), -1);
    EXPECT_EQ(asset.customers[0].category, 11);
    taxi_passenger_asset_free(&asset);
    EXPECT_TRUE(asset_empty(asset));

    // The bytes not listed are zero, so all three counts are 0 and a head on its own is a valid
    // file. It goes into the record freed just above, which shows that a freed record can be
    // filled again.
    const uint8_t empty_file[16] = {'Q', 'V', 'P', '1'};
    ASSERT_EQ(taxi_passenger_asset_decode(&asset, empty_file, sizeof empty_file), 0);
    EXPECT_TRUE(asset_empty(asset));
    EXPECT_EQ(taxi_passenger_asset_load(&asset, fixture_asset_path("missing.qvp").c_str()), -1);
}

TEST(PassengerAsset, SpriteFilesOfTheWrongSizeAreRefused)
{
    const std::string dir = fixture_temp_dir();
    for (uint32_t look = 0; look < 8; ++look)
        for (uint32_t stage = 0; stage < 4; ++stage) {
            const std::string name = "passengers/passenger-" + std::to_string(look) + "-stage-" +
                                     std::to_string(stage) + ".rgba";
            std::vector<uint8_t> bytes = fixture_asset_bytes(name.c_str());
            // Only the last of the 32 files is a byte short; the block must come back unset
            // although the other 31 are good.
            if (look == 7 && stage == 3)
                bytes = fixture_truncate(bytes, 1);
            fixture_write(dir + "/passenger-" + std::to_string(look) + "-stage-" + std::to_string(stage) + ".rgba",
                          bytes);
        }
    uint8_t *block = nullptr;
    EXPECT_EQ(taxi_passenger_sprites_load(&block, dir.c_str()), -1);
    EXPECT_EQ(block, nullptr);
    const std::string long_dir(2100, 'a');
    EXPECT_EQ(taxi_passenger_sprites_load(&block, long_dir.c_str()), -1);
}

// The in-memory layer places each file at its look and stage and refuses a
// set with any file missing or of the wrong size, leaving the block unset.
TEST(PassengerAsset, SpriteDecodePlacesFilesAndRefusesBadSizes)
{
    std::vector<std::vector<uint8_t>> contents(TAXI_PASSENGER_SPRITE_FILES);
    taxi_passenger_sprite_file files[TAXI_PASSENGER_SPRITE_FILES];
    for (uint32_t f = 0; f < TAXI_PASSENGER_SPRITE_FILES; ++f) {
        const std::string name = "passengers/passenger-" + std::to_string(f / 4) + "-stage-" +
                                 std::to_string(f % 4) + ".rgba";
        contents[f] = fixture_asset_bytes(name.c_str());
        files[f] = {contents[f].data(), contents[f].size()};
    }
    uint8_t *block = nullptr;
    ASSERT_EQ(taxi_passenger_sprites_decode(&block, files), 0);
    // Look 5, stage 3, frame 8 is the last frame of file 23.
    const uint8_t *frame = taxi_passenger_sprite_frame(&block, 5, 3, 8);
    ASSERT_NE(frame, nullptr);
    // A frame is 8192 bytes, so frame 8 starts at byte 65536 and ends at 73728, where a stage 3
    // file ends.
    EXPECT_EQ(std::memcmp(frame, contents[23].data() + 8 * 8192, 8192), 0);
    uint8_t *held = block;
    EXPECT_EQ(taxi_passenger_sprites_decode(&block, files), -1) << "block already set";
    EXPECT_EQ(block, held);
    // Also leaves the pointer null; otherwise the cases below would be refused for a block already
    // set and not for their file.
    taxi_passenger_sprites_free(&block);

    const uint8_t longer[73729] = {};
    // The right size depends on the stage: one frame of 8192 bytes at stage 0, four at stage 1
    // (32768), nine at stage 3. File 9 is stage 1 and has the right size but no data; file 1, also
    // stage 1, is given a whole stage 0 file.
    const struct {
        const char *name;
        uint32_t file;
        taxi_passenger_sprite_file replacement;
    } cases[] = {
        {"missing", 9, {nullptr, 32768}},
        {"one byte short", 0, {contents[0].data(), 8191}},
        {"one byte long", 31, {longer, sizeof longer}},
        {"another stage's size", 1, {contents[0].data(), 8192}},
    };
    for (const auto &c : cases) {
        taxi_passenger_sprite_file bad[TAXI_PASSENGER_SPRITE_FILES];
        std::memcpy(bad, files, sizeof bad);
        bad[c.file] = c.replacement;
        EXPECT_EQ(taxi_passenger_sprites_decode(&block, bad), -1) << c.name;
        EXPECT_EQ(block, nullptr) << c.name;
    }
    EXPECT_EQ(taxi_passenger_sprites_decode(&block, nullptr), -1);
}

TEST(PassengerAsset, RouteLengthAndClasses)
{
    const taxi_passenger_route_point route[] = {{0, 0}, {30 * 256, 0}, {30 * 256, 40 * 256}};
    int32_t length = 0;
    ASSERT_EQ(taxi_passenger_route_length(route, 3, &length), 0);
    // The legs are added up, 30 + 40 units of 256; the straight line between the ends would be
    // only 50.
    EXPECT_EQ(length, 70 * 256);
    ASSERT_EQ(taxi_passenger_route_length(route, 1, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(taxi_passenger_route_length(route, 0, &length), -1);

    // The fare class places the length between the shortest and longest route, 0 to 4, but a span
    // of 4 gives 0 even for a length halfway along it. The radius class drops by one for each full
    // 20 percent that the straight line makes of the route: 790 of 1500 is 52 percent, so 4 - 2 =
    // 2, and from 80 percent it is 0. A length of 0 takes class 4.
    const struct {
        const char *name;
        int32_t length, minimum, maximum, dx, dz;
        uint32_t fare, radius;
    } cases[] = {
        {"span below 5 units", 1000, 998, 1002, 100, 0, 0, 4},
        {"longest", 2000, 1000, 2000, 2000, 0, 4, 0},
        {"middle, 52 percent", 1500, 1000, 2000, 790, 0, 2, 2},
        {"79 percent", 1000, 1000, 2000, 790, 0, 0, 1},
        {"80 percent", 1000, 1000, 2000, 800, 0, 0, 0},
        {"zero length", 0, 0, 2000, 0, 0, 0, 4},
        {"19 percent", 1000, 1000, 2000, 190, 0, 0, 4},
        {"20 percent", 1000, 1000, 2000, 200, 0, 0, 3},
    };
    for (const auto &c : cases) {
        const uint32_t classes = taxi_passenger_route_categories(c.length, c.minimum, c.maximum, 0, 0, c.dx, c.dz);
        EXPECT_EQ(classes & 0xFF, c.fare) << c.name;
        EXPECT_EQ(classes >> 8, c.radius) << c.name;
    }
}

TEST(PassengerAsset, PlacementGivesRoutesClassesAndMarksTheRest)
{
    const taxi_passenger_route_point a[] = {{0, 0}, {25600, 0}};
    const taxi_passenger_route_point b[] = {{100, 100}, {100, 100 + 51200}};
    taxi_passenger_placement p[4] = {};
    // Routes a and b are straight, 25600 and 51200 long, so as shortest and longest they earn fare
    // classes 0 and 4. The third has a customer's category but no route, and the fourth is a
    // pedestrian.
    p[0] = {3, {}, 0, 0, 25600, 0, 0, a, 2, 7, {}};
    p[1] = {4, {}, 100, 100, 100, 51300, 0, b, 2, 9, {}};
    p[2] = {5, {}, 5, 5, 0, 0, 0, nullptr, 0, 0, {}};
    p[3] = {12, {}, 8, 8, 0, 0, 0, nullptr, 0, 0, {}};
    taxi_customer customers[4] = {};
    customers[0].carried = 0xABCD;
    // Filled with 9 so that an entry left unwritten cannot pass for a 0.
    uint8_t flags[4] = {9, 9, 9, 9};
    std::vector<std::pair<int, uint32_t>> seen;
    auto observer = [](void *context, int pass, uint32_t index) {
        static_cast<std::vector<std::pair<int, uint32_t>> *>(context)->push_back({pass, index});
    };
    ASSERT_EQ(taxi_passengers_init_observed(customers, p, 4, flags, observer, &seen), 0);
    EXPECT_EQ(seen.size(), 8u);
    // Four customers in two passes make eight calls, and the fifth already belongs to the second
    // pass. Customer 0's class depends on the length of customer 1's route, so no class can be
    // settled until the first pass has seen them all.
    EXPECT_EQ(seen[4], (std::pair<int, uint32_t>{1, 0}));
    EXPECT_EQ(customers[0].flags, 1);
    EXPECT_EQ(customers[0].type, 3);
    EXPECT_EQ(customers[0].route_length, 25600);
    EXPECT_EQ(customers[0].fare_class, 0);
    EXPECT_EQ(customers[0].radius_class, 0);
    EXPECT_EQ(customers[0].y, 7);
    EXPECT_EQ(customers[0].sprite_tile, 0x06054020u);
    // The placement does not clear the record as a whole: carried keeps the value it held before.
    EXPECT_EQ(customers[0].carried, 0xABCDu);
    EXPECT_EQ(customers[1].fare_class, 4);
    EXPECT_EQ(customers[2].flags, 2);
    EXPECT_EQ(customers[2].type, 255);
    EXPECT_EQ(customers[3].type, 12);
    const uint8_t expected_flags[4] = {0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(flags, expected_flags, 4), 0);

    // A route that does not start at its stand refuses the placement.
    taxi_customer before[4];
    std::memcpy(before, customers, sizeof before);
    p[0].x = 1;
    EXPECT_EQ(taxi_passengers_init_normal(customers, p, 4, flags), -1);
    EXPECT_EQ(std::memcmp(customers, before, sizeof before), 0);
    EXPECT_EQ(taxi_passengers_init_normal(customers, p, 129, flags), -1);
    EXPECT_EQ(taxi_passengers_init_normal(nullptr, nullptr, 0, nullptr), 0);

    taxi_customer challenge{};
    const taxi_passenger_placement course = {2, {}, 10, 20, 0, 0, 0, nullptr, 0, 30, {}};
    ASSERT_EQ(taxi_passenger_init_challenge(&challenge, &course, 4), 0);
    EXPECT_EQ(challenge.timer, 600);
    EXPECT_EQ(challenge.frame_key, 0x087EC47Cu);
    EXPECT_EQ(challenge.z, 20);
    ASSERT_EQ(taxi_passenger_init_challenge(&challenge, &course, 2), 0);
    EXPECT_EQ(challenge.timer, 0);
    EXPECT_EQ(taxi_passenger_init_challenge(&challenge, &course, 9), -1);
    // A course customer over no ground is refused rather than given the
    // no-ground marker as its height.
    const taxi_customer kept = challenge;
    taxi_passenger_placement nowhere = course;
    nowhere.y = TAXI_HEIGHT_UNKNOWN;
    EXPECT_EQ(taxi_passenger_init_challenge(&challenge, &nowhere, 4), -1);
    EXPECT_EQ(taxi_passenger_init_flag(&challenge, &nowhere), -1);
    EXPECT_EQ(std::memcmp(&challenge, &kept, sizeof kept), 0);
}

// A customer placed again over its own record (a new session in the same
// city) that was walking to the taxi stands with no frame source left from
// its walk, which its standing gesture could not show.
TEST(PassengerAsset, APlacedAgainCustomerForgetsItsWalkingFrame)
{
    const taxi_passenger_route_point a[] = {{0, 0}, {25600, 0}};
    taxi_passenger_placement p[1] = {};
    p[0] = {3, {}, 0, 0, 25600, 0, 0, a, 2, 7, {}};
    taxi_customer customers[1] = {};
    customers[0].gesture = 3;
    customers[0].frame = 8;
    // Looks lie 0x9820 apart and frames 0x800, so this comes to 0x08473C39.
    customers[0].frame_source = 0x084533D9u + 3 * 0x9820u + 8 * 0x800u; // look 3 walking, frame 8
    uint8_t flags[1] = {};
    ASSERT_EQ(taxi_passengers_init_normal(customers, p, 1, flags), 0);
    EXPECT_EQ(customers[0].gesture, 0);
    EXPECT_EQ(customers[0].frame, 0);
    EXPECT_EQ(customers[0].frame_source, 0u);
}

TEST(PassengerAsset, NoncustomerPoolDropsThe65th)
{
    taxi_world_asset world{};
    ASSERT_EQ(taxi_world_asset_load(&world, fixture_asset_path("city1.qvw").c_str()), 0);
    std::vector<taxi_noncustomer> table(64);
    uint16_t count = 0;
    const uint32_t sources[4] = {0x08100000, 0x08200000, 0x08300000, 0x08400000};
    // The pool borrows the table, the counter and the world. Setting count below therefore moves
    // the next free slot without touching the entries.
    taxi_noncustomer_pool pool = {table.data(), 64, &count, &world, sources};
    taxi_passenger_asset_customer entry{};
    entry.x = 3000;
    entry.z = 1500;
    for (int k = 0; k < 65; ++k) {
        entry.category = static_cast<uint8_t>(10 + k % 4);
        // The 65th answers 0 as well: a full pool drops the pedestrian without failing.
        EXPECT_EQ(taxi_noncustomer_pool_spawn(&pool, &entry), 0) << k;
    }
    EXPECT_EQ(count, 64);
    // A pedestrian standing off the grid is not spawned with the no-ground
    // marker as its height.
    count = 3;
    // With count at 3 the next spawn would write slot 3, so that is the slot compared. The spawn
    // off the grid answers 0 although it adds nothing.
    const taxi_noncustomer fourth = table[3];
    entry.x = entry.z = -1000000;
    EXPECT_EQ(taxi_noncustomer_pool_spawn(&pool, &entry), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::memcmp(&table[3], &fourth, sizeof fourth), 0);
    // Slot 2 holds the third spawn, category 12; kind is the category less 10 and also picks
    // sources[2]. The entry is still there because lowering count cleared nothing.
    EXPECT_EQ(table[2].kind, 2);
    EXPECT_EQ(table[2].size_b, 128);
    EXPECT_EQ(table[2].frames_b, 7);
    EXPECT_EQ(table[1].size_b, 64);
    EXPECT_EQ(table[2].sprite_source, 0x08300000u);
    EXPECT_EQ(table[2].constant44, 0x5A800u);
    EXPECT_EQ(table[2].home_x, 3000);
    EXPECT_EQ(table[2].y, 0);
    entry.category = 9;
    count = 0;
    EXPECT_EQ(taxi_noncustomer_pool_spawn(&pool, &entry), -1);
    // The size of the table is checked and not just the free room: 63 slots with none used are
    // still refused.
    pool.capacity = 63;
    entry.category = 10;
    EXPECT_EQ(taxi_noncustomer_pool_spawn(&pool, &entry), -1);
    taxi_world_asset_free(&world);

    const uint8_t good[16] = {0, 0, 0, 8, 0xFF, 0xFF, 0x7F, 8, 0, 0, 0x10, 8, 0, 0, 0x20, 8};
    uint32_t out[4] = {1, 1, 1, 1};
    ASSERT_EQ(taxi_noncustomer_bitmaps_decode(out, good, 16), 0);
    EXPECT_EQ(out[1], 0x087FFFFFu);
    uint8_t bad[16];
    std::memcpy(bad, good, 16);
    // Turns the second little-endian word from 0x087FFFFF into 0x077FFFFF. The first word is still
    // good, so kept[0] staying 1 shows that it is not stored before the second has been checked.
    bad[7] = 0x07;
    uint32_t kept[4] = {1, 1, 1, 1};
    EXPECT_EQ(taxi_noncustomer_bitmaps_decode(kept, bad, 16), -1);
    EXPECT_EQ(kept[0], 1u);
    EXPECT_EQ(taxi_noncustomer_bitmaps_decode(kept, good, 15), -1);
}
