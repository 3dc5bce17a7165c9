#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/scene/indexed_asset.h"
#include "display/scene/render_queue.h"
#include "display/palette/shade_table.h"
#include "display/scene/world_frame.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/world/world_asset.h"
#include "tests/support/frame_buffers.h"
#include "tools/assetgen/world_gen.h"

// The display tests' fixtures: generated scenes loaded once, world frames
// over caller-owned buffers, hand-made worlds, and golden images.

// A generated scene with everything the CPU renderer reads.
struct display_scene {
    taxi_world_asset world{};
    taxi_indexed_asset indexed{};
    uint16_t palette[256]{};
    taxi_shade_table shades{};
    int32_t background = -1; // the descriptor's background index
};

const taxi_runtime_asset *display_fixture_runtime();
const int32_t *display_fixture_trig();
// scene 0 "city1", 1 "city2", 2 "startup".
const display_scene &display_fixture_scene(int scene);

// Materials of the hand-made worlds.
enum {
    DISPLAY_MAT_FLAT = 0,      // untextured, flat colour word 0x2A15
    DISPLAY_MAT_TEXTURED,      // texture 0
    DISPLAY_MAT_HIDDEN,        // flag bit 3: never drawn
    DISPLAY_MAT_SCROLLING,     // texture 1, scroll rates u 1, v 2
    DISPLAY_MAT_ATTRIBUTE,     // untextured, per-vertex shaded (flag bit 7)
    DISPLAY_MAT_SPECIAL,       // texture 2, for billboards
    DISPLAY_MAT_PLAIN_SPECIAL, // untextured special
    DISPLAY_MATERIALS,
};

// An empty hand-made world: the materials above, a 16x16 grid of 4,096-unit
// cells from (-16,384, -16,384). The camera of its tests stands at the
// origin looking along +z, where view space is world space.
world_gen_world display_fixture_world();
// Adds a polygon (3 or 4 corners, in the order that winds clockwise on the
// screen) facing the origin, and lists it in the cells it touches when
// world_gen_fill_cells runs. Returns its index.
uint16_t display_fixture_polygon(world_gen_world *world, uint8_t material, const int32_t (*corners)[3], int count);

// A world loaded from a hand-made description (written to a temporary file
// and loaded as the game loads it). Freed by the destructor.
struct display_world {
    taxi_world_asset world{};
    explicit display_world(const world_gen_world &description);
    ~display_world();
    display_world(const display_world &) = delete;
    display_world &operator=(const display_world &) = delete;
};

// The buffers of one world frame and the request over them (the fixture's
// trig tables, plain mode).
using display_frame = frame_buffers;
void display_fixture_frame(display_frame *f, const taxi_world_asset *world, const taxi_indexed_asset *indexed,
                           int32_t x, int32_t y, int32_t z, int32_t yaw, int32_t pitch);
// Switches the frame to stamped mode over stamp pools of the live sizes.
void display_fixture_stamped(display_frame *f);

// Compares an indexed image with tests/display/golden/<name>.bmp (an 8-bit
// BMP with the palette). With KESTRIVE_UPDATE_GOLDEN=1 in the environment
// the file is rewritten instead:
//     KESTRIVE_UPDATE_GOLDEN=1 build/bin/kestrive_display_tests --gtest_filter='Golden*'
void display_golden_check(const char *name, const uint8_t *pixels, uint32_t width, uint32_t height,
                          const uint16_t *palette);
