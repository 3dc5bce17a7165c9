#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "sim/traffic/traffic_path.h"

// A road that loads can be driven: a cursor placed on it and advanced.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_ai_path road{};
    if (taxi_traffic_path_decode(&road, data, size) != 0)
        return 0;
    taxi_road_cursor cursor{};
    if (taxi_traffic_path_initialize(taxi_road_points(&road), road.count, 0, &cursor) == 0) {
        for (int32_t delta : {1, 7, 1000, -3, 65536, -1000000})
            taxi_traffic_path_advance(taxi_road_points(&road), road.count, delta, &cursor);
    }
    taxi_ai_path_free(&road);
    return 0;
}
