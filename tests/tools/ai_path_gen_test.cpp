#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/world/world_asset.h"
#include "sim/world/world_query.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/ai_path_gen.h"
#include "tools/assetgen/world_gen.h"

// The generated attract paths: they run over the ring road's surface, clear
// of walls, blocks and the ramp, and each point's surface phase is its
// parameter plus the lead.

TEST(AiPathGen, PointsLieOnTheRingRoadAheadOfTheirPhase)
{
    for (int scene = 0; scene < 2; ++scene) {
        const std::string name = world_gen_scene_names[scene];
        taxi_world_asset world{};
        ASSERT_EQ(taxi_world_asset_load(&world, fixture_asset_path((name + ".qvw").c_str()).c_str()), 0);
        const ai_path_gen_ring ring = ai_path_gen_city_ring(scene);
        const std::vector<ai_path_gen_point> points = ai_path_gen_points(ring);
        ASSERT_EQ(points.size(), 65536 / ring.step + 1);
        EXPECT_EQ(points.front().x, points.back().x) << name << ": the ring closes";
        EXPECT_EQ(points.front().z, points.back().z);
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const ai_path_gen_point &p = points[i];
            EXPECT_EQ(p.parameter, ring.step * i);
            // The road's surface under the point and 500 units (more than a
            // car's half length) along either axis.
            const int32_t offsets[5][2] = {{0, 0}, {-500, 0}, {500, 0}, {0, -500}, {0, 500}};
            for (const auto &o : offsets) {
                const taxi_point at = {p.x + o[0], 0, p.z + o[1]};
                taxi_ground_result g{};
                ASSERT_EQ(taxi_world_asset_ground(&world, &at, &g), 1) << name << " point " << i;
                EXPECT_EQ(g.material, WORLD_GEN_MAT_ROAD) << name << " point " << i << " " << o[0] << "," << o[1];
                EXPECT_EQ(g.height, 0);
            }
            const taxi_point at = {p.x, 0, p.z};
            taxi_ground_result g{};
            ASSERT_EQ(taxi_world_asset_ground(&world, &at, &g), 1);
            ASSERT_EQ(g.phase_flag, 1);
            int32_t off = static_cast<int32_t>(((g.phase >> 8) - p.parameter - ring.lead) & 0xFFFF);
            if (off >= 32768)
                off -= 65536;
            EXPECT_LE(std::abs(off), 256) << name << " point " << i << ": phase " << (g.phase >> 8);
        }
        taxi_world_asset_free(&world);
    }
}
