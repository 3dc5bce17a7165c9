#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/math/rotation.h"

// The follow camera's operations: small stateless steps over values that the
// caller keeps. Two angle accumulators (heading and pitch) chase the vehicle
// with a lag, a yaw offset chases a target, an offsets record pulls the
// camera back during a boost and in toward the taxi in reverse, and a 16-bit
// mode word carries a look-back bit. The views place the eye behind and above
// a base point and the projection turns world points into screen points.
// Every rotation goes through taxi_engine_rotate_owned, so the arithmetic
// keeps the engine's 8.8 rounding step by step.
//
// Units: angles 4,096 to a turn; an accumulator holds an angle shifted left
// by 12 (its angle is acc >> 12, modulo 4,096); offsets carry 12 fraction
// bits; positions are world units (256 to a metre, y up). All arithmetic is
// 32-bit and wraps; shifts are arithmetic and divisions truncate.

enum {
    TAXI_CAMERA_LOOK_BACK = 0x0010,     // mode word bit 4
    TAXI_CAMERA_MODE_MASK = 0xFFEF,     // the mode number: the word without the look-back bit
    TAXI_CAMERA_MODES = 4,              // valid mode numbers 0..3
    TAXI_CAMERA_MODE_FOLLOW = 2,        // the mode the live game views through
    TAXI_CAMERA_COMMAND_LOOK_BACK = 0x01,
    TAXI_CAMERA_COMMAND_NEXT_MODE = 0x02,
    TAXI_CAMERA_VIEW_FLAG_CLEARED = 0x02, // view-flag bit cleared while looking back

    TAXI_CAMERA_HEADING_LIMIT = 853,    // largest lag kept by the heading follower
    TAXI_CAMERA_HEADING_LIMIT_WIDE = 1991,
    TAXI_CAMERA_HEADING_GAIN = 24,
    TAXI_CAMERA_PITCH_LIMIT = 853,
    TAXI_CAMERA_PITCH_GAIN = 48,        // step = delta x sine x 768 = gain x 16

    TAXI_CAMERA_HEIGHT_SCALE = 4096,    // default scales of the offsets (4.12)
    TAXI_CAMERA_DISTANCE_SCALE = 12288,
    TAXI_CAMERA_FOCAL = 192,
    TAXI_CAMERA_CENTRE_X = 120,
    TAXI_CAMERA_CENTRE_Y = 80,
};

// The zoom term, height and distance, each with 12 fraction bits (12 bytes).
struct taxi_camera_offsets {
    int32_t zoom;     // chases a target set by the boost factor or reverse
    int32_t height;   // above the base point, before rotation
    int32_t distance; // zoom + distance scale x 1,024: (distance >> 12) units further back
};
static_assert(sizeof(taxi_camera_offsets) == 12);
static_assert(offsetof(taxi_camera_offsets, height) == 4);
static_assert(offsetof(taxi_camera_offsets, distance) == 8);

// A computed view (20 bytes): the eye and its angles in steps. The views
// write the roll as part of a cleared 32-bit word.
struct taxi_camera_view {
    int32_t x;
    int32_t y;
    int32_t z;
    int16_t pitch;
    int16_t yaw;
    int16_t roll;
    uint16_t zero;
};
static_assert(sizeof(taxi_camera_view) == 20);
static_assert(offsetof(taxi_camera_view, pitch) == 12);
static_assert(offsetof(taxi_camera_view, yaw) == 14);
static_assert(offsetof(taxi_camera_view, roll) == 16);

// A projected point: screen x and y in handheld pixels and the view depth.
struct taxi_camera_screen {
    int32_t x;
    int32_t y;
    int32_t depth;
};
static_assert(sizeof(taxi_camera_screen) == 12);

// The shared angle follower. lag = the shortest turn from the target's angle
// to the accumulator's, -2048..2048; a lag beyond +-limit first moves the
// accumulator to the limit; then a step of gain x delta x sine(|lag|) x 16 is
// taken toward the target (computed from the lag before the clamp) and an
// overshoot lands on the target's angle. A lag of 0 changes nothing. Returns
// the new accumulator; a null table also returns it unchanged.
int32_t taxi_camera_follow(int32_t acc, int32_t target_acc, int32_t delta, int32_t limit, int32_t gain,
                           const int32_t *sine_table);

// The heading follower: limit 853 (1,991 when wide is non-zero), gain 24.
int32_t taxi_camera_yaw_step(int32_t heading_acc, int32_t vehicle_heading_acc, int32_t delta, int wide,
                             const int32_t *sine_table);

// The pitch follower toward the negated vehicle pitch (a 16-bit angle, not
// an accumulator): limit 853, step delta x sine x 768.
int32_t taxi_camera_pitch_step(int32_t pitch_acc, uint16_t vehicle_pitch, int32_t delta, const int32_t *sine_table);

// Moves the offset toward the target by at most rate x 32, never past it; a
// rate of 0 or below leaves it.
int32_t taxi_camera_yaw_offset_step(int32_t offset, int32_t target, int32_t rate);

// Steps the offsets in place: the zoom target is -1,572,864 in reverse (bit
// 0x20 of the drivetrain flags) and otherwise
// trunc((boost x 512 - 2,097,152) / 614) x 4,096; unless hold is non-zero the
// zoom moves toward it by ticks x 32,768; height = height scale x 468 and
// distance = zoom + distance scale x 1,024. A null record is ignored.
void taxi_camera_mode2_offsets(taxi_camera_offsets *offsets, int32_t boost_factor, uint8_t state_flags,
                               int32_t ticks, int32_t hold, int32_t height_scale, int32_t distance_scale);

// Applies a camera command byte to the mode word: bit 0 sets the look-back
// bit; otherwise the bit is cleared and bit 1 advances the mode number
// (0 and 1 to 2, 2 to 3, 3 to 0, a larger one up by one). 1 when the
// look-back bit changed, 0 when not, -1 for a null word.
int taxi_camera_command(uint16_t *mode_word, uint8_t command);

// With read_anyway non-zero or op 1: the mode number if below 4, else -1.
// With op 0: sets the word to 1 and returns 1. Any other op, or a null word,
// gives -1.
int taxi_camera_select_mode(uint16_t *mode_word, int op, int read_anyway);

// The normal view: the vector (0, height >> 12, base_distance -
// (distance >> 12)) rotated by the pitch and heading angles (order 0, roll 0)
// and added to the base point; pitch = pitch_acc >> 12, yaw = yaw_offset +
// (heading_acc >> 12), roll 0. 0; -1 with nothing written for a null out,
// base point or offsets; -1 with the eye at 0, 0, 0 (angles as above) for a
// null table.
int taxi_camera_normal_view(taxi_camera_view *out, const taxi_point *base_point, int32_t pitch_acc,
                            int32_t heading_acc, int32_t yaw_offset, const taxi_camera_offsets *offsets,
                            int32_t base_distance, const int32_t *sine_table);

// The live view: the normal view, or with the look-back bit of the mode word
// the look-back view, which clears bit 1 of *view_flags and puts the eye at
// the vector (0, 640, lookback_distance + 256) rotated by the same angles,
// with pitch 136 and yaw (heading_acc >> 12) + 2048 (no yaw offset). Results
// as for the normal view; a null view_flags is refused too.
int taxi_camera_mode2_view(taxi_camera_view *out, const taxi_point *base_point, int32_t pitch_acc,
                           int32_t heading_acc, int32_t yaw_offset, const taxi_camera_offsets *offsets,
                           int32_t base_distance, int32_t lookback_distance, uint16_t mode_word,
                           uint8_t *view_flags, const int32_t *sine_table);

// The normal view's eye from loose values. 0; -1 with nothing written for a
// null out or base point; -1 with the eye at 0, 0, 0 for a null table.
int taxi_camera_position(taxi_point *out, const taxi_point *base_point, int32_t pitch_acc, int32_t heading_acc,
                         int32_t height_acc, int32_t distance_acc, int32_t base_distance,
                         const int32_t *sine_table);

// yaw_offset + (heading_acc >> 12).
int32_t taxi_camera_transform_yaw(int32_t heading_acc, int32_t yaw_offset);

// Projects a world point through a view: v = point - eye rotated by the
// negated angles (order 1); screen x = 120 + focal vx / vz, y = 80 -
// focal vy / vz, depth vz. No depth range is tested (a point behind the eye
// projects too). 1 projected; 0 for a depth of exactly 0 (out untouched); -1
// for a null argument.
int taxi_camera_project(taxi_camera_screen *out, const taxi_point *world_point, const taxi_point *eye,
                        int16_t pitch, int16_t yaw, int16_t roll, int32_t focal_length, const int32_t *sine_table);
