#pragma once

// The start view of a city, shared by the display tests and benchmarks: the
// taxi started at the city's start marker and the follow camera stepped with
// the taxi standing until it has swung in behind it (the reset leaves it half
// a turn away), with the taxi's shadow request.

#include <cstdint>

#include "display/scene/actor_billboard.h"
#include "sim/camera/follow_camera.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/vehicle/vehicle_body.h"
#include "sim/vehicle/vehicle_start.h"
#include "sim/world/world_asset.h"
#include "sim/world/world_query.h"

struct start_view {
    taxi_camera_view view;
    taxi_shadow_request shadow;
    uint32_t sprite; // shadow image: the taxi's heading in 64ths of a turn
    int ok;          // 1 when every step succeeded
};

enum {
    START_VIEW_TICKS = 240, // the camera has settled after about 180 ticks
};

inline start_view start_view_of(const taxi_runtime_asset *rt, const taxi_world_asset *world, int scene)
{
    start_view s{};
    taxi_vehicle vehicle;
    taxi_drive_context context;
    taxi_follow_camera camera;
    const taxi_follow_camera_input input{1, 1, 0, 0, 0, 0, 0, 0};
    if (taxi_simulation_start(&vehicle, &context, rt->vehicles[0].bytes, 584, &rt->spawns[scene], 0,
                              taxi_world_asset_ground, world) != 1 ||
        taxi_follow_camera_reset(&camera, &vehicle, 0) != 0)
        return s;
    for (int i = 0; i < START_VIEW_TICKS; ++i)
        if (taxi_follow_camera_step(&camera, &vehicle, &input, rt->trig, &s.view) != 0)
            return s;
    const taxi_vehicle_body body = taxi_vehicle_body_of(&vehicle);
    int32_t ground = 0;
    uint8_t bytes[3];
    if (taxi_ground_under(taxi_world_asset_ground, world, body.position.x, body.position.z, &ground, bytes) != 1)
        return s;
    const taxi_point eye = {s.view.x, s.view.y, s.view.z};
    if (taxi_shadow_render(&body.position, ground, &eye, s.view.yaw, s.view.pitch, rt->trig, 160, 106, &s.shadow) != 1)
        return s;
    s.sprite = static_cast<uint32_t>(body.heading >> 6) & 63;
    s.ok = 1;
    return s;
}
