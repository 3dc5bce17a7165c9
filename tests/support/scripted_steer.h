#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "host/drive/drive_tick.h"
#include "sim/math/rotation.h"

// The scripted driver of the drive tests and the live-tick benchmark: full
// throttle toward the next corner of the scene's guidance loop (which runs
// round the ring road), braking into sharp turns at speed. `corner` (the
// loop point aimed at) is kept between ticks. Header-only, so that the
// benchmarks drive the same way without the test library.
inline taxi_drive_tick_script scripted_steer(const taxi_drive_session *s, uint32_t *corner)
{
    taxi_drive_tick_script script{};
    script.scripted = 1;
    script.ticks = 1;
    script.route_probe_active = 1;
    const taxi_guidance_route &loop = s->guidance;
    const auto *body = reinterpret_cast<const taxi_vehicle_body *>(s->car.body);
    for (uint32_t tries = 0; tries < loop.count; ++tries) {
        const taxi_guidance_segment &target = loop.segments[*corner % loop.count];
        const double dx = double(target.x1) - body->position.x, dz = double(target.z1) - body->position.z;
        if (dx * dx + dz * dz < 2500.0 * 2500.0) {
            *corner = (*corner + 1) % loop.count;
            continue;
        }
        // Travel headings: 4,096 to a turn, 0 along +z, 1,024 along -x;
        // steering right turns the heading down.
        const int32_t wanted = int32_t(std::lround(std::atan2(-dx, dz) * 2048 / std::numbers::pi)) & 4095;
        const int32_t d = taxi_angle_difference((body->travel_heading >> 12) & 4095, wanted);
        script.steer = d > 24 ? -1 : d < -24 ? 1 : 0;
        // About 50 km/h (1,138 speed units a km/h).
        script.route_probe_brake = (d > 400 || d < -400) && s->car.motion.speed > 57000;
        break;
    }
    return script;
}

// The loop point nearest the taxi: where the scripted driver heads first.
inline uint32_t scripted_steer_first_corner(const taxi_drive_session *s)
{
    const auto *body = reinterpret_cast<const taxi_vehicle_body *>(s->car.body);
    uint32_t best = 0;
    double best_d = 1e300;
    for (uint32_t i = 0; i < s->guidance.count; ++i) {
        const double dx = double(s->guidance.segments[i].x1) - body->position.x;
        const double dz = double(s->guidance.segments[i].z1) - body->position.z;
        if (dx * dx + dz * dz < best_d) {
            best_d = dx * dx + dz * dz;
            best = i;
        }
    }
    return best;
}
