#pragma once

#include <cstdint>

#include "gpu/world_compose.h"

// The taxi's OBJ checks: which of the 64 view textures the OBJ path picks
// for a camera and vehicle heading, how the taxi's two 64x64 halves cover
// each other at the upright and the upside-down roll, and the OBJ program's
// affine mapping texel for texel. Each works on copies of the drive's car
// and camera records (the live ones are left as they are), draws into the
// bound framebuffer of width x height and prints its PASS line; null, or
// the sentence that ends the run.

// The GL state the OBJ and effect field checks draw in: the viewport, the
// 2D binding, the clear colour and the depth test kept, both matrices
// pushed (identity) and the depth test off; all put back (the binding with
// the scenery filter) when the scope ends.
struct taxi_obj_check_state {
    explicit taxi_obj_check_state(uint8_t scenery);
    ~taxi_obj_check_state();
    taxi_obj_check_state(const taxi_obj_check_state &) = delete;
    taxi_obj_check_state &operator=(const taxi_obj_check_state &) = delete;
    uint8_t scenery;
    int32_t viewport[4], binding;
    float clear[4];
    uint8_t depth;
};

// The w x h pixels at the framebuffer's origin, RGBA, bottom-up, after a
// finish.
void taxi_check_read_rgba(int32_t w, int32_t h, uint8_t *out);

enum : uint32_t {
    TAXI_FACING_VIEWS = 960,           // 3 yaw offsets x 5 headings x 64 camera headings
    TAXI_AFFINE_FIELD_PIXELS = 41943040, // 64 views x 4 matrices x 2 halves x (128^2 + 256^2)
};

// The view texture (0..63) that a camera heading (12 fraction bits), a
// vehicle heading (12 fraction bits) and a yaw offset (angle units) select:
// floor((c - h + y + 32) / 64) mod 64, with the vehicle's heading divided
// truncating toward zero.
uint32_t taxi_facing_expected_view(int32_t camera_heading, int32_t vehicle_heading, int32_t yaw_offset);

// The drive as the OBJ checks draw it: its car and cameras replaced by the
// given copies, interpolation at the earlier tick, the taxi art itself (no
// owned routine, no published frame, no presented pose) and none of the
// draw's side outputs (taxi capture, order prints).
taxi_compose_drive taxi_obj_check_drive(const taxi_compose_drive &live, const taxi_vehicle *car,
                                        const taxi_follow_camera *camera, const taxi_follow_camera *previous);

const char *check_taxi_facing(const taxi_compose_drive *drive, int32_t width, int32_t height);

struct taxi_overlap_counts {
    uint32_t overlap;   // pixels where both halves are opaque
    uint32_t witnesses; // of them, where the halves' colours differ
};
// Both halves' picture `both` against the halves drawn alone (a, b; RGBA,
// the magenta key where a half leaves the surface empty): where the half in
// front is opaque it shows, elsewhere the other. Adds the overlap pixels
// and witnesses to *counts. 0, or -1 at the first pixel that differs.
int taxi_overlap_compare(const uint8_t *a, const uint8_t *b, const uint8_t *both, size_t pixels, int second_front,
                         taxi_overlap_counts *counts);
// The halves at roll 0 (the second half in front) and roll 2048 (the first
// in front), each drawn alone and both together over the magenta key.
const char *check_taxi_half_overlap(const taxi_compose_drive *drive, int32_t width, int32_t height,
                                    taxi_overlap_counts *counts);

// The texel that window pixel (x, y) of a field of field_w x field_h
// pixels drawn at twice its size (continuous sampling, each field pixel 2x2
// window pixels) maps a w x h sprite to: dx = 2x - 2 field_w - 1, tx =
// floor((pa dx + pb dy) / 1024) + floor(w / 2) (ty likewise). 1 with the
// texel, 0 outside the sprite.
int taxi_affine_doubled_point(const int16_t matrix[4], int32_t w, int32_t h, int32_t field_w, int32_t field_h,
                              int32_t x, int32_t y, int32_t *tx, int32_t *ty);

// A sprite of width x height at column sheet_x of an RGBA sheet of
// sheet_width columns, drawn by the OBJ program with its matrix into a field
// of (double_flag + 1) times its size, snapped (one window pixel a field
// pixel) or continuous (two).
struct taxi_affine_field {
    const uint8_t *sheet;
    uint32_t sheet_width, sheet_x;
    int32_t width, height;
    uint32_t double_flag, snapped;
    const int16_t *matrix;
};
// The field's bottom-up RGBA read-back against the sprite: each pixel the
// texel's colour where the mapping finds an opaque texel, the magenta key
// elsewhere, exactly. 0, or -1 at the first difference.
int taxi_affine_field_compare(const taxi_affine_field *field, const uint8_t *read);

// Every taxi view texture through the OBJ program, both halves, four
// matrices, snapped at 128x128 and continuous at 256x256, under the
// material program that it must leave current.
const char *check_obj_affine_shader(const taxi_compose_drive *drive);
