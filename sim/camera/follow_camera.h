#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/camera/camera.h"
#include "sim/vehicle/vehicle.h"

// The follow camera as the live game keeps it, and its once-a-tick step
// after the vehicle step: chase the vehicle's travel heading and body pitch,
// move the yaw offset toward its target, apply the pad's camera command to
// the mode word, step the offsets in the follow mode (2) and compute the
// tick's view.

// The camera state (36 bytes).
struct taxi_follow_camera {
    int32_t heading;             // accumulator: chases the vehicle's travel heading
    int32_t pitch;               // accumulator: chases the negated body pitch
    int32_t yaw_offset;          // angle steps, added to the view's yaw
    int32_t yaw_target;          // angle steps, set by the host
    taxi_camera_offsets offsets; // zoom, height, distance
    int32_t base;                // base distance along the camera's forward axis (world units)
    uint16_t mode;               // mode word: TAXI_CAMERA_LOOK_BACK and the mode number
    uint16_t unused;
};
static_assert(sizeof(taxi_follow_camera) == 36);
static_assert(offsetof(taxi_follow_camera, offsets) == 16);
static_assert(offsetof(taxi_follow_camera, base) == 28);
static_assert(offsetof(taxi_follow_camera, mode) == 32);

// What a tick hands the step.
struct taxi_follow_camera_input {
    int32_t delta;          // tick length in 1/60 s
    int32_t ticks;          // gameplay ticks of this tick
    int32_t height_scale;   // the game-start sequence's zoom scales (4.12); 0 gives 4,096
    int32_t distance_scale; // 0 gives 12,288
    uint8_t wide;           // the game-start sequence is active: the heading lags further
    uint8_t command;        // the pad's camera command (bit 0 look back, bit 1 next mode)
    uint8_t hold;           // movement hold: the zoom stands still
    uint8_t unused;
};
static_assert(sizeof(taxi_follow_camera_input) == 20);

// The drive reset's camera: heading, pitch and mode word from the vehicle's
// camera start values, yaw offset and target 0, the base distance, and the
// offsets zeroed and stepped once (ticks 0, default scales) from the
// vehicle's boost factor and flags. 0, or -1 with nothing written for a null
// argument.
int taxi_follow_camera_reset(taxi_follow_camera *camera, const taxi_vehicle *vehicle, int32_t base);

// One tick: followers, camera command, the offsets in mode 2 and the view
// (written to *view). Reads the vehicle's travel heading, body pitch,
// position, boost factor, flags and look-back distance; looking back clears
// bit 1 of its view-flag byte. Works on copies: 0, or -1 with nothing
// written for a null argument or a mode word whose mode is not 2 (the only
// failure a live step with valid records can meet).
int taxi_follow_camera_step(taxi_follow_camera *camera, taxi_vehicle *vehicle, const taxi_follow_camera_input *input,
                            const int32_t *sine_table, taxi_camera_view *view);
