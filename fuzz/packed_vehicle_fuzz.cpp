#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/flat_ground.h"
#include "sim/vehicle/packed_vehicle.h"

// A vehicle block taken into the packed record: the template steps, then a
// whole packed start of a drive from it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto packed = std::make_unique<taxi_vehicle_packed>();
    taxi_vehicle_template_load(packed.get(), TAXI_VEHICLE_PACKED_RECORD, data, size);
    taxi_vehicle_template_prepare(packed.get(), TAXI_VEHICLE_PACKED_RECORD, data, size);

    auto start = std::make_unique<taxi_vehicle_packed>();
    taxi_vehicle vehicle{};
    taxi_drive_context context{};
    uint32_t random_state = 12345;
    taxi_spawn_marker marker{};
    marker.y = static_cast<int32_t>(0x80000000u);
    taxi_vehicle_placement placement{};
    taxi_vehicle_start_gameplay(&vehicle, &context, start.get(), &random_state, &marker, data, size, 0, 0,
                                fuzz_flat_ground, nullptr, &placement);
    return 0;
}
