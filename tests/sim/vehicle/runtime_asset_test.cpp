/*
 * Checks that the binary table file decodes into the runtime tables and that a refused file
 * changes nothing. The first test loads the generated asset and compares sample entries with
 * values worked out by hand or taken from the generator. The second pokes single words into a copy
 * of that asset to pin shifts, signs and masks, then calls the decoders directly. The last one
 * loads damaged copies over good tables and compares the whole struct afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/le.h"
#include "sim/vehicle/runtime_asset.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/runtime_gen.h"
#include "tools/assetgen/world_gen.h"

namespace {

// The loader takes a path, so edited bytes pass through a file first. The name is the same on each
// call, and the result is the loader's own status.
int load_bytes(taxi_runtime_asset *tables, const std::vector<uint8_t> &bytes)
{
    std::string path = fixture_temp_dir() + "/driving.qvr";
    fixture_write(path, bytes);
    return taxi_runtime_asset_load(tables, path.c_str());
}

} // namespace

TEST(RuntimeAsset, GeneratedTablesLoad)
{
    const std::vector<uint8_t> file = fixture_asset_bytes("driving.qvr");
    EXPECT_EQ(file, runtime_gen_bytes(runtime_gen_default())) << "the generator is deterministic";
    auto rt = std::make_unique<taxi_runtime_asset>();
    ASSERT_EQ(taxi_runtime_asset_load(rt.get(), fixture_asset_path("driving.qvr").c_str()), 0);

    // 4.12 to 8.8: sin(1024) = 4096 >> 4 = 256; cos(2048) = -256.
    EXPECT_EQ(rt->trig[0], 0);
    // A full turn is 4,096 steps, so index 1024 is a quarter turn. The cosines follow the sines
    // from index 4096.
    EXPECT_EQ(rt->trig[1024], 256);
    EXPECT_EQ(rt->trig[2048 + 4096], -256);
    EXPECT_EQ(rt->trig[4096], 256);
    EXPECT_EQ(rt->arctan[0], 0);
    // The index is the ratio times 256: 128 means 0.5, and 256 means 1, an eighth of a turn or
    // 512.
    EXPECT_EQ(rt->arctan[128], 302); // round(atan(0.5) x 2048 / pi)
    EXPECT_EQ(rt->arctan[256], 512);
    // The index is biased by 4096, so entries 0, 4096 and 8192 stand for -1, 0 and 1.
    EXPECT_EQ(rt->normal_angles[4096], 0);
    EXPECT_EQ(rt->normal_angles[0], -1024);
    EXPECT_EQ(rt->normal_angles[8192], 1024);
    EXPECT_EQ(rt->normal_angles[4096 + 2048], 341); // asin(0.5) = a twelfth of a turn
    // Vehicle blocks stay as raw file bytes, the second starting at 33288 + 584 = 33872.
    for (int v = 0; v < 2; ++v)
        EXPECT_EQ(std::memcmp(rt->vehicles[v].bytes, file.data() + 33288 + 584 * v, 584), 0);
    for (int s = 0; s < 3; ++s) {
        world_gen_spawn spawn = world_gen_scene_spawn(s);
        EXPECT_EQ(rt->spawns[s].x, spawn.x);
        EXPECT_EQ(rt->spawns[s].y, static_cast<int32_t>(0x80000000u));
        EXPECT_EQ(rt->spawns[s].z, spawn.z);
        EXPECT_EQ(rt->spawns[s].heading, spawn.heading);
        EXPECT_EQ(rt->spawns[s].zero, 0);
    }
}

TEST(RuntimeAsset, WordsDecodeAsTheFileHoldsThem)
{
    std::vector<uint8_t> file = fixture_asset_bytes("driving.qvr");
    // The shift must keep the sign: -1 >> 4 is -1, where dividing by 16 would give 0.
    file = fixture_poke_u16(file, TAXI_RUNTIME_SINE_OFFSET + 2 * 5, 0xFFFF);     // -1 stays -1
    file = fixture_poke_u16(file, TAXI_RUNTIME_COSINE_OFFSET + 2 * 7, 0x0008);   // 8 >> 4 = 0
    file = fixture_poke_u16(file, TAXI_RUNTIME_NORMAL_OFFSET + 2 * 8192, 0x8000); // copied unchanged
    // Spawn records are 16 bytes, so + 16 picks the second, and its heading sits at byte 12:
    // 0xF123 & 0xFFF = 0x123.
    file = fixture_poke_u16(file, TAXI_RUNTIME_SPAWN_OFFSET + 16 + 12, 0xF123);  // top four bits dropped
    file = fixture_poke_u8(file, TAXI_RUNTIME_SPAWN_OFFSET + 16 + 14, 0xAB);     // unread
    auto rt = std::make_unique<taxi_runtime_asset>();
    ASSERT_EQ(load_bytes(rt.get(), file), 0);
    EXPECT_EQ(rt->trig[5], -1);
    EXPECT_EQ(rt->trig[4096 + 7], 0);
    EXPECT_EQ(rt->normal_angles[8192], -32768);
    EXPECT_EQ(rt->spawns[1].heading, 0x123);
    EXPECT_EQ(rt->spawns[1].zero, 0);

    EXPECT_EQ(taxi_runtime_template_bank(0), 0);
    EXPECT_EQ(taxi_runtime_template_bank(1), 1);
    // Any set bit counts, not just the lowest.
    EXPECT_EQ(taxi_runtime_template_bank(0x80), 1);

    taxi_spawn_marker m{1, 2, 3, 4, 5};
    const taxi_spawn_marker before = m;
    EXPECT_EQ(taxi_spawn_marker_decode(&m, file.data(), 15), -1);
    EXPECT_EQ(taxi_spawn_marker_decode(nullptr, file.data(), 16), -1);
    EXPECT_EQ(taxi_spawn_marker_decode(&m, nullptr, 16), -1);
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
    std::vector<int16_t> normals(TAXI_NORMAL_ANGLE_ENTRIES, 9);
    // 8,193 entries need 16,386 bytes; one byte less is refused before the first entry is written.
    EXPECT_EQ(taxi_normal_angles_decode(normals.data(), file.data(), 16385), -1);
    EXPECT_EQ(normals[0], 9);
    EXPECT_EQ(taxi_normal_angles_decode(normals.data(), file.data() + TAXI_RUNTIME_NORMAL_OFFSET, 16386), 8193);
    EXPECT_EQ(normals[8192], -32768);
}

TEST(RuntimeAsset, DamagedFilesLeaveTheEarlierTables)
{
    const std::vector<uint8_t> good = fixture_asset_bytes("driving.qvr");
    const size_t block0 = TAXI_RUNTIME_VEHICLE_OFFSET, block1 = block0 + TAXI_VEHICLE_CONFIG_SIZE;
    struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one byte short", fixture_truncate(good, 1)},
        {"one byte over", fixture_extend(good, 1)},
        {"empty", {}},
        {"wrong tag", fixture_poke_u8(good, 0, 'X')},
        {"wrong version", fixture_poke_u8(good, 3, '2')},
        {"first block's top gear 0", fixture_poke_u32(good, block0 + 8, 0)},
        {"second block's top gear 8", fixture_poke_u32(good, block1 + 8, 8)},
        {"second block's ratio product 0", fixture_poke_u32(good, block1 + 44, 1)},
    };
    auto rt = std::make_unique<taxi_runtime_asset>();
    ASSERT_EQ(taxi_runtime_asset_load(rt.get(), fixture_asset_path("driving.qvr").c_str()), 0);
    auto kept = std::make_unique<taxi_runtime_asset>(*rt);
    for (const auto &c : cases) {
        // A block copied before its gears were checked would show in the comparison, because the
        // poked word differs from the kept one.
        EXPECT_EQ(load_bytes(rt.get(), c.bytes), -1) << c.name;
        EXPECT_EQ(std::memcmp(rt.get(), kept.get(), sizeof *rt), 0) << c.name;
    }
    // A block with a divisor override loads whatever its gears.
    EXPECT_EQ(load_bytes(rt.get(), fixture_poke_u32(fixture_poke_u32(good, block0 + 8, 0), block0 + 156, 7)), 0);
    EXPECT_EQ(taxi_runtime_asset_load(nullptr, fixture_asset_path("driving.qvr").c_str()), -1);
    EXPECT_EQ(taxi_runtime_asset_load(rt.get(), nullptr), -1);
}
