/*
 * Holds a grid of map cells, each listing road starts where a traffic car can be placed. Decoding
 * checks a whole file image and builds a new grid before it replaces the caller's. A spawn request
 * turns a world position into a cell, uses the caller's choice number to pick one of its slots,
 * and has the path code place a cursor on that road. Selecting returns 1 for a slot, 0 for nowhere
 * to spawn and -1 for bad input, and the path spawn passes the last two on unchanged.
 */
#include "sim/traffic/traffic_grid.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "common/wrap.h"

int taxi_traffic_cell_slots(const taxi_traffic_cell *cell)
{
    if (!cell || cell->used == 0)
        return 0;
    // The count runs to the last nonzero start, so gaps before it are included: starts of 5, 0, 9
    // and then zeros give 3, and the middle slot can still be picked.
    for (int k = TAXI_TRAFFIC_CELL_SLOTS; k > 0; --k)
        if (cell->start[k - 1] != 0)
            return k;
    return 0;
}

int taxi_traffic_grid_load(taxi_traffic_grid *grid, const char *path)
{
    if (!grid || !path)
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(path, TAXI_TRAFFIC_GRID_MIN_FILE, TAXI_TRAFFIC_GRID_MAX_FILE, &file) != 0)
        return -1;
    return taxi_traffic_grid_decode(grid, file.data(), file.size());
}

int taxi_traffic_grid_decode(taxi_traffic_grid *grid, const uint8_t *bytes, size_t size)
{
    if (!grid || !bytes || size < TAXI_TRAFFIC_GRID_MIN_FILE || size > TAXI_TRAFFIC_GRID_MAX_FILE)
        return -1;
    taxi_le_cursor in;
    taxi_le_cursor_init(&in, bytes, size);
    if (!taxi_le_cursor_tag(&in, "QVG1"))
        return -1;
    // Everything is built in this local, so a failure leaves the caller's grid as it was.
    taxi_traffic_grid fresh{};
    fresh.columns = taxi_le_cursor_u16(&in);
    fresh.rows = taxi_le_cursor_u16(&in);
    fresh.cell_width = taxi_le_cursor_i32(&in);
    fresh.cell_depth = taxi_le_cursor_i32(&in);
    fresh.origin_x = taxi_le_cursor_i32(&in);
    taxi_le_cursor_skip(&in, 4); // not read
    fresh.origin_z = taxi_le_cursor_i32(&in);
    taxi_le_cursor_skip(&in, 12); // not read
    // The product is taken in 64 bits because two 16-bit factors can exceed a signed 32-bit int.
    // Requiring the remaining bytes to match the cell count exactly ties the allocation below to
    // the real file size.
    const uint64_t cells = uint64_t{fresh.columns} * fresh.rows;
    if (in.failed || cells < 1 || cells > TAXI_TRAFFIC_GRID_MAX_CELLS || fresh.cell_width <= 0 ||
        fresh.cell_depth <= 0 || taxi_le_cursor_remaining(&in) != cells * TAXI_TRAFFIC_CELL_SIZE)
        return -1;

    fresh.cells = static_cast<taxi_traffic_cell *>(std::malloc(cells * sizeof(taxi_traffic_cell)));
    if (!fresh.cells)
        return -1;
    for (uint64_t i = 0; i < cells; ++i) {
        taxi_traffic_cell &c = fresh.cells[i];
        c.used = taxi_le_cursor_u32(&in);
        bool any = false;
        for (int k = 0; k < TAXI_TRAFFIC_CELL_SLOTS; ++k) {
            c.road[k] = taxi_le_cursor_u8(&in);
            any = any || c.road[k] != 0;
        }
        for (int k = 0; k < TAXI_TRAFFIC_CELL_SLOTS; ++k) {
            c.start[k] = taxi_le_cursor_u16(&in);
            any = any || c.start[k] != 0;
        }
        // A cell marked unused must have only zero roads and starts, otherwise the whole file is
        // rejected.
        if (c.used == 0 && any) {
            std::free(fresh.cells);
            return -1;
        }
    }
    if (in.failed || taxi_le_cursor_remaining(&in) != 0) {
        std::free(fresh.cells);
        return -1;
    }
    // Frees the cells of the previous grid, so the caller must pass a zeroed grid or one loaded
    // earlier, not uninitialised memory. Ownership of the new cells then moves to the caller's
    // grid.
    taxi_traffic_grid_free(grid);
    *grid = fresh;
    return 0;
}

void taxi_traffic_grid_free(taxi_traffic_grid *grid)
{
    if (!grid)
        return;
    std::free(grid->cells);
    // Clearing the pointer makes a second call free null, and the zero cell sizes make a later
    // select return -1.
    std::memset(grid, 0, sizeof *grid);
}

int taxi_traffic_grid_select(const taxi_traffic_grid *grid, int32_t x, int32_t z, int32_t choice,
                             taxi_traffic_spawn_choice *out)
{
    if (!grid || !out || grid->cell_width <= 0 || grid->cell_depth <= 0)
        return -1;
    // Null cells are accepted only for a grid without columns or rows, where the range test below
    // returns 0 before any cell is read.
    if (!grid->cells && grid->columns != 0 && grid->rows != 0)
        return -1;
    // Truncating divisions: up to one cell left of or before the origin still
    // falls into column or row 0.
    const int32_t column = taxi_wrap_sub(x, grid->origin_x) / grid->cell_width;
    // With a depth of 100, an offset of -99 gives row 0, while -100 gives -1 and is turned away.
    const int32_t row = taxi_wrap_sub(z, grid->origin_z) / grid->cell_depth;
    if (column < 0 || row < 0 || column >= grid->columns || row >= grid->rows)
        return 0;
    const uint64_t index = uint64_t(row) * grid->columns + uint64_t(column);
    const taxi_traffic_cell &cell = grid->cells[index];
    const int n = taxi_traffic_cell_slots(&cell);
    if (n == 0)
        return 0;
    const int32_t slot = choice % n;
    // The remainder takes the sign of the choice: with 3 slots, -5 gives -2 and is refused, but -6
    // gives 0 and passes.
    if (slot < 0)
        return -1;
    out->cell = index;
    out->road = cell.road[slot];
    out->start = int32_t{cell.start[slot]} * TAXI_TRAFFIC_START_UNIT;
    return 1;
}

int taxi_traffic_grid_path_spawn(const taxi_traffic_grid *grid, int32_t x, int32_t z, int32_t choice,
                                 const taxi_ai_path *roads, taxi_traffic_spawn_choice *out,
                                 taxi_road_cursor *cursor)
{
    if (!grid || !roads || !out || !cursor)
        return -1;
    taxi_traffic_spawn_choice found;
    const int selected = taxi_traffic_grid_select(grid, x, z, choice, &found);
    if (selected != 1)
        return selected;
    // The road id is used directly as an index, so the caller's array must cover every id stored
    // in the grid.
    const taxi_ai_path &road = roads[found.road];
    // Both outputs are written only after the placement succeeds.
    taxi_road_cursor placed = *cursor;
    if (taxi_traffic_path_initialize(taxi_road_points(&road), road.count, found.start, &placed) != 0)
        return -1;
    *out = found;
    *cursor = placed;
    return 1;
}
