#include <gtest/gtest.h>

#include <vector>

#include "sim/traffic/traffic_asset.h"
#include "sim/traffic/traffic_grid.h"
#include "tests/support/fixture.h"

namespace {

// A 2 x 2 grid of 1,000-unit cells from (-1,000, 500): cell 0 with three
// slots (only slot 2 starts away from 0), cell 1 unused, cell 2 used with all
// starts 0, cell 3 with slots on roads 1 and 0.
struct small_grid {
    std::vector<taxi_traffic_cell> cells;
    taxi_traffic_grid grid;
    small_grid() : cells(4)
    {
        cells[0].used = 1;
        cells[0].road[0] = 4;
        cells[0].road[1] = 5;
        cells[0].road[2] = 6;
        cells[0].start[2] = 10;
        cells[2].used = 1;
        cells[2].road[0] = 1;
        cells[3].used = 1;
        cells[3].road[0] = 1;
        cells[3].start[0] = 25;
        cells[3].road[1] = 0;
        cells[3].start[1] = 50;
        grid = {2, 2, 1000, 1000, -1000, 500, 0, cells.data()};
    }
};

} // namespace

TEST(TrafficGrid, TheCellUnderAPointGivesItsSlotsInTurn)
{
    small_grid g;
    struct row {
        const char *name;
        int32_t x, z, choice;
        int result;
        uint64_t cell;
        uint8_t road;
        int32_t start;
    };
    const taxi_traffic_spawn_choice untouched = {77, 77, 77};
    const std::vector<row> rows = {
        {"slot 0 of three starts at 0", -1000, 500, 0, 1, 0, 4, 0},
        {"slot 1", -1000, 500, 1, 1, 0, 5, 0},
        {"slot 2, in units of 4", -1000, 500, 2, 1, 0, 6, 40},
        {"choices cycle", -1000, 500, 5, 1, 0, 6, 40},
        {"one cell before the origin still falls in row 0", -1000, -499, 0, 1, 0, 4, 0},
        {"one full cell left of the origin is outside", -2000, 500, 0, 0, 77, 77, 77},
        {"beyond the last column", 1000, 500, 0, 0, 77, 77, 77},
        {"beyond the last row", 0, 2500, 0, 0, 77, 77, 77},
        {"an unused cell", 0, 500, 0, 0, 77, 77, 77},
        {"a used cell whose starts are all 0", -1000, 1500, 0, 0, 77, 77, 77},
        {"cell 3 slot 1", 999, 2499, 3, 1, 3, 0, 200},
        {"a negative choice", 999, 2499, -1, -1, 77, 77, 77},
    };
    for (const row &r : rows) {
        taxi_traffic_spawn_choice out = untouched;
        EXPECT_EQ(taxi_traffic_grid_select(&g.grid, r.x, r.z, r.choice, &out), r.result) << r.name;
        EXPECT_EQ(out.cell, r.cell) << r.name;
        EXPECT_EQ(out.road, r.road) << r.name;
        EXPECT_EQ(out.start, r.start) << r.name;
    }
    EXPECT_EQ(taxi_traffic_cell_slots(&g.cells[0]), 3);
    EXPECT_EQ(taxi_traffic_cell_slots(&g.cells[1]), 0);
    EXPECT_EQ(taxi_traffic_cell_slots(&g.cells[2]), 0);

    taxi_traffic_spawn_choice out;
    taxi_traffic_grid broken = g.grid;
    broken.cell_width = 0;
    EXPECT_EQ(taxi_traffic_grid_select(&broken, 0, 0, 0, &out), -1);
    broken = g.grid;
    broken.cells = nullptr;
    EXPECT_EQ(taxi_traffic_grid_select(&broken, -1000, 500, 0, &out), -1) << "cells counted but no table";
    taxi_traffic_grid empty{};
    empty.cell_width = empty.cell_depth = 1;
    EXPECT_EQ(taxi_traffic_grid_select(&empty, 0, 0, 0, &out), 0) << "an empty grid has no cell";
    EXPECT_EQ(taxi_traffic_grid_select(nullptr, 0, 0, 0, &out), -1);
    EXPECT_EQ(taxi_traffic_grid_select(&g.grid, 0, 0, 0, nullptr), -1);
}

TEST(TrafficGrid, SpawnsArePlacedOnTheSlotsRoad)
{
    taxi_traffic_assets assets{};
    ASSERT_EQ(taxi_traffic_assets_load(&assets, fixture_asset_path("compact/traffic").c_str(), 1), 0);
    // City 1's centre cell (x and z 4,096..8,191) holds road 1 only. Road 1
    // runs north from (2,560, 6,656) for 96 ticks, east along z 9,728 for
    // 224, south along x 9,728 for 96 and west along z 6,656 for 224 at 32
    // units a tick: it first stands in the centre cell at tick 416 + 49 (x
    // 8,160), stored as 465 / 4 = 116 units of 4, which places the car at
    // tick 464, x 8,192.
    taxi_traffic_spawn_choice choice;
    taxi_road_cursor cursor{};
    cursor.unused_26[0] = 0xAB;
    ASSERT_EQ(taxi_traffic_grid_path_spawn(&assets.grid, 6000, 6000, 0, assets.roads, &choice, &cursor), 1);
    EXPECT_EQ(choice.cell, 4u);
    EXPECT_EQ(choice.road, 1);
    EXPECT_EQ(choice.start, 464);
    EXPECT_EQ(cursor.position, 464);
    EXPECT_EQ(cursor.segment, 3u);
    EXPECT_EQ(cursor.x, 8192);
    EXPECT_EQ(cursor.z, 6656);
    EXPECT_EQ(cursor.heading, 3072) << "west";
    EXPECT_EQ(cursor.unused_26[0], 0xAB) << "fields the placing does not set keep their values";

    // An empty road slot cannot place the cursor.
    taxi_ai_path roads[TAXI_TRAFFIC_ROAD_SLOTS] = {};
    cursor = {};
    EXPECT_EQ(taxi_traffic_grid_path_spawn(&assets.grid, 6000, 6000, 0, roads, &choice, &cursor), -1);
    EXPECT_EQ(cursor.x, 0);
    // Outside the grid: nothing.
    EXPECT_EQ(taxi_traffic_grid_path_spawn(&assets.grid, -5000, 6000, 0, assets.roads, &choice, &cursor), 0);
    taxi_traffic_assets_free(&assets);
}
