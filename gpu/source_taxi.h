#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/world_compose.h"

// With the handheld camera the taxi and its effect sprites are drawn as the
// handheld draws them: affine OBJs of its 240x160 screen placed in the
// centred column of the target, rasterized by the OBJ program with their
// 8.8 matrices, in the handheld's OBJ priority order (the entry sorted last
// drawn first), and smoke blended with the captured background.

// What the OBJ path shares with the frame composer: the captured background
// of this frame and the counters.
struct taxi_source_objects {
    uint32_t background;             // GL id of the capture, 0 none
    uint32_t background_width, background_height;
    uint8_t background_valid;        // a capture was made in this frame
    int32_t background_coverage;     // its alpha marks world (255) and backdrop (0)
    uint32_t half_mask;              // bit i: half i is drawn (3)
    uint8_t hide_effect_pixels;      // the main loop's comparison draw without effects
    uint32_t effect_drawn, effect_blended, effect_blend_pending;
    uint64_t published_objects;      // OBJs of published frames drawn
    uint64_t published_blend_skips;  // their semi-transparent ones left out for want of a background
    uint8_t capture_written;         // the taxi capture line is written
    uint32_t order_prints, transform_prints; // the jump effect check's prints so far
    uint32_t taxi_texture_bound;     // the texture the last taxi half was drawn with (the facing check)
};
extern taxi_source_objects source_objects;

// Where the frame's taxi goes on the handheld screen: its projected point
// and depth, sprite frame and texture, the interpolated affine scale, the
// two 64x64 halves' centres and their matrix.
struct taxi_source_taxi_plan {
    taxi_camera_screen screen;
    uint32_t frame, texture;
    int32_t scale;
    int32_t centres[4];
    int16_t matrix[4];
    // What it was made from: the taxi's point (before it is lowered to the
    // projected one), heading, roll angle (4,096 a turn) with its sine and
    // cosine, the camera view, and the previous tick's camera distance.
    taxi_point taxi;
    int32_t heading;
    int32_t roll; // the sine and cosine are those of -roll
    int32_t sine, cosine;
    taxi_camera_view view;
    int32_t distance;
    double alpha; // the fraction it was interpolated by
};

// The taxi capture line of a plan at the target's size (without its line
// feed); its length, or -1 when it does not fit.
int taxi_source_capture_line(char *out, size_t capacity, const taxi_compose_drive *d,
                             const taxi_source_taxi_plan *plan, int32_t width, int32_t height);
// The OBJ field of half `half` (0 or 1) of the plan: centred on its centre,
// 64x64, doubled when the scale is above 256 or the taxi is rolled (a
// turned half needs the double-size field). 0, or -1.
int taxi_source_taxi_half_field(const taxi_source_taxi_plan *plan, uint32_t half, int32_t out[5]);

// 1 planned; 0 hidden for this frame (the scale plan or the projection
// failed, or the depth is not positive); -1 for a drive without its records.
int taxi_source_taxi_plan_of(const taxi_compose_drive *d, taxi_source_taxi_plan *out);

// The frame's taxi on the OBJ path. `handheld` is 1 when the handheld camera
// is on with both orbit angles 0 and the distance exactly 3,072 units: else
// 0 is returned and the caller draws the billboard. 1 when handled (drawn,
// or left undrawn for one frame because the scale plan or the projection
// failed). -1 with the fatal sentence in *fatal.
int draw_source_taxi(const taxi_compose_drive *d, int32_t width, int32_t height, int handheld, const char **fatal);

// One quad of an OBJ field from target pixel (x0, y0): width x height field
// pixels of s target pixels each, its texture coordinates the field's own
// pixels (the OBJ program's input).
void taxi_obj_field_quad(double x0, double y0, double width, double height, double s);

// Effect request `index` of the drive at its field relative to the anchor
// (handheld pixels), s target pixels a handheld pixel. Null, or the fatal
// sentence.
const char *draw_native_effect(const taxi_compose_drive *d, uint32_t index, int32_t anchor_x, int32_t anchor_y,
                               double s);
