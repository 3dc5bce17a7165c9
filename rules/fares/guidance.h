#pragma once

#include <cstddef>
#include <cstdint>

#include "display/graphics/scene_registration.h" // TAXI_SCENE_DESCRIPTOR_SIZE
#include "rules/fares/passenger_asset.h"
#include "sim/math/rotation.h"

// Destinations and the guidance arrow: the destination tests shared by
// pickup, placement and delivery, the city's closed guidance loop ("QVG1"),
// the arrow's angle along the loop, the distance readout and the arrow's
// colour class and scale. Angles are 4,096 to a turn.

enum {
    TAXI_GUIDANCE_MAX_POINTS = 80,
    TAXI_GUIDANCE_HEAD_SIZE = 8,
    TAXI_GUIDANCE_POINT_SIZE = 16,
    TAXI_NAMED_RECORD_SIZE = 20,
};

// One side of the loop: from (x0, z0) to (x1, z1), its unit direction in 8.8
// and its length with the low 8 bits clear.
struct taxi_guidance_segment {
    int32_t x0, z0, x1, z1;
    int32_t unit_x, unit_z;
    int32_t length;
};
static_assert(sizeof(taxi_guidance_segment) == 28);

struct taxi_guidance_route {
    taxi_guidance_segment segments[TAXI_GUIDANCE_MAX_POINTS];
    uint32_t count;
};

// 1 when `material` is one of the entry's used indices; 0 for index -1, no
// entry or no match.
int taxi_destination_accepts(int32_t index, const taxi_passenger_asset_destination *entry, uint32_t material);

// Decodes a whole guidance file image; loads a guidance file. 0, or -1 with
// the route untouched.
int taxi_guidance_route_decode(taxi_guidance_route *route, const uint8_t *data, size_t size);
int taxi_guidance_route_load(taxi_guidance_route *route, const char *path);
// Builds the closed loop through the points (y unread). 0, or -1 for a count
// above 80 or missing arrays with a non-zero count.
int taxi_guidance_segments(taxi_guidance_route *route, const taxi_point *points, uint32_t count);
// The loop named "ARROW" in a scene descriptor's named records inside the
// graphics image (addressed from 0x08000000). 0 (no such record leaves an
// empty loop) or -1.
int taxi_guidance_scene(taxi_guidance_route *route, const uint8_t *descriptor, size_t descriptor_size,
                        const uint8_t *image, uint64_t image_size);

// The arrow's angle (12 bits) toward the destination, along the loop when the
// taxi and the destination are near different sides. 0 or -1.
int taxi_guidance_route_angle(const taxi_guidance_segment *segments, uint32_t count, int32_t destination,
                              const taxi_passenger_asset_destination *entry, const taxi_point *taxi,
                              const taxi_point *view, int32_t view_heading, const int32_t *trig,
                              const int16_t *arctan, int32_t *angle);
// The direct angle alone (no loop).
int taxi_destination_angle(int32_t destination, const taxi_passenger_asset_destination *entry,
                           const taxi_point *taxi, int32_t view_heading, const int32_t *trig, const int16_t *arctan,
                           int32_t *angle);
// Distance readout (world units >> 8, less the radius >> 8, floored at 0),
// or -1 without a destination.
int32_t taxi_destination_distance(int32_t destination, const taxi_passenger_asset_destination *entry, int32_t x,
                                  int32_t z);
int32_t taxi_destination_palette(int32_t distance);
int32_t taxi_destination_vertical_scale(int32_t distance);
int32_t taxi_guidance_scale_step(int32_t scale, int32_t target, int32_t step);
int32_t taxi_guidance_frame_step(int32_t frame, int32_t target, int32_t step);
