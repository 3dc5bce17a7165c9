#pragma once

#include <cstdint>

#include "sim/world/world_query.h"

struct taxi_drive_session;

// The obstacle query the live tick hands the vehicle step: the world's own
// obstacle answer, unchanged, with the diagnostics' three traces of it (the
// delivery query lines, the attract probe's obstacle lines, the route
// probe's obstacle report). The vehicle step hands both its queries the
// same user data, so the tick passes this record and the ground query
// below unwraps it.
struct taxi_drive_obstacle_query {
    const void *world;           // the taxi_world_asset the queries read
    taxi_drive_session *session; // its trace record (hooks.trace) takes the lines
};

// taxi_world_query_fn shapes over a taxi_drive_obstacle_query: the obstacle
// query with its traces, and the ground query passed through.
int taxi_route_obstacle_query(const void *query, const taxi_point *point, void *result);
int taxi_route_ground_query(const void *query, const taxi_point *point, void *result);

enum : uint32_t {
    TAXI_ATTRACT_OBSTACLE_LINES = 12, // obstacle lines the attract probe prints, at most
    TAXI_ATTRACT_OBSTACLE_RISE = 655, // a ground answer this far above the query counts as a wall
};
