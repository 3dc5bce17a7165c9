/*
 * Checks scene files made by the asset generators in two directions. The first test reads finished
 * files through the shared fixture, compares the descriptor's little-endian counts with the loaded
 * world and indexed scene, then looks up the textures the materials name. The second starts from a
 * small world in memory, edits it, runs both generators on it and loads the indexed scene back, so
 * a change in the world has to show up in the counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/le.h"
#include "display/scene/indexed_asset.h"
#include "display/raster/span_raster.h"
#include "tests/display/display_fixture.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/indexed_scene_gen.h"
#include "tools/assetgen/scene_descriptor_gen.h"
#include "tools/assetgen/world_gen.h"

// The generated scene files agree with each other and with the world they
// were made for: the descriptor's counts, the indexed scene's textures and
// background, the two palette files.
TEST(SceneAssets, EverySceneAgreesWithItsWorld)
{
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        const std::string name = world_gen_scene_names[scene];
        const display_scene &s = display_fixture_scene(scene);
        const std::vector<uint8_t> d = fixture_asset_bytes(("scene-descriptors/" + name + ".bin").c_str());
        // The descriptor is read at fixed offsets up to byte 21, so a file of another size ends
        // the test before a read could leave the vector.
        ASSERT_EQ(d.size(), 104u) << name;
        EXPECT_EQ(taxi_le_u16(&d[0]), 4) << name;
        EXPECT_EQ(taxi_le_u16(&d[4]), s.world.material_count) << name;
        EXPECT_EQ(taxi_le_u16(&d[6]), s.indexed.count) << name;
        EXPECT_EQ(taxi_le_u16(&d[8]), s.world.vertex_count) << name;
        EXPECT_EQ(taxi_le_u16(&d[10]), s.world.polygon_count) << name;
        EXPECT_LE(taxi_le_u16(&d[10]), 0x3000) << name; // the polygon stamp pool
        EXPECT_EQ(taxi_le_u16(&d[12]), s.world.special_count) << name;
        // The background is the last texture of the scene, held as a signed 16-bit index: with 6
        // textures this field is 5.
        EXPECT_EQ(taxi_le_i16(&d[20]), static_cast<int16_t>(s.indexed.count - 1)) << name;

        taxi_indexed_texture t{};
        ASSERT_EQ(taxi_indexed_asset_texture(&s.indexed, static_cast<uint32_t>(s.background), &t), 0) << name;
        EXPECT_EQ(t.width, 240u);
        EXPECT_EQ(t.height, 160u);
        // Every texture a material names samples as a world texture.
        for (uint32_t m = 0; m < s.world.material_count; ++m) {
            const taxi_world_material &mat = s.world.materials[m];
            // 255 marks a material without a texture, so there is nothing to look up.
            if (mat.texture == 255)
                continue;
            // Animation frames are consecutive textures from the material's base, and frame counts
            // of 0 and 1 both mean a single texture.
            for (uint32_t f = 0; f < (mat.frame_count > 1 ? mat.frame_count : 1u); ++f) {
                taxi_sampling sampling{};
                ASSERT_EQ(taxi_indexed_asset_texture(&s.indexed, mat.texture + f, &t), 0) << name << " " << m;
                EXPECT_EQ(taxi_indexed_sampling(&sampling, t.width, t.height, t.log2_width, 0), 1) << name << " " << m;
                EXPECT_LE(t.height, 128u);
            }
        }
        EXPECT_EQ(fixture_asset_bytes((name + "-palette.rgb555").c_str()),
                  fixture_asset_bytes(("loading/city-" + std::to_string(scene) + "-palette.rgb555").c_str()))
            << name;
    }
    EXPECT_EQ(fixture_asset_bytes("taxi-software/taxi-software.qvx").size(), 131596u);
}

// The indexed scene and the descriptor follow the world description: a
// world that names more textures gets them.
TEST(SceneAssets, CountsFollowTheWorld)
{
    world_gen_world w = display_fixture_world();
    // Byte 16 is the base texture and byte 17 the frame count. Base 3 with 2 frames needs indices
    // 3 and 4, so the generator makes textures 0 to 4 and puts the background behind them at 5,
    // six in all.
    w.materials[DISPLAY_MAT_TEXTURED].bytes[16] = 3;
    w.materials[DISPLAY_MAT_TEXTURED].bytes[17] = 2; // textures 3 and 4
    w.specials.push_back({DISPLAY_MAT_SPECIAL, 0, 0, 0, -10, 0, 10, 20});
    const int32_t c[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    display_fixture_polygon(&w, DISPLAY_MAT_FLAT, c, 3);
    const indexed_scene_gen_scene scene = indexed_scene_gen_build(w);
    ASSERT_EQ(scene.textures.size(), 6u);
    EXPECT_EQ(scene.background, 5u);
    EXPECT_EQ(scene.textures[1].width, 32); // scrolling stripes
    EXPECT_EQ(scene.textures[2].height, 64); // the special's lamp
    EXPECT_EQ(scene.textures[2].pixels[0], 0); // transparent around it
    EXPECT_EQ(scene.textures[4].width, 64);
    EXPECT_NE(scene.textures[3].pixels, scene.textures[4].pixels); // animation frames differ
    const auto d = scene_descriptor_gen_bytes(w, scene);
    EXPECT_EQ(taxi_le_u16(&d[4]), DISPLAY_MATERIALS);
    EXPECT_EQ(taxi_le_u16(&d[6]), 6);
    EXPECT_EQ(taxi_le_u16(&d[8]), 3);
    EXPECT_EQ(taxi_le_u16(&d[10]), 1);
    EXPECT_EQ(taxi_le_u16(&d[12]), 1);
    EXPECT_EQ(taxi_le_i16(&d[20]), 5);
    taxi_indexed_asset a{};
    const std::vector<uint8_t> bytes = indexed_scene_gen_bytes(scene);
    ASSERT_EQ(taxi_indexed_asset_load_bytes(&a, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(a.count, 6u);
    taxi_indexed_asset_free(&a);
}
