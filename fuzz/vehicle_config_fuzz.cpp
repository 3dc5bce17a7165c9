#include <cstddef>
#include <cstdint>

#include "fuzz/flat_ground.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/vehicle/vehicle_config.h"
#include "sim/vehicle/vehicle_start.h"

// A vehicle block as the runtime file holds it: decoded, then a vehicle
// started from it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_vehicle_template decoded;
    if (taxi_vehicle_config_decode(&decoded, data, size) != 0)
        return 0;
    taxi_spawn_marker marker{};
    marker.y = static_cast<int32_t>(0x80000000u);
    taxi_vehicle vehicle{};
    taxi_drive_context context{};
    taxi_simulation_start(&vehicle, &context, data, size, &marker, 0, fuzz_flat_ground, nullptr);
    return 0;
}
