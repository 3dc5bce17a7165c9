#include <cstddef>
#include <cstdint>

#include "common/wrap.h"
#include "sim/world/world_asset.h"
#include "sim/world/world_query.h"

// A world that loads must be safe to query: the ground and obstacle scans of
// the first cells read the polygon, vertex and material tables the load
// checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_world_asset world{};
    if (taxi_world_asset_decode(&world, data, size) != 0)
        return 0;
    const uint64_t cells = uint64_t{world.columns} * world.rows;
    for (uint64_t c = 0; c < cells && c < 16; ++c) {
        const int32_t column = taxi_i32(static_cast<uint32_t>(c % world.columns));
        const int32_t row = taxi_i32(static_cast<uint32_t>(c / world.columns));
        const int32_t x = taxi_wrap_add(taxi_wrap_mul(column, world.cell_width), world.cell_width / 2);
        const int32_t z = taxi_wrap_add(taxi_wrap_mul(row, world.cell_depth), world.cell_depth / 2);
        const taxi_point point = {taxi_wrap_add(world.origin_x, x), 0x40000000, taxi_wrap_add(world.origin_z, z)};
        taxi_ground_result ground{};
        taxi_world_asset_ground(&world, &point, &ground);
        taxi_obstacle_result obstacle{};
        taxi_world_asset_obstacle(&world, &point, &obstacle);
    }
    taxi_world_asset_free(&world);
    return 0;
}
