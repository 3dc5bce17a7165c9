#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// Worlds ("QVW1" with its "QVC1" cell grid) and their special records
// ("QVS1"). A world is built as a plain description that tests can change
// before turning it into bytes.

struct world_gen_vertex {
    int32_t x, y, z;
    int32_t phase; // surface phase 0..65,535
};

struct world_gen_polygon {
    uint8_t material;
    uint8_t flags;
    int8_t normal[3];
    int8_t normal2[3];
    uint16_t vertex[4]; // fourth 0xFFFF for a triangle
    uint8_t texture[8];
};

struct world_gen_material {
    uint8_t bytes[28];
};

struct world_gen_special {
    uint8_t material;
    int32_t x, y, z;
    int32_t first_x, second_y, second_x, first_y;
};

// One cell: empty (written as 0xFFFFFFFF alone) or an entry list.
struct world_gen_cell {
    bool empty;
    std::vector<uint16_t> entries;
};

struct world_gen_world {
    std::vector<world_gen_vertex> vertices;
    std::vector<world_gen_polygon> polygons;
    std::vector<world_gen_material> materials;
    uint32_t columns, rows;
    int32_t cell_width, cell_depth;
    int32_t origin_x, origin_z;
    std::vector<world_gen_cell> cells; // columns x rows, row-major
    std::vector<world_gen_special> specials;
};

// Where a vehicle starts in a scene: over ground, on a road.
struct world_gen_spawn {
    int32_t x, z;
    uint16_t heading; // 4,096 to a turn, 0 along +z, 1,024 along +x
};

enum {
    WORLD_GEN_SCENES = 3, // 0 "city1", 1 "city2", 2 "startup"
};

// Scene names in scene-number order, as the files are named.
extern const char *const world_gen_scene_names[WORLD_GEN_SCENES];

// The world of a scene. The two cities are street grids over 550 metres a
// side: a perimeter wall, a ring road 24 m wide, blocks of four buildings
// between 16 m cross streets, a few blocks left open as squares with a pool
// in the middle, ramps and street lamps; the first city has two flat-coloured
// banners by the start for the views its first fare is seen from. The
// start-up scene is the same plan with one block. Flat ground at height 0;
// the vertex phases rise round the centre along the ring road.
world_gen_world world_gen_scene(int scene);
// The scene start: on the west ring road, facing north.
world_gen_spawn world_gen_scene_spawn(int scene);
// A second start per scene, for driving tests: on the south ring road, short
// of the ramp and driving east toward it, so that a straight drive runs up
// the ramp, jumps off its end, lands and meets the east wall.
world_gen_spawn world_gen_scene_ramp_spawn(int scene);

// The street plan of a scene, for the generators that lay roads and paths
// over it. Along either axis: the wall, the ring road, then the blocks with a
// cross street between each two, the ring road and the wall again.
struct world_gen_plan {
    int32_t size;   // side of the square city
    int32_t wall;   // perimeter wall thickness
    int32_t ring;   // ring road width
    int32_t street; // cross street width
    int32_t block;  // block side
    int blocks;     // blocks per side
};
world_gen_plan world_gen_scene_plan(int scene);
// The first edge (x or z) of block k of a plan.
inline int32_t world_gen_block_start(const world_gen_plan &p, int k)
{
    return p.wall + p.ring + k * (p.block + p.street);
}

// Material indices of the generated scenes.
enum {
    WORLD_GEN_MAT_ROAD = 0,
    WORLD_GEN_MAT_PAVEMENT,
    WORLD_GEN_MAT_WALL_SOLID,   // solid: collision only, not drawn
    WORLD_GEN_MAT_WALL_FACE,    // the drawn face of a wall
    WORLD_GEN_MAT_ROOF,
    WORLD_GEN_MAT_RAMP,
    WORLD_GEN_MAT_SPECIAL,
    WORLD_GEN_MAT_WATER,        // scrolling texture
    WORLD_GEN_MAT_SIGN,         // the overhead sign at the start
    WORLD_GEN_MATERIALS,
};

enum {
    WORLD_GEN_POLYGON_TWO_SIDED = 0x01, // polygon flag bit 0
};

// Adds every polygon's index to the cells its x-z bounds overlap (a far edge
// that lies on a cell boundary does not reach into the next cell; bounds of
// no width reach the cell they lie in) and every special's to the cell of
// its anchor; replaces the world's cells.
// With `far_edges` a polygon reaches every cell its bounds touch, far edges
// included, as the compact test cities are listed.
void world_gen_fill_cells(world_gen_world *world, bool far_edges = false);

// File bytes.
std::vector<uint8_t> world_gen_bytes(const world_gen_world &world);
std::vector<uint8_t> world_gen_special_bytes(const world_gen_world &world);

// Byte offsets inside a world file built from `world`: the grid section and
// the first byte of each cell record (for tests that damage a file).
uint32_t world_gen_grid_offset(const world_gen_world &world);
std::vector<uint32_t> world_gen_cell_offsets(const world_gen_world &world);

// Writes "<scene>.qvw" and "<scene>-special.qvs" for every scene.
int world_gen_write(assetgen_output *out);
