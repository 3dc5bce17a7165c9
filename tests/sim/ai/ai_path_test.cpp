/*
 * Tests the path file loader and the target lookup that turns a parameter into a position on the
 * path. Files go to disk through load_bytes and come back as a record whose points the test must
 * free, while the lookup is fed plain arrays and needs no file. Damaged files are one valid
 * three-point file with bytes changed, added or cut. Refusals return -1, and the tests also check
 * that the caller's record or output point keeps its old values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/ai/ai_path.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/ai_path_gen.h"

namespace {

// Each call overwrites the same temporary file. The record is passed on as it stands, so the
// caller must set it up first: the loader refuses one whose points are not null.
int load_bytes(taxi_ai_path *path, const std::vector<uint8_t> &bytes)
{
    std::string file = fixture_temp_dir() + "/path.qva";
    fixture_write(file, bytes);
    return taxi_ai_path_load(path, file.c_str());
}

// The parameter of point i sits at byte 8 + 16 i.
size_t parameter_at(size_t i) { return 8 + 16 * i; }

} // namespace

TEST(AiPath, GeneratedCityPathsLoad)
{
    const char *files[2] = {"ai/city1-path.qva", "ai/city2-path.qva"};
    for (int scene = 0; scene < 2; ++scene) {
        const std::vector<ai_path_gen_point> gen = ai_path_gen_points(ai_path_gen_city_ring(scene));
        EXPECT_EQ(fixture_asset_bytes(files[scene]), ai_path_gen_bytes(gen)) << "the generator is deterministic";
        taxi_ai_path path{};
        ASSERT_EQ(taxi_ai_path_load(&path, fixture_asset_path(files[scene]).c_str()), 0) << files[scene];
        // 129 points make 128 segments; at 512 parameter steps each, point 64 stands at 32,768 and
        // the last at 65,536.
        ASSERT_EQ(path.count, 129u);
        const taxi_ai_path_point *points = taxi_ai_path_points(&path);
        EXPECT_EQ(points[0].parameter, 0u);
        EXPECT_EQ(points[128].parameter, 65536u);
        EXPECT_EQ(points[64].parameter, 32768u);
        EXPECT_EQ(points[64].x, gen[64].x);
        EXPECT_EQ(points[64].z, gen[64].z);
        EXPECT_EQ(points[64].unread, 64u) << "the free word carries the point's number";
        taxi_ai_path_free(&path);
        EXPECT_EQ(path.points, nullptr);
        EXPECT_EQ(path.count, 129u) << "free leaves the count";
    }
    taxi_ai_path_free(nullptr);
}

TEST(AiPath, DamagedFilesAreRefusedAndTheRecordKept)
{
    // A three-point path: 0, 32,768, 65,535.
    const std::vector<uint8_t> good = ai_path_gen_bytes({{0, 10, 20, 0}, {32768, 30, 40, 0}, {65535, 50, 60, 0}});
    struct damage {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    // The good file is 8 + 3 x 16 = 56 bytes, so cutting 48 leaves the header alone. The count 1
    // case also cuts 32, leaving 8 + 16 bytes, so that the size agrees with the count and cannot
    // be the reason for the refusal. 32,767 falls just below the middle point's 32,768.
    const std::vector<damage> cases = {
        {"wrong tag", fixture_poke_u8(good, 3, '2')},
        {"one byte short", fixture_truncate(good, 1)},
        {"one byte over", fixture_extend(good, 1)},
        {"header only", fixture_truncate(good, 48)},
        {"count 1", fixture_truncate(fixture_poke_u32(good, 4, 1), 32)},
        {"count above 65,536", fixture_poke_u32(good, 4, 65537)},
        {"count above the points held", fixture_poke_u32(good, 4, 4)},
        {"parameter above 65,536", fixture_poke_u32(good, parameter_at(2), 65537)},
        {"parameter not rising", fixture_poke_u32(good, parameter_at(1), 0)},
        {"parameter falling", fixture_poke_u32(good, parameter_at(2), 32767)},
        {"first parameter not 0", fixture_poke_u32(good, parameter_at(0), 1)},
        {"last parameter 65,534", fixture_poke_u32(good, parameter_at(2), 65534)},
    };
    taxi_ai_path fresh{};
    ASSERT_EQ(load_bytes(&fresh, good), 0) << "the undamaged file loads";
    EXPECT_EQ(fresh.count, 3u);
    taxi_ai_path_free(&fresh);
    for (const damage &d : cases) {
        // The points start null because a record holding points would be refused whatever the file
        // says; 77 is a marker that shows up a write to the count.
        taxi_ai_path path{nullptr, 77};
        EXPECT_EQ(load_bytes(&path, d.bytes), -1) << d.name;
        EXPECT_EQ(path.points, nullptr) << d.name;
        EXPECT_EQ(path.count, 77u) << d.name;
    }
    taxi_ai_path path{nullptr, 77};
    EXPECT_EQ(taxi_ai_path_load(&path, (fixture_temp_dir() + "/missing.qva").c_str()), -1);
    EXPECT_EQ(taxi_ai_path_load(nullptr, fixture_asset_path("ai/city1-path.qva").c_str()), -1);
    EXPECT_EQ(taxi_ai_path_load(&path, nullptr), -1);
    EXPECT_EQ(path.count, 77u);

    // A record that still holds points is refused: loading over it would
    // lose the old array.
    taxi_ai_path held{};
    ASSERT_EQ(load_bytes(&held, good), 0);
    void *before = held.points;
    EXPECT_EQ(load_bytes(&held, good), -1);
    EXPECT_EQ(held.points, before);
    taxi_ai_path_free(&held);
}

TEST(AiPath, TargetInterpolatesTheFirstBracketingSegment)
{
    const taxi_ai_path_point points[3] = {{0, 0, 0, 0}, {100, 1000, -1000, 0}, {65535, 2000, 500, 0}};
    struct target_case {
        const char *name;
        uint32_t parameter;
        int32_t x, z;
    };
    // The fraction f along a segment is in 4,096ths: half way, (50 << 12) / 100 = 2,048 and 1,000
    // x 2,048 >> 12 = 500. The parameter is cut to 16 bits first, so 65,536 + 50 gives the same
    // point as 50.
    const std::vector<target_case> cases = {
        {"first point", 0, 0, 0},
        {"half way", 50, 500, -500},
        // f = 4,096 / 100 = 40: 40,000 >> 12 = 9 and -40,000 >> 12 = -10
        // (the shift rounds toward minus infinity).
        {"one step", 1, 9, -10},
        {"a point's own parameter uses the segment ending there", 100, 1000, -1000},
        // f = (39,900 << 12) / 65,435 = 2,497 (truncated): 1,000 x 2,497 >> 12
        // = 609 and 1,500 x 2,497 >> 12 = 914.
        {"second segment", 40000, 1000 + 609, -1000 + 914},
        {"last point", 65535, 2000, 500},
        {"only 16 bits count", 65536 + 50, 500, -500},
    };
    for (const target_case &c : cases) {
        taxi_point out{7, 8, 9};
        ASSERT_EQ(taxi_ai_path_target(points, 3, c.parameter, &out), 0) << c.name;
        EXPECT_EQ(out.x, c.x) << c.name;
        EXPECT_EQ(out.y, 8) << c.name << ": y is left";
        EXPECT_EQ(out.z, c.z) << c.name;
    }

    // Two points ending at 65,535 cover every 16-bit parameter.
    const taxi_ai_path_point two[2] = {{0, 0, 0, 0}, {65535, 65535, 0, 0}};
    for (uint32_t p : {0u, 1u, 32768u, 65534u, 65535u}) {
        taxi_point out{};
        ASSERT_EQ(taxi_ai_path_target(two, 2, p, &out), 0) << p;
    }

    // Refusals leave the output alone.
    const taxi_ai_path_point short_path[2] = {{0, 0, 0, 0}, {100, 100, 100, 0}};
    // Both points have parameter 0, so the query falls in this segment, but its length of 0 would
    // be the divisor of the fraction.
    const taxi_ai_path_point flat[2] = {{0, 5, 5, 0}, {0, 6, 6, 0}};
    taxi_point out{1, 2, 3};
    EXPECT_EQ(taxi_ai_path_target(points, 1, 0, &out), -1) << "one point";
    EXPECT_EQ(taxi_ai_path_target(short_path, 2, 101, &out), -1) << "in no segment";
    EXPECT_EQ(taxi_ai_path_target(flat, 2, 0, &out), -1) << "a segment of length 0";
    EXPECT_EQ(taxi_ai_path_target(nullptr, 3, 0, &out), -1);
    EXPECT_EQ(taxi_ai_path_target(points, 3, 0, nullptr), -1);
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.y, 2);
    EXPECT_EQ(out.z, 3);
}
