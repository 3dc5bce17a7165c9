#pragma once

#include <cstdint>

#include "gpu/source_owned.h"

// The live taxi pixel check: the owned taxi's published halves drawn by the
// OBJ program at whole handheld pixels into a cleared 240x160 block, against
// the CPU OAM layer of the same published entries.

// The CPU layer (240x160 RGBA, alpha 0 where no OBJ) of the owner's
// published OAM with every entry past the request count, or of priority 2
// or more, hidden. 0, or -1.
int taxi_live_taxi_layer(const taxi_owner *owner, uint32_t requests, uint8_t *out);

// The half requests of the published taxi, last to first, each of priority
// below 2 and visible, through the OBJ program from `texture` at whole
// handheld pixels (the frame's projection in handheld pixels). 0, or -1
// when the program refused.
int taxi_live_taxi_draw(const taxi_owner *owner, const taxi_owned_taxi *taxi, uint32_t texture);

struct taxi_live_taxi_mismatch {
    uint32_t x, y;
    uint8_t gpu[3], cpu[3];
    uint32_t coverage; // the CPU layer is opaque there
};
// A bottom-up 240x160 read-back against the layer: the layer's RGB where it
// is opaque, the backdrop elsewhere. 0 with the opaque pixels counted, or
// -1 with the first difference.
int taxi_live_taxi_compare(const uint8_t *gpu, const uint8_t *layer, uint32_t *opaque, taxi_live_taxi_mismatch *m);

// Over the drive's owned taxi as its last frame left it. Null, or the
// sentence (the first difference's detail line on standard error before).
const char *check_live_taxi_pixels(const taxi_compose_drive *drive);
