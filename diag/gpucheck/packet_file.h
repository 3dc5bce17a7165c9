#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/scene/world_frame.h"
#include "sim/world/world_asset.h"

// Packet files: one world polygon or special as the world frame builder
// handed it to the renderer, with what a replay needs (city, the world's
// 28-byte material record, the raster routine the CPU chose, the projected
// vertices or screen rectangle). Little-endian throughout:
//
//   axis "UVP1" / stress "SHP1"     special "BSP1" (92 bytes)   flat cache "ATP1"
//   0  tag                          0  tag                      0  tag
//   4  city (scene index + 1)       4  city                     4  city
//   8  reserved                     8  camera number            8  not read
//   12 vertex count 3..8            12 material index           12 vertex count 3..8
//   16 material index               16 texture index            16 material index
//   20 texture index                20 raster flags (u16)       20 texture index, not 255
//   24 raster flags (u16)           24 element id               24 raster flags (low 16 bits)
//   28 element id                   28 routine id               28 element id
//   32 routine id                   32, 36 shading parameters   32 material record
//   (stress: 36, 40 shading params) 40 x0, y0, x1, y1           60 vertices, 16 bytes:
//   36/44 material record           56 special parameter word      x, y, then the pair
//   64/72 vertices, 20 bytes:       60 kind word, 2                (shade, depth): the
//     x, y, u, v, w                 64 material record             packet's order swapped
//
// Nothing may follow the last vertex (or byte 92).

enum taxi_packet_layout : uint32_t {
    TAXI_PACKET_AXIS,
    TAXI_PACKET_STRESS,
    TAXI_PACKET_SPECIAL,
    TAXI_PACKET_FLAT,
};

enum : uint32_t {
    TAXI_PACKET_TAG_AXIS = 0x31505655,    // "UVP1"
    TAXI_PACKET_TAG_STRESS = 0x31504853,  // "SHP1"
    TAXI_PACKET_TAG_SPECIAL = 0x31505342, // "BSP1"
    TAXI_PACKET_TAG_FLAT = 0x31505441,    // "ATP1"
    TAXI_PACKET_MATERIAL_SIZE = 28,
    TAXI_PACKET_SPECIAL_SIZE = 92,
    TAXI_PACKET_AXIS_KINDS = 5,           // rows, columns, clipped, unclipped, shaded (stress)
    TAXI_PACKET_SPECIAL_KINDS = 3,        // clipped, unclipped, shaded
};
static_assert(sizeof(taxi_world_material) == TAXI_PACKET_MATERIAL_SIZE);

struct taxi_packet_capture {
    uint32_t layout;
    uint32_t city, camera;
    uint32_t count;
    uint32_t material, texture;
    uint32_t flags, element, routine;
    int32_t first, second;                 // the shading parameters
    uint8_t material_record[TAXI_PACKET_MATERIAL_SIZE];
    int32_t vertices[8][5];                // x, y, u, v, w; flat: x, y, depth, shade
    int32_t rect[4];                       // special: x0, y0, x1, y1
    uint32_t special_word;
};

// The kind names: axis kinds 0..4 and special kinds 0..2; null beyond.
const char *taxi_packet_axis_kind(uint32_t kind);
const char *taxi_packet_special_kind(uint32_t kind);

// The file's path below the executable's folder: "../reports/city%u-...".
// 0, or -1 for a kind beyond its layout or a name that does not fit.
int taxi_packet_capture_name(uint32_t layout, uint32_t city, uint32_t kind, char *out, size_t capacity);

// The file image of a capture.
std::vector<uint8_t> taxi_packet_capture_bytes(const taxi_packet_capture *c);

// What a read found: a layout's fields checked against the loaded world
// (its city number, material table and the indexed scene's texture count).
enum taxi_packet_parse_result {
    TAXI_PACKET_OK,
    TAXI_PACKET_METADATA, // short header, tag, city, counts, indices or the material record
    TAXI_PACKET_TRUNCATED,
    TAXI_PACKET_TRAILING,
};
taxi_packet_parse_result taxi_packet_capture_parse(const uint8_t *bytes, size_t size, uint32_t layout,
                                                   const taxi_world_asset *world, uint32_t texture_count,
                                                   uint32_t city, taxi_packet_capture *out);

// The largest file of a layout (eight vertices).
size_t taxi_packet_capture_limit(uint32_t layout);

// The packet a capture stands for (zeroed, then its fields).
void taxi_packet_capture_packet(const taxi_packet_capture *c, taxi_world_packet *out);

// A capture of a built packet of `world` (routine from the CPU's callback,
// material record from the world): 0, or -1 when the packet does not fit
// the layout (vertex count, a special for a polygon layout, a material
// beyond the table).
int taxi_packet_capture_from(const taxi_world_packet *packet, const taxi_world_asset *world, uint32_t layout,
                             uint32_t city, int32_t first, int32_t second, taxi_packet_capture *out);
