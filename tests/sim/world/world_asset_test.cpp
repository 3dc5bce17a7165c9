/*
 * Tests the loader for world files and for the special records that go with them. The tests build
 * a world in memory, turn it into bytes, often change a few of them, write them to a temporary
 * file and load that. A good file must give back the generator's values, while a refused one must
 * return -1 and leave the record as it was. Records start zeroed, and specials load only into a
 * record that already holds a world.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/le.h"
#include "sim/world/world_asset.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/world_gen.h"

namespace {

// The comparison covers padding as well as fields, so a record passes only if it was cleared with
// memset first. The tests do that before each first load.
bool all_zero(const taxi_world_asset &w)
{
    taxi_world_asset zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&w, &zero, sizeof w) == 0;
}

// Each call overwrites the same temporary file, so a test has one world image on disk at a time.
int load_bytes(taxi_world_asset *world, const std::vector<uint8_t> &bytes)
{
    std::string path = fixture_temp_dir() + "/world.qvw";
    fixture_write(path, bytes);
    return taxi_world_asset_load(world, path.c_str());
}

// The specials get a file name of their own, so writing them does not replace the world file.
int load_special_bytes(taxi_world_asset *world, const std::vector<uint8_t> &bytes)
{
    std::string path = fixture_temp_dir() + "/world-special.qvs";
    fixture_write(path, bytes);
    return taxi_world_asset_load_special(world, path.c_str());
}

// One triangle in one cell.
world_gen_world tiny_world()
{
    // The fourth vertex index 0xFFFF marks a triangle. The size is easy to add up: a 20-byte
    // header, three 16-byte vertices, one 24-byte polygon and 28 bytes for the material put the
    // grid at byte 120.
    world_gen_world w{};
    w.vertices = {{0, 0, 0, 0}, {1024, 0, 0, 100}, {0, 0, 1024, 200}};
    world_gen_polygon p{};
    p.normal[1] = 127;
    p.vertex[0] = 0;
    p.vertex[1] = 1;
    p.vertex[2] = 2;
    p.vertex[3] = 0xFFFF;
    w.polygons = {p};
    w.materials.resize(1);
    w.columns = 1;
    w.rows = 1;
    w.cell_width = 2048;
    w.cell_depth = 2048;
    w.cells = {{false, {0}}};
    return w;
}

} // namespace

TEST(WorldAsset, GeneratedScenesLoadWithTheirSpecials)
{
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        const std::string name = world_gen_scene_names[scene];
        const world_gen_world gen = world_gen_scene(scene);
        const std::vector<uint8_t> bytes = world_gen_bytes(gen);
        // The stored asset must equal a fresh generation byte for byte, since the checks below
        // compare the loaded file with the generated world.
        EXPECT_EQ(fixture_asset_bytes((name + ".qvw").c_str()), bytes) << name << ": the generator is deterministic";

        taxi_world_asset w;
        std::memset(&w, 0, sizeof w);
        ASSERT_EQ(taxi_world_asset_load(&w, fixture_asset_path((name + ".qvw").c_str()).c_str()), 0) << name;
        EXPECT_EQ(w.image_size, bytes.size());
        EXPECT_EQ(w.vertex_count, gen.vertices.size());
        EXPECT_EQ(w.polygon_count, gen.polygons.size());
        EXPECT_EQ(w.material_count, uint32_t{WORLD_GEN_MATERIALS});
        EXPECT_EQ(w.columns * w.rows, gen.cells.size());
        EXPECT_EQ(w.cell_width, 2048);
        EXPECT_EQ(w.origin_x, 0);
        // The vertex table is a view into the loaded image, just behind the 20-byte header, and
        // not a separate copy.
        EXPECT_EQ(reinterpret_cast<const uint8_t *>(w.vertices), w.image + 20);
        EXPECT_EQ(w.vertices[1].x, gen.vertices[1].x);
        EXPECT_EQ(w.vertices[1].phase, gen.vertices[1].phase);
        EXPECT_EQ(w.polygons[0].vertex[2], gen.polygons[0].vertex[2]);
        EXPECT_EQ(w.polygons[0].normal[1], 127);
        EXPECT_EQ(w.materials[WORLD_GEN_MAT_WALL_SOLID].flags & TAXI_WORLD_MATERIAL_SOLID, 1);
        const std::vector<uint32_t> offsets = world_gen_cell_offsets(gen);
        for (size_t c = 0; c < gen.cells.size(); ++c) {
            // A cell without a list is a null pointer in the table, so readers must expect null
            // there.
            if (gen.cells[c].empty) {
                EXPECT_EQ(w.cells[c], nullptr);
                continue;
            }
            // This one asserts because the next lines read through the pointer.
            ASSERT_EQ(w.cells[c], w.image + offsets[c]) << name << " cell " << c;
            uint32_t n = 0;
            const uint16_t *entries = taxi_world_cell_entries(w.cells[c], &n);
            ASSERT_EQ(n, gen.cells[c].entries.size());
            EXPECT_EQ(std::vector<uint16_t>(entries, entries + n), gen.cells[c].entries);
        }
        // Loading the world alone leaves the specials null; they come from a second file, loaded
        // afterwards into the same record.
        EXPECT_EQ(w.specials, nullptr);

        ASSERT_EQ(taxi_world_asset_load_special(&w, fixture_asset_path((name + "-special.qvs").c_str()).c_str()), 0);
        ASSERT_EQ(w.special_count, gen.specials.size());
        EXPECT_EQ(w.specials[2].x, gen.specials[2].x);
        EXPECT_EQ(w.specials[2].first_y, gen.specials[2].first_y);
        EXPECT_EQ(w.specials[2].material, WORLD_GEN_MAT_SPECIAL);

        taxi_world_asset_free(&w);
        // Freeing returns the record to its empty state, which is the state a new load requires.
        EXPECT_TRUE(all_zero(w));
    }
    taxi_world_asset_free(nullptr);
}

// Nearly all cases alter one valid image in a single respect, so that a refusal points to the
// check named by the case. The rest of the test covers records that are already in use and bad
// arguments.
TEST(WorldAsset, DamagedFilesAreRefusedAndTheRecordStaysEmpty)
{
    const world_gen_world gen = world_gen_scene(0);
    const std::vector<uint8_t> good = world_gen_bytes(gen);
    const uint32_t V = static_cast<uint32_t>(gen.vertices.size());
    const uint32_t P = static_cast<uint32_t>(gen.polygons.size());
    const uint32_t M = static_cast<uint32_t>(gen.materials.size());
    const uint32_t G = world_gen_grid_offset(gen);
    const std::vector<uint32_t> cells = world_gen_cell_offsets(gen);
    // The polygon table follows the 20-byte header and the vertices at 16 bytes each. Within a
    // 24-byte polygon the material is byte 0 and the four vertex indices start at byte 8, so the
    // fourth is at byte 14.
    const uint32_t polygon0 = 20 + 16 * V;
    // One cell, and a grid whose 32-bit cell count 65,537 x 0xFFFF0001 would
    // wrap to that one cell: the lookups would then index far past the table.
    const world_gen_world tiny = tiny_world();
    // Modulo 2^32 the row count 0xFFFF0001 equals -65,535, and 65,537 x 65,535 is 2^32 - 1, so the
    // product comes out as 1. The columns are the grid's word at 4 and the rows its word at 8.
    const uint32_t tiny_grid = world_gen_grid_offset(tiny);
    const std::vector<uint8_t> wrapping =
        fixture_poke_u32(fixture_poke_u32(world_gen_bytes(tiny), tiny_grid + 4, 65537), tiny_grid + 8, 0xFFFF0001u);
    // The last cell must hold a list, because its entry count is read at this offset. One entry
    // more then claims two bytes beyond the file's end.
    const uint32_t last_cell = cells.back();
    const uint32_t last_count = taxi_le_u32(good.data() + last_cell);
    // A quadrilateral to damage the fourth corner of.
    uint32_t quad = 0;
    // The scene must contain a quadrilateral, as nothing else ends this search.
    while (gen.polygons[quad].vertex[3] == 0xFFFF)
        ++quad;

    struct {
        const char *name;
        // fixture_truncate takes the number of bytes to cut off, not the number to keep:
        // good.size() - 55 leaves 55 bytes, while 1 leaves a file one byte short. In the file
        // header the words at 4, 8 and 12 are the vertex, polygon and material counts, and the
        // word at 16 is the grid's size. A cell's entries begin 28 bytes after its count.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wrong tag", fixture_poke_u8(good, 0, 'X')},
        {"wrong version", fixture_poke_u8(good, 3, '2')},
        {"55 bytes", fixture_truncate(good, good.size() - 55)},
        {"one byte short", fixture_truncate(good, 1)},
        {"one byte over", fixture_extend(good, 1)},
        {"cut inside the polygon table", fixture_truncate(good, good.size() - (polygon0 + 100))},
        {"no vertices", fixture_poke_u32(good, 4, 0)},
        {"65,536 vertices", fixture_poke_u32(good, 4, 65536)},
        {"no polygons", fixture_poke_u32(good, 8, 0)},
        {"32,769 polygons", fixture_poke_u32(good, 8, 32769)},
        {"257 materials", fixture_poke_u32(good, 12, 257)},
        {"grid size one more", fixture_poke_u32(good, 16, static_cast<uint32_t>(good.size() - G + 1))},
        {"grid size one less", fixture_poke_u32(good, 16, static_cast<uint32_t>(good.size() - G - 1))},
        {"grid tag", fixture_poke_u8(good, G + 3, '2')},
        {"no columns", fixture_poke_u32(good, G + 4, 0)},
        {"no rows", fixture_poke_u32(good, G + 8, 0)},
        {"over a million cells", fixture_poke_u32(fixture_poke_u32(good, G + 4, 1001), G + 8, 1000)},
        {"cell count wraps in 32 bits", wrapping},
        {"zero cell width", fixture_poke_u32(good, G + 12, 0)},
        {"negative cell depth", fixture_poke_u32(good, G + 16, 0xFFFFF800u)},
        {"cell count above 65,535", fixture_poke_u32(good, cells[0], 65536)},
        {"cell list one entry short", fixture_poke_u32(good, cells[0], taxi_le_u32(good.data() + cells[0]) - 1)},
        {"last cell runs past the end", fixture_poke_u32(good, last_cell, last_count + 1)},
        {"cell entry equal to the polygon count", fixture_poke_u16(good, cells[0] + 28, static_cast<uint16_t>(P))},
        {"polygon vertex equal to the vertex count", fixture_poke_u16(good, polygon0 + 8 + 2, static_cast<uint16_t>(V))},
        {"quadrilateral fourth vertex 0xFFFE",
         fixture_poke_u16(good, polygon0 + 24 * quad + 14, 0xFFFE)},
        {"polygon material equal to the material count", fixture_poke_u8(good, polygon0, static_cast<uint8_t>(M))},
    };
    for (const auto &c : cases) {
        taxi_world_asset w;
        std::memset(&w, 0, sizeof w);
        EXPECT_EQ(load_bytes(&w, c.bytes), -1) << c.name;
        EXPECT_TRUE(all_zero(w)) << c.name;
        // Freeing after a refused load must be harmless, so callers need no separate path for it.
        taxi_world_asset_free(&w);
    }

    // A loaded record is never loaded over.
    taxi_world_asset w;
    std::memset(&w, 0, sizeof w);
    ASSERT_EQ(load_bytes(&w, good), 0);
    // This copies pointers only and owns nothing; just w is freed. Had the refused load swapped a
    // buffer, the pointers would differ.
    taxi_world_asset kept = w;
    EXPECT_EQ(load_bytes(&w, good), -1);
    EXPECT_EQ(std::memcmp(&w, &kept, sizeof w), 0);
    taxi_world_asset_free(&w);

    // Nor is a record that holds only a cell table or only special records.
    const uint8_t *held_cell = good.data();
    taxi_world_special held_special{};
    // The partial records point at this test's own locals, so they are never passed to the free
    // function.
    for (int holds = 0; holds < 2; ++holds) {
        taxi_world_asset partial;
        std::memset(&partial, 0, sizeof partial);
        if (holds == 0)
            partial.cells = &held_cell;
        else
            partial.specials = &held_special;
        const taxi_world_asset before = partial;
        EXPECT_EQ(load_bytes(&partial, good), -1) << (holds == 0 ? "cell table" : "specials");
        EXPECT_EQ(std::memcmp(&partial, &before, sizeof partial), 0);
    }

    // w was freed above and is empty again, so the null path and the missing file are refused for
    // their own sake and not because the record is in use.
    EXPECT_EQ(taxi_world_asset_load(nullptr, fixture_asset_path("city1.qvw").c_str()), -1);
    EXPECT_EQ(taxi_world_asset_load(&w, nullptr), -1);
    EXPECT_EQ(taxi_world_asset_load(&w, (fixture_temp_dir() + "/missing.qvw").c_str()), -1);
    EXPECT_TRUE(all_zero(w));
}

TEST(WorldAsset, LimitsSpecialEntriesAndEmptyCellsLoad)
{
    struct {
        const char *name;
        world_gen_world world;
    } cases[] = {{"tiny", tiny_world()}, {"special reference beyond P", tiny_world()}, {"all cells empty", tiny_world()},
                 {"largest counts", tiny_world()}};
    // Entries with the top bit set name specials, not polygons. The loader must not hold them
    // against the polygon count, which is 1 here, and no specials have been loaded yet.
    cases[1].world.cells[0].entries = {0, 0xBFFF, 0x8000, 0};
    cases[2].world.columns = 3;
    cases[2].world.rows = 2;
    // The cell list has to match columns x rows, here 3 x 2 = 6.
    cases[2].world.cells.assign(6, world_gen_cell{true, {}});
    // 65,535 vertices, 32,768 polygons, 256 materials, 1,000 x 1,000 cells;
    // entry 0x7FFF is the last polygon.
    world_gen_world &big = cases[3].world;
    // The count stops at 65,535 because index 0xFFFF is taken as the mark for a missing fourth
    // corner, which leaves 65,534 as the highest usable index.
    big.vertices.resize(65535, world_gen_vertex{5, 6, 7, 8});
    big.polygons.resize(32768, big.polygons[0]);
    // The last polygon uses the highest valid vertex and material, 65,534 of 65,535 and 255 of
    // 256, so a bound that is one too strict would refuse this world.
    big.polygons.back().vertex[0] = 65534;
    big.polygons.back().material = 255;
    big.materials.resize(256);
    big.columns = 1000;
    big.rows = 1000;
    big.cells.assign(1000000, world_gen_cell{true, {}});
    // Only the last cell, column 999 of row 999, holds a list, so the loader has to step over
    // 999,999 empty cells to reach it.
    big.cells[999999] = {false, {0x7FFF, 0}};

    for (const auto &c : cases) {
        taxi_world_asset w;
        std::memset(&w, 0, sizeof w);
        ASSERT_EQ(load_bytes(&w, world_gen_bytes(c.world)), 0) << c.name;
        EXPECT_EQ(w.vertex_count, c.world.vertices.size()) << c.name;
        EXPECT_EQ(w.polygon_count, c.world.polygons.size()) << c.name;
        EXPECT_EQ(w.material_count, c.world.materials.size()) << c.name;
        for (size_t k = 0; k < c.world.cells.size(); ++k) {
            uint32_t n = 0;
            // The entry lookup is called for empty cells too: given a null cell it must return
            // null and a count of zero.
            const uint16_t *entries = taxi_world_cell_entries(w.cells[k], &n);
            if (c.world.cells[k].empty) {
                EXPECT_EQ(w.cells[k], nullptr) << c.name;
                EXPECT_EQ(entries, nullptr);
                EXPECT_EQ(n, 0u);
            } else {
                ASSERT_EQ(n, c.world.cells[k].entries.size()) << c.name;
                EXPECT_EQ(entries[n - 1], c.world.cells[k].entries.back()) << c.name;
            }
        }
        taxi_world_asset_free(&w);
    }
}

TEST(WorldAsset, GridHeaderFieldsComeFromTheirOwnWords)
{
    // Distinct values in every header word, the unread word at 24 included:
    // origin z is the word at 28.
    world_gen_world gen = tiny_world();
    gen.columns = 2;
    gen.rows = 3;
    gen.cell_width = 300;
    gen.cell_depth = 700;
    gen.origin_x = -5000;
    gen.origin_z = 6000;
    // Six cells match the 2 x 3 grid, and only the last one gets a list, so its position shows how
    // much room the empty ones take.
    gen.cells.assign(6, world_gen_cell{true, {}});
    gen.cells[5] = {false, {0}};
    const uint32_t grid = world_gen_grid_offset(gen);
    taxi_world_asset w;
    std::memset(&w, 0, sizeof w);
    // The changed word must neither cause a refusal nor show up in any field checked below.
    ASSERT_EQ(load_bytes(&w, fixture_poke_u32(world_gen_bytes(gen), grid + 24, 0x12345678u)), 0);
    EXPECT_EQ(w.columns, 2u);
    EXPECT_EQ(w.rows, 3u);
    EXPECT_EQ(w.cell_width, 300);
    EXPECT_EQ(w.cell_depth, 700);
    EXPECT_EQ(w.origin_x, -5000);
    EXPECT_EQ(w.origin_z, 6000);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(w.cells[c], nullptr) << c;
    // Cells lie one after another behind the 32-byte grid header, and an empty one takes 4 bytes.
    // Five empty cells therefore put the sixth at 32 + 20 = 52 bytes into the grid.
    EXPECT_EQ(w.cells[5], w.image + grid + 32 + 5 * 4);
    taxi_world_asset_free(&w);
}

TEST(WorldAsset, FileSizeLimitIsThirtyTwoMebibytes)
{
    // A well-formed world of exactly 32 MiB: the tiny world's tables (120
    // bytes), the grid header of 256 cells, 255 cells of 65,535 entries
    // (polygon 0) and one of 62,131. The cells are written in place over a
    // zero-filled file: a count, 24 zero bytes, zero entries.
    world_gen_world gen = tiny_world();
    gen.columns = 256;
    gen.cells.assign(256, world_gen_cell{true, {}});
    const uint32_t grid = world_gen_grid_offset(gen);
    const size_t limit = size_t{32} * 1024 * 1024;
    // The 256 empty cells were written as 4 bytes each. Cutting them off leaves the file ending
    // right after the grid header, where the large cells are to begin.
    std::vector<uint8_t> bytes = fixture_truncate(world_gen_bytes(gen), 256 * 4);
    ASSERT_EQ(bytes.size(), grid + 32u);
    bytes = fixture_extend(std::move(bytes), limit - bytes.size());
    size_t pos = grid + 32;
    // A cell takes 28 + 2n bytes: 131,098 for each of the first 255 and 124,290 for the last. With
    // the 152 bytes before them, that makes 33,554,432, exactly 32 MiB.
    for (int c = 0; c < 256; ++c) {
        const uint32_t n = c < 255 ? 65535 : 62131;
        // Moving the buffer in and out avoids copying 32 MiB for every cell.
        bytes = fixture_poke_u32(std::move(bytes), pos, n);
        pos += 28 + 2 * size_t{n};
    }
    ASSERT_EQ(pos, limit);
    // The word at 16 must equal the number of bytes from the grid to the end of the file, so it
    // has to follow the new length.
    bytes = fixture_poke_u32(std::move(bytes), 16, static_cast<uint32_t>(limit - grid));
    taxi_world_asset w;
    std::memset(&w, 0, sizeof w);
    ASSERT_EQ(load_bytes(&w, bytes), 0);
    EXPECT_EQ(w.image_size, limit);
    taxi_world_asset_free(&w);

    // One entry more in the last cell keeps the file well formed, but two
    // bytes over the limit.
    bytes = fixture_poke_u32(std::move(bytes), limit - (28 + 2 * 62131), 62132);
    bytes = fixture_poke_u32(std::move(bytes), 16, static_cast<uint32_t>(limit + 2 - grid));
    bytes = fixture_extend(std::move(bytes), 2);
    EXPECT_EQ(load_bytes(&w, bytes), -1);
    EXPECT_TRUE(all_zero(w));
}

TEST(WorldAsset, SpecialsReplaceOnSuccessAndStayOnRefusal)
{
    world_gen_world gen = tiny_world();
    // With three materials, a special may name 0 to 2, and 3 is the first value to be refused.
    gen.materials.resize(3);
    // The values follow the order material, x, y, z, first x, second y, second x, first y. They
    // differ within a record, so the checks below would notice swapped fields.
    gen.specials = {{2, 10, 20, 30, -1, -2, -3, -4}, {1, 40, 50, 60, 1, 2, 3, 4}};

    taxi_world_asset w;
    std::memset(&w, 0, sizeof w);
    // Specials need a loaded world, whose material count limits the materials they may name.
    EXPECT_EQ(load_special_bytes(&w, world_gen_special_bytes(gen)), -1) << "no world loaded";
    EXPECT_TRUE(all_zero(w));
    ASSERT_EQ(load_bytes(&w, world_gen_bytes(gen)), 0);

    world_gen_world none = gen;
    none.specials.clear();
    ASSERT_EQ(load_special_bytes(&w, world_gen_special_bytes(none)), 0);
    EXPECT_EQ(w.special_count, 0u);
    // A file with no records is valid and leaves a non-null pointer with count 0, which tells it
    // apart from a world whose specials were never loaded.
    EXPECT_NE(w.specials, nullptr);

    ASSERT_EQ(load_special_bytes(&w, world_gen_special_bytes(gen)), 0);
    ASSERT_EQ(w.special_count, 2u);
    EXPECT_EQ(w.specials[0].material, 2);
    EXPECT_EQ(w.specials[0].y, 20);
    EXPECT_EQ(w.specials[0].first_x, -1);
    EXPECT_EQ(w.specials[0].second_y, -2);
    EXPECT_EQ(w.specials[0].second_x, -3);
    EXPECT_EQ(w.specials[0].first_y, -4);
    EXPECT_EQ(w.specials[1].z, 60);

    // The largest count, 16,384 records, loads.
    world_gen_world full = gen;
    full.specials.resize(16384, gen.specials[1]);
    full.specials.back().x = 77;
    ASSERT_EQ(load_special_bytes(&w, world_gen_special_bytes(full)), 0);
    ASSERT_EQ(w.special_count, 16384u);
    EXPECT_EQ(w.specials[16383].x, 77);
    // Going back to the two records gives the refusals below a known state to preserve.
    ASSERT_EQ(load_special_bytes(&w, world_gen_special_bytes(gen)), 0);

    const std::vector<uint8_t> good = world_gen_special_bytes(gen);
    struct {
        const char *name;
        // The specials file has an 8-byte header with the count at byte 4, then 32-byte records
        // that begin with the material. Byte 8 + 32 is thus the second record's material.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wrong tag", fixture_poke_u8(good, 0, 'X')},
        {"wrong version", fixture_poke_u8(good, 3, '2')},
        {"one byte short", fixture_truncate(good, 1)},
        {"one byte over", fixture_extend(good, 1)},
        {"header cut short", fixture_truncate(good, good.size() - 7)},
        {"count one more than the records", fixture_poke_u32(good, 4, 3)},
        {"count above 16,384", fixture_poke_u32(fixture_truncate(good, good.size() - 8), 4, 16385)},
        {"material equal to the world's count", fixture_poke_u8(good, 8 + 32, 3)},
    };
    // Comparing the pointer, and not just the count, shows that a refused file leaves the earlier
    // records in place.
    const taxi_world_special *kept = w.specials;
    for (const auto &c : cases) {
        EXPECT_EQ(load_special_bytes(&w, c.bytes), -1) << c.name;
        EXPECT_EQ(w.specials, kept) << c.name;
        EXPECT_EQ(w.special_count, 2u) << c.name;
    }
    EXPECT_EQ(taxi_world_asset_load_special(&w, nullptr), -1);
    // A single free clears the world and its specials together.
    taxi_world_asset_free(&w);
    EXPECT_TRUE(all_zero(w));
}
