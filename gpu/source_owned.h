#pragma once

#include <cstddef>
#include <cstdint>

#include "display/obj/obj.h"
#include "display/obj/sprite_art.h"
#include "display/palette/palette_registration.h"
#include "display/palette/registered_fade.h"
#include "gpu/world_compose.h"

// With the owned graphics on, the taxi's art of a frame comes from the
// handheld taxi routine run on the live owner: the routine copies the
// frame's two 64x64 halves into OBJ tile memory (unless its frame cache
// holds them) and queues them as OBJs; their published OAM entries give the
// halves' fields, matrices and order, and the tiles in palette bank 4 make
// the 128x64 texture that the OBJ path draws them from.

enum : uint32_t {
    TAXI_OWNED_EFFECTS = 9,
    TAXI_OWNED_OBJECTS = 2 + TAXI_OWNED_EFFECTS,
    TAXI_OWNED_EFFECT_BYTES = 8192, // 2,048 RGBA pixels, the largest effect sprite
};

struct taxi_owned_taxi {
    uint32_t cache;         // the routine's frame cache key; 0xFFFFFFFF forces a redraw
    uint32_t cached_driver; // the driver the cache belongs to
    uint8_t visible[2];     // half 0 and 1 are in the published list
    int32_t fields[2][5];   // left, top, width, height, double-size
    int16_t matrices[2][4]; // pa, pb, pc, pd, 8.8
    // The halves and the effect sprites in published order, each with its id
    // in attribute 2's place (0 and 1 the halves, 2 + i effect request i).
    taxi_obj_sort_record requests[TAXI_OWNED_OBJECTS];
    uint32_t count;
    taxi_sprite_copy_queue copies;
    taxi_transfer_request request, palette;
    // The effect sprites the routine placed (request i in slot i): whether
    // it was queued, its field and matrix as for the halves, and its tiles
    // decoded at the sprite's own size.
    uint8_t effect_visible[TAXI_OWNED_EFFECTS];
    int32_t effect_fields[TAXI_OWNED_EFFECTS][5];
    int16_t effect_matrices[TAXI_OWNED_EFFECTS][4];
    uint8_t effect_pixels[TAXI_OWNED_EFFECTS][TAXI_OWNED_EFFECT_BYTES];
};
extern taxi_owned_taxi owned_taxi;

// The owned taxi routine's art for sprite frame `frame` with the halves'
// centres, the OBJ sort depth, the affine scale and the roll angle (4,096 a
// turn; the matrix turns by -roll): the owner initialised, the texture made
// on first use (which forgets the cache, as a change of driver does), the
// routine run on a cleared OBJ queue and its OBJs published, the halves'
// fields and matrices taken from the published entries, the tiles decoded
// and uploaded as a sprite source of bank 16. Unless the attract AI drives,
// each of the drive's effect requests is placed by the owned effect routine
// beside the halves and published with them. In the Bound with its graphics
// started, the OBJ palette is first recomputed through the Bound's fade held
// at the presentation's fade cap. With the taxi capture path
// set, the published OAM with the tiles and OBJ palette it is drawn from
// ("<path>.oam-input.bin"), its CPU layer ("<path>.oam-layer.rgba") and
// what placed it ("<path>.oam-layer.json") are written as well, and, with
// the CPU source frame asked for, that frame with the layer on top
// ("<path>.scene-shadow-taxi.rgba"). The GL id,
// or 0 with the fatal sentence in *fatal.
uint32_t taxi_owned_frame_texture(const taxi_compose_drive *d, uint32_t frame, const int32_t centres[4],
                                  int32_t depth, int32_t scale, int32_t roll, const char **fatal);
