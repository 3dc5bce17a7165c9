/*
 * Answers the vehicle step's ground and obstacle queries from the world and reports obstacle
 * answers to up to three trace outputs. The query record is unwrapped to its world, the world
 * fills the result, and only then do the line writers read it; they advance trace counters but
 * change neither the answer nor the result. With no session or trace record, or on a negative
 * answer, nothing is traced.
 */
#include "host/drive/drive_obstacle.h"

#include <cstdio>

#include "host/drive/drive_session.h"
#include "host/drive/drive_tick_trace.h"

namespace {

// The corners a result holds: 3 or 4 on a solid hit, none otherwise.
uint32_t corners_of(const taxi_obstacle_result &r)
{
    // A count outside 1 to 4 becomes 0, so a loop over the corners cannot follow a stray count.
    return r.corner_count > 0 && r.corner_count <= 4 ? uint32_t(r.corner_count) : 0;
}

void delivery_line(taxi_drive_trace *t, const taxi_point &p, int answer, const taxi_obstacle_result &r)
{
    // Only answer 2 prints the result's polygon, cut to 16 bits; other answers print 65535.
    const unsigned polygon = answer == 2 ? unsigned(uint16_t(r.polygon)) : 65535u;
    std::fprintf(t->delivery_query, "%u,%u,%ld,%ld,%ld,%d,%ld,%u\n", t->probe_tick, t->probe_waypoint, long(p.x),
                 long(p.y), long(p.z), answer, long(r.height), polygon);
    t->delivery_query_records += 1;
}

// The attract probe's walls past its collision-trace tick: a solid polygon,
// or ground standing well above the query point.
void attract_line(const taxi_drive_session *s, taxi_drive_trace *t, const taxi_point &p, int answer,
                  const taxi_obstacle_result &r)
{
    if (!s->options.attract_session_check)
        return;
    // The probe counts its tick once the step is over: this is the next one.
    const uint32_t tick = t->attract_probe_ticks + 1;
    if (!t->out || tick < TAXI_TRACE_ATTRACT_COLLISION_FROM ||
        t->attract_obstacle_lines >= TAXI_ATTRACT_OBSTACLE_LINES)
        return;
    // With p.y at 1000, a ground height of 1655 is a wall and 1654 is not. The sum is taken in 64
    // bits so that a point near the top of the range cannot wrap, and the unknown-height marker is
    // ruled out before it could be compared as a height.
    const bool wall = answer == 2 || (answer == 1 && r.height != TAXI_HEIGHT_UNKNOWN &&
                                      int64_t(r.height) >= int64_t(p.y) + TAXI_ATTRACT_OBSTACLE_RISE);
    if (!wall)
        return;
    const uint32_t corners = corners_of(r);
    std::fprintf(t->out, "ATTRACT OBSTACLE: tick%u query%d,%d,%d kind%d height%d polygon%u corners%u", tick, p.x, p.y,
                 p.z, answer, r.height, unsigned(uint16_t(r.polygon)), corners);
    for (uint32_t i = 0; i < corners; ++i)
        std::fprintf(t->out, " vertex%d,%d,%d", r.corners[i].x, r.corners[i].y, r.corners[i].z);
    std::fputc('\n', t->out);
    t->attract_obstacle_lines += 1;
}

void route_probe_line(taxi_drive_trace *t, const taxi_point &p, const taxi_obstacle_result &r)
{
    std::fprintf(t->route_probe_obstacles, "%u,%u,%ld,%ld,%ld,%d,%u,%u", t->probe_tick, t->probe_waypoint,
                 long(p.x), long(p.y), long(p.z), 2, unsigned(uint16_t(r.polygon)), corners_of(r));
    // The whole array is written whatever the count, so rows keep the same number of columns; the
    // count before them tells how many corners hold.
    for (const taxi_point &c : r.corners)
        std::fprintf(t->route_probe_obstacles, ",%ld,%ld,%ld", long(c.x), long(c.y), long(c.z));
    std::fputc('\n', t->route_probe_obstacles);
}

} // namespace

int taxi_route_obstacle_query(const void *query, const taxi_point *point, void *result)
{
    const auto *q = static_cast<const taxi_drive_obstacle_query *>(query);
    if (!q)
        return -1;
    const int answer = taxi_world_asset_obstacle(q->world, point, result);
    taxi_drive_trace *t = q->session ? q->session->hooks.trace : nullptr;
    if (!t || answer < 0)
        return answer;
    const auto &r = *static_cast<const taxi_obstacle_result *>(result);
    if (t->delivery_query)
        delivery_line(t, *point, answer, r);
    attract_line(q->session, t, *point, answer, r);
    if (t->route_probe_obstacles && answer == 2)
        route_probe_line(t, *point, r);
    return answer;
}

int taxi_route_ground_query(const void *query, const taxi_point *point, void *result)
{
    const auto *q = static_cast<const taxi_drive_obstacle_query *>(query);
    return q ? taxi_world_asset_ground(q->world, point, result) : -1;
}
