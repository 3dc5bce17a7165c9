#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/math/rotation.h"
#include "sim/traffic/traffic_actor.h"

// Drawing between two simulation ticks: interpolation of points, angles and
// traffic cars by a fraction, and a ring of time-stamped camera poses from
// which the pose at a presentation time is sampled.

struct taxi_render_history_entry {
    uint64_t time;
    uint64_t value;
};

// 16 entries from `start`, oldest first; times strictly increase.
struct taxi_render_history {
    taxi_render_history_entry entries[16];
    uint32_t start; // 0..15
    uint32_t count; // 0..16
};
static_assert(sizeof(taxi_render_history) == 264);

struct taxi_render_pose {
    taxi_point a, b;
    int32_t angles[6];
};
static_assert(sizeof(taxi_render_pose) == 48);

// The ring's values are pose slot numbers.
struct taxi_render_pose_history {
    taxi_render_history history;
    taxi_render_pose poses[16];
};
static_assert(sizeof(taxi_render_pose_history) == 1032);

struct taxi_render_bracket {
    uint64_t a, b;
    double fraction;
    uint8_t exact; // 1 when the time was outside or at the edge of the history
    uint8_t zero[7];
};
static_assert(sizeof(taxi_render_bracket) == 32);

void taxi_render_point(taxi_point *out, const taxi_point *a, const taxi_point *b, double t);
// Angles on a 24-bit circle, moved the short way; the result is not wrapped.
int32_t taxi_render_angle(int32_t a, int32_t b, double t);
void taxi_render_traffic_actor(taxi_traffic_actor *out, const taxi_traffic_actor *previous,
                               const taxi_traffic_actor *current, double t);

void taxi_render_history_clear(taxi_render_history *history);
int taxi_render_history_push(taxi_render_history *history, uint64_t time, uint64_t value);
int taxi_render_history_bracket(const taxi_render_history *history, uint64_t time, taxi_render_bracket *out);

void taxi_render_pose_clear(taxi_render_pose_history *history);
int taxi_render_pose_push(taxi_render_pose_history *history, uint64_t time, const taxi_render_pose *pose);
int taxi_render_pose_sample(const taxi_render_pose_history *history, uint64_t time, taxi_render_pose *out,
                            taxi_render_bracket *bracket);
