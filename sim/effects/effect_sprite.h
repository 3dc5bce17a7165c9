#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/effects/effect.h"
#include "sim/math/rotation.h"

// An effect slot seen through the camera: its 20-byte sprite request for the
// effect sprite sheet (screen position, depth, scale, frame and sheet kind),
// which the renderer draws and the handheld-structured path turns into an
// affine OBJ.

enum {
    TAXI_EFFECT_SHEET_SMOKE = 8,   // sheet kinds
    TAXI_EFFECT_SHEET_SURFACE = 9,
    TAXI_EFFECT_SHEET_SPARK = 10,  // impacts (frames 0..3) and the boost (frames 5..8)
    TAXI_EFFECT_BOOST_FRAME = 5,   // first boost frame
    TAXI_EFFECT_REQUEST_BUCKET = 512, // OBJ bucket 2 in the high byte
    TAXI_EFFECT_REQUEST_BLEND = 0x04, // flag: blend with the background (smoke)
    TAXI_EFFECT_SCALE_NATURAL = 256,  // written as 257
    TAXI_EFFECT_SCALE_MAX = 512,
};

// One sprite request (20 bytes).
struct taxi_effect_request {
    int32_t x;           // screen, handheld pixels
    int32_t y;
    int32_t depth;       // view depth; the low 16 bits sort the OBJs
    int16_t scale;       // 256 natural size (written as 257), at most 512
    uint8_t frame;       // frame index in the sheet kind
    uint8_t sheet_kind;  // TAXI_EFFECT_SHEET_*
    uint16_t bucket;     // 512
    uint8_t flags;       // TAXI_EFFECT_REQUEST_BLEND
    uint8_t sub_index;   // 1 for surface kind 3
};
static_assert(sizeof(taxi_effect_request) == 20);
static_assert(offsetof(taxi_effect_request, scale) == 12);
static_assert(offsetof(taxi_effect_request, frame) == 14);
static_assert(offsetof(taxi_effect_request, sheet_kind) == 15);
static_assert(offsetof(taxi_effect_request, bucket) == 16);
static_assert(offsetof(taxi_effect_request, flags) == 18);
static_assert(offsetof(taxi_effect_request, sub_index) == 19);

// The random draw of the surface sprites' frame and jitter, in the shape of
// taxi_random_range: a value lo..hi from the state word.
typedef int32_t (*taxi_effect_random_fn)(uint32_t *state, int32_t lo, int32_t hi);

// The request of an effect of a kind and phase at a view-space position
// (x right, y up, z depth). Not visible (0) at a depth at or below the focal
// length. screen = centre + focal v / z (y upward), size = focal x 1,536 /
// z; the kind decides scale, frame and sheet: smoke the size and its phase
// (blended); surface effects twice the size plus a speed term (the speed in
// km/h x 288 / 256, negative in reverse) with a random frame 0..2 and a
// jitter of -5..5 across and 4..8 up, three draws unless hold is set (then
// frame 0, no jitter, no draw); impacts and boosts 1.5 times the size, the
// boost lifted by 3/64 of it, frame phase or phase + 5. A scale of 256
// becomes 257 and one above 512 becomes 512. 1 written; 0 for kind 0 or not
// visible; -1 for a null argument, an unknown kind, or a visible surface
// effect without hold and without a random callback or random state.
int taxi_effect_sprite(const taxi_point *view, int32_t focal_length, int32_t centre_x, int32_t centre_y, uint8_t kind,
                       uint8_t phase, int32_t speed, uint8_t hold, taxi_effect_random_fn random,
                       uint32_t *random_state, taxi_effect_request *out);

// A slot's request: its position less the eye, turned by taxi_rotate_camera
// with (-pitch, -yaw, -roll), then taxi_effect_sprite. 1, 0 (free or not
// visible) or -1.
int taxi_effect_world_sprite(const taxi_effect_slot *slot, const taxi_point *eye, int32_t pitch, int32_t yaw,
                             int32_t roll, const int32_t *sine_table, int32_t focal_length, int32_t centre_x,
                             int32_t centre_y, int32_t speed, uint8_t hold, taxi_effect_random_fn random,
                             uint32_t *random_state, taxi_effect_request *out);
