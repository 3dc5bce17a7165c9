/*
 * Checks loading, lookup and release of indexed texture files. A file is a 12-byte header, one
 * 12-byte entry per texture, then the pixels of the textures in entry order. The first test uses a
 * generated city file; the second damages a small scene built in memory and checks that a refused
 * load leaves the loaded asset as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/scene/indexed_asset.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/indexed_scene_gen.h"

namespace {

// A scene of three textures: two of a textured material's animation frames
// and the background.
std::vector<uint8_t> three_textures()
{
    world_gen_world world{};
    world_gen_material m{};
    // Gives the bytes 16, 16, 17, 17 and so on up to 23, 23.
    for (int k = 0; k < 16; ++k)
        m.bytes[k] = static_cast<uint8_t>(16 + k / 2);
    m.bytes[16] = 0; // base texture
    m.bytes[17] = 2; // two frames
    world.materials.push_back(m);
    return indexed_scene_gen_bytes(indexed_scene_gen_build(world));
}

} // namespace

TEST(IndexedAsset, GeneratedSceneLoadsAndLooksUp)
{
    taxi_indexed_asset a{};
    ASSERT_EQ(taxi_indexed_asset_load(&a, fixture_asset_path("indexed-scenes/city1.qvi").c_str()), 0);
    ASSERT_GE(a.count, 1u);
    taxi_indexed_texture t{};
    ASSERT_EQ(taxi_indexed_asset_texture(&a, a.count - 1, &t), 0); // the background comes last
    EXPECT_EQ(t.width, 240u);
    EXPECT_EQ(t.height, 160u);
    EXPECT_EQ(t.size, 38400u);
    // The background is the last texture, so its 240 x 160 = 38400 pixels have to end exactly
    // where the image ends.
    EXPECT_EQ(t.pixels + t.size, a.image + a.image_size);
    EXPECT_EQ(taxi_indexed_asset_texture(&a, a.count, &t), -1);
    EXPECT_EQ(taxi_indexed_asset_texture(&a, 0, nullptr), -1);
    // Freeing clears the record, so a later lookup fails on the count of 0 instead of reaching
    // released memory. A null asset is accepted.
    taxi_indexed_asset_free(&a);
    EXPECT_EQ(a.image, nullptr);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(taxi_indexed_asset_texture(&a, 0, &t), -1);
    taxi_indexed_asset_free(nullptr);
}

TEST(IndexedAsset, FaultyFilesAreRefusedAndTheOldImageKept)
{
    const std::vector<uint8_t> good = three_textures();
    taxi_indexed_asset a{};
    ASSERT_EQ(taxi_indexed_asset_load_bytes(&a, good.data(), good.size()), 0);
    ASSERT_EQ(a.count, 3u);
    taxi_indexed_texture t{};
    ASSERT_EQ(taxi_indexed_asset_texture(&a, 1, &t), 0);
    EXPECT_EQ(t.width, 64u);
    EXPECT_EQ(t.log2_width, 6u);
    // Texture 1 starts after the 12-byte header, three entries of 12 bytes (36) and the 64 x 64 =
    // 4096 pixels of texture 0.
    EXPECT_EQ(t.pixels, a.image + 12 + 36 + 4096);

    // Each case changes the good file in one place, mostly by the smallest step past a valid
    // value. Within an entry the width is at byte 0, its log2 at 2, the offset at 4 and the size
    // at 8; entry 0 starts at byte 12 and entry 1 at byte 24.
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one byte longer", fixture_extend(good, 1)},
        {"one byte shorter", fixture_truncate(good, 1)},
        {"count 0", fixture_poke_u32(good, 4, 0)},
        {"count 513", fixture_poke_u32(good, 4, 513)},
        {"width 0", fixture_poke_u8(good, 12 + 12, 0)},
        {"log2 width 9", fixture_poke_u8(good, 12 + 2, 9)},
        {"offset not the sum before it", fixture_poke_u32(good, 12 + 12 + 4, 4097)},
        {"size not width x height", fixture_poke_u32(good, 12 + 8, 4095)},
        {"wrong magic", fixture_poke_u8(good, 3, '2')},
    };
    // Comparing the pointer itself also catches a refused load that swaps in another copy of the
    // image.
    const uint8_t *image = a.image;
    for (const auto &c : cases) {
        EXPECT_EQ(taxi_indexed_asset_load_bytes(&a, c.bytes.data(), c.bytes.size()), -1) << c.name;
        EXPECT_EQ(a.image, image) << c.name;
        EXPECT_EQ(a.count, 3u) << c.name;
    }
    // A valid file replaces the loaded one.
    const std::vector<uint8_t> city = fixture_asset_bytes("indexed-scenes/city2.qvi");
    ASSERT_EQ(taxi_indexed_asset_load_bytes(&a, city.data(), city.size()), 0);
    EXPECT_EQ(a.image_size, city.size());
    // A file that can't be opened counts as a refusal too, so the second city stays loaded.
    EXPECT_EQ(taxi_indexed_asset_load(&a, "/nonexistent/scene.qvi"), -1);
    EXPECT_EQ(a.image_size, city.size());
    taxi_indexed_asset_free(&a);
}
