#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/world_gen.h"

// The customer files "<scene>.qvp" ("QVP1"), the passenger sprite frames
// "passengers/passenger-<look>-stage-<stage>.rgba" and the non-customer
// sprite sources "noncustomer-bitmaps.bin". Every position is derived from
// the scene's generated world: customers stand on exposed road, and each
// destination lies on exposed ground of another floor material (the ramp, an
// open square), which it lists as its arrival material, so the files stay
// consistent when the city layout changes.

// The exposed surface at (x, z): the highest polygon above the point (its
// material and height there). 0 when no polygon covers the point.
int passenger_gen_surface(const world_gen_world &world, int32_t x, int32_t z, int32_t *y, int *material);

struct passenger_gen_point {
    int32_t x, z;
};

struct passenger_gen_customer {
    uint8_t destination;
    uint8_t category; // 0..9 customer look, 10..13 non-customer
    int32_t x, z;
};

struct passenger_gen_destination {
    int32_t x, z;
    int32_t radius;
    uint16_t materials[4];
};

struct passenger_gen_route {
    uint32_t key;
    std::vector<passenger_gen_point> points;
};

struct passenger_gen_file {
    std::vector<passenger_gen_customer> customers;
    std::vector<passenger_gen_destination> destinations;
    std::vector<passenger_gen_route> routes;
};

// The customers of a scene (scene numbers of world_gen).
passenger_gen_file passenger_gen_scene(int scene);
std::vector<uint8_t> passenger_gen_bytes(const passenger_gen_file &file);

enum : uint32_t {
    PASSENGER_GEN_FRAME_WIDTH = 32,
    PASSENGER_GEN_FRAME_HEIGHT = 64,
};
extern const uint32_t passenger_gen_stage_frames[4];
// One stage file: its frames of 32x64 RGBA, a figure in the look's colours.
std::vector<uint8_t> passenger_gen_stage_bytes(uint32_t look, uint32_t stage);
std::vector<uint8_t> passenger_gen_noncustomer_bytes();

// Writes the three customer files, the 32 frame files and the sprite sources.
int passenger_gen_write(assetgen_output *out);
