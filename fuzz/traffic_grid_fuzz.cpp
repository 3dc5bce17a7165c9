/*
 * Decodes arbitrary bytes as a traffic grid and, if accepted, makes sixteen spawn selections
 * across it before freeing it.
 */
#include <cstddef>
#include <cstdint>

#include "sim/traffic/traffic_grid.h"

// A grid that loads answers look-ups over its whole area.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_traffic_grid grid{};
    if (taxi_traffic_grid_decode(&grid, data, size) != 0)
        return 0;
    for (int i = 0; i < 16; ++i) {
        // Quarter steps from the origin, in 64 bits until the final cast: i = 6 lands halfway
        // across and a quarter deep.
        const int64_t x = int64_t{grid.origin_x} + int64_t{grid.cell_width} * (i % 4) * grid.columns / 4;
        const int64_t z = int64_t{grid.origin_z} + int64_t{grid.cell_depth} * (i / 4) * grid.rows / 4;
        taxi_traffic_spawn_choice choice;
        taxi_traffic_grid_select(&grid, static_cast<int32_t>(x), static_cast<int32_t>(z), i, &choice);
    }
    taxi_traffic_grid_free(&grid);
    return 0;
}
