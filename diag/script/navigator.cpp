/*
 * Turns the live session into a brake flag, a three-way steer and an analog command, held in the
 * navigator until taxi_navigator_script copies them into a tick script. The pickup step is the
 * entry that counts calls; it chooses between parking, chasing a customer, shadowing a traffic car
 * and the delivery step. All steering goes through the same chain: an offset to a target becomes a
 * table heading, then a wrapped error against the motion heading, then a command. Route, waypoint
 * and tip target persist between calls, so taxi_navigator_init must run before the first step.
 */
#include "diag/script/navigator.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <limits>

#include "host/clock/host_time.h"
#include "rules/fares/guidance.h"
#include "sim/ai/ai_path.h"
#include "sim/traffic/traffic_asset.h"
#include "sim/vehicle/vehicle_body.h"
#include "sim/world/world_query.h"

taxi_navigator live_navigator;

namespace {

// Both this and kSharp are in heading units of 4,096 to a full turn, so 32 is about 2.8 degrees
// and 256 is 22.5 degrees.
constexpr int32_t kDeadBand = 32;
constexpr int64_t kReached = 1048576;     // 1,024 units, squared
constexpr int64_t kCorridor = 1ll << 24;  // 4,096 units, squared (times |w|²)
constexpr int64_t kTurnAhead = 67108864;  // 8,192 units, squared
constexpr int32_t kSharp = 256;
constexpr int32_t kBrakeSpeed = 40001;
constexpr uint32_t kProgressEvery = 120;

const taxi_vehicle_body *body_of(const taxi_drive_session *s)
{
    return reinterpret_cast<const taxi_vehicle_body *>(s->car.body);
}

int fail_with(const char **failure, const char *sentence)
{
    if (failure)
        *failure = sentence;
    return -1;
}

// Sets the three-way steer only and leaves the analog command alone. The stored motion heading
// carries 12 fractional bits, which the shift drops to reach table units.
void steer_from(taxi_navigator *n, const taxi_drive_session *s, double dx, double dz)
{
    const int32_t h = taxi_navigator_heading(s->runtime.trig, dx, dz);
    n->script_steer = taxi_navigator_steer(taxi_navigator_error(h, s->car.motion.heading >> 12));
}

// The tip smoke's aim beside the nearest traffic car. 1 when it steered,
// 0 when it found nothing to aim at.
int tip_aim(taxi_navigator *n, const taxi_drive_session *s)
{
    const taxi_point &taxi = body_of(s)->position;
    const taxi_traffic_actor *actors = s->traffic_actors;
    // The chosen car is kept while its state bit 0 stays set, so the aim does not hop between cars
    // as distances change. A new choice also clears the side.
    if (n->tip_target < 0 || n->tip_target >= int32_t(TAXI_TRAFFIC_ACTORS) || !(actors[n->tip_target].state & 1)) {
        int32_t best = -1;
        double best_d = 0;
        for (uint32_t i = 0; i < TAXI_TRAFFIC_ACTORS; ++i) {
            if (!(actors[i].state & 1))
                continue;
            const double dx = double(actors[i].x) - taxi.x, dz = double(actors[i].z) - taxi.z;
            const double d = dx * dx + dz * dz;
            if (best < 0 || d < best_d) {
                best = int32_t(i);
                best_d = d;
            }
        }
        if (best < 0)
            return 0;
        n->tip_target = best;
        n->tip_side = 0;
    }
    // The actor's road at its cursor: the cursor's point and the next.
    const taxi_traffic_actor &a = actors[n->tip_target];
    if (a.road >= TAXI_TRAFFIC_ROAD_SLOTS)
        return 0;
    const taxi_ai_path &road = s->traffic_assets.roads[a.road];
    const auto *points = static_cast<const taxi_ai_path_point *>(road.points);
    // The road direction needs the point after the cursor, so a cursor on the last point gives no
    // aim.
    if (!points || a.cursor.segment + 1 >= road.count)
        return 0;
    const taxi_ai_path_point &p0 = points[a.cursor.segment], &p1 = points[a.cursor.segment + 1];
    const double rx = double(p1.x) - p0.x, rz = double(p1.z) - p0.z;
    const double r = std::sqrt(rx * rx + rz * rz);
    if (r == 0)
        return 0;
    // The sign tells which side of the road line the taxi is on, and it is fixed once per target
    // so that the taxi does not swap sides. For a road along +z, a taxi with the larger x gets
    // +720.
    if (n->tip_side == 0)
        n->tip_side = (double(taxi.x) - a.x) * rz - (double(taxi.z) - a.z) * rx >= 0 ? 720.0 : -720.0;
    // The aim lies 4,000 units ahead of the car along its road and 720 to the taxi's side. With
    // the road along +z and side +720 that is (a.x + 720, a.z + 4000).
    const double aim_x = a.x + (4000 * rx + n->tip_side * rz) / r;
    const double aim_z = a.z + (4000 * rz - n->tip_side * rx) / r;
    steer_from(n, s, aim_x - taxi.x, aim_z - taxi.z);
    return 1;
}

uint32_t rewards(const taxi_navigator *n)
{
    return n->options.reward_requests ? *n->options.reward_requests : 0;
}

} // namespace

void taxi_navigator_init(taxi_navigator *n, const taxi_navigator_options *options)
{
    if (!n)
        return;
    *n = taxi_navigator{};
    if (options)
        n->options = *options;
    // Index 0 is a real traffic actor, so "none" has to be set explicitly after the zero fill.
    n->tip_target = -1;
}

// Tries all 4,096 headings and keeps the one whose direction (-sin, cos) has the largest dot
// product with the offset. Heading 0 thus points along +z and 1024 along -x. A zero offset scores
// 0 everywhere and returns 0.
int32_t taxi_navigator_heading(const int32_t *trig, double dx, double dz)
{
    if (!trig)
        return 0;
    int32_t best = 0;
    double best_v = -1e100;
    for (int32_t h = 0; h < 4096; ++h) {
        const double v = double(trig[4096 + h]) * dz - double(trig[h]) * dx;
        if (v > best_v) {
            best_v = v;
            best = h;
        }
    }
    return best;
}

int32_t taxi_navigator_error(int32_t heading, int32_t motion_heading)
{
    // Unsigned subtraction and the mask wrap the difference across the 4095 to 0 seam: heading 10
    // against motion heading 4090 gives 16, not -4080.
    const uint32_t e = (uint32_t(heading) - uint32_t(motion_heading)) & 4095u;
    return e >= 2048 ? int32_t(e) - 4096 : int32_t(e);
}

int32_t taxi_navigator_steer(int32_t e)
{
    return e > kDeadBand ? -1 : e < -kDeadBand ? 1 : 0;
}

// Error sets the size, full at 512 units, and speed scales it, full at 60,000. An error of 256 at
// speed 30,000 gives 96, then 48. Outside the dead band the result is at least 8, even at a
// standstill. A positive error gives a positive command here but -1 from taxi_navigator_steer.
int32_t taxi_navigator_analog(int32_t e, int32_t speed)
{
    const int32_t magnitude = e < 0 ? -e : e;
    if (magnitude <= kDeadBand)
        return 0;
    const int64_t m = std::min<int64_t>(192, int64_t(magnitude) * 192 / 512);
    int64_t q = m * std::min<int64_t>(std::max<int32_t>(speed, 0), 60000) / 60000;
    if (q < 8)
        q = 8;
    return int32_t(e < 0 ? -q : q);
}

uint32_t taxi_navigator_advance(const taxi_passenger_route_point *points, uint32_t count, uint32_t waypoint,
                                int32_t x, int32_t z, int passed)
{
    if (!points || count == 0)
        return 0;
    if (waypoint >= count)
        waypoint = count - 1;
    // One call may pass several points, and stopping at count - 1 keeps the result a valid index.
    while (waypoint + 1 < count) {
        const taxi_passenger_route_point &d = points[waypoint];
        const int64_t dx = int64_t(d.x) - x, dz = int64_t(d.z) - z;
        bool reached = dx * dx + dz * dz < kReached;
        // The passed test needs the point before this one to form a segment, so point 0 can be
        // reached by radius only.
        if (!reached && passed && waypoint > 0) {
            const taxi_passenger_route_point &p = points[waypoint - 1];
            const int64_t wx = int64_t(d.x) - p.x, wz = int64_t(d.z) - p.z;
            const int64_t w2 = wx * wx + wz * wz;
            const int64_t tx = int64_t(x) - p.x, tz = int64_t(z) - p.z;
            const int64_t cross = tx * wz - tz * wx;
            // The taxi must be beyond the segment's end and near its line. For a segment from
            // (0,0) to (10000,0), a taxi at (12000,3000) has passed it, while one at (12000,5000)
            // has not. Doubles are used because the squared cross product can exceed 64 bits. A
            // zero-length segment never passes this way.
            reached = w2 > 0 && tx * wx + tz * wz >= w2 &&
                      double(cross) * double(cross) <= double(kCorridor) * double(w2);
        }
        if (!reached)
            break;
        waypoint += 1;
    }
    return waypoint;
}

int32_t taxi_navigator_nearest(const taxi_drive_session *s, int64_t *distance)
{
    int64_t best_d = std::numeric_limits<int64_t>::max();
    int32_t best = -1;
    if (s) {
        const taxi_point &taxi = body_of(s)->position;
        const taxi_passenger_scene &scene = s->passenger_scene;
        for (uint32_t i = 0; i < scene.count && i < TAXI_PASSENGER_MAX_CUSTOMERS; ++i) {
            const taxi_customer &c = scene.customers[i];
            if (!(c.flags & 0x01) || (c.flags & 0x40))
                continue;
            const int64_t dx = int64_t(c.x) - taxi.x, dz = int64_t(c.z) - taxi.z;
            const int64_t d = dx * dx + dz * dz;
            if (best < 0 || d < best_d) {
                best = int32_t(i);
                best_d = d;
            }
        }
    }
    if (distance)
        *distance = best_d;
    return best;
}

int taxi_navigator_route_for(const taxi_drive_session *s, int32_t customer, int32_t destination,
                             const taxi_passenger_route **route)
{
    if (!route)
        return 0;
    *route = nullptr;
    if (!s)
        return 0;
    const taxi_passenger_asset &asset = s->passenger_asset;
    if (customer < 0 || size_t(customer) >= asset.customers.size() || destination < 0 ||
        size_t(destination) >= asset.destinations.size())
        return 0;
    const taxi_passenger_asset_destination *entry = &asset.destinations[size_t(destination)];
    const taxi_passenger_asset_customer &stand = asset.customers[size_t(customer)];
    for (const taxi_passenger_route &r : asset.routes) {
        // Route and stand are matched by exact x and z; no tolerance is applied.
        if (r.points.empty() || r.points.front().x != stand.x || r.points.front().z != stand.z)
            continue;
        const taxi_point end{r.points.back().x, 0, r.points.back().z};
        taxi_ground_result ground{};
        const int found = taxi_world_asset_ground(&s->world, &end, &ground);
        // A failed query ends the whole search, whereas an end point without ground or on ground
        // not accepted only moves on to the next route.
        if (found < 0)
            return -1;
        if (found == 0 || ground.polygon < 0 || !taxi_destination_accepts(destination, entry, ground.material))
            continue;
        *route = &r;
        return 1;
    }
    return 0;
}

int taxi_pickup_navigator_step(taxi_navigator *n, const taxi_drive_session *s, const char **failure)
{
    if (!n || !s)
        return fail_with(failure, "Live delivery destination missing.");
    // This is the count that paces the delivery step's progress lines; the delivery step reads it
    // without advancing it.
    n->driving += 1;
    const taxi_fare_session &fare = s->passenger_scene.session;
    // After the first delivery the smoke parks: this test comes before the others so that no new
    // customer is chased.
    if (n->options.delivery_smoke && fare.result.delivered >= 1) {
        n->route_probe_brake = 1;
        n->route_probe_analog_command = 0;
        n->script_steer = 0;
        return 0;
    }
    if (fare.trip.active) {
        const uint32_t h = n->hold++;
        if (n->options.delivery_smoke)
            return taxi_delivery_navigator_step(n, s, 0, failure);
        n->script_steer = 0;
        // The tip smoke brakes for the first 180 calls with a fare aboard, drives for calls 180 to
        // 779, then brakes again. The hold count is not reset here when a trip ends.
        n->route_probe_brake = n->options.tip_smoke && h >= 180 && h <= 779 ? 0 : 1;
        if (!n->route_probe_brake && rewards(n) == 0)
            tip_aim(n, s);
    } else {
        const taxi_point &taxi = body_of(s)->position;
        const taxi_passenger_scene &scene = s->passenger_scene;
        int64_t best_d = 0;
        const int32_t best = taxi_navigator_nearest(s, &best_d);
        // With nobody waiting the taxi runs straight ahead with the brake off.
        if (best < 0) {
            n->route_probe_brake = 0;
            n->script_steer = 0;
            return 0;
        }
        const taxi_customer &c = scene.customers[best];
        // Flag bit 2 of the nearest customer becomes the brake directly, and while it is set the
        // steering stays centred.
        n->route_probe_brake = (c.flags >> 2) & 1;
        n->script_steer = 0;
        if (n->route_probe_brake)
            return 0;
        steer_from(n, s, double(c.x) - taxi.x, double(c.z) - taxi.z);
    }
    // Once a reward has been requested the tip smoke stops, overriding the drive window chosen
    // above.
    if (n->options.tip_smoke && rewards(n) > 0)
        n->route_probe_brake = 1;
    return 0;
}

// Works in a fixed order: pick the route once, advance the waypoint, aim ahead on the segment, let
// the traffic callback shift the aim, then derive steering and brake from the final aim. A failure
// returns before the outputs are changed.
int taxi_delivery_navigator_step(taxi_navigator *n, const taxi_drive_session *s, int hold, const char **failure)
{
    if (!n || !s)
        return fail_with(failure, "Live delivery destination missing.");
    const taxi_passenger_asset &asset = s->passenger_asset;
    const taxi_passenger_scene &scene = s->passenger_scene;
    const taxi_fare_session &fare = scene.session;
    const int32_t destination = scene.pickup.destination_aboard;
    if (destination < 0 || size_t(destination) >= asset.destinations.size())
        return fail_with(failure, "Live delivery destination missing.");
    const taxi_passenger_asset_destination *entry = &asset.destinations[size_t(destination)];

    if (!n->route) {
        const int32_t selected = fare.trip.customer;
        // The customer's stand as the asset stores it: the scene's record
        // moves while the customer walks to the taxi.
        if (selected < 0 || size_t(selected) >= asset.customers.size())
            return fail_with(failure, "Live delivery selected customer missing.");
        if (asset.routes.empty())
            return fail_with(failure, "Live delivery original route missing.");
        if (taxi_navigator_route_for(s, selected, destination, &n->route) < 0)
            return fail_with(failure, "Live delivery endpoint query failed.");
        if (!n->route)
            return fail_with(failure, "Live delivery original route missing.");
        // Point 0 is the stand where the trip begins, so steering starts at point 1, which also
        // gives a segment behind the waypoint. A one-point route has only point 0.
        n->waypoint = n->route->points.size() > 1 ? 1 : 0;
        if (n->options.out)
            std::fprintf(n->options.out,
                         "LIVE DELIVERY ROUTE: source%u points%u destination%ld; input-only navigation.\n",
                         n->route->key, uint32_t(n->route->points.size()), long(destination));
    }

    const std::vector<taxi_passenger_route_point> &points = n->route->points;
    const uint32_t count = uint32_t(points.size());
    // count is at least 1 here because taxi_navigator_route_for skips empty routes.
    if (n->waypoint >= count)
        n->waypoint = count - 1;
    const taxi_point &taxi = body_of(s)->position;
    const int32_t speed = s->car.motion.speed;

    // Advance past the points already reached; the last is never passed.
    n->waypoint = taxi_navigator_advance(points.data(), count, n->waypoint, taxi.x, taxi.z, 1);
    int64_t dx = int64_t(points[n->waypoint].x) - taxi.x, dz = int64_t(points[n->waypoint].z) - taxi.z;
    const taxi_passenger_route_point &d = points[n->waypoint];
    // Taken before the aim point replaces dx and dz, so it stays the distance to the waypoint
    // itself for the turn test below.
    const int64_t endpoint_distance = dx * dx + dz * dz;

    // Steer for a point ahead on the segment.
    double lateral = 0;
    int64_t seg_x = 0, seg_z = 0;
    if (n->waypoint > 0) {
        const taxi_passenger_route_point &p = points[n->waypoint - 1];
        seg_x = int64_t(d.x) - p.x;
        seg_z = int64_t(d.z) - p.z;
        const double w = std::sqrt(double(seg_x) * seg_x + double(seg_z) * seg_z);
        if (w > 0) {
            const double tx = double(taxi.x) - p.x, tz = double(taxi.z) - p.z;
            const double along = (tx * seg_x + tz * seg_z) / w;
            lateral = (tx * seg_z - tz * seg_x) / w;
            // The look-ahead grows with speed from 1,024 to at most 4,096 units. At speed 32,000
            // it is 2,024, so a taxi 3,000 along a 10,000-unit segment aims at 5,024. The clamp
            // keeps the aim between the segment's ends.
            const double look = std::min(4096.0, 1024.0 + std::max(speed, 0) / 32.0) + along;
            const double ahead = std::max(0.0, std::min(look, w));
            dx = int64_t(std::llround(p.x + seg_x * ahead / w)) - taxi.x;
            dz = int64_t(std::llround(p.z + seg_z * ahead / w)) - taxi.z;
        }
    }

    bool blocked = false;
    // Traffic is considered only between the first and last points, so the approach to the final
    // point is never shifted.
    if ((n->options.clearance || n->options.avoid_traffic) && n->waypoint > 0 && n->waypoint + 1 < count &&
        n->options.traffic) {
        const int r = n->options.traffic(n->options.traffic_user, s->traffic_actors, taxi.x, taxi.z, seg_x, seg_z,
                                         &dx, &dz, n->options.road, n->options.road_user);
        // A negative answer stops the taxi only under the clearance option; with avoidance alone
        // it does not brake.
        if (r < 0 && n->options.clearance)
            blocked = true;
        if (r != 0 && n->options.out && n->driving % kProgressEvery == 0)
            std::fprintf(n->options.out,
                         "DIAGNOSTIC TRAFFIC AVOID: counter%u waypoint%u target%lld,%lld; ordinary inputs only.\n",
                         live_host_time.frame_counter, n->waypoint, (long long)dx, (long long)dz);
    }

    const int32_t e = taxi_navigator_error(taxi_navigator_heading(s->runtime.trig, double(dx), double(dz)),
                                           s->car.motion.heading >> 12);
    bool sharp = false;
    // Within 8,192 units of the waypoint, the next segment's direction is compared with the
    // current motion heading, so that braking starts before the corner.
    if (n->waypoint + 1 < count && endpoint_distance < kTurnAhead) {
        const taxi_passenger_route_point &next = points[n->waypoint + 1];
        const int32_t turn = taxi_navigator_error(
            taxi_navigator_heading(s->runtime.trig, double(next.x) - d.x, double(next.z) - d.z),
            s->car.motion.heading >> 12);
        sharp = turn > kSharp || turn < -kSharp;
    }
    // Arrival is judged by the ground material under the car, not by the distance to the last
    // point.
    const bool arrived = taxi_destination_accepts(destination, entry, body_of(s)->material) != 0;

    // Arrival and a blocked way brake even when hold is set. A blocked taxi still gets its
    // steering updated below.
    if (arrived || blocked) {
        n->route_probe_brake = 1;
        if (arrived) {
            n->script_steer = 0;
            n->route_probe_analog_command = 0;
        }
    } else if (hold) {
        n->route_probe_brake = 0;
    } else {
        // Braking for a turn needs speed above 40,000 together with a heading error over 256, a
        // sharp corner ahead or more than 1,024 units off the line, so a slow taxi keeps its
        // throttle on.
        n->route_probe_brake = speed >= kBrakeSpeed && (e > kSharp || e < -kSharp || sharp || std::fabs(lateral) > 1024);
    }
    if (!arrived) {
        n->script_steer = taxi_navigator_steer(e);
        n->route_probe_analog_command = taxi_navigator_analog(e, speed);
    }

    n->obstacle_tick = live_host_time.frame_counter;
    n->obstacle_waypoint = n->waypoint;
    if (n->options.out && n->driving % kProgressEvery == 0) {
        std::fprintf(n->options.out,
                     "LIVE DELIVERY PROGRESS: sourcecounter%u waypoint%u/%u remaining%ld trip%ld position%ld,%ld "
                     "speed%ld heading_difference%d brake%d.\n",
                     live_host_time.frame_counter, n->waypoint, count, long(fare.main_clock), long(fare.trip.clock),
                     long(taxi.x), long(taxi.z), long(speed), e, n->route_probe_brake);
        std::fprintf(n->options.out,
                     "LIVE DELIVERY CORRIDOR: waypoint%u lateral%.3f target_delta%lld,%lld "
                     "endpoint_distance_squared%lld.\n",
                     n->waypoint, lateral, (long long)dx, (long long)dz, (long long)endpoint_distance);
    }
    return 0;
}

taxi_drive_tick_script taxi_navigator_script(const taxi_navigator *n, int speed_steering)
{
    taxi_drive_tick_script script{};
    script.scripted = 1;
    script.ticks = 1;
    script.route_probe_active = 1;
    // Without a navigator the result is still one scripted tick with the route probe active, and
    // its brake and steering stay zero.
    if (!n)
        return script;
    script.route_probe_brake = uint8_t(n->route_probe_brake != 0);
    script.steer = n->script_steer;
    script.route_probe_speed_steering = uint8_t(speed_steering != 0);
    script.route_probe_analog = n->route_probe_analog_command;
    return script;
}
