#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The loaded world of a scene: the "QVW1" file image with its vertex, polygon
// and material tables and its "QVC1" collision cell grid, plus the "QVS1"
// special records. The tables are used in place: the record's table pointers
// point into the image, so the typed records below are the file's own bytes
// (little-endian, which the host must be).
static_assert(std::endian::native == std::endian::little, "world records are read in place as little-endian");

enum {
    TAXI_WORLD_HEADER_SIZE = 20,
    TAXI_WORLD_VERTEX_SIZE = 16,
    TAXI_WORLD_POLYGON_SIZE = 24,
    TAXI_WORLD_MATERIAL_SIZE = 28,
    TAXI_WORLD_GRID_HEADER_SIZE = 32,
    TAXI_WORLD_SPECIAL_SIZE = 32,
    TAXI_WORLD_SPECIAL_HEADER_SIZE = 8,

    TAXI_WORLD_MIN_FILE = 56,
    TAXI_WORLD_MAX_FILE = 32 * 1024 * 1024,
    TAXI_WORLD_MAX_VERTICES = 65535,
    TAXI_WORLD_MAX_POLYGONS = 32768,
    TAXI_WORLD_MAX_MATERIALS = 256,
    TAXI_WORLD_MAX_CELLS = 1000000,
    TAXI_WORLD_MAX_CELL_ENTRIES = 65535,
    TAXI_WORLD_MAX_SPECIALS = 16384,
    TAXI_WORLD_MAX_SPECIAL_FILE = TAXI_WORLD_SPECIAL_HEADER_SIZE + TAXI_WORLD_MAX_SPECIALS * TAXI_WORLD_SPECIAL_SIZE,

    // A non-empty cell: u32 entry count, 24 unread bytes, then the u16 entries.
    TAXI_WORLD_CELL_ENTRIES_OFFSET = 28,
    TAXI_WORLD_CELL_EMPTY = 0xFFFFFFFF,
    // Cell entry bits: 15 clear = polygon index; 15 set = special reference,
    // bits 0-13 its index and bit 14 a reference the frame builder skips.
    TAXI_WORLD_ENTRY_SPECIAL = 0x8000,
    TAXI_WORLD_ENTRY_SKIP = 0x4000,
    TAXI_WORLD_ENTRY_SPECIAL_INDEX = 0x3FFF,

    TAXI_WORLD_POLYGON_TRIANGLE = 0xFFFF, // fourth vertex index of a triangle
    TAXI_WORLD_POLYGON_TWO_SIDED = 0x01,  // polygon flag bit 0

    TAXI_WORLD_MATERIAL_SOLID = 0x01,     // material flag bit 0: a wall, not drawn
    TAXI_WORLD_MATERIAL_HIDDEN = 0x08,    // bit 3: not drawn
    TAXI_WORLD_MATERIAL_SHADED = 0x80,    // bit 7: untextured polygons drawn per-vertex shaded
    TAXI_WORLD_MATERIAL_UNTEXTURED = 255, // texture index of an untextured material
};

// World vertex: position and a 16-bit cyclic surface phase (0..65,535).
struct taxi_world_vertex {
    int32_t x;
    int32_t y; // height
    int32_t z;
    int32_t phase;
};
static_assert(sizeof(taxi_world_vertex) == TAXI_WORLD_VERTEX_SIZE);
static_assert(offsetof(taxi_world_vertex, y) == 4);
static_assert(offsetof(taxi_world_vertex, z) == 8);
static_assert(offsetof(taxi_world_vertex, phase) == 12);

// World polygon: a triangle (fourth index 0xFFFF) or a quadrilateral split
// along the diagonal 0-2 into (0, 1, 2) and (0, 2, 3). Normals are signed
// bytes with 128 standing for 1.0.
struct taxi_world_polygon {
    uint8_t material;
    uint8_t flags;
    int8_t normal[3];  // first triangle
    int8_t normal2[3]; // second triangle of a quadrilateral
    uint16_t vertex[4];
    uint8_t texture[8]; // (u, v) byte pairs, or four u16 corner values when untextured
};
static_assert(sizeof(taxi_world_polygon) == TAXI_WORLD_POLYGON_SIZE);
static_assert(offsetof(taxi_world_polygon, flags) == 1);
static_assert(offsetof(taxi_world_polygon, normal) == 2);
static_assert(offsetof(taxi_world_polygon, normal2) == 5);
static_assert(offsetof(taxi_world_polygon, vertex) == 8);
static_assert(offsetof(taxi_world_polygon, texture) == 16);

// World material.
struct taxi_world_material {
    uint8_t shades[16];     // pair k = palette indices for shade level k; bytes 14-15 the flat colour word
    uint8_t texture;        // 255 = untextured
    uint8_t frame_count;    // 0 or 1 = still
    uint16_t frame_rate;    // frame = texture + ((time x rate) >> 12) mod frame count
    uint8_t flags;          // TAXI_WORLD_MATERIAL_*
    uint8_t unread[3];
    uint8_t scroll[4];      // texture scroll rates, low and high 16 bits
};
static_assert(sizeof(taxi_world_material) == TAXI_WORLD_MATERIAL_SIZE);
static_assert(offsetof(taxi_world_material, texture) == 16);
static_assert(offsetof(taxi_world_material, frame_count) == 17);
static_assert(offsetof(taxi_world_material, frame_rate) == 18);
static_assert(offsetof(taxi_world_material, flags) == 20);
static_assert(offsetof(taxi_world_material, scroll) == 24);

// Special record: a billboard anchored at a point, with four view-space
// offsets (first corner x at 16, second corner y at 20, second corner x at 24,
// first corner y at 28).
struct taxi_world_special {
    uint8_t material; // below the world's material count
    uint8_t unread[3];
    int32_t x;
    int32_t y;
    int32_t z;
    int32_t first_x;
    int32_t second_y;
    int32_t second_x;
    int32_t first_y;
};
static_assert(sizeof(taxi_world_special) == TAXI_WORLD_SPECIAL_SIZE);
static_assert(offsetof(taxi_world_special, x) == 4);
static_assert(offsetof(taxi_world_special, first_x) == 16);
static_assert(offsetof(taxi_world_special, second_y) == 20);
static_assert(offsetof(taxi_world_special, second_x) == 24);
static_assert(offsetof(taxi_world_special, first_y) == 28);

struct taxi_world_footprint;    // sim/world/world_footprint.h
struct taxi_world_ground_cells; // sim/world/world_ground_cells.h

// The loaded world. All zero is empty; a record with a null image is empty.
// The image, the cell table, the footprints and the specials are owned
// (malloc) buffers that taxi_world_asset_free releases. The cell of a point (x, z) is column
// (x - origin_x) / cell_width and row (z - origin_z) / cell_depth (truncating
// divisions), at cells[row x columns + column].
struct taxi_world_asset {
    uint8_t *image;      // the whole file
    uint64_t image_size; // bytes
    const taxi_world_vertex *vertices;   // into the image
    const taxi_world_polygon *polygons;  // into the image
    const taxi_world_material *materials; // into the image
    // columns x rows pointers into the image, each at a cell's u32 entry
    // count (read it with taxi_world_cell_entries: it may be only 2-aligned),
    // or null for an empty cell.
    const uint8_t **cells;
    uint32_t vertex_count;
    uint32_t polygon_count;
    uint32_t material_count;
    uint32_t columns;
    uint32_t rows;
    int32_t cell_width;
    int32_t cell_depth;
    int32_t origin_x;
    int32_t origin_z;
    taxi_world_special *specials; // null until loaded
    uint32_t special_count;
    // One per polygon, built at load (owned, malloc): where the point
    // queries can pass a polygon over. Null in a record built by hand, whose
    // queries then test every listed polygon.
    taxi_world_footprint *footprints;
    // The ground scan's own grid, built at load from the footprints (owned):
    // the ground, contact and height queries use it while the footprints
    // are there too. Null in a record built by hand, and for a world too
    // large for it, whose queries then walk the cells' polygons.
    taxi_world_ground_cells *ground_cells;
};

// The entries of a cell (a non-null cell table pointer): the u16 entry list,
// with its length in *count. Null (count 0) for a null cell. Inline: every
// point query starts here.
inline const uint16_t *taxi_world_cell_entries(const uint8_t *cell, uint32_t *count)
{
    if (count)
        *count = 0;
    if (!cell || !count)
        return nullptr;
    // The count is little-endian, as the host is (asserted above).
    std::memcpy(count, cell, sizeof *count);
    // Cell records are an even number of bytes long and start at an even
    // offset of the image, so the entry list is 2-aligned.
    return reinterpret_cast<const uint16_t *>(cell + TAXI_WORLD_CELL_ENTRIES_OFFSET);
}

// Loads a world file. 0, or -1 with the record untouched: a null argument, a
// record that already holds an image, cell table or specials, an unreadable
// file, or any fault of the format (size, tags, counts, table or cell
// overruns, polygon, vertex, material or cell entry indices out of range).
int taxi_world_asset_load(taxi_world_asset *world, const char *path);

// The same from a file image of `size` bytes in memory, which the world
// copies (the caller keeps the bytes).
int taxi_world_asset_decode(taxi_world_asset *world, const uint8_t *bytes, size_t size);

// Loads the special records of a loaded world, replacing earlier ones. 0, or
// -1 with the earlier specials kept.
int taxi_world_asset_load_special(taxi_world_asset *world, const char *path);

// The same from a special file image of `size` bytes in memory.
int taxi_world_asset_decode_special(taxi_world_asset *world, const uint8_t *bytes, size_t size);

// Frees the specials, the ground grid, the footprints, the cell table and the image and zeroes the record; a
// null record is ignored.
void taxi_world_asset_free(taxi_world_asset *world);
