#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/traffic/traffic_actor.h"
#include "sim/traffic/traffic_projection.h"
#include "sim/vehicle/vehicle.h"
#include "sim/world/world_query.h"

// What the traffic hands the drawing each tick: one presentation record per
// actor with the car's view-space position, its sprite frame, the billboard
// quad, its screen rectangle and depth bucket, and the report of a contact
// with the player's vehicle.

enum {
    TAXI_TRAFFIC_DRAW_RANGE = 23040,    // presented while within this of the eye on both axes
    TAXI_TRAFFIC_BUCKET_OFFSET = 4608,  // cars nearer than this all fall into bucket 0
    TAXI_TRAFFIC_BUCKET_RANGE = 38400,
    TAXI_TRAFFIC_TURN_RATE = 16,        // drawn heading steps per tick toward the road
    TAXI_TRAFFIC_EFFECT_FARE = 0x01,    // contact report effect flags: a fare reaction
    TAXI_TRAFFIC_EFFECT_SOUND = 0x02,   // a collision sound was requested
};

// A contact of a car with the player's vehicle this tick (28 bytes).
struct taxi_traffic_contact_report {
    int32_t contact;                  // 1 when the car touched the vehicle
    taxi_drive_event_list response;   // the drivetrain's sound events of the contact
    uint32_t effects;                 // TAXI_TRAFFIC_EFFECT_*
    int32_t sound;                    // collision sound 41..43, -1 none
};
static_assert(sizeof(taxi_traffic_contact_report) == 28);
static_assert(offsetof(taxi_traffic_contact_report, response) == 4);
static_assert(offsetof(taxi_traffic_contact_report, effects) == 20);
static_assert(offsetof(taxi_traffic_contact_report, sound) == 24);

// A car seen from the camera: view-space position (z the depth), its
// direction from the camera and its sprite frame.
struct taxi_traffic_view_result {
    int32_t x, y, z;
    int32_t angle;
    int32_t frame;    // 0..15
};

// One car's presentation record. Every field but the report is 0 when the car
// is not presented; the report's sound is then -1.
struct taxi_traffic_presentation {
    int32_t drawn;     // 1 when on screen this tick
    int32_t prepared;  // 1 once filled this tick, also when off screen
    int32_t variant;
    uint32_t size;     // the variant's size word
    int32_t world_x;
    int32_t height;
    int32_t world_z;
    taxi_traffic_view_result view;
    taxi_projection_quad quad;
    taxi_screen_rect screen;
    int32_t bucket;    // 0..127, 127 farthest
    taxi_traffic_contact_report report;
};
// The captures copy the 50 records as 6,000 bytes and read the contact flag
// as the record's 24th word.
static_assert(sizeof(taxi_traffic_presentation) == 120);
static_assert(offsetof(taxi_traffic_presentation, view) == 28);
static_assert(offsetof(taxi_traffic_presentation, quad) == 48);
static_assert(offsetof(taxi_traffic_presentation, screen) == 72);
static_assert(offsetof(taxi_traffic_presentation, bucket) == 88);
static_assert(offsetof(taxi_traffic_presentation, report) == 92);

// The traffic loop's presentation callback for the actor at `index`, with
// the scene (a taxi_traffic_scene) as its context: the preparation below,
// then the record `index` of the scene's presentations gets the car's view
// position and frame, the billboard, the screen rectangle and the depth
// bucket (drawn 0 when the projection finds the car off screen); its
// contact report, filled by the step before, is kept. The preparation's 0
// (nothing presented) or 0 once presented; -1 for a null argument, a scene
// without presentation records or size words, an index beyond the capacity,
// a variant above 2, or a failing preparation, view, projection or bucket.
int taxi_traffic_presentation_common(void *scene, taxi_traffic_actor *actor, uint64_t index);

// A car's presentation before it is drawn. 0 for a waiting car (timer above
// 0) and for one farther than 23,040 from the eye on either axis, which is
// sent back to waiting (timer 180); otherwise its height is read from the
// height query under (x, height, z), and unless frozen or held its drawn
// heading turns toward its road by ticks x 16; 1. -1 for a null argument or a
// failing height query; the actor is written only with 0 or 1.
int taxi_traffic_presentation_prepare(taxi_traffic_actor *actor, int32_t eye_x, int32_t eye_z, int32_t ticks,
                                      int32_t freeze, taxi_world_query_fn height, const void *world);

// Turns a heading toward a target by at most `rate` along the shorter way
// (d = low 12 bits of target - heading, brought into -2048..2048); the target
// itself when within reach. Half a turn turns negative when the target's low
// bits are the larger, positive when they are the smaller. The heading is not
// reduced modulo 4,096.
int32_t taxi_traffic_heading_approach(int32_t heading, int32_t target, int32_t rate);

// The car in view space, rotated by -yaw then -pitch with arithmetic shifts
// by 8, its direction angle and sprite frame. `trig` is the runtime sine table
// with its cosines after it. 0, or -1 (nothing written) for a null argument
// or a failing angle look-up.
int taxi_traffic_view(const taxi_traffic_actor *actor, int32_t eye_x, int32_t eye_y, int32_t eye_z, int32_t yaw,
                      int32_t pitch, const int32_t *trig, const int16_t *arctan, taxi_traffic_view_result *out);

// The billboard of a car standing at a view position: half width w = bits
// 10..24 of the size word as a signed 15-bit number, height h = bits 10..25
// as a signed 16-bit number; (x - w, y + h, z) to (x + w, y, z). Returns out
// (null for a null argument).
taxi_projection_quad *taxi_traffic_billboard(taxi_projection_quad *out, const taxi_traffic_view_result *view,
                                             uint32_t size);
