#pragma once

#include <cstdint>

#include "sim/ai/ai_path.h"
#include "sim/traffic/traffic_grid.h"
#include "sim/traffic/traffic_path.h"

// The traffic assets of a city: its grid and every road the grid refers to,
// loaded from a folder as "<folder>/city<N>-grid.qvg" and
// "<folder>/city<N>-road-<id, 3 digits>.qvrp".

enum {
    TAXI_TRAFFIC_ROAD_SLOTS = 256,  // road ids 0..255
    TAXI_TRAFFIC_PATH_CAPACITY = 1024, // a built path must stay shorter than this
};

struct taxi_traffic_assets {
    taxi_traffic_grid grid;
    taxi_ai_path roads[TAXI_TRAFFIC_ROAD_SLOTS]; // slot i holds road id i; empty slots hold null
    uint32_t road_count;                          // roads loaded
};

// Loads the grid of city 1 or 2 and every road that a used cell's slots name,
// in increasing road id. On success the record's previous contents are freed
// and replaced; -1 (record untouched) for a null argument, another city
// number, a path of 1,024 characters or more, or any file failing.
int taxi_traffic_assets_load(taxi_traffic_assets *assets, const char *folder, uint32_t city);

// Frees the cells and every road's points and zeroes the whole record; a null
// record is ignored.
void taxi_traffic_assets_free(taxi_traffic_assets *assets);
