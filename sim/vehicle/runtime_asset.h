#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/math/rotation.h"
#include "sim/vehicle/vehicle_config.h"

// The driving runtime tables, loaded from the 34,504-byte "QVR1" file.

enum {
    TAXI_RUNTIME_FILE_SIZE = 34504,
    TAXI_RUNTIME_SINE_OFFSET = 4,
    TAXI_RUNTIME_COSINE_OFFSET = 8196,
    TAXI_RUNTIME_NORMAL_OFFSET = 16388,
    TAXI_RUNTIME_ARCTAN_OFFSET = 32774,
    TAXI_RUNTIME_VEHICLE_OFFSET = 33288,
    TAXI_RUNTIME_SPAWN_OFFSET = 34456,
    TAXI_RUNTIME_TRIG_TABLE_BYTES = 8192, // one 4.12 table in the file
    TAXI_NORMAL_ANGLE_ENTRIES = 8193,     // indexed by a 4.12 component + 4,096
    TAXI_NORMAL_ANGLE_BYTES = 2 * TAXI_NORMAL_ANGLE_ENTRIES,
    TAXI_RUNTIME_VEHICLES = 2,
    TAXI_RUNTIME_SPAWNS = 3,
    TAXI_SPAWN_MARKER_SIZE = 16,
};

// A decoded start marker. y is 0x80000000 (height not yet known) until a
// vehicle start grounds it.
struct taxi_spawn_marker {
    int32_t x;
    int32_t y;
    int32_t z;
    uint16_t heading; // 0..4095
    uint16_t zero;
};
static_assert(sizeof(taxi_spawn_marker) == 16);
static_assert(offsetof(taxi_spawn_marker, y) == 4);
static_assert(offsetof(taxi_spawn_marker, z) == 8);
static_assert(offsetof(taxi_spawn_marker, heading) == 12);
static_assert(offsetof(taxi_spawn_marker, zero) == 14);

// The loaded tables (50,884 bytes).
struct taxi_runtime_asset {
    int32_t trig[TAXI_TRIG_ENTRIES];                 // 4,096 sine then 4,096 cosine, 8.8
    int16_t arctan[TAXI_ARCTAN_ENTRIES];             // angle of tangent k / 256, 0..512
    int16_t normal_angles[TAXI_NORMAL_ANGLE_ENTRIES];
    taxi_vehicle_config vehicles[TAXI_RUNTIME_VEHICLES]; // as in the file
    taxi_spawn_marker spawns[TAXI_RUNTIME_SPAWNS];   // one per scene: the two cities, then the third scene
};
static_assert(sizeof(taxi_runtime_asset) == 50884);
static_assert(offsetof(taxi_runtime_asset, arctan) == 32768);
static_assert(offsetof(taxi_runtime_asset, normal_angles) == 33282);
static_assert(offsetof(taxi_runtime_asset, vehicles) == 49668);
static_assert(offsetof(taxi_runtime_asset, spawns) == 50836);

// Loads the runtime file. 0, or -1 with the record untouched (a null argument,
// a file that is not exactly 34,504 bytes, a wrong tag, a vehicle block that
// does not decode).
int taxi_runtime_asset_load(taxi_runtime_asset *tables, const char *path);

// The same from a file image of `size` bytes in memory.
int taxi_runtime_asset_decode(taxi_runtime_asset *tables, const uint8_t *data, size_t size);

// The vehicle block index: 1 for a non-zero flag (the attract demo), else 0.
int taxi_runtime_template_bank(uint8_t flag);

// Decodes a 16-byte marker: x at 4, z at 8, heading = u16 at 12 AND 0x0FFF,
// y = 0x80000000. 0, or -1 (nothing written) for a null pointer or a size
// below 16.
int taxi_spawn_marker_decode(taxi_spawn_marker *marker, const uint8_t *bytes, size_t size);

// Copies the 8,193 little-endian normal-angle words. Returns 8,193, or -1
// (nothing written) for a null pointer or a source shorter than 16,386 bytes.
int taxi_normal_angles_decode(int16_t *table, const uint8_t *words, size_t size);
