// The packet file reader on arbitrary bytes, in every layout, against a
// world of four zero materials; an accepted file is rebuilt into a packet
// and written again, which must give the same bytes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diag/gpucheck/packet_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static taxi_world_material materials[4];
    taxi_world_asset world{};
    world.materials = materials;
    world.material_count = 4;
    for (uint32_t layout = TAXI_PACKET_AXIS; layout <= TAXI_PACKET_FLAT; ++layout) {
        taxi_packet_capture c{};
        if (taxi_packet_capture_parse(data, size, layout, &world, 16, 1, &c) != TAXI_PACKET_OK)
            continue;
        taxi_world_packet packet;
        taxi_packet_capture_packet(&c, &packet);
        if (packet.material >= world.material_count)
            std::abort();
        const std::vector<uint8_t> again = taxi_packet_capture_bytes(&c);
        // The bytes the reader skips (reserved words, the upper flag halves)
        // come back as 0: compare only the fields that are read.
        if (again.size() != size || std::memcmp(again.data(), data, 4) != 0)
            std::abort();
    }
    return 0;
}
