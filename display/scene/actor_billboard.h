#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/math/rotation.h"

// Camera-facing billboards of the world scene: customers (with their sprite
// frame), passenger markers and the taxi's drop shadow, each a request with
// view-space and screen quads, texture corners and a render queue bucket.
// Angles are 4,096 a turn; `trig` is the sine table followed by the cosine
// table (8.8); the projection is the live view's (centre 120, 80, focal
// length 192, far 38,400).

struct taxi_billboard_request {
    uint32_t frame;    // customer 0..143, marker 0..9
    uint32_t mirrored;
    int32_t bucket;    // 0..126
    uint32_t size_word;
    int32_t u[4];      // texture corners, texels << 14 of a 32-wide frame
    int32_t v[4];      // 0x100000, 0, 0, 0x100000
    int32_t view[6];   // left x, top y, depth, right x, bottom y, depth
    int32_t screen[4]; // left, top, right, bottom
};
static_assert(sizeof(taxi_billboard_request) == 88);
static_assert(offsetof(taxi_billboard_request, view) == 48);
static_assert(offsetof(taxi_billboard_request, screen) == 72);

struct taxi_shadow_request {
    int32_t view[6];
    int32_t screen[4];
    int32_t bucket;
    uint8_t unused[4];
};
static_assert(sizeof(taxi_shadow_request) == 48);
static_assert(offsetof(taxi_shadow_request, screen) == 24);

// A passenger marker as the marker list builds it: sprite key, size word (a
// signed 26-bit value), position and two words that must be 0.
struct taxi_marker_request {
    uint32_t key;
    uint32_t size_word;
    int32_t x, y, z;
    uint32_t zero[2];
};
static_assert(sizeof(taxi_marker_request) == 28);

// Byte offsets the customer billboard reads in the passenger scene's 44-byte
// customer record (owned by the fares code, passed here as bytes).
enum {
    TAXI_CUSTOMER_RECORD_SIZE = 44,
    TAXI_CUSTOMER_FLAGS = 0,    // bits 0-1 state, 1 waiting
    TAXI_CUSTOMER_LOOK = 1,     // passenger look 0..7
    TAXI_CUSTOMER_FRAME = 8,    // animation frame
    TAXI_CUSTOMER_GESTURE = 10, // 0 standing, 1 and 2 idle gestures, 3 walking to the taxi
    TAXI_CUSTOMER_X = 16,       // i32 x, y, z
    TAXI_CUSTOMER_FRAME_SOURCE = 36,
};

enum {
    TAXI_BILLBOARD_DEFAULT_SIZE = 0xB1400, // a size word of 0
    TAXI_BILLBOARD_RANGE = 12799,          // the plain form's distance limit on each axis
    TAXI_BILLBOARD_BUCKET_OFFSET = 1536,
    TAXI_SHADOW_BUCKET_OFFSET = 4608,
};

// The sprite frame of a customer: 0..143, or -1.
int32_t taxi_passenger_render_frame(const uint8_t *customer);

// 1 request written, 0 not visible, -1 invalid input. The plain form skips
// customers that are not waiting or lie beyond 12,799 units of the reference
// on either horizontal axis; the qualified form skips neither.
int taxi_passenger_render_frustum(const uint8_t *customer, const taxi_point *reference, int32_t heading,
                                  const taxi_point *camera, int32_t yaw, int32_t pitch, uint32_t size_word,
                                  const int32_t *trig, int32_t horizontal_extent, int32_t vertical_extent,
                                  taxi_billboard_request *out);
int taxi_passenger_render_qualified_frustum(const uint8_t *customer, const taxi_point *reference, int32_t heading,
                                            const taxi_point *camera, int32_t yaw, int32_t pitch,
                                            uint32_t size_word, const int32_t *trig, int32_t horizontal_extent,
                                            int32_t vertical_extent, taxi_billboard_request *out);
int taxi_passenger_render(const uint8_t *customer, const taxi_point *reference, int32_t heading,
                          const taxi_point *camera, int32_t yaw, int32_t pitch, uint32_t size_word,
                          const int32_t *trig, taxi_billboard_request *out);

int taxi_passenger_marker_render_frustum(const taxi_marker_request *marker, const taxi_point *camera, int32_t yaw,
                                         int32_t pitch, const int32_t *trig, int32_t horizontal_extent,
                                         int32_t vertical_extent, taxi_billboard_request *out);

// The taxi's shadow: a 1,024-unit square 192 units below the ground height.
int taxi_shadow_render(const taxi_point *taxi, int32_t ground, const taxi_point *camera, int32_t yaw, int32_t pitch,
                       const int32_t *trig, int32_t horizontal_extent, int32_t vertical_extent,
                       taxi_shadow_request *out);
