/*
 * Builds a city's traffic data in a scratch record, first the grid and then the roads its cells
 * name, and replaces the caller's record only once everything has loaded. A failed load therefore
 * leaves the old city usable.
 */
#include "sim/traffic/traffic_asset.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/path.h"

int taxi_traffic_assets_load(taxi_traffic_assets *assets, const char *folder, uint32_t city)
{
    if (!assets || !folder || (city != 1 && city != 2))
        return -1;
    std::unique_ptr<taxi_traffic_assets> fresh(new (std::nothrow) taxi_traffic_assets);
    if (!fresh)
        return -1;
    // Zeroed first, so that freeing a partly loaded record meets null roads in the slots not yet
    // reached.
    std::memset(fresh.get(), 0, sizeof *fresh);
    char path[TAXI_TRAFFIC_PATH_CAPACITY];
    if (taxi_path_format(path, sizeof path, "%s/city%u-grid.qvg", folder, city) != 0 ||
        taxi_traffic_grid_load(&fresh->grid, path) != 0)
        return -1;

    // Marking ids first loads a road shared by several cells just once.
    bool referenced[TAXI_TRAFFIC_ROAD_SLOTS] = {};
    const uint64_t cells = uint64_t{fresh->grid.columns} * fresh->grid.rows;
    for (uint64_t i = 0; i < cells; ++i) {
        const taxi_traffic_cell &cell = fresh->grid.cells[i];
        const int n = taxi_traffic_cell_slots(&cell);
        for (int k = 0; k < n; ++k)
            referenced[cell.road[k]] = true;
    }
    for (unsigned id = 0; id < TAXI_TRAFFIC_ROAD_SLOTS; ++id) {
        if (!referenced[id])
            continue;
        if (taxi_path_format(path, sizeof path, "%s/city%u-road-%03u.qvrp", folder, city, id) != 0 ||
            taxi_traffic_path_load(&fresh->roads[id], path) != 0) {
            taxi_traffic_assets_free(fresh.get());
            return -1;
        }
        ++fresh->road_count;
    }
    // The caller's record must be zeroed or hold an earlier load, since it is freed here. The copy
    // then takes over the loaded pointers.
    taxi_traffic_assets_free(assets);
    *assets = *fresh;
    return 0;
}

void taxi_traffic_assets_free(taxi_traffic_assets *assets)
{
    if (!assets)
        return;
    taxi_traffic_grid_free(&assets->grid);
    for (taxi_ai_path &road : assets->roads)
        taxi_ai_path_free(&road);
    std::memset(assets, 0, sizeof *assets);
}
