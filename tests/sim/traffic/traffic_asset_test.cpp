/*
 * Loads traffic grids, roads and sprite sheets from generated files, compares them with the
 * generator's own output, then feeds the loaders damaged copies. The helpers build those copies: a
 * single file for the grid, road and sheet loaders, or a whole city folder for the combined
 * loader, which reads a grid and the roads its cells name. The rule shared by the loaders is all
 * or nothing: a refused load returns -1 and leaves the caller's record as it was. The tests
 * therefore load or fill a record first, and compare it after each failure.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/traffic/traffic_asset.h"
#include "sim/traffic/traffic_grid.h"
#include "sim/traffic/traffic_path.h"
#include "sim/traffic/traffic_sprite.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/compact_world_gen.h"
#include "tools/assetgen/traffic_gen.h"

namespace {

// The compact test cities' traffic (their grids and roads: the tests know
// them cell by cell), beside the sprite sheets of the generated set.
std::string traffic_folder() { return fixture_asset_path("compact/traffic"); }

std::vector<uint8_t> generated(const std::string &name)
{
    const bool sheet = name.rfind("traffic-", 0) == 0;
    return fixture_asset_bytes(((sheet ? "traffic/" : "compact/traffic/") + name).c_str());
}

// A folder holding the generated traffic files of a city, with one file
// replaced (or removed, for empty bytes).
std::string folder_with(int city, const std::string &name, const std::vector<uint8_t> &bytes,
                        std::string dir = fixture_temp_dir())
{
    const std::string c = "city" + std::to_string(city);
    // The named file is skipped here rather than deleted, so a directory that already holds it
    // keeps it. A name that matches no file, with empty bytes, gives a complete undamaged copy.
    for (const std::string &file : {c + "-grid.qvg", c + "-road-000.qvrp", c + "-road-001.qvrp"})
        if (file != name)
            fixture_write(dir + "/" + file, generated(file));
    if (!bytes.empty())
        fixture_write(dir + "/" + name, bytes);
    return dir;
}

std::string write_temp(const std::string &name, const std::vector<uint8_t> &bytes)
{
    const std::string path = fixture_temp_dir() + "/" + name;
    fixture_write(path, bytes);
    return path;
}

// One refusal case: the name labels a failed expectation, and the bytes are the whole file handed
// to the loader.
struct damage {
    const char *name;
    std::vector<uint8_t> bytes;
};

} // namespace

TEST(TrafficAsset, GeneratedCitiesLoad)
{
    for (int city = 1; city <= 2; ++city) {
        const std::vector<traffic_gen_road> roads = traffic_gen_compact_roads(city);
        const traffic_gen_grid gen = traffic_gen_grid_over(world_gen_compact_size(city - 1), roads);
        const std::string c = "city" + std::to_string(city);
        // The files on disk must equal what the generator produces now, so a change to the
        // generator without regenerated assets fails here.
        EXPECT_EQ(generated(c + "-grid.qvg"), traffic_gen_grid_bytes(gen)) << "the generator is deterministic";

        taxi_traffic_assets assets;
        // The record starts as all zeros, padding included, because it is later compared byte by
        // byte and because a load into a used record replaces what it holds.
        std::memset(&assets, 0, sizeof assets);
        ASSERT_EQ(taxi_traffic_assets_load(&assets, traffic_folder().c_str(), uint32_t(city)), 0) << c;
        EXPECT_EQ(assets.grid.columns, gen.columns);
        EXPECT_EQ(assets.grid.rows, gen.rows);
        EXPECT_EQ(assets.grid.cell_width, 4096);
        EXPECT_EQ(assets.grid.cell_depth, 4096);
        EXPECT_EQ(assets.grid.origin_x, 0);
        EXPECT_EQ(assets.grid.origin_z, 0);
        EXPECT_EQ(assets.road_count, 2u);
        for (size_t i = 0; i < gen.cells.size(); ++i) {
            EXPECT_EQ(assets.grid.cells[i].used, gen.cells[i].used) << c << " cell " << i;
            // Sixteen bytes are the cell's eight 16-bit start positions, one for each slot.
            EXPECT_EQ(std::memcmp(assets.grid.cells[i].start, gen.cells[i].start, 16), 0) << c << " cell " << i;
        }
        for (const traffic_gen_road &road : roads) {
            const taxi_ai_path &slot = assets.roads[road.id];
            ASSERT_EQ(slot.count, road.points.size());
            const taxi_road_point *p = taxi_road_points(&slot);
            for (size_t k = 0; k < road.points.size(); ++k) {
                EXPECT_EQ(p[k].distance, road.points[k].distance);
                EXPECT_EQ(p[k].x, road.points[k].x);
                EXPECT_EQ(p[k].z, road.points[k].z);
                EXPECT_EQ(p[k].heading, road.points[k].heading);
            }
        }
        // Only roads named by some cell are loaded; the compact cities use ids 0 and 1, so the
        // remaining slots stay null.
        for (int id = 2; id < TAXI_TRAFFIC_ROAD_SLOTS; ++id)
            EXPECT_EQ(assets.roads[id].points, nullptr) << "no cell names road " << id;

        // A second load replaces the first.
        ASSERT_EQ(taxi_traffic_assets_load(&assets, traffic_folder().c_str(), uint32_t(3 - city)), 0);
        // The second load takes the other city, 3 - city, so after city 1 the grid has city 2's
        // four columns, and the other way round.
        EXPECT_EQ(assets.grid.columns, city == 1 ? 4 : 3);
        taxi_traffic_assets_free(&assets);
        taxi_traffic_assets zero;
        std::memset(&zero, 0, sizeof zero);
        EXPECT_EQ(std::memcmp(&assets, &zero, sizeof assets), 0);
    }
    taxi_traffic_assets_free(nullptr);

    // The playable cities' traffic: four roads over grids of 35 x 35 cells.
    for (int city = 1; city <= 2; ++city) {
        taxi_traffic_assets assets;
        std::memset(&assets, 0, sizeof assets);
        ASSERT_EQ(taxi_traffic_assets_load(&assets, fixture_asset_path("traffic").c_str(), uint32_t(city)), 0);
        EXPECT_EQ(assets.road_count, 4u);
        EXPECT_EQ(assets.grid.columns, 35);
        EXPECT_EQ(assets.grid.rows, 35);
        taxi_traffic_assets_free(&assets);
    }

    // City 2's grid leaves the cells round the plaza without traffic.
    taxi_traffic_grid grid{};
    ASSERT_EQ(taxi_traffic_grid_load(&grid, fixture_asset_path("compact/traffic/city2-grid.qvg").c_str()), 0);
    // Cells are stored row by row, so with four columns the index is row x 4 + column: this is row
    // 2, column 1, and cells[4] below is row 1, column 0.
    EXPECT_EQ(grid.cells[2 * 4 + 1].used, 0u);
    EXPECT_EQ(grid.cells[2 * 4 + 2].used, 0u);
    EXPECT_EQ(taxi_traffic_cell_slots(&grid.cells[0]), 1) << "the outer ring only";
    EXPECT_EQ(taxi_traffic_cell_slots(&grid.cells[4]), 2) << "the outer ring and the cross street";
    taxi_traffic_grid_free(&grid);
}

TEST(TrafficAsset, DamagedGridsAreRefusedAndTheGridKept)
{
    const std::vector<uint8_t> city1 = generated("city1-grid.qvg");
    const std::vector<uint8_t> city2 = generated("city2-grid.qvg");
    const size_t unused_cell = 40 + 28 * (2 * 4 + 1); // a city-2 cell without traffic
    // The pokes follow the file layout: the tag in bytes 0 to 3, columns at 4 and rows at 6 as
    // 16-bit values, then cell width at 8 and depth at 12 as 32-bit values. Cells start at 40 and
    // take 28 bytes: the used word, eight road bytes from offset 4 and eight 16-bit starts from
    // offset 12. The file length must match columns x rows exactly, and a cell that is not used
    // must hold zeros in its slots.
    const std::vector<damage> cases = {
        {"wrong tag", fixture_poke_u8(city1, 3, '2')},
        {"one byte short", fixture_truncate(city1, 1)},
        {"one byte over", fixture_extend(city1, 1)},
        {"no columns", fixture_poke_u16(city1, 4, 0)},
        {"no rows", fixture_poke_u16(city1, 6, 0)},
        {"more than 1,048,576 cells", fixture_poke_u16(fixture_poke_u16(city1, 4, 1025), 6, 1025)},
        {"a count that the cells do not fill", fixture_poke_u16(city1, 4, 4)},
        {"cell width 0", fixture_poke_u32(city1, 8, 0)},
        {"negative cell depth", fixture_poke_u32(city1, 12, 0xFFFFFFFF)},
        {"an unused cell naming a road", fixture_poke_u8(city2, unused_cell + 4, 1)},
        {"an unused cell with a start", fixture_poke_u16(city2, unused_cell + 12, 3)},
        {"header only", std::vector<uint8_t>(city1.begin(), city1.begin() + 40)},
    };
    taxi_traffic_grid grid{};
    ASSERT_EQ(taxi_traffic_grid_load(&grid, fixture_asset_path("compact/traffic/city1-grid.qvg").c_str()), 0);
    // This copy shares the cell pointer with the grid, so the comparisons below also prove that a
    // refused load did not swap the cell storage. It must not be freed separately.
    const taxi_traffic_grid before = grid;
    for (const damage &d : cases) {
        EXPECT_EQ(taxi_traffic_grid_load(&grid, write_temp("grid.qvg", d.bytes).c_str()), -1) << d.name;
        EXPECT_EQ(std::memcmp(&grid, &before, sizeof grid), 0) << d.name;
    }
    EXPECT_EQ(taxi_traffic_grid_load(&grid, "/nonexistent/grid.qvg"), -1);
    EXPECT_EQ(taxi_traffic_grid_load(nullptr, fixture_asset_path("compact/traffic/city1-grid.qvg").c_str()), -1);
    EXPECT_EQ(std::memcmp(&grid, &before, sizeof grid), 0);

    // The used flag counts as set for any non-zero value.
    EXPECT_EQ(taxi_traffic_grid_load(&grid, write_temp("grid.qvg", fixture_poke_u32(city1, 40, 7)).c_str()), 0);
    EXPECT_EQ(grid.cells[0].used, 7u);
    taxi_traffic_grid_free(&grid);
    taxi_traffic_grid_free(nullptr);
}

TEST(TrafficAsset, DamagedRoadsAreRefusedAndThePointsKept)
{
    const std::vector<uint8_t> road = generated("city1-road-000.qvrp"); // five points
    std::vector<uint8_t> one_point = {'Q', 'V', 'P', '1', 1, 0, 0, 0};
    one_point.resize(24, 0);
    // A road file is an 8-byte header, with the tag and then the point count at offset 4, followed
    // by 16 bytes a point that begin with its distance. Five points make 88 bytes, so cutting 80
    // leaves just the header. Distances must start at 0 and rise strictly: the third point is set
    // to 288, equal to the second, and the last to 3, below the fourth.
    const std::vector<damage> cases = {
        {"wrong tag", fixture_poke_u8(road, 0, 'X')},
        {"one byte short", fixture_truncate(road, 1)},
        {"one byte over", fixture_extend(road, 1)},
        {"no points", fixture_poke_u32(fixture_truncate(road, 80), 4, 0)},
        {"65,537 points", fixture_poke_u32(road, 4, 65537)},
        {"a count above the points held", fixture_poke_u32(road, 4, 6)},
        {"a first distance other than 0", fixture_poke_u32(road, 8, 4)},
        {"distances that do not rise", fixture_poke_u32(road, 8 + 2 * 16, 288)},
        {"a distance that falls", fixture_poke_u32(road, 8 + 4 * 16, 3)},
        {"a negative distance on a one-point road", fixture_poke_u32(one_point, 8, 0xFFFFFFFF)},
    };
    taxi_ai_path path{};
    ASSERT_EQ(taxi_traffic_path_load(&path, fixture_asset_path("compact/traffic/city1-road-000.qvrp").c_str()), 0);
    ASSERT_EQ(path.count, 5u);
    const taxi_ai_path before = path;
    for (const damage &d : cases) {
        EXPECT_EQ(taxi_traffic_path_load(&path, write_temp("road.qvrp", d.bytes).c_str()), -1) << d.name;
        EXPECT_EQ(path.points, before.points) << d.name;
        EXPECT_EQ(path.count, before.count) << d.name;
    }

    // A one-point road of any non-negative distance replaces the points.
    ASSERT_EQ(taxi_traffic_path_load(&path, write_temp("road.qvrp", fixture_poke_u32(one_point, 8, 9)).c_str()), 0);
    EXPECT_EQ(path.count, 1u);
    EXPECT_EQ(taxi_road_points(&path)[0].distance, 9);
    taxi_ai_path_free(&path);
    EXPECT_EQ(path.points, nullptr);
    // After a free, the null pointer is what marks the road as empty; the count still reads 1.
    EXPECT_EQ(path.count, 1u) << "the count is left";
}

TEST(TrafficAsset, SpriteSheetsLoadAndDamagedOnesAreRefused)
{
    taxi_traffic_sprites *sprites = new taxi_traffic_sprites;
    for (int v = 0; v < 3; ++v) {
        const std::vector<uint8_t> bytes = traffic_gen_sprite_bytes(v);
        // 131,596 bytes are a 12-byte header, 512 bytes of 16-bit colours and 131,072 index bytes,
        // which is 16 frames of 128 x 64. The indices therefore start at 524.
        ASSERT_EQ(bytes.size(), 131596u);
        EXPECT_EQ(generated("traffic-" + std::to_string(v) + ".qvb"), bytes);
        ASSERT_EQ(taxi_traffic_sprites_load(sprites, fixture_asset_path(("traffic/traffic-" + std::to_string(v) +
                                                                         ".qvb").c_str()).c_str()),
                  0);
        // Colours are stored low byte first, so colour 2 is read from bytes 16 and 17.
        EXPECT_EQ(sprites->colours[2], bytes[12 + 4] | (bytes[12 + 5] << 8));
        EXPECT_EQ(std::memcmp(sprites->indices, bytes.data() + 524, sizeof sprites->indices), 0);
    }
    const std::vector<uint8_t> sheet = generated("traffic-0.qvb");
    const std::vector<damage> cases = {
        {"wrong tag", fixture_poke_u8(sheet, 1, 'W')},
        {"one byte short", fixture_truncate(sheet, 1)},
        {"one byte over", fixture_extend(sheet, 1)},
        {"frames 127 wide", fixture_poke_u16(sheet, 4, 127)},
        {"frames 65 high", fixture_poke_u16(sheet, 6, 65)},
        {"15 frames", fixture_poke_u32(sheet, 8, 15)},
    };
    // The fill gives the record known contents, and the checks below look at its first colour and
    // its last index byte, so a write at either end by a refused load shows.
    std::memset(sprites, 0x5A, sizeof *sprites);
    for (const damage &d : cases) {
        EXPECT_EQ(taxi_traffic_sprites_load(sprites, write_temp("sheet.qvb", d.bytes).c_str()), -1) << d.name;
        EXPECT_EQ(sprites->colours[0], 0x5A5A) << d.name;
        EXPECT_EQ(sprites->indices[131071], 0x5A) << d.name;
    }
    delete sprites;
}

TEST(TrafficAsset, AssetLoadsThatFailLeaveTheRecordUntouched)
{
    const std::vector<uint8_t> grid = generated("city1-grid.qvg");
    struct folder_case {
        const char *name;
        std::string folder;
        uint32_t city;
    };
    // A real folder whose path is 1,008 characters long: the grid's path
    // ("/city1-grid.qvg") takes 1,023 and fits, a road's ("/city1-road-000.qvrp")
    // takes 1,028 and does not.
    std::string long_folder = fixture_temp_dir();
    while (long_folder.size() < 1008) {
        // Each folder name is at most 200 characters, within the usual 255-character limit for one
        // path component, and the 1 leaves room for the slash. From a 40-character start, four
        // full steps reach 844 and a last name of 163 ends at 1,008.
        const size_t n = std::min<size_t>(200, 1008 - long_folder.size() - 1);
        long_folder.push_back('/');
        long_folder.append(n, 'f');
    }
    ASSERT_EQ(long_folder.size(), 1008u);
    std::filesystem::create_directories(long_folder);
    folder_with(1, "none", {}, long_folder);
    taxi_traffic_grid long_grid{};
    // Loading the grid alone proves that its path still fits, so the long folder's refusal below
    // comes from a road path, after the grid has been read.
    ASSERT_EQ(taxi_traffic_grid_load(&long_grid, (long_folder + "/city1-grid.qvg").c_str()), 0);
    taxi_traffic_grid_free(&long_grid);
    const std::vector<folder_case> cases = {
        {"city 0", traffic_folder(), 0},
        {"city 3", traffic_folder(), 3},
        {"a road the grid names is missing", folder_with(1, "city1-road-001.qvrp", {}), 1},
        {"a grid naming road 9, which has no file", folder_with(1, "city1-grid.qvg",
                                                                fixture_poke_u8(grid, 40 + 4, 9)), 1},
        {"a damaged road", folder_with(1, "city1-road-000.qvrp", fixture_truncate(generated("city1-road-000.qvrp"), 3)),
         1},
        {"a damaged grid", folder_with(1, "city1-grid.qvg", fixture_extend(grid, 2)), 1},
        {"a path of 1,024 characters or more", long_folder, 1},
    };
    taxi_traffic_assets assets;
    std::memset(&assets, 0, sizeof assets);
    // City 2 is loaded beforehand while the folder cases ask mostly for city 1, so a partly
    // replaced grid or road would differ from the saved record.
    ASSERT_EQ(taxi_traffic_assets_load(&assets, traffic_folder().c_str(), 2), 0);
    taxi_traffic_assets *before = new taxi_traffic_assets(assets);
    for (const folder_case &c : cases) {
        EXPECT_EQ(taxi_traffic_assets_load(&assets, c.folder.c_str(), c.city), -1) << c.name;
        // The comparison covers the pointers as well as the values, so a failed load must neither
        // free nor replace the grid and roads already held.
        EXPECT_EQ(std::memcmp(&assets, before, sizeof assets), 0) << c.name;
    }
    EXPECT_EQ(taxi_traffic_assets_load(&assets, nullptr, 1), -1);
    EXPECT_EQ(taxi_traffic_assets_load(nullptr, traffic_folder().c_str(), 1), -1);

    // The folder copies load when undamaged.
    EXPECT_EQ(taxi_traffic_assets_load(&assets, folder_with(1, "none", {}).c_str(), 1), 0);
    EXPECT_EQ(assets.grid.columns, 3);
    // Deleting the saved record releases only the struct; the grid and road memory belongs to the
    // loaded assets, and the load above has already replaced what this copy pointed to.
    delete before;
    taxi_traffic_assets_free(&assets);
}
