#pragma once

// The packet files of a scene, written from the CPU path: the scene's start
// view built by the world frame builder, one packet per file kind taken
// from it, written with the routine the CPU rasterizer chooses and the
// world's material record. They stand in for captured packets, so that the
// packet checks run against files this project writes. Needs the scene
// loaded into a gpu_city_view and its frame built.

#include <string>

#include "diag/gpucheck/packet_check.h"
#include "diag/gpucheck/packet_file.h"
#include "tests/support/fixture.h"
#include "tests/support/gpu_city_view.h"

// The file of `layout` and kind for city `city` below `bin` (the folder of
// the executable: the files lie in bin/../reports/).
inline std::string packet_fixture_path(const std::string &bin, uint32_t layout, uint32_t kind, uint32_t city = 1)
{
    char name[260];
    if (taxi_packet_capture_name(layout, city, kind, name, sizeof name) != 0)
        return {};
    return bin + "/" + name;
}

// Writes one file; false when the frame has no packet for it.
inline bool packet_fixture_write(const gpu_city_view &city, const std::string &bin, uint32_t layout, uint32_t kind,
                                 uint32_t number = 1)
{
    taxi_world_packet p{};
    if (taxi_packet_capture_pick(city.frame.packets, city.frame.packet_count, &city.world, layout, kind, &p) != 0)
        return false;
    int32_t first = 0, second = 0;
    // The start view's specials are a few pixels across: the file's special
    // keeps its texture, material and routine on a 40 x 32 rectangle, drawn
    // the same way by both paths.
    if (layout == TAXI_PACKET_SPECIAL) {
        p.special.screen_x0 = 100 + 2 * static_cast<int32_t>(kind);
        p.special.screen_y0 = 60;
        p.special.screen_x1 = p.special.screen_x0 + 40;
        p.special.screen_y1 = 92;
    }
    // The stress polygon and the shaded special take a far depth and margin
    // that put the shade in the middle banks.
    if (layout == TAXI_PACKET_STRESS)
        first = 2048, second = 1024;
    if (layout == TAXI_PACKET_SPECIAL && kind == 2)
        first = p.special.depth + 512, second = 1024;
    taxi_packet_capture c{};
    if (taxi_packet_capture_from(&p, &city.world, layout, number, first, second, &c) != 0)
        return false;
    c.camera = 3;
    fixture_write(packet_fixture_path(bin, layout, kind, number), taxi_packet_capture_bytes(&c));
    return true;
}

// Every file of the scene: the five axis kinds (the last the stress file),
// the three specials and the flat cache packet.
inline bool packet_fixture_write_all(const gpu_city_view &city, const std::string &bin, uint32_t number = 1)
{
    bool ok = true;
    for (uint32_t k = 0; k < TAXI_PACKET_AXIS_KINDS; ++k)
        ok = packet_fixture_write(city, bin, k == 4 ? TAXI_PACKET_STRESS : TAXI_PACKET_AXIS, k, number) && ok;
    for (uint32_t k = 0; k < TAXI_PACKET_SPECIAL_KINDS; ++k)
        ok = packet_fixture_write(city, bin, TAXI_PACKET_SPECIAL, k, number) && ok;
    return packet_fixture_write(city, bin, TAXI_PACKET_FLAT, 0, number) && ok;
}
