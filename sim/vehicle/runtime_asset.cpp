/*
 * Turns the runtime file image into one table record. Loading from a path reads the whole file
 * into a temporary buffer and hands it to the in-memory decoder, which checks size and tag first
 * and then fills a scratch record section by section from fixed offsets. The caller's record is
 * assigned only after the last section has decoded.
 */
#include "sim/vehicle/runtime_asset.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/file.h"
#include "common/le.h"

int taxi_normal_angles_decode(int16_t *table, const uint8_t *words, size_t size)
{
    if (!table || !words || size < TAXI_NORMAL_ANGLE_BYTES)
        return -1;
    // A component of -4,096 lands on entry 0, zero on 4,096 and +4,096 on 8,192, hence the odd
    // entry count.
    for (int i = 0; i < TAXI_NORMAL_ANGLE_ENTRIES; ++i)
        table[i] = taxi_le_i16(words + 2 * i);
    return TAXI_NORMAL_ANGLE_ENTRIES;
}

int taxi_spawn_marker_decode(taxi_spawn_marker *marker, const uint8_t *bytes, size_t size)
{
    if (!marker || !bytes || size < TAXI_SPAWN_MARKER_SIZE)
        return -1;
    marker->x = taxi_le_i32(bytes + 4);
    marker->y = static_cast<int32_t>(0x80000000u); // height not yet known
    marker->z = taxi_le_i32(bytes + 8);
    // The mask wraps the angle into one turn: a stored 0x1234 becomes 0x0234, or 564.
    marker->heading = static_cast<uint16_t>(taxi_le_u16(bytes + 12) & 0x0FFF);
    marker->zero = 0;
    return 0;
}

int taxi_runtime_template_bank(uint8_t flag)
{
    return flag != 0 ? 1 : 0;
}

int taxi_runtime_asset_load(taxi_runtime_asset *tables, const char *path)
{
    if (!tables || !path)
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(path, TAXI_RUNTIME_FILE_SIZE, TAXI_RUNTIME_FILE_SIZE, &file) != 0)
        return -1;
    return taxi_runtime_asset_decode(tables, file.data(), file.size());
}

int taxi_runtime_asset_decode(taxi_runtime_asset *tables, const uint8_t *data, size_t size)
{
    // The exact size makes every fixed offset below in range: the last marker ends at 34,456 + 3 x
    // 16 = 34,504.
    if (!tables || !data || size != TAXI_RUNTIME_FILE_SIZE || std::memcmp(data, "QVR1", 4) != 0)
        return -1;
    // Heap scratch, freed on every return, so a failure halfway leaves the caller's tables as they
    // were.
    std::unique_ptr<taxi_runtime_asset> work(new (std::nothrow) taxi_runtime_asset);
    if (!work)
        return -1;
    std::memset(work.get(), 0, sizeof *work);

    // Tested with < 0 because a decoder may return its entry count on success, as the normal-angle
    // one does.
    if (taxi_trig_decode(work->trig, data + TAXI_RUNTIME_SINE_OFFSET, data + TAXI_RUNTIME_COSINE_OFFSET) < 0 ||
        taxi_normal_angles_decode(work->normal_angles, data + TAXI_RUNTIME_NORMAL_OFFSET, TAXI_NORMAL_ANGLE_BYTES) < 0 ||
        taxi_angle_table_decode(work->arctan, data + TAXI_RUNTIME_ARCTAN_OFFSET) < 0)
        return -1;

    // The blocks are kept as stored; decoding them here only proves that a
    // vehicle can be started from each.
    for (int v = 0; v < TAXI_RUNTIME_VEHICLES; ++v) {
        std::memcpy(work->vehicles[v].bytes, data + TAXI_RUNTIME_VEHICLE_OFFSET + v * TAXI_VEHICLE_CONFIG_SIZE,
                    TAXI_VEHICLE_CONFIG_SIZE);
        taxi_vehicle_template scratch;
        if (taxi_vehicle_config_decode(&scratch, work->vehicles[v].bytes, TAXI_VEHICLE_CONFIG_SIZE) != 0)
            return -1;
    }
    for (int s = 0; s < TAXI_RUNTIME_SPAWNS; ++s) {
        if (taxi_spawn_marker_decode(&work->spawns[s], data + TAXI_RUNTIME_SPAWN_OFFSET + s * TAXI_SPAWN_MARKER_SIZE,
                                     TAXI_SPAWN_MARKER_SIZE) != 0)
            return -1;
    }
    *tables = *work;
    return 0;
}
