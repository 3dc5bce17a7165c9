#pragma once

#include <cstddef>
#include <cstdint>

#include "display/obj/obj.h"
#include "display/obj/sprite_art.h"
#include "display/palette/palette_registration.h"
#include "gpu/world_compose.h"

// With the owned graphics on, the taxi's art of a frame comes from the
// handheld taxi routine run on the live owner: the routine copies the
// frame's two 64x64 halves into OBJ tile memory (unless its frame cache
// holds them) and queues them as OBJs; their published OAM entries give the
// halves' fields, matrices and order, and the tiles in palette bank 4 make
// the 128x64 texture that the OBJ path draws them from.

struct taxi_owned_taxi {
    uint32_t cache;         // the routine's frame cache key; 0xFFFFFFFF forces a redraw
    uint32_t cached_driver; // the driver the cache belongs to
    uint8_t visible[2];     // half 0 and 1 are in the published list
    int32_t fields[2][5];   // left, top, width, height, double-size
    int16_t matrices[2][4]; // pa, pb, pc, pd, 8.8
    // The halves in published order (the id in attribute 2).
    taxi_obj_sort_record requests[2];
    uint32_t count;
    taxi_sprite_copy_queue copies;
    taxi_transfer_request request, palette;
};
extern taxi_owned_taxi owned_taxi;

// The owned taxi routine's art for sprite frame `frame` with the halves'
// centres, the OBJ sort depth, the affine scale and the roll angle (4,096 a
// turn; the matrix turns by -roll): the owner initialised, the texture made
// on first use (which forgets the cache, as a change of driver does), the
// routine run on a cleared OBJ queue and its OBJs published, the halves'
// fields and matrices taken from the published entries, the tiles decoded
// and uploaded as a sprite source of bank 16. With the taxi capture path
// set, the published OAM with the tiles and OBJ palette it is drawn from
// ("<path>.oam-input.bin"), its CPU layer ("<path>.oam-layer.rgba") and
// what placed it ("<path>.oam-layer.json") are written as well. The GL id,
// or 0 with the fatal sentence in *fatal.
uint32_t taxi_owned_frame_texture(const taxi_compose_drive *d, uint32_t frame, const int32_t centres[4],
                                  int32_t depth, int32_t scale, int32_t roll, const char **fatal);
