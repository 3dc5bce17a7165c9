#pragma once

#include <cstddef>
#include <cstdint>

// How the 3-D world is looked at: the view transform (eye, three angles and
// their 8.8 sines and cosines), the render viewport (screen rectangle, focal
// length 192, near and far depth) and the render frame (the eight view-space
// corners of the viewing frustum).

struct taxi_view_transform {
    int32_t x, y, z;
    int32_t pitch, yaw, roll; // 0..4,095
    int32_t sin_pitch, sin_yaw, sin_roll;
    int32_t cos_pitch, cos_yaw, cos_roll;
    int32_t sin_neg_pitch, sin_neg_yaw, sin_neg_roll;
    int32_t cos_neg_pitch, cos_neg_yaw, cos_neg_roll;
};
static_assert(sizeof(taxi_view_transform) == 72);

struct taxi_render_viewport {
    int32_t left, top, right, bottom; // rounded down to multiples of 4
    int32_t centre_x, centre_y;
    int32_t width, height;
    int32_t focal; // always 192
    int32_t slope_x, slope_y;
    int32_t near_depth, far_depth;
    int32_t rect_copy[2][4]; // two further copies of the rounded rectangle
};
static_assert(sizeof(taxi_render_viewport) == 84);
static_assert(offsetof(taxi_render_viewport, focal) == 32);
static_assert(offsetof(taxi_render_viewport, near_depth) == 44);

// One frustum corner; the fourth word is left as it was by the set-up.
struct taxi_render_corner {
    int32_t x, y, z, w;
};

// 160 bytes: near-plane corners (left, top), (right, top), (right, bottom),
// (left, bottom), then the far plane in the same order; then 0, 0, a, a, 0,
// b, 0, b.
struct taxi_render_frame {
    taxi_render_corner corners[8];
    int32_t tail[8];
};
static_assert(sizeof(taxi_render_frame) == 160);

enum {
    TAXI_RENDER_FOCAL = 192,
    TAXI_VIEW_DESTINATION_BYTES = 24, // six words: x, y, z, pitch, yaw, roll
};

// Divides numerator by denominator into *out: 0, or nonzero to stop the
// caller. `routine` names the handheld routine the divide stands for.
using taxi_projection_callback = int (*)(void *user, int32_t numerator, int32_t denominator, uint32_t routine,
                                         int32_t *out);

void taxi_view_transform_position(taxi_view_transform *transform, int32_t x, int32_t y, int32_t z);
// Each angle & 0xFFF, with the sines and cosines of the angle and of its
// negation (tables of 4,096 8.8 entries).
void taxi_view_transform_angles(taxi_view_transform *transform, int32_t pitch, int32_t yaw, int32_t roll,
                                const int32_t *sine, const int32_t *cosine);
// The whole transform from the preview placement at the head of a
// destination entry (x, y, z, pitch, yaw, roll as i32). `trig` is the sine
// table followed by the cosine table. 0, or -1 for fewer than 24 bytes or a
// null pointer.
int taxi_view_transform_destination(taxi_view_transform *transform, const uint8_t *destination,
                                    size_t destination_size, const int32_t *trig);

// The rectangle rounded down to multiples of 4; centre, size and slopes from
// the rectangle before rounding. Nothing for a null viewport.
void taxi_render_viewport_set(taxi_render_viewport *viewport, int32_t left, int32_t top, int32_t right,
                              int32_t bottom);
void taxi_render_viewport_depth(taxi_render_viewport *viewport, int32_t near_depth, int32_t far_depth);

// The frustum corners through the projection callback (x and y of each
// corner in order). 0, or -1 with the frame unchanged.
int taxi_render_frame_init(taxi_render_frame *frame, const taxi_render_viewport *viewport, int32_t a, int32_t b,
                           uint32_t routine, taxi_projection_callback callback, void *user);
// The same through the projection divide held by call slot `slot`.
int taxi_render_frame_owned(taxi_render_frame *frame, const taxi_render_viewport *viewport, int32_t a, int32_t b,
                            uint32_t slot);
