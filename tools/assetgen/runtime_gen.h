#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The driving runtime file ("QVR1", 34,504 bytes): sine and cosine in 4.12,
// the normal-angle and arctangent tables, two vehicle blocks and three spawn
// markers.

struct runtime_gen_tables {
    std::array<int16_t, 4096> sine;   // round(4096 sin(2 pi a / 4096))
    std::array<int16_t, 4096> cosine; // round(4096 cos(2 pi a / 4096))
    std::array<int16_t, 8193> normal_angles; // entry c + 4096: asin(c / 4096) in 4,096ths of a turn
    std::array<int16_t, 257> arctan;  // round(atan(k / 256) 2048 / pi)
    std::array<std::array<uint8_t, 584>, 2> vehicles;
    std::array<std::array<uint8_t, 16>, 3> spawns;
};

// A vehicle block that drives: an automatic five-speed car driven through the
// second tyre, peak torque at 5,000 rpm, rev limit 6,500, top speed about
// 170 km/h (well under the 267 km/h at which top gear reaches the rev limit). Bank 1, the attract
// demo's car, revs a little lower.
std::array<uint8_t, 584> runtime_gen_vehicle_block(int bank);

// A 16-byte spawn marker in file form.
std::array<uint8_t, 16> runtime_gen_spawn_marker(int32_t x, int32_t z, uint16_t heading);

// The generated tables, with each scene's spawn marker.
runtime_gen_tables runtime_gen_default();

std::vector<uint8_t> runtime_gen_bytes(const runtime_gen_tables &tables);

// Writes "driving.qvr".
int runtime_gen_write(assetgen_output *out);
