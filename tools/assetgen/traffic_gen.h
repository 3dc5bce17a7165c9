#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The traffic assets of the two cities: the traffic grid ("QVG1"), the road
// paths ("QVP1") and the three car sprite sheets ("QVB1"). Roads are closed
// loops along the lane centres of the generated cities' streets, over road
// ground at height 0 and clear of walls, buildings and the ramp.

enum {
    TRAFFIC_GEN_CITIES = 2,          // city numbers 1 and 2: scenes "city1" and "city2"
    TRAFFIC_GEN_SPEED = 32,          // world units a car covers per tick
    TRAFFIC_GEN_CELL = 4096,         // grid cell side
    TRAFFIC_GEN_VARIANTS = 3,
};

struct traffic_gen_point {
    int32_t distance;  // ticks from the road's start
    int32_t x, z;
    uint16_t heading;  // 0 along +z, 1,024 along +x
    uint16_t unread;
};

// A cell (the one holding x, z) that lists a road at slot `slot` of its
// eight: the other slots repeat the roads crossing the cell, in order, so
// that a spawn choice lands on the listed road only when it is `slot`
// modulo 8 (with one crossing road, the others see that road as before).
struct traffic_gen_listing {
    int32_t x, z;
    int slot;
};

struct traffic_gen_road {
    uint8_t id;
    std::vector<traffic_gen_point> points; // the first point repeated last, at the road's length
    // Cells that list the road at a slot, its cars starting at its first
    // point; when empty, the cells the road crosses list it.
    std::vector<traffic_gen_listing> listed_at;
};

struct traffic_gen_cell {
    uint32_t used;
    uint8_t road[8];
    uint16_t start[8]; // units of 4 ticks
};

struct traffic_gen_grid {
    uint16_t columns, rows;
    int32_t cell_width, cell_depth;
    int32_t origin_x, origin_z;
    std::vector<traffic_gen_cell> cells; // row-major
};

// A closed road through the corners (x, z), driven at `speed` units a tick:
// each corner becomes a point, and the first is repeated at the end.
traffic_gen_road traffic_gen_loop(uint8_t id, const std::vector<std::pair<int32_t, int32_t>> &corners,
                                  int32_t speed);

// The roads of city 1 or 2: road 0 counter-clockwise round the outer lane of
// the ring road, road 1 clockwise round its inner lane, road 2 clockwise
// round a loop of cross streets through the middle of the city, road 3 a
// long narrow loop up the west ring road beside the start lane, listed in a
// few of the start lane's cells (see traffic_gen.cpp).
std::vector<traffic_gen_road> traffic_gen_city_roads(int city);

// The grid of a city: 4,096-unit cells, each with one slot per road that
// passes through it, starting where the road first enters the cell, then
// the roads that list it at their slots; cells no road names are unused.
traffic_gen_grid traffic_gen_city_grid(int city, const std::vector<traffic_gen_road> &roads);
// The same over any square city of side `size` from the origin.
traffic_gen_grid traffic_gen_grid_over(int32_t size, const std::vector<traffic_gen_road> &roads);

// The position along a road at a tick distance (the loader's interpolation).
std::pair<int32_t, int32_t> traffic_gen_road_position(const traffic_gen_road &road, int32_t distance);

// File bytes.
std::vector<uint8_t> traffic_gen_grid_bytes(const traffic_gen_grid &grid);
std::vector<uint8_t> traffic_gen_road_bytes(const traffic_gen_road &road);
std::vector<uint8_t> traffic_gen_sprite_bytes(int variant);

// Writes "traffic/city<N>-grid.qvg" and "traffic/city<N>-road-<id>.qvrp" for
// both cities and "traffic/traffic-<variant>.qvb" for the three variants.
int traffic_gen_write(assetgen_output *out);
