/*
 * Tests the generated traffic data of cities 1 and 2 with two cases that share no state. The first
 * walks each road one distance unit at a time over the city's world asset, loaded from the
 * fixtures, and puts ground and obstacle queries at the car's position and beside it. The second
 * works out for itself which roads belong in each grid cell, then compares that with the generated
 * grid slot by slot. Cities count from 1 and scenes from 0, hence the city - 1 in the scene
 * lookups.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/world/world_asset.h"
#include "sim/world/world_query.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/traffic_gen.h"
#include "tools/assetgen/world_gen.h"

// What the traffic needs of its generated roads: closed loops that a car
// drives at one distance unit a tick, on road ground at height 0 and clear
// of every wall; and grids whose cells name the roads crossing them.

TEST(TrafficGen, RoadsRunOverRoadGroundClearOfWalls)
{
    for (int city = 1; city <= 2; ++city) {
        taxi_world_asset world;
        std::memset(&world, 0, sizeof world);
        const std::string name = std::string(world_gen_scene_names[city - 1]) + ".qvw";
        ASSERT_EQ(taxi_world_asset_load(&world, fixture_asset_path(name.c_str()).c_str()), 0);
        for (const traffic_gen_road &road : traffic_gen_city_roads(city)) {
            const std::vector<traffic_gen_point> &p = road.points;
            ASSERT_GE(p.size(), 3u);
            EXPECT_EQ(p.front().distance, 0);
            EXPECT_EQ(p.back().x, p.front().x) << "closed";
            EXPECT_EQ(p.back().z, p.front().z) << "closed";
            for (size_t k = 0; k + 1 < p.size(); ++k) {
                // Adding the distances along both axes gives the true length only for a segment
                // that runs along x or z. The remainder check below makes the division by
                // TRAFFIC_GEN_SPEED exact, so rounding cannot hide a segment that is slightly too
                // long.
                const int32_t length = std::abs(p[k + 1].x - p[k].x) + std::abs(p[k + 1].z - p[k].z);
                EXPECT_EQ(p[k + 1].distance - p[k].distance, length / TRAFFIC_GEN_SPEED) << "one unit a tick";
                EXPECT_EQ(length % TRAFFIC_GEN_SPEED, 0);
            }
            // The last point repeats the first, so its distance is left out of the walk.
            for (int32_t d = 0; d < p.back().distance; ++d) {
                const auto [x, z] = traffic_gen_road_position(road, d);
                const taxi_point at = {x, 0, z};
                taxi_ground_result g;
                ASSERT_EQ(taxi_world_asset_ground(&world, &at, &g), 1) << city << " road " << int(road.id) << " " << d;
                EXPECT_EQ(g.height, 0);
                EXPECT_EQ(g.material, WORLD_GEN_MAT_ROAD) << city << " road " << int(road.id) << " " << d;
                // Lanes are 1,024 wide: 500 either side of the centre line
                // is still road, short of the walls and the blocks.
                for (int32_t side = -500; side <= 500; side += 1000) {
                    // Shifting x and z together puts the sample 500 to the side whether the road
                    // runs along x or along z, so the road's direction need not be known.
                    const taxi_point beside = {x + side, 0, z + side};
                    taxi_obstacle_result o;
                    EXPECT_EQ(taxi_world_asset_obstacle(&world, &beside, &o), 1)
                        << city << " road " << int(road.id) << " " << d << ": a surface at 0, no wall";
                    EXPECT_EQ(o.height, 0);
                }
            }
        }
        taxi_world_asset_free(&world);
    }
}

TEST(TrafficGen, GridCellsNameTheRoadsCrossingThem)
{
    for (int city = 1; city <= 2; ++city) {
        const std::vector<traffic_gen_road> roads = traffic_gen_city_roads(city);
        const traffic_gen_grid grid = traffic_gen_city_grid(city, roads);
        ASSERT_EQ(grid.cells.size(), size_t{grid.columns} * grid.rows);
        const int32_t size = world_gen_scene_plan(city - 1).size;
        EXPECT_GE(grid.columns * TRAFFIC_GEN_CELL, size) << "the grid covers the city";
        // Together with the check above, this pins the column count to the size divided by the
        // cell width, rounded up.
        EXPECT_LT(grid.columns * TRAFFIC_GEN_CELL, size + TRAFFIC_GEN_CELL);
        // The roads that cross each cell, in road order, then the roads that
        // list it.
        std::vector<std::vector<uint8_t>> crossing(grid.cells.size());
        for (const traffic_gen_road &road : roads) {
            // Roads with a listed_at entry are not walked here; they enter the expected cells
            // through the listing pass below.
            for (int32_t d = 0; road.listed_at.empty() && d < road.points.back().distance; ++d) {
                const auto [x, z] = traffic_gen_road_position(road, d);
                std::vector<uint8_t> &c = crossing[size_t(z / TRAFFIC_GEN_CELL) * grid.columns + x / TRAFFIC_GEN_CELL];
                // Roads are walked one after another, so the last id is enough to keep a road that
                // stays in a cell, or comes back to it, from being added twice.
                if (c.empty() || c.back() != road.id)
                    c.push_back(road.id);
            }
        }
        // A listing road takes its slot of eight and the crossing roads
        // repeat round it.
        for (const traffic_gen_road &road : roads)
            for (const traffic_gen_listing &l : road.listed_at) {
                std::vector<uint8_t> &c = crossing[size_t(l.z / TRAFFIC_GEN_CELL) * grid.columns + l.x / TRAFFIC_GEN_CELL];
                ASSERT_FALSE(c.empty());
                std::vector<uint8_t> slots;
                // With crossing roads {3, 5} and a listing in slot 2, the slots become 3, 5, id,
                // 5, 3, 5, 3, 5. A second listing in the same cell then starts from eight entries,
                // so it changes its own slot alone.
                for (int k = 0; k < 8; ++k)
                    slots.push_back(k == l.slot ? road.id : c[size_t(k) % c.size()]);
                c = slots;
            }
        for (size_t i = 0; i < grid.cells.size(); ++i) {
            const traffic_gen_cell &cell = grid.cells[i];
            const size_t slots = crossing[i].size();
            // A cell holds eight slots, so this must stop the test before the loop below could
            // index past them.
            ASSERT_LE(slots, 8u);
            for (size_t k = 0; k < slots; ++k) {
                EXPECT_EQ(cell.road[k], crossing[i][k]) << city << " cell " << i;
                EXPECT_NE(cell.start[k], 0) << "a start of 0 in the last slot would not count";
            }
            EXPECT_EQ(cell.used, slots ? 1u : 0u) << city << " cell " << i;
            for (size_t k = slots; k < 8; ++k)
                EXPECT_EQ(cell.road[k] | cell.start[k], 0) << "unused slots are zero";
        }
    }
}
