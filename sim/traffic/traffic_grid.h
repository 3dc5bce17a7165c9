#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/ai/ai_path.h"
#include "sim/traffic/traffic_path.h"

// The traffic grid ("QVG1"): a coarse grid over a city whose cells name, for
// the cell under the camera, the roads that may receive a new car and the
// distance along each road at which it appears.

enum {
    TAXI_TRAFFIC_GRID_HEADER_SIZE = 40,
    TAXI_TRAFFIC_CELL_SIZE = 28,
    TAXI_TRAFFIC_GRID_MAX_CELLS = 1048576,
    TAXI_TRAFFIC_CELL_SLOTS = 8,
    TAXI_TRAFFIC_START_UNIT = 4,      // a slot's start distance counts 4 ticks a unit
    TAXI_TRAFFIC_GRID_MIN_FILE = TAXI_TRAFFIC_GRID_HEADER_SIZE + TAXI_TRAFFIC_CELL_SIZE,
    TAXI_TRAFFIC_GRID_MAX_FILE = TAXI_TRAFFIC_GRID_HEADER_SIZE + TAXI_TRAFFIC_CELL_SIZE * TAXI_TRAFFIC_GRID_MAX_CELLS,
};

// A cell as stored (28 bytes). An unused cell (used 0) is zero throughout.
struct taxi_traffic_cell {
    uint32_t used;
    uint8_t road[TAXI_TRAFFIC_CELL_SLOTS];   // road id of each slot
    uint16_t start[TAXI_TRAFFIC_CELL_SLOTS]; // start distance of each slot, in units of 4 ticks
};
static_assert(sizeof(taxi_traffic_cell) == TAXI_TRAFFIC_CELL_SIZE);
static_assert(offsetof(taxi_traffic_cell, road) == 4);
static_assert(offsetof(taxi_traffic_cell, start) == 12);

// The loaded grid. The cell of (x, z) is column (x - origin_x) / cell_width
// and row (z - origin_z) / cell_depth (truncating), at cells[row x columns +
// column].
struct taxi_traffic_grid {
    uint16_t columns;
    uint16_t rows;
    int32_t cell_width;
    int32_t cell_depth;
    int32_t origin_x;
    int32_t origin_z;
    int32_t zero;
    taxi_traffic_cell *cells; // malloc-owned, columns x rows; null when empty
};

// Where a new car appears: the cell, the road and the tick distance along it.
struct taxi_traffic_spawn_choice {
    uint64_t cell;
    uint8_t road;
    int32_t start;  // the slot's start distance x 4
};

// The number of slots of a cell: one more than the last slot whose start is
// not 0 (earlier slots with a start of 0 count); 0 for an unused cell.
int taxi_traffic_cell_slots(const taxi_traffic_cell *cell);

// Loads a grid file. On success the previous cells are freed and replaced;
// -1 (grid untouched) for a wrong tag, a cell count outside 1..1,048,576, a
// cell size that is not positive, an unused cell holding any non-zero byte,
// a short file or any byte after the last cell.
int taxi_traffic_grid_load(taxi_traffic_grid *grid, const char *path);

// The same from a file image of `size` bytes in memory.
int taxi_traffic_grid_decode(taxi_traffic_grid *grid, const uint8_t *bytes, size_t size);

// Frees the cells and zeroes the grid; a null grid is ignored.
void taxi_traffic_grid_free(taxi_traffic_grid *grid);

// The slot of the cell under (x, z) chosen by `choice` (choice modulo the
// slot count, so that consecutive choices cycle through the slots). 1 with
// *out filled; 0 (out untouched) when the point lies outside the grid or the
// cell has no slots; -1 for a null argument, a cell size that is not
// positive, a grid with cells but no cell table, or a negative remainder.
int taxi_traffic_grid_select(const taxi_traffic_grid *grid, int32_t x, int32_t z, int32_t choice,
                             taxi_traffic_spawn_choice *out);

// The look-up, and with 1 the cursor placed at the slot's start on its road
// (roads: the 256 road slots; the cursor's previous contents are the starting
// value of the fields the placing does not set). -1 when placing fails (an
// empty road slot or a broken road); out and cursor are written only with 1.
int taxi_traffic_grid_path_spawn(const taxi_traffic_grid *grid, int32_t x, int32_t z, int32_t choice,
                                 const taxi_ai_path *roads, taxi_traffic_spawn_choice *out,
                                 taxi_road_cursor *cursor);
