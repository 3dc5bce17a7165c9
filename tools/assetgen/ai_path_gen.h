#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The attract AI paths "ai/<city>-path.qva" ("QVA1"): a u32 point count and
// points of 16 bytes (u32 path parameter, i32 x, i32 z, 4 free bytes). The
// generated path runs once round a city's ring road in the direction in
// which the ground's surface phase rises (north side eastward, east side
// southward, and so on), with rounded corners.

struct ai_path_gen_point {
    uint32_t parameter; // 0..65,536, rising
    int32_t x;
    int32_t z;
    uint32_t spare;     // not read; the generator writes the point's number
};

// How a ring path is laid out, in world units and path parameter steps.
struct ai_path_gen_ring {
    int32_t size;       // side of the square city
    int32_t inset;      // centre line from the city's west, north and east edges
    int32_t south_inset; // from the south edge
    int32_t radius;     // corner radius of the centre line
    uint32_t step;      // parameter steps between points (a divisor of 65,536)
    uint32_t lead;      // a point's place runs this many phase steps ahead of its parameter
};

// The ring of a city scene (0 "city1", 1 "city2").
ai_path_gen_ring ai_path_gen_city_ring(int scene);

// The points of a ring: parameters 0, step, ..., 65,536; the point at
// parameter p stands where the ray from the city centre at surface phase
// p + lead meets the centre line (the last point repeats the first).
std::vector<ai_path_gen_point> ai_path_gen_points(const ai_path_gen_ring &ring);

// File bytes of a point list (any list: tests build faulty ones).
std::vector<uint8_t> ai_path_gen_bytes(const std::vector<ai_path_gen_point> &points);

// Step: writes ai/city1-path.qva and ai/city2-path.qva.
int ai_path_gen_write(assetgen_output *out);
