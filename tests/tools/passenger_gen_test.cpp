/*
 * Cross-checks generated customers, routes, sprites and guidance loops against the generated
 * worlds. Most tests load fixture files, then look up the ground at the positions found in them
 * and compare its material with the one expected there. loaded_world holds a scene's world and
 * customer file for the length of a loop pass, and ground_material is the shared lookup. The fare
 * test needs no world: it recomputes the distance class in exact integers and compares it with the
 * game's answer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "rules/fares/guidance.h"
#include "rules/fares/passenger_asset.h"
#include "sim/world/world_asset.h"
#include "sim/world/world_query.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/guidance_gen.h"
#include "tools/assetgen/passenger_gen.h"
#include "tools/assetgen/world_gen.h"

// The generated customer files, frames and guidance loops load through the
// game's own loaders and agree with the generated worlds as the game's own
// ground queries see them.

namespace {

// A scene's world and its customer file.
struct loaded_world {
    taxi_world_asset world{};
    taxi_passenger_asset customers{};
    explicit loaded_world(const char *scene)
    {
        const std::string name = std::string(scene) + ".qvw";
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(taxi_world_asset_load(&world, fixture_asset_path(name.c_str()).c_str()), 0);
        // A customer file that does not load is left empty without a failure here. The customer
        // test catches that with its count check, while the guidance test uses only the world.
        const std::string qvp = std::string(scene) + ".qvp";
        if (taxi_passenger_asset_load(&customers, fixture_asset_path(qvp.c_str()).c_str()) != 0)
            customers = taxi_passenger_asset{};
    }
    ~loaded_world()
    {
        taxi_world_asset_free(&world);
        taxi_passenger_asset_free(&customers);
    }
};

// Gives -1 where the query finds no ground; `height` then keeps its old value.
int ground_material(const taxi_world_asset *world, int32_t x, int32_t z, int32_t *height)
{
    const taxi_point at = {x, 0, z};
    taxi_ground_result g{};
    if (taxi_world_asset_ground(world, &at, &g) != 1)
        return -1;
    *height = g.height;
    return g.material;
}

} // namespace

// Works from the destinations to the customers: first that each destination can be recognised by
// its surface and reached from a road, then that each customer's routes end on a surface that its
// destination accepts.
TEST(PassengerGen, CustomersStandOnRoadAndRoutesEndOnTheirDestination)
{
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        SCOPED_TRACE(world_gen_scene_names[scene]);
        loaded_world w(world_gen_scene_names[scene]);
        const taxi_passenger_asset &asset = w.customers;
        ASSERT_GT(asset.customer_count, 0u);
        ASSERT_GE(asset.destination_count, 3u);
        ASSERT_LE(asset.destination_count, 4u);
        for (const taxi_passenger_asset_destination &d : asset.destinations) {
            EXPECT_GT(d.radius, 0);
            // Slots may be unused, but at least one must name a material, or nothing could mark
            // the arrival.
            int used = 0;
            for (uint16_t m : d.materials) {
                if (m == TAXI_PASSENGER_NO_MATERIAL)
                    continue;
                ++used;
                EXPECT_LT(m, 512);
                EXPECT_NE(m, WORLD_GEN_MAT_ROAD) << "a road destination would be reached anywhere";
            }
            EXPECT_GE(used, 1);
            // It is driven to: a road lies within 32 m of it along an axis,
            // over floor all the way.
            bool beside = false;
            const int32_t steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto &step : steps) {
                // Walks outward in steps of 256 units, 1 m each, up to 8,192 units. Any surface
                // other than road, pavement or ramp ends this direction and the next one is tried;
                // once a road is found, the remaining loops fall through.
                for (int32_t k = 0; k <= 32 && !beside; ++k) {
                    int32_t y = 0;
                    const int m = ground_material(&w.world, d.x + step[0] * k * 256, d.z + step[1] * k * 256, &y);
                    if (m != WORLD_GEN_MAT_ROAD && m != WORLD_GEN_MAT_PAVEMENT && m != WORLD_GEN_MAT_RAMP)
                        break;
                    beside = m == WORLD_GEN_MAT_ROAD;
                }
            }
            EXPECT_TRUE(beside) << d.x << "," << d.z;
        }
        int customers = 0, others = 0;
        std::set<int> looks;
        for (const taxi_passenger_asset_customer &c : asset.customers) {
            int32_t y = 0;
            const int material = ground_material(&w.world, c.x, c.z, &y);
            EXPECT_EQ(material, WORLD_GEN_MAT_ROAD) << c.x << "," << c.z;
            // Categories 10 to 13 are not fares: they must stand on road like the rest, but their
            // destination and routes are not looked at.
            if (c.category >= 10) {
                EXPECT_LE(c.category, 13);
                ++others;
                continue;
            }
            ++customers;
            looks.insert(c.category);
            // Fatal, because the value indexes the destinations on the next line.
            ASSERT_LT(c.destination, asset.destination_count);
            const taxi_passenger_asset_destination &d = asset.destinations[c.destination];
            int routes = 0;
            // Nothing in a route names its customer: it belongs to the one standing exactly on its
            // first point.
            for (const taxi_passenger_route &r : asset.routes) {
                if (r.points.front().x != c.x || r.points.front().z != c.z)
                    continue;
                int32_t end_y = 0;
                const int end = ground_material(&w.world, r.points.back().x, r.points.back().z, &end_y);
                // What counts is the surface under the last point, not its distance from the
                // destination's centre.
                EXPECT_EQ(taxi_destination_accepts(c.destination, &d, static_cast<uint32_t>(end)), 1);
                ++routes;
            }
            EXPECT_GE(routes, 1);
        }
        EXPECT_GE(customers, 8);
        EXPECT_LE(customers, 16);
        // Together with the category limit above, this means that eight of the ten possible
        // categories occur in every scene.
        EXPECT_EQ(looks.size(), 8u) << "every drawn look appears";
        EXPECT_GE(others, 1);
    }
}

// The pickup radius class squares the stand-to-destination distance in 32
// bits: every routed customer of every generated file stands nearer than
// 65,536 units to its destination, so that the class the game computes is
// the one that exact arithmetic gives.
TEST(PassengerGen, EveryFareStaysWithinTheStraightDistanceRule)
{
    std::vector<std::string> files;
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene)
        files.push_back(std::string(world_gen_scene_names[scene]) + ".qvp");
    // Number 3 is left out: its generated actors include no customers.
    for (int number : {1, 2, 4, 5})
        files.push_back("challenge-worlds/challenge" + std::to_string(number) + "-actors.qvp");
    int routed = 0;
    for (const std::string &name : files) {
        SCOPED_TRACE(name);
        taxi_passenger_asset asset{};
        ASSERT_EQ(taxi_passenger_asset_load(&asset, fixture_asset_path(name.c_str()).c_str()), 0);
        for (const taxi_passenger_asset_customer &c : asset.customers) {
            if (c.category >= TAXI_PASSENGER_CUSTOMER_CATEGORIES)
                continue;
            const taxi_passenger_asset_destination &d = asset.destinations[c.destination];
            for (const taxi_passenger_route &r : asset.routes) {
                if (r.points.front().x != c.x || r.points.front().z != c.z)
                    continue;
                // Counts pairs of customer and route, so a customer with two routes counts twice.
                ++routed;
                // Widened before subtracting, so that the check itself cannot overflow. Both axes
                // can be below 65,536 and still fail: 50,000 along each gives 5,000,000,000, above
                // the limit of 4,294,967,296.
                const int64_t dx = int64_t{d.x} - c.x, dz = int64_t{d.z} - c.z;
                const uint64_t square = uint64_t(dx * dx + dz * dz);
                EXPECT_LT(square, uint64_t{1} << 32) << c.x << "," << c.z;
                int32_t length = 0;
                ASSERT_EQ(taxi_passenger_route_length(r.points.data(), r.count, &length), 0);
                // Fatal, because the length is the divisor of the ratio below.
                ASSERT_GT(length, 0);
                // The floating-point root is only a first guess; the two loops move it to the
                // exact whole root, rounded down. For a square of 99 it is 9, since 81 fits and
                // 100 does not.
                uint64_t straight = static_cast<uint64_t>(std::sqrt(double(square)));
                while (straight * straight > square)
                    --straight;
                while ((straight + 1) * (straight + 1) <= square)
                    ++straight;
                // The straight distance as a percentage of the route's length, rounded down. 3,000
                // straight over a route of 5,000 gives 60, which is no longer below 60 and so
                // falls in class 1; a nearly straight route gets 0 and a very winding one 4.
                const uint64_t ratio = straight * 100 / uint64_t(length);
                const uint32_t exact = ratio < 20 ? 4 : ratio < 40 ? 3 : ratio < 60 ? 2 : ratio < 80 ? 1 : 0;
                // The class lies above the low byte of the result; the shift drops that byte,
                // which is not checked here.
                EXPECT_EQ(taxi_passenger_route_categories(length, 0, 0, c.x, c.z, d.x, d.z) >> 8, exact)
                    << c.x << "," << c.z;
            }
        }
        taxi_passenger_asset_free(&asset);
    }
    // Without a minimum, files whose routes match no customer would pass with nothing compared.
    // The sum is 26.
    EXPECT_GE(routed, 3 * 8 + 2);
}

TEST(PassengerGen, FramesAndSpriteSourcesLoad)
{
    // The loader fills this pointer, and the test must give the block back through
    // taxi_passenger_sprites_free, which also resets it to null.
    uint8_t *block = nullptr;
    ASSERT_EQ(taxi_passenger_sprites_load(&block, fixture_asset_path("passengers").c_str()), 0);
    // The looks differ: the body pixel of one frame of each look is its own colour.
    std::set<uint32_t> bodies;
    for (uint32_t look = 0; look < 8; ++look) {
        const uint8_t *frame = taxi_passenger_sprite_frame(&block, look, 0, 0);
        ASSERT_NE(frame, nullptr);
        // Row 30, column 16 of a frame 32 pixels wide, at four bytes a pixel: byte 3,904.
        const uint8_t *px = frame + (30 * 32 + 16) * 4;
        EXPECT_EQ(px[3], 255);
        // Packed into one number, so that the set reaches eight entries only if no two looks share
        // the colour.
        bodies.insert(uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2]);
    }
    EXPECT_EQ(bodies.size(), 8u);
    // A request outside the stored frames must give null, not a pointer past them.
    EXPECT_EQ(taxi_passenger_sprite_frame(&block, 0, 3, 9), nullptr);
    taxi_passenger_sprites_free(&block);
    EXPECT_EQ(block, nullptr);

    const std::vector<uint8_t> bytes = fixture_asset_bytes("noncustomer-bitmaps.bin");
    uint32_t sources[4] = {};
    ASSERT_EQ(taxi_noncustomer_bitmaps_decode(sources, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(sources[0], 0x084A6000u);
    EXPECT_EQ(sources[3], 0x084AC000u);
}

TEST(GuidanceGen, LoopsFollowTheRoads)
{
    // The two lists are paired by index: the challenge4 loop is checked on the world of city1, and
    // challenge5 on that of city2.
    const char *names[] = {"city1", "city2", "startup", "challenge4", "challenge5"};
    const char *worlds[] = {"city1", "city2", "startup", "city1", "city2"};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(names[k]);
        loaded_world w(worlds[k]);
        taxi_guidance_route route{};
        const std::string path = fixture_asset_path((std::string("guidance/") + names[k] + ".qvg").c_str());
        ASSERT_EQ(taxi_guidance_route_load(&route, path.c_str()), 0);
        EXPECT_GE(route.count, 6u);
        EXPECT_LE(route.count, 20u);
        for (uint32_t i = 0; i < route.count; ++i) {
            const taxi_guidance_segment &s = route.segments[i];
            EXPECT_GT(s.length, 0);
            // Five points on each segment: both ends and the three quarter points between them.
            for (int t = 0; t <= 4; ++t) {
                int32_t y = 0;
                // Multiplying before dividing keeps the quarters: from 1,000 to 2,000, t = 1 gives
                // 1,250, and t = 4 lands exactly on the end.
                const int32_t x = s.x0 + (s.x1 - s.x0) * t / 4, z = s.z0 + (s.z1 - s.z0) * t / 4;
                EXPECT_EQ(ground_material(&w.world, x, z, &y), WORLD_GEN_MAT_ROAD) << i << " " << t;
            }
        }
    }
}

// A drive from the start meets a fare at once: the first stand of every
// city is a customer on the start's lane, 4,096 straight ahead of the
// vehicle start (which faces +z), on road.
TEST(PassengerGen, FirstCustomerStandsOnTheStartLaneAhead)
{
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        SCOPED_TRACE(world_gen_scene_names[scene]);
        // Takes the customers straight from the generator, not from the fixture file; only the
        // world below is loaded.
        const passenger_gen_file file = passenger_gen_scene(scene);
        if (file.customers.empty())
            continue;
        const world_gen_spawn spawn = world_gen_scene_spawn(scene);
        // The expected place adds 4,096 to z alone, which is straight ahead only for heading 0, so
        // any other heading stops the test.
        ASSERT_EQ(spawn.heading, 0);
        const passenger_gen_customer &c = file.customers[0];
        EXPECT_EQ(c.x, spawn.x);
        EXPECT_EQ(c.z, spawn.z + 4096);
        EXPECT_LT(c.category, 10) << "a non-customer";
        loaded_world w(world_gen_scene_names[scene]);
        int32_t height = 0;
        EXPECT_EQ(ground_material(&w.world, c.x, c.z, &height), WORLD_GEN_MAT_ROAD);
    }
}
