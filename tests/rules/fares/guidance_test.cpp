/*
 * Tests how the arrow finds its way to a destination: which ground materials count as arrival, how
 * a closed loop of points becomes segments, and how angle, distance, colour and arrow frame follow
 * from them. A loop comes either from a small file or from a named record in a memory image, and
 * both produce the same route structure, which the angle function then reads. The two sources fail
 * differently: a rejected file leaves the old route alone, while a rejected image empties it.
 * Positions are in 256ths of a metre.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "rules/fares/guidance.h"
#include "sim/vehicle/runtime_asset.h"
#include "tests/support/fixture.h"

// Destination tests, the guidance loop and its file and scene forms, the
// guidance angle, distance, colour class, scale and the arrow frame step.

namespace {

// Builds a loop file in memory: four identifying bytes, the point count, then 16 bytes per point
// with x at offset 4 and z at offset 8. The count goes into a single byte, so a test may pass at
// most 255 points.
std::vector<uint8_t> loop_file(const std::vector<std::pair<int32_t, int32_t>> &points)
{
    std::vector<uint8_t> out = {'Q', 'V', 'G', '1', 0, 0, 0, 0};
    out[4] = static_cast<uint8_t>(points.size());
    for (const auto &[x, z] : points) {
        uint8_t p[16] = {};
        std::memcpy(p + 4, &x, 4);
        std::memcpy(p + 8, &z, 4);
        out.insert(out.end(), p, p + 16);
    }
    return out;
}

taxi_passenger_asset_destination destination_at(int32_t x, int32_t z, int32_t radius)
{
    taxi_passenger_asset_destination d{};
    d.x = x;
    d.z = z;
    d.radius = radius;
    // Used and unused entries alternate, so a search that stopped at the first 0xFFFF would miss
    // material 300.
    d.materials[0] = 5;
    d.materials[1] = 0xFFFF;
    d.materials[2] = 300;
    d.materials[3] = 0xFFFF;
    return d;
}

} // namespace

TEST(Guidance, DestinationAcceptsOnlyItsUsedMaterials)
{
    const taxi_passenger_asset_destination d = destination_at(0, 0, 0);
    EXPECT_EQ(taxi_destination_accepts(0, &d, 5), 1);
    EXPECT_EQ(taxi_destination_accepts(0, &d, 300), 1);
    // The marker for an unused entry must not match itself, or ground reported as 0xFFFF would
    // count as an arrival.
    EXPECT_EQ(taxi_destination_accepts(0, &d, 0xFFFF), 0);
    EXPECT_EQ(taxi_destination_accepts(-1, &d, 5), 0);
    EXPECT_EQ(taxi_destination_accepts(0, nullptr, 5), 0);
}

TEST(Guidance, LoopFileLimitsAndSegments)
{
    std::vector<std::pair<int32_t, int32_t>> square = {{0, 0}, {25600, 0}, {25600, 25600}};
    taxi_guidance_route route{};
    const std::vector<uint8_t> three = loop_file(square);
    ASSERT_EQ(taxi_guidance_route_decode(&route, three.data(), three.size()), 0);
    ASSERT_EQ(route.count, 3u);
    EXPECT_EQ(route.segments[0].length, 25600);
    EXPECT_EQ(route.segments[0].unit_x, 256);
    EXPECT_EQ(route.segments[2].x1, 0) << "the loop closes back to the first point";
    EXPECT_EQ(route.segments[2].length, 36096) << "isqrt(2 x 100^2) = 141, x 256";
    // -25600 x 256 / 36096 is -181.56, cut toward zero. A unit of 256 stands for 1.0.
    EXPECT_EQ(route.segments[2].unit_x, -181);

    // 80 points are the limit and 81 are refused. The points all coincide, so the accepted file
    // also covers segments of zero length.
    std::vector<std::pair<int32_t, int32_t>> many(81, {0, 0});
    const std::vector<uint8_t> eighty = loop_file({many.begin(), many.begin() + 80});
    const std::vector<uint8_t> bad[] = {loop_file(many), fixture_truncate(three, 1), fixture_extend(three, 1),
                                        fixture_poke_u8(three, 3, '2')};
    // The route already holds the triangle, so the comparison shows that a rejected file changes
    // nothing.
    const taxi_guidance_route kept = route;
    for (const auto &b : bad) {
        EXPECT_EQ(taxi_guidance_route_decode(&route, b.data(), b.size()), -1);
        EXPECT_EQ(std::memcmp(&route, &kept, sizeof route), 0);
    }
    ASSERT_EQ(taxi_guidance_route_decode(&route, eighty.data(), eighty.size()), 0);
    EXPECT_EQ(route.count, 80u);
    const std::vector<uint8_t> empty = loop_file({});
    ASSERT_EQ(taxi_guidance_route_decode(&route, empty.data(), empty.size()), 0);
    EXPECT_EQ(route.count, 0u);
}

TEST(Guidance, SceneRecordsStayInsideTheImage)
{
    // A 4 KiB image at 0x08000000 with two named records at 0x100, the second
    // "ARROW" with three points at 0x200.
    std::vector<uint8_t> image(4096, 0);
    uint8_t descriptor[TAXI_SCENE_DESCRIPTOR_SIZE] = {};
    auto put32 = [](uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); };
    // The descriptor holds the record count at byte 16 and the table address at 52. A record is 20
    // bytes: point count, name at 4 and point address at 16, which puts the second one at 0x100 +
    // 0x14 = 0x114.
    descriptor[16] = 2;
    put32(descriptor + 52, 0x08000100);
    std::memcpy(image.data() + 0x100 + 4, "OTHER", 6);
    put32(image.data() + 0x114, 3);
    std::memcpy(image.data() + 0x114 + 4, "ARROW", 6);
    put32(image.data() + 0x114 + 16, 0x08000200);
    const int32_t xs[3] = {0, 25600, 25600}, zs[3] = {0, 0, 25600};
    for (int k = 0; k < 3; ++k) {
        put32(image.data() + 0x200 + 16 * k + 4, static_cast<uint32_t>(xs[k]));
        put32(image.data() + 0x200 + 16 * k + 8, static_cast<uint32_t>(zs[k]));
    }
    taxi_guidance_route route{};
    ASSERT_EQ(taxi_guidance_scene(&route, descriptor, sizeof descriptor, image.data(), image.size()), 0);
    EXPECT_EQ(route.count, 3u);
    EXPECT_EQ(route.segments[1].z1, 25600);

    const struct {
        const char *name;
        uint32_t table, data;
        uint16_t count;
    } bad[] = {
        // Just below the base: 0xFFFFFFF0 + 40 wraps to 24 in 32 bits and
        // would pass a 32-bit bound.
        {"table below the base", 0x07FFFFF0, 0x08000200, 2},
        {"table running past the end", 0x08000FF0, 0x08000200, 2},
        {"points below the base", 0x08000100, 0x07FFFFF8, 2},
        {"points past the end", 0x08000100, 0x08000FF0, 2},
    };
    for (const auto &c : bad) {
        put32(descriptor + 52, c.table);
        // The three points need 48 bytes, so from 0xFF0 they would end at 0x1020, past the 0x1000
        // byte image. An address just below the base wraps in the same way as the table address.
        put32(image.data() + 0x114 + 16, c.data);
        EXPECT_EQ(taxi_guidance_scene(&route, descriptor, sizeof descriptor, image.data(), image.size()), -1) << c.name;
        EXPECT_EQ(route.count, 0u) << c.name;
    }
    put32(descriptor + 52, 0x08000100);
    put32(image.data() + 0x114 + 16, 0x08000200);
    // One changed letter is enough for the record to be passed over; a missing loop is a valid
    // result and not an error.
    std::memcpy(image.data() + 0x114 + 4, "ARROX", 6);
    ASSERT_EQ(taxi_guidance_scene(&route, descriptor, sizeof descriptor, image.data(), image.size()), 0);
    EXPECT_EQ(route.count, 0u) << "no ARROW record: an empty loop";
    // A descriptor cut to 103 bytes is refused before its fields are used.
    EXPECT_EQ(taxi_guidance_scene(&route, descriptor, 103, image.data(), image.size()), -1);
}

TEST(Guidance, AngleFollowsTheLoopTheShorterWay)
{
    auto runtime = std::make_unique<taxi_runtime_asset>();
    ASSERT_EQ(taxi_runtime_asset_load(runtime.get(), fixture_asset_path("driving.qvr").c_str()), 0);
    // A square loop 100 m a side; the taxi on its south side, the
    // destination near its east side.
    taxi_guidance_route route{};
    const std::vector<uint8_t> square = loop_file({{0, 0}, {25600, 0}, {25600, 25600}, {0, 25600}});
    ASSERT_EQ(taxi_guidance_route_decode(&route, square.data(), square.size()), 0);
    const taxi_passenger_asset_destination d = destination_at(25600, 20000, 0);
    const taxi_point taxi = {5000, 0, 0};
    int32_t direct = 0, along = 0;
    // Without segments the angle points straight at the destination. The offset is (20600, 20000),
    // a little more x than z, so just over 45 degrees, or 512 of the 4096 units in a turn.
    ASSERT_EQ(taxi_guidance_route_angle(nullptr, 0, 0, &d, &taxi, &taxi, 0, runtime->trig, runtime->arctan, &direct), 0);
    ASSERT_EQ(taxi_guidance_route_angle(route.segments, route.count, 0, &d, &taxi, &taxi, 0, runtime->trig,
                                        runtime->arctan, &along),
              0);
    int32_t toward_corner = 0;
    const taxi_point corner = {25600, 0, 25600};
    ASSERT_EQ(taxi_guidance_route_angle(nullptr, 0, 0, nullptr, &taxi, &taxi, 0, runtime->trig, runtime->arctan,
                                        &toward_corner),
              0);
    EXPECT_EQ(toward_corner, 4095) << "no destination reads -1 masked";
    (void)corner;
    // Along the loop the arrow points at the end of the next segment, the
    // far corner (25600, 25600): more to the north than the direct angle.
    EXPECT_NE(along, direct);
    EXPECT_GT(direct, 1024 - 512);
    // Aiming at the corner makes the offset (20600, 25600), which leans toward z and so gives the
    // smaller angle.
    EXPECT_LT(along, direct);
    int32_t none = 0;
    // 81 segments exceed the limit of a route, so the count is refused here as well.
    EXPECT_EQ(taxi_guidance_route_angle(route.segments, 81, 0, &d, &taxi, &taxi, 0, runtime->trig, runtime->arctan,
                                        &none),
              -1);
}

TEST(Guidance, DistanceColourScaleAndFrameStep)
{
    taxi_passenger_asset_destination d = destination_at(0, 200 * 256, 64000);
    EXPECT_EQ(taxi_destination_distance(0, &d, 0, 0), 0) << "200 less 250 floors at 0";
    d.radius = 0;
    EXPECT_EQ(taxi_destination_distance(0, &d, 0, 0), 200);
    EXPECT_EQ(taxi_destination_distance(-1, &d, 0, 0), -1);
    // 500 metres already belongs to class 1, and 501 is still class 0.
    const int32_t distances[] = {501, 500, 251, 150, 100};
    const int32_t classes[] = {0, 1, 1, 3, 4};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(taxi_destination_palette(distances[k]), classes[k]) << distances[k];
    EXPECT_EQ(taxi_destination_vertical_scale(50), 320);
    EXPECT_EQ(taxi_destination_vertical_scale(0), 384);
    EXPECT_EQ(taxi_destination_vertical_scale(101), 256);
    // The scale moves by at most the given step and stops at its target: 256 + 60 = 316, then 4
    // more to 320. Going down, 384 less 200 would overshoot and stops at 256.
    EXPECT_EQ(taxi_guidance_scale_step(256, 320, 60), 316);
    EXPECT_EQ(taxi_guidance_scale_step(316, 320, 60), 320);
    EXPECT_EQ(taxi_guidance_scale_step(384, 256, 200), 256);
    // Step 1 moves a frame down per call and cannot move up until it lands.
    EXPECT_EQ(taxi_guidance_frame_step(10, 5, 1), 9);
    EXPECT_EQ(taxi_guidance_frame_step(5, 10, 1), 5);
    EXPECT_EQ(taxi_guidance_frame_step(5, 10, 4), 6);
    // The 32 frames form a ring, so one step down from 0 gives 31.
    EXPECT_EQ(taxi_guidance_frame_step(0, 31, 1), 31);
    EXPECT_EQ(taxi_guidance_frame_step(2, 30, 2), 1) << "wraps the short way round";
    EXPECT_EQ(taxi_guidance_frame_step(20, 4, 1), 20) << "half a turn from the larger frame turns up: no whole frame";
    EXPECT_EQ(taxi_guidance_frame_step(4, 20, 1), 3) << "from the smaller frame it turns down";
}
