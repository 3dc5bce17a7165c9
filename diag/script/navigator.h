#pragma once

#include <cstdint>
#include <cstdio>

#include "host/drive/drive_session.h"
#include "host/drive/drive_tick.h"

// The scripted navigators: a steering and braking decision for the coming
// tick computed from the live game state alone, so that a run is input-only
// (no state is injected) and repeatable. They never touch the pad: they
// leave their decisions in the navigator's outputs, which the live tick reads
// while the route probe is active (taxi_navigator_script) and the earned
// navigator of the source input turns into a pad.
//
// The pickup navigator steers to the nearest waiting customer and stops by a
// hailing one; with a fare aboard it brakes, steers beside a traffic car
// (the tip smoke) or hands over to the delivery navigator, which follows the
// customer's stored route to the chosen destination.

// The traffic operations of the earned navigator that the delivery navigator
// may call: the actors, the taxi position, the segment direction, the
// target offset to adjust in place, and the road test. Negative: the way is
// blocked (clearance); nonzero: the target was adjusted.
typedef int (*taxi_navigator_road_fn)(void *user, int32_t x, int32_t z);
typedef int (*taxi_navigator_traffic_fn)(void *user, const taxi_traffic_actor *actors, int32_t taxi_x, int32_t taxi_z,
                                         int64_t segment_x, int64_t segment_z, int64_t *target_dx, int64_t *target_dz,
                                         taxi_navigator_road_fn road, void *road_user);

struct taxi_navigator_options {
    uint8_t tip_smoke;      // --startup-tip-audio-smoke
    uint8_t delivery_smoke; // --startup-delivery-audio-smoke
    uint8_t clearance;      // --source-earned-traffic-clearance
    uint8_t avoid_traffic;  // --source-earned-avoid-traffic
    const uint32_t *reward_requests; // recovered_game_rewards (null: none made)
    taxi_navigator_traffic_fn traffic; // the clearance or the avoidance (null: none)
    void *traffic_user;
    taxi_navigator_road_fn road;       // live_delivery_avoid_road
    void *road_user;
    std::FILE *out; // progress lines (null: none)
};

struct taxi_navigator {
    taxi_navigator_options options;
    // Outputs.
    int32_t script_steer;               // -1 left, +1 right, 0 straight
    int32_t route_probe_brake;          // 1 brake, no throttle; 0 full throttle
    int32_t route_probe_analog_command; // 0, or 8..192 with the sign of the steering (positive left)
    // State, kept for the whole run.
    uint32_t driving;  // navigator calls (paces the progress lines)
    uint32_t hold;     // calls with a fare aboard
    int32_t tip_target; // -1 none
    double tip_side;    // 0 until chosen, then -720 or +720
    const taxi_passenger_route *route; // null until chosen; kept across trips
    uint32_t waypoint;
    uint32_t obstacle_tick, obstacle_waypoint;
};

// The program's navigator.
extern taxi_navigator live_navigator;

// A navigator with no decision and no route yet.
void taxi_navigator_init(taxi_navigator *navigator, const taxi_navigator_options *options);

// The heading 0..4095 that points along (dx, dz) in the runtime's tables
// (4,096 sines, then 4,096 cosines; the first maximum wins), and a heading
// error reduced to -2048..2047 against the vehicle's motion heading.
int32_t taxi_navigator_heading(const int32_t *trig, double dx, double dz);
int32_t taxi_navigator_error(int32_t heading, int32_t motion_heading);
// -1 for an error of 33 or more, +1 for -33 or less, else 0.
int32_t taxi_navigator_steer(int32_t error);
// The analog command for an error at a speed (0 inside the dead band).
int32_t taxi_navigator_analog(int32_t error, int32_t speed);

// The route point to steer for from (x, z): `waypoint` moved past every
// point already reached (within 1,024 units, or with `passed` beyond the end
// of its segment within 4,096 units of its line). The last is never passed.
uint32_t taxi_navigator_advance(const taxi_passenger_route_point *points, uint32_t count, uint32_t waypoint,
                                int32_t x, int32_t z, int passed);

// The nearest waiting customer of the scene (flag bit 0 set, bit 6 clear;
// the first minimum wins) and its squared distance; -1 and the largest
// value when there is none.
int32_t taxi_navigator_nearest(const taxi_drive_session *session, int64_t *distance);

// The customer's stored route to the destination: the first route of the
// passenger asset starting at the customer's stand whose last point lies on
// ground the destination accepts. 1 found, 0 none, -1 a ground query failed.
int taxi_navigator_route_for(const taxi_drive_session *session, int32_t customer, int32_t destination,
                             const taxi_passenger_route **route);

// One pickup decision (startup_pickup_audio_input). 0, or -1 with the
// sentence in *failure (from the delivery navigator).
int taxi_pickup_navigator_step(taxi_navigator *navigator, const taxi_drive_session *session, const char **failure);

// One delivery decision (live_delivery_input); hold nonzero forbids braking
// for turns. 0, or -1 with the sentence in *failure.
int taxi_delivery_navigator_step(taxi_navigator *navigator, const taxi_drive_session *session, int hold,
                                 const char **failure);

// The tick script of the navigator's decisions: scripted, route probe
// active, its brake and steering, one frame (the analog command steers when
// `speed_steering` is set).
taxi_drive_tick_script taxi_navigator_script(const taxi_navigator *navigator, int speed_steering);
