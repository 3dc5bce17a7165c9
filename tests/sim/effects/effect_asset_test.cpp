/*
 * Loads the effect sprite sheet, looks frames up by variant, kind, index and sub-index, and checks
 * that malformed sheets are refused. The bytes come from the sheet generator, so the first test
 * can state exact offsets and the second can damage chosen fields of a valid sheet. A record has
 * to be empty before a load, the frames found in it point into its image, and freeing it returns
 * it to all zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/le.h"
#include "sim/effects/effect_asset.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/effects_gen.h"

namespace {

// The loader takes a path, so the bytes go through a real file. Every call overwrites the same
// one.
int load_bytes(taxi_effect_asset *asset, const std::vector<uint8_t> &bytes)
{
    std::string path = fixture_temp_dir() + "/sprites.qve";
    fixture_write(path, bytes);
    return taxi_effect_asset_load(asset, path.c_str());
}

bool all_zero(const taxi_effect_asset &a)
{
    // memcmp compares padding as well, so the reference is filled with memset instead of member
    // initialisers.
    taxi_effect_asset zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&a, &zero, sizeof a) == 0;
}

} // namespace

TEST(EffectAsset, GeneratedSheetLoadsAndFindsEveryFrameTheGameAsks)
{
    const std::vector<uint8_t> bytes = fixture_asset_bytes("effects/sprites.qve");
    EXPECT_EQ(bytes, effects_gen_bytes(effects_gen_sheet())) << "the generator is deterministic";
    taxi_effect_asset a{};
    ASSERT_EQ(taxi_effect_asset_load(&a, fixture_asset_path("effects/sprites.qve").c_str()), 0);
    EXPECT_EQ(a.size, bytes.size());
    // Each of the two variants has 4 smoke, 3 x 2 surface and 9 spark frames: 2 x 19 = 38.
    EXPECT_EQ(a.frame_count, 38u);
    // A 12-byte header and 36 bytes for each record put the first pixel at 12 + 1,368 = 1,380, and
    // nothing may follow the last pixel.
    EXPECT_EQ(a.size, 12 + 36u * 38 + a.pixel_bytes);

    // Smoke frame 3 of variant 0 is the fourth record: 2 x 2 tiles, anchor
    // (8, 8), its pixels after three frames of 1,024 bytes.
    taxi_effect_frame f;
    ASSERT_EQ(taxi_effect_asset_frame(&a, 0, 8, 3, 0, &f), 1);
    EXPECT_EQ(f.width, 16);
    EXPECT_EQ(f.height, 16);
    EXPECT_EQ(f.zero, 0);
    EXPECT_EQ(f.pixel_bytes, 1024u);
    EXPECT_EQ(f.pixels, a.image + 12 + 36 * 38 + 3 * 1024);
    // The info bytes are bytes 4 to 19 of the record, straight after its four key bytes, so info +
    // 12 below is record byte 16.
    EXPECT_EQ(std::memcmp(f.info, bytes.data() + effects_gen_frame_offset(3) + 4, 16), 0);
    EXPECT_EQ(taxi_le_u16(f.info), 2) << "width in tiles";
    EXPECT_EQ(f.info[4], 4) << "the generator's tile count among the passed bytes";
    EXPECT_EQ(taxi_le_u16(f.info + 12), 8) << "anchor x";

    for (int variant = 0; variant < 2; ++variant) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(taxi_effect_asset_frame(&a, variant, 8, i, 0, &f), 1) << "smoke " << i;
        for (int sub = 0; sub < 2; ++sub)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(taxi_effect_asset_frame(&a, variant, 9, i, sub, &f), 1) << "surface " << i << "/" << sub;
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(taxi_effect_asset_frame(&a, variant, 10, i, 0, &f), 1) << "spark " << i;
    }
    ASSERT_EQ(taxi_effect_asset_frame(&a, 1, 10, 5, 0, &f), 1);
    EXPECT_EQ(f.width, 8) << "a boost frame is one tile wide";

    // Not there, or not a valid key: 0 and nothing written.
    f.width = 999;
    EXPECT_EQ(taxi_effect_asset_frame(&a, 0, 8, 4, 0, &f), 0);
    EXPECT_EQ(taxi_effect_asset_frame(&a, 0, 8, 0, 1, &f), 0);
    EXPECT_EQ(taxi_effect_asset_frame(&a, 2, 8, 0, 0, &f), 0);
    EXPECT_EQ(taxi_effect_asset_frame(&a, 0, 7, 0, 0, &f), 0);
    EXPECT_EQ(taxi_effect_asset_frame(&a, 0, 11, 0, 0, &f), 0);
    // The sheet holds each key part in one byte. Cut to a byte, 256 would become 0 and find smoke
    // frame 0, so the lookup has to reject it before any narrowing; the sub-index of 256 below is
    // the same case.
    EXPECT_EQ(taxi_effect_asset_frame(&a, 0, 8, 256, 0, &f), 0);
    EXPECT_EQ(taxi_effect_asset_frame(&a, 0, 8, -1, 0, &f), 0);
    EXPECT_EQ(taxi_effect_asset_frame(&a, 0, 8, 0, 256, &f), 0);
    EXPECT_EQ(taxi_effect_asset_frame(nullptr, 0, 8, 0, 0, &f), 0);
    EXPECT_EQ(taxi_effect_asset_frame(&a, 0, 8, 0, 0, nullptr), 0);
    EXPECT_EQ(f.width, 999);

    // A loaded record is refused, and free empties it.
    EXPECT_EQ(taxi_effect_asset_load(&a, fixture_asset_path("effects/sprites.qve").c_str()), -1);
    // Frames looked up earlier point into the image, so their pixels must not be read after this.
    taxi_effect_asset_free(&a);
    EXPECT_TRUE(all_zero(a));
    EXPECT_EQ(taxi_effect_asset_frame(&a, 0, 8, 0, 0, &f), 0) << "an empty asset";
    taxi_effect_asset_free(nullptr);
}

TEST(EffectAsset, DamagedSheetsAreRefusedAndTheRecordKept)
{
    const std::vector<uint8_t> good = effects_gen_bytes(effects_gen_sheet());
    const size_t f0 = effects_gen_frame_offset(0), f1 = effects_gen_frame_offset(1);
    const uint32_t pixels = taxi_le_u32(good.data() + 8);
    struct damage {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    // Records hold the key in bytes 0 to 3, tile counts at 4 and 6, the anchor at 16 and 18, the
    // pixel size at 22 and 24, the pixel offset at 28 and the byte count at 32. Frames 0 to 3 are
    // smoke, 4 starts the surface frames and 10 the sparks, which is why the index cases poke
    // those records. The count near 2^32 would wrap a 32-bit size sum to 1,364. The repeated key
    // turns smoke 1 into a second smoke 0.
    const std::vector<damage> cases = {
        {"wrong tag", fixture_poke_u8(good, 3, '2')},
        {"one byte short", fixture_truncate(good, 1)},
        {"one byte over", fixture_extend(good, 1)},
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"no frames", fixture_poke_u32(good, 4, 0)},
        {"257 frames", fixture_poke_u32(good, 4, 257)},
        {"more frames than held", fixture_poke_u32(good, 4, 39)},
        // The size still adds up, but the frames' pixel areas fill only P - 4.
        {"pixel count above the frames' sum", fixture_extend(fixture_poke_u32(good, 8, pixels + 4), 4)},
        {"pixel count near 2^32", fixture_poke_u32(good, 8, 0xFFFFFFF0u)},
        {"variant 2", fixture_poke_u8(good, f0 + 0, 2)},
        {"kind 7", fixture_poke_u8(good, f0 + 1, 7)},
        {"kind 11", fixture_poke_u8(good, f0 + 1, 11)},
        {"smoke index 4", fixture_poke_u8(good, effects_gen_frame_offset(3) + 2, 4)},
        {"surface index 3", fixture_poke_u8(good, effects_gen_frame_offset(4) + 2, 3)},
        {"spark index 9", fixture_poke_u8(good, effects_gen_frame_offset(10) + 2, 9)},
        {"surface sub-index 2", fixture_poke_u8(good, effects_gen_frame_offset(4) + 3, 2)},
        {"smoke sub-index 1", fixture_poke_u8(good, f0 + 3, 1)},
        {"0 tiles wide", fixture_poke_u16(good, f0 + 4, 0)},
        {"9 tiles wide", fixture_poke_u16(good, f0 + 4, 9)},
        {"0 tiles high", fixture_poke_u16(good, f0 + 6, 0)},
        {"anchor x past the width", fixture_poke_u16(good, f0 + 16, 17)},
        {"anchor y past the height", fixture_poke_u16(good, f0 + 18, 17)},
        {"pixel width not 8 per tile", fixture_poke_u16(good, f0 + 22, 15)},
        {"pixel height not 8 per tile", fixture_poke_u16(good, f0 + 24, 24)},
        {"zero bytes not zero", fixture_poke_u8(good, f0 + 27, 1)},
        {"pixel offset out of order", fixture_poke_u32(good, f1 + 28, 0)},
        {"pixel byte count not w x h x 4", fixture_poke_u32(good, f0 + 32, 1020)},
        {"a repeated key", fixture_poke_u8(good, f1 + 2, 0)},
    };
    taxi_effect_asset fresh{};
    // Without this check, a fault in the file helper would make every damaged case below pass.
    ASSERT_EQ(load_bytes(&fresh, good), 0) << "the undamaged bytes load";
    taxi_effect_asset_free(&fresh);
    for (const damage &d : cases) {
        taxi_effect_asset a{};
        EXPECT_EQ(load_bytes(&a, d.bytes), -1) << d.name;
        // A refused load must leave no partial state, since a record that is not empty cannot be
        // loaded again.
        EXPECT_TRUE(all_zero(a)) << d.name;
    }
    taxi_effect_asset a{};
    EXPECT_EQ(taxi_effect_asset_load(&a, (fixture_temp_dir() + "/missing.qve").c_str()), -1);
    EXPECT_EQ(taxi_effect_asset_load(nullptr, fixture_asset_path("effects/sprites.qve").c_str()), -1);
    EXPECT_EQ(taxi_effect_asset_load(&a, nullptr), -1);
    EXPECT_TRUE(all_zero(a));
}
