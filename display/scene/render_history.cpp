/*
 * Blends simulation states for frames drawn between ticks, and keeps a ring of 16 time-stamped
 * entries for finding the two states around a given time. The pose history builds on the plain
 * ring by storing pose slot numbers as its values: a push puts the time and the pose into slots of
 * the same number, and a sample brackets the time and blends the two poses by the resulting
 * fraction. A history must be cleared before its first push. Calls that return -1 leave the
 * history and their outputs unchanged.
 */
#include "display/scene/render_history.h"

#include <cmath>
#include <cstring>

namespace {

// NaN, both infinities, zero and negative fractions all fail, and the callers then stay at the
// older state.
bool usable(double t) { return std::isfinite(t) && t > 0; }

int32_t lerp(int32_t a, int32_t b, double t)
{
    // The difference is taken in double, so it cannot overflow 32 bits. Truncation goes toward
    // zero: halfway from 0 to -5 is -2.
    return static_cast<int32_t>(std::trunc(a + (static_cast<double>(b) - a) * t));
}

} // namespace

void taxi_render_point(taxi_point *out, const taxi_point *a, const taxi_point *b, double t)
{
    if (!out || !a || !b)
        return;
    if (!usable(t)) {
        *out = *a;
    } else if (t >= 1) {
        *out = *b;
    } else {
        *out = {lerp(a->x, b->x, t), lerp(a->y, b->y, t), lerp(a->z, b->z, t)};
    }
}

int32_t taxi_render_angle(int32_t a, int32_t b, double t)
{
    if (!usable(t))
        return a;
    if (t >= 1)
        return b;
    // Brings the difference into -0x7FFFFF..0x800000, the short way round. From 0xFFFFF0 to 0x10
    // it is 0x20, so half the way gives 0x1000000, past the full circle.
    const int64_t d = ((int64_t{b} - a + 0x7FFFFF) & 0xFFFFFF) - 0x7FFFFF;
    return static_cast<int32_t>(a + static_cast<int64_t>(std::trunc(static_cast<double>(d) * t)));
}

void taxi_render_traffic_actor(taxi_traffic_actor *out, const taxi_traffic_actor *previous,
                               const taxi_traffic_actor *current, double t)
{
    if (!out || !previous || !current)
        return;
    taxi_traffic_actor r = *current;
    // Position and heading are blended only when both timers are zero or below and variant and
    // road agree. Otherwise the current actor is taken whole, so a car that changed road is not
    // drawn sliding across. Fields other than position and heading come from the current actor in
    // both cases.
    if (previous->timer <= 0 && current->timer <= 0 && previous->variant == current->variant &&
        previous->road == current->road) {
        const taxi_point a = {previous->x, previous->height, previous->z};
        const taxi_point b = {current->x, current->height, current->z};
        taxi_point p{};
        taxi_render_point(&p, &a, &b, t);
        r.x = p.x;
        r.height = p.y;
        r.z = p.z;
        if (usable(t) && t >= 1) {
            r.heading = current->heading;
        } else {
            // The heading on a 24-bit circle (12 fraction bits), the short way.
            int64_t g = ((int64_t{current->heading} - previous->heading) * 4096) & 0xFFF000;
            // From heading 0xFF0 to 0x010 the masked difference is 0x20000, or 0x20 steps; half of
            // it leads to 0x1000, which the final mask wraps to 0. Exactly half a circle stays
            // positive.
            if (g > 0x800000)
                g -= 0x1000000;
            const int64_t step = usable(t) ? static_cast<int64_t>(std::trunc(static_cast<double>(g) * t)) : 0;
            r.heading = static_cast<int32_t>((previous->heading + (step >> 12)) & 0xFFF);
        }
    }
    *out = r;
}

void taxi_render_history_clear(taxi_render_history *history)
{
    if (history)
        std::memset(history, 0, sizeof *history);
}

int taxi_render_history_push(taxi_render_history *history, uint64_t time, uint64_t value)
{
    if (!history || history->count > 16 || history->start > 15)
        return -1;
    taxi_render_history h = *history;
    if (h.count > 0 && time <= h.entries[(h.start + h.count - 1) & 15].time)
        return -1;
    // A full ring gives up its oldest entry, and the new one takes that place: start 3 becomes 4,
    // and (4 + 15) & 15 is 3 again.
    if (h.count == 16) {
        h.start = (h.start + 1) & 15;
        h.count = 15;
    }
    h.entries[(h.start + h.count) & 15] = {time, value};
    h.count += 1;
    *history = h;
    return 0;
}

int taxi_render_history_bracket(const taxi_render_history *history, uint64_t time, taxi_render_bracket *out)
{
    if (!history || !out || history->count < 1 || history->count > 16 || history->start > 15)
        return -1;
    const taxi_render_history &h = *history;
    auto at = [&](uint32_t i) -> const taxi_render_history_entry & { return h.entries[(h.start + i) & 15]; };
    taxi_render_bracket b{};
    if (time <= at(0).time || h.count == 1) {
        b.a = b.b = at(0).value;
        b.exact = 1;
        *out = b;
        return 0;
    }
    for (uint32_t i = 1; i < h.count; ++i) {
        // Strictly rising times also keep the divisor of the fraction from being zero.
        if (at(i).time <= at(i - 1).time)
            return -1;
        if (at(i).time >= time) {
            b.a = at(i - 1).value;
            b.b = at(i).value;
            // Between entries at 100 and 200, time 150 gives 0.5. A time equal to the later entry
            // gives 1 and leaves exact at 0.
            b.fraction = static_cast<double>(time - at(i - 1).time) / static_cast<double>(at(i).time - at(i - 1).time);
            *out = b;
            return 0;
        }
    }
    // Past the newest entry its value is held, with no extrapolation.
    b.a = b.b = at(h.count - 1).value;
    b.exact = 1;
    *out = b;
    return 0;
}

void taxi_render_pose_clear(taxi_render_pose_history *history)
{
    if (history)
        std::memset(history, 0, sizeof *history);
}

int taxi_render_pose_push(taxi_render_pose_history *history, uint64_t time, const taxi_render_pose *pose)
{
    if (!history || !pose)
        return -1;
    // Worked out before the push changes start and count. In a full ring this is the oldest slot,
    // the same one the push reuses, so entry and pose stay paired.
    const uint32_t slot = (history->history.start + history->history.count) & 15;
    if (taxi_render_history_push(&history->history, time, slot) != 0)
        return -1;
    history->poses[slot] = *pose;
    return 0;
}

int taxi_render_pose_sample(const taxi_render_pose_history *history, uint64_t time, taxi_render_pose *out,
                            taxi_render_bracket *bracket)
{
    if (!history || !out || !bracket)
        return -1;
    taxi_render_bracket b{};
    // The values index the 16 poses, so they are checked before use.
    if (taxi_render_history_bracket(&history->history, time, &b) != 0 || b.a >= 16 || b.b >= 16)
        return -1;
    const taxi_render_pose &p = history->poses[b.a], &q = history->poses[b.b];
    taxi_render_pose r{};
    taxi_render_point(&r.a, &p.a, &q.a, b.fraction);
    taxi_render_point(&r.b, &p.b, &q.b, b.fraction);
    for (int i = 0; i < 6; ++i)
        r.angles[i] = taxi_render_angle(p.angles[i], q.angles[i], b.fraction);
    *out = r;
    *bracket = b;
    return 0;
}
