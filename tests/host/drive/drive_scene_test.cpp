// The drive's scene hooks over an asset folder: the mesh counts come from
// the renderer's live mesh when it was read from the same file, and from the
// file otherwise.
#include <gtest/gtest.h>

#include <string>

#include "gpu/scene_mesh.h"
#include "host/drive/drive_scene.h"
#include "host/drive/drive_session.h"
#include "tests/support/fixture.h"

namespace {

bool same_counts(const taxi_drive_scene_mesh &a, const taxi_drive_scene_mesh &b)
{
    return a.vertex_count == b.vertex_count && a.face_count == b.face_count &&
           a.material_count == b.material_count && a.texture_count == b.texture_count &&
           a.sky_texture == b.sky_texture && a.sky_fill == b.sky_fill && a.clear == b.clear;
}

TEST(DriveSceneHooks, MeshCountsReadTheLiveMeshOnlyWhenItCameFromTheSameFile)
{
    const std::string dir = fixture_temp_dir();
    const std::string file = dir + "/city1.qvm";
    const taxi_drive_scene_hooks hooks = taxi_drive_scene_file_hooks(dir.c_str());
    taxi_scene_mesh_free(&scene_mesh);

    // The folder's file with the first city's bytes, then the second's: the
    // counts follow the file while no live mesh stands.
    taxi_drive_scene_mesh first{}, second{}, got{};
    fixture_write(file, fixture_asset_bytes("city1.qvm"));
    ASSERT_EQ(nullptr, hooks.mesh(hooks.user, "city1", &first));
    fixture_write(file, fixture_asset_bytes("city2.qvm"));
    ASSERT_EQ(nullptr, hooks.mesh(hooks.user, "city1", &second));
    ASSERT_FALSE(same_counts(first, second));

    // The live mesh read from that file: the file is not read again.
    ASSERT_EQ(nullptr, load_scene(file.c_str()));
    EXPECT_EQ(file, scene_mesh.path);
    fixture_write(file, fixture_asset_bytes("city1.qvm"));
    ASSERT_EQ(nullptr, hooks.mesh(hooks.user, "city1", &got));
    EXPECT_TRUE(same_counts(second, got));

    // A live mesh of another file, and none at all, leave it to the file.
    taxi_scene_mesh_free(&scene_mesh);
    EXPECT_TRUE(scene_mesh.path.empty());
    ASSERT_EQ(nullptr, hooks.mesh(hooks.user, "city1", &got));
    EXPECT_TRUE(same_counts(first, got));
    ASSERT_EQ(nullptr, load_scene(fixture_asset_path("city2.qvm").c_str()));
    ASSERT_EQ(nullptr, hooks.mesh(hooks.user, "city1", &got));
    EXPECT_TRUE(same_counts(first, got));
    taxi_scene_mesh_free(&scene_mesh);
}

} // namespace
