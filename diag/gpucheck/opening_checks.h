#pragma once

#include <cstdint>

#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/check_files.h"
#include "display/scene/world_frame.h"
#include "sim/world/world_asset.h"

// The snapshot's opening checks that stand alone: the material program's
// attribute patterns, the complete coverage of a real scene's first flat
// packet and the passenger marker art. Each prints its PASS line; null, or the sentence that ends the run.

const char *check_attribute_patterns(int32_t width, int32_t height);
// `packet` is the first flat packet of the scene draw just made (null: none).
const char *check_actual_flat_coverage(const taxi_world_packet *packet, const taxi_world_asset *world, int32_t width,
                                       int32_t height);

// The passenger marker art: each of the ten marker images drawn as the only
// queued marker, on its 64 x 64 rectangle at (30, 20), through the
// production consumer with the drive art's textures, and compared with its
// 240x160 indexed reference frame "../reports/marker-original-frame-K.bin"
// through its colour file "../assets/passenger-markers/{ring,class}-J.rgb555"
// (both beside the executable's folder). Leaves the consumer's markers, fade
// cap and snapped switch as it found them.
const char *check_passenger_marker_art(const taxi_check_files *files, int32_t width, int32_t height);

enum : uint32_t {
    TAXI_MARKER_CHECK_IMAGES = 10, // rings 0..4, then the classes' arrows 0..4
};
// The marker check's rectangle (x1, y1 exclusive) and background.
extern const int32_t taxi_marker_check_rect[4];
extern const uint8_t taxi_marker_check_background[3];

// The relative names of marker image k's reference frame and colour file
// (TAXI_CHECK_PATH_CAPACITY bytes each): 0, or -1 for k out of range.
int taxi_marker_check_names(uint32_t image, char *frame, char *colours);

// The comparison of a bottom-up RGBA read-back of the 240x160 source screen
// with a reference frame: index 0 within 1 of the background, any other
// index within 1 of the floor expansion of its colour. 0, or 1 with the
// first mismatch.
int taxi_marker_check_compare(const uint8_t *gpu, const uint8_t *frame, const uint16_t *colours,
                              taxi_check_mismatch *out);

// The attribute pair of a fixture quad q (0..11) whose z runs q - 1.75.
uint32_t taxi_attribute_pair(uint32_t quad);
