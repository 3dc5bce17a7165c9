#pragma once

#include <cstdint>

// A path record: an owned array of 16-byte points and their count. The
// attract driver's path holds AI path points; each traffic road slot holds
// the road's taxi_road_point array (sim/traffic_path.h) in the same record.
struct taxi_ai_path {
    void *points;    // malloc-owned; null when empty
    uint64_t count;
};
static_assert(sizeof(taxi_ai_path) == 16);

// Frees the points and clears the pointer; the count is left as it is. A null
// record is ignored.
void taxi_ai_path_free(taxi_ai_path *path);
