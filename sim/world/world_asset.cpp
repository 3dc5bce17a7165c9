/*
 * Turns file images of a world and of its special records into a record of owned buffers. World
 * bytes pass through the header, table and polygon checks, are copied into one image, and have
 * their cells walked there; footprints and then the ground grid are built from the result. A new
 * world is assembled in a local and assigned only at the end, so a refusal leaves the caller's
 * record as it was. Specials come second, because their material indices are checked against the
 * loaded world.
 */
#include "sim/world/world_asset.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "sim/world/world_footprint.h"
#include "sim/world/world_ground_cells.h"

namespace {

// Checks that every polygon names vertices and a material that exist, so
// that no later query or drawing reads beyond the tables.
bool polygons_valid(const uint8_t *table, uint32_t polygons, uint32_t vertices, uint32_t materials)
{
    for (uint32_t p = 0; p < polygons; ++p) {
        const uint8_t *record = table + static_cast<size_t>(p) * TAXI_WORLD_POLYGON_SIZE;
        if (record[0] >= materials)
            return false;
        for (int corner = 0; corner < 4; ++corner) {
            uint16_t index = taxi_le_u16(record + 8 + 2 * corner);
            // 0xFFFF cannot be mistaken for a real vertex, since at most 65535 vertices are
            // allowed and the highest index is 65534. In corners 0 to 2 it therefore fails the
            // range check below.
            if (corner == 3 && index == TAXI_WORLD_POLYGON_TRIANGLE)
                continue;
            if (index >= vertices)
                return false;
        }
    }
    return true;
}

} // namespace

int taxi_world_asset_load(taxi_world_asset *world, const char *path)
{
    // A record that still owns buffers is refused, as the final assignment would overwrite their
    // only pointers. It has to be zeroed or freed first.
    if (!world || !path || world->image || world->cells || world->specials)
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(path, TAXI_WORLD_MIN_FILE, TAXI_WORLD_MAX_FILE, &file) != 0)
        return -1;
    return taxi_world_asset_decode(world, file.data(), file.size());
}

int taxi_world_asset_decode(taxi_world_asset *world, const uint8_t *bytes, size_t bytes_size)
{
    if (!world || !bytes || world->image || world->cells || world->specials || bytes_size < TAXI_WORLD_MIN_FILE ||
        bytes_size > TAXI_WORLD_MAX_FILE)
        return -1;
    const uint8_t *data = bytes;
    const uint64_t size = bytes_size;

    if (std::memcmp(data, "QVW1", 4) != 0)
        return -1;
    uint32_t vertex_count = taxi_le_u32(data + 4);
    uint32_t polygon_count = taxi_le_u32(data + 8);
    uint32_t material_count = taxi_le_u32(data + 12);
    uint32_t grid_size = taxi_le_u32(data + 16);
    // Each table needs at least one entry, and these limits also bound the loops and offsets that
    // follow.
    if (vertex_count < 1 || vertex_count > TAXI_WORLD_MAX_VERTICES || polygon_count < 1 ||
        polygon_count > TAXI_WORLD_MAX_POLYGONS || material_count < 1 || material_count > TAXI_WORLD_MAX_MATERIALS)
        return -1;

    // Table sizes are formed in 64 bits: count times record size never wraps.
    const uint64_t polygons_at = TAXI_WORLD_HEADER_SIZE + uint64_t{TAXI_WORLD_VERTEX_SIZE} * vertex_count;
    const uint64_t materials_at = polygons_at + uint64_t{TAXI_WORLD_POLYGON_SIZE} * polygon_count;
    const uint64_t grid_at = materials_at + uint64_t{TAXI_WORLD_MATERIAL_SIZE} * material_count;
    // The order matters: once grid_at is known not to exceed size, the unsigned subtraction cannot
    // wrap. What remains must hold the grid header and at least one cell's 4-byte count, and must
    // equal the header's grid size exactly.
    if (grid_at > size || size - grid_at < TAXI_WORLD_GRID_HEADER_SIZE + 4 || grid_size != size - grid_at)
        return -1;

    const uint8_t *grid = data + grid_at;
    if (std::memcmp(grid, "QVC1", 4) != 0)
        return -1;
    uint32_t columns = taxi_le_u32(grid + 4);
    uint32_t rows = taxi_le_u32(grid + 8);
    int32_t cell_width = taxi_le_i32(grid + 12);
    int32_t cell_depth = taxi_le_i32(grid + 16);
    int32_t origin_x = taxi_le_i32(grid + 20);
    int32_t origin_z = taxi_le_i32(grid + 28);
    // In 32 bits, 65536 columns by 65536 rows would wrap to 0 and slip under the cell limit.
    const uint64_t cell_count = uint64_t{columns} * rows;
    if (columns == 0 || rows == 0 || cell_count > TAXI_WORLD_MAX_CELLS || cell_width <= 0 || cell_depth <= 0)
        return -1;

    // The footprint and ground grid builders index the vertex and material tables without checks
    // of their own, so this has to pass before they run.
    if (!polygons_valid(data + polygons_at, polygon_count, vertex_count, material_count))
        return -1;

    // The image gets its final place first, so that the cell walk can point
    // straight into it; any refusal from here on frees both buffers.
    uint8_t *image = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size)));
    // Zeroed memory matters here: the walk writes no pointer for an empty cell, which leaves its
    // entry null.
    const uint8_t **cells = static_cast<const uint8_t **>(std::calloc(static_cast<size_t>(cell_count), sizeof *cells));
    if (!image || !cells) {
        std::free(image);
        std::free(cells);
        return -1;
    }
    std::memcpy(image, data, static_cast<size_t>(size));

    uint64_t pos = grid_at + TAXI_WORLD_GRID_HEADER_SIZE;
    bool cells_valid = true;
    for (uint64_t c = 0; c < cell_count && cells_valid; ++c) {
        // pos never passes size, so this subtraction cannot wrap; the same holds for the one
        // below, which runs only once 4 bytes are known to be there.
        if (size - pos < 4) {
            cells_valid = false;
            break;
        }
        uint32_t n = taxi_le_u32(image + pos);
        // An empty cell takes just these 4 bytes. A count of 0 is different: it has the full
        // 28-byte head and gets a non-null pointer.
        if (n == TAXI_WORLD_CELL_EMPTY) {
            pos += 4;
            continue;
        }
        // After the count come 24 bytes and n two-byte entries. With n = 3 that is 30 more bytes,
        // and pos advances by 34 in all.
        if (n > TAXI_WORLD_MAX_CELL_ENTRIES || size - pos - 4 < 24 + 2 * uint64_t{n}) {
            cells_valid = false;
            break;
        }
        const uint8_t *entries = image + pos + TAXI_WORLD_CELL_ENTRIES_OFFSET;
        for (uint32_t e = 0; e < n; ++e) {
            uint16_t entry = taxi_le_u16(entries + 2 * e);
            // Only polygon entries can be checked here. The special records arrive later through a
            // separate call, so their number is not yet known.
            if (!(entry & TAXI_WORLD_ENTRY_SPECIAL) && entry >= polygon_count) {
                cells_valid = false;
                break;
            }
        }
        cells[c] = image + pos;
        pos += TAXI_WORLD_CELL_ENTRIES_OFFSET + 2 * uint64_t{n};
    }
    taxi_world_footprint *footprints = nullptr;
    // The walk must end exactly at the end of the image, so leftover bytes are refused too. Failed
    // cells and a failed footprint allocation both leave the pointer null and share the cleanup
    // below.
    if (cells_valid && pos == size)
        footprints = taxi_world_footprints_build(reinterpret_cast<const taxi_world_vertex *>(image + TAXI_WORLD_HEADER_SIZE),
                                                 reinterpret_cast<const taxi_world_polygon *>(image + polygons_at),
                                                 polygon_count,
                                                 reinterpret_cast<const taxi_world_material *>(image + materials_at));
    if (!footprints) {
        std::free(image);
        std::free(cells);
        return -1;
    }

    taxi_world_asset loaded;
    // Zeroing also leaves the specials null with a count of 0, the state of a world whose specials
    // have not been loaded.
    std::memset(&loaded, 0, sizeof loaded);
    loaded.image = image;
    loaded.image_size = size;
    // The header and all three record sizes are multiples of 4, so every table starts 4-aligned
    // within the malloc buffer and can be read through its struct type.
    loaded.vertices = reinterpret_cast<const taxi_world_vertex *>(image + TAXI_WORLD_HEADER_SIZE);
    loaded.polygons = reinterpret_cast<const taxi_world_polygon *>(image + polygons_at);
    loaded.materials = reinterpret_cast<const taxi_world_material *>(image + materials_at);
    loaded.cells = cells;
    loaded.vertex_count = vertex_count;
    loaded.polygon_count = polygon_count;
    loaded.material_count = material_count;
    loaded.columns = columns;
    loaded.rows = rows;
    loaded.cell_width = cell_width;
    loaded.cell_depth = cell_depth;
    loaded.origin_x = origin_x;
    loaded.origin_z = origin_z;
    loaded.footprints = footprints;
    // Without its ground grid (no room for it, or too many cell entries) a
    // world still answers every query, by walking its cells' polygons.
    loaded.ground_cells = taxi_world_ground_cells_build(&loaded);
    *world = loaded;
    return 0;
}

int taxi_world_asset_load_special(taxi_world_asset *world, const char *path)
{
    if (!world || !path || !world->image || !world->materials)
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(path, TAXI_WORLD_SPECIAL_HEADER_SIZE, TAXI_WORLD_MAX_SPECIAL_FILE, &file) != 0)
        return -1;
    return taxi_world_asset_decode_special(world, file.data(), file.size());
}

int taxi_world_asset_decode_special(taxi_world_asset *world, const uint8_t *bytes, size_t size)
{
    if (!world || !bytes || !world->image || !world->materials || size < TAXI_WORLD_SPECIAL_HEADER_SIZE ||
        size > TAXI_WORLD_MAX_SPECIAL_FILE)
        return -1;
    if (std::memcmp(bytes, "QVS1", 4) != 0)
        return -1;
    uint32_t count = taxi_le_u32(bytes + 4);
    // The size must match exactly: 3 records need 8 + 3 x 32 = 104 bytes.
    if (count > TAXI_WORLD_MAX_SPECIALS ||
        size != TAXI_WORLD_SPECIAL_HEADER_SIZE + uint64_t{count} * TAXI_WORLD_SPECIAL_SIZE)
        return -1;
    const uint8_t *records = bytes + TAXI_WORLD_SPECIAL_HEADER_SIZE;
    for (uint32_t i = 0; i < count; ++i) {
        // The material index is the first byte of a record.
        if (records[size_t{i} * TAXI_WORLD_SPECIAL_SIZE] >= world->material_count)
            return -1;
    }
    // At least one record's room, so that loaded specials are never a null
    // pointer even when there are none.
    size_t room = size_t{count ? count : 1} * TAXI_WORLD_SPECIAL_SIZE;
    taxi_world_special *specials = static_cast<taxi_world_special *>(std::calloc(1, room));
    if (!specials)
        return -1;
    if (count)
        std::memcpy(specials, records, size_t{count} * TAXI_WORLD_SPECIAL_SIZE);
    // The old specials go only after every check and the allocation have succeeded, so a failure
    // keeps them. Pointers into the old array are invalid from here on.
    std::free(world->specials);
    world->specials = specials;
    world->special_count = count;
    return 0;
}

void taxi_world_asset_free(taxi_world_asset *world)
{
    if (!world)
        return;
    std::free(world->specials);
    taxi_world_ground_cells_free(world->ground_cells);
    std::free(world->footprints);
    std::free(world->cells);
    std::free(world->image);
    // The table pointers lead into the freed image, so they are cleared rather than freed. The
    // zeroed record can be loaded again, and freeing it twice does nothing.
    std::memset(world, 0, sizeof *world);
}
