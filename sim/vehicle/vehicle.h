#pragma once

#include <cstddef>
#include <cstdint>

#include "common/rule_byte.h"
#include "sim/vehicle/command.h"
#include "sim/math/rotation.h"

// The player's vehicle (576 bytes), its drive context (88 bytes) and the
// events of a tick (148 bytes). Their byte layouts are relied on: the steps
// copy fields between the vehicle's parts by position, and the packed
// vehicle record imports and exports them by position.
//
// Units: speeds in 1/4096 metre per second (1 km/h = 1,138), engine speeds
// in rpm, ratios and efficiencies 4.12 (4,096 = 1.0), positions in world
// units (256 to a metre, y up), headings 4,096 to a turn with 12 further
// fraction bits, accelerations 1/4096 g, the tick delta in 1/60 s.

// Bits of the drivetrain flag byte (vehicle byte 0).
enum {
    TAXI_DRIVER_HELD_SHIFT = 0x01,   // a shift completes only once the shift buttons are released
    TAXI_DRIVER_OVER_REV = 0x02,     // engine speed above the rev limit
    TAXI_DRIVER_WHEELS_SHIFT = 2,    // bits 2-3: 0 second tyre, 1 first tyre, 2 or 3 no driven wheels
    TAXI_DRIVER_WHEELS_MASK = 0x0C,
    TAXI_DRIVER_LEAN = 0x10,         // body-lean direction
    TAXI_DRIVER_REVERSE = 0x20,      // reverse selected
};

// Bits of the vehicle state byte (vehicle byte 1).
enum {
    TAXI_STATE_DISENGAGED = 0x08,    // free revving; the traction step slows the vehicle
    TAXI_STATE_GROUND = 0x10,        // on the ground (set by the world update)
    TAXI_STATE_RESPONSE_A = 0x20,    // set by the steering response
    TAXI_STATE_RESPONSE_B = 0x40,
};

// Bits of the motion record's contact flags (vehicle byte 294).
enum {
    TAXI_MOTION_GROUND = 0x01,       // on the ground
    TAXI_MOTION_DYNAMICS = 0x04,     // heading dynamics active
};

enum {
    TAXI_FLICK_NONE = 0,
    TAXI_FLICK_REVERSE = 1,          // reverse selected
    TAXI_FLICK_ARMED = 2,
    TAXI_FLICK_HOLD_MAX = 120,       // hold ticks
    TAXI_FLICK_SLOW_SPEED = 34140,   // 30 km/h: a fully held flick ends below it
    TAXI_BOOST_NONE = 4096,          // boost factor without a boost (4.12)
    TAXI_STEERING_LOCK = 1536,       // steering position -1536..1536
    TAXI_GRAVITY = 40181,            // 9.81 m/s^2 in 4.12
};

// The drivetrain block, vehicle bytes 0 to 251.
struct taxi_drivetrain {
    uint8_t flags;                  // 0: TAXI_DRIVER_*
    uint8_t state;                  // 1: TAXI_STATE_*
    uint8_t unused_2[2];
    int32_t top_gear;               // 4
    int32_t gear_ratio[7];          // 8: gears 1 to 7 (4.12)
    int32_t reverse_ratio;          // 36
    int32_t final_drive;            // 40 (4.12)
    uint8_t gear;                   // 44: 0 neutral, 1 to 7
    uint8_t target_gear;            // 45: of the shift in progress
    int16_t shift_timer;            // 46: 5 when a shift starts
    int16_t idle_rpm;               // 48
    int16_t max_rpm;                // 50: rev limit
    int16_t upshift_rpm;            // 52
    int16_t downshift_rpm;          // 54
    int16_t rpm;                    // 56: engine speed
    int16_t unused_58;
    int32_t speed;                  // 60: along the heading; negative when reversing
    int32_t free_speed;             // 64: what the engine would drive through first gear while disengaged
    int32_t tyre1_circumference;    // 68 (1/4096 m)
    int32_t tyre2_circumference;    // 72
    int32_t rpm_floor;              // 76: engine-speed floor after engaging; -1 none
    int16_t steering;               // 80: -1536..1536
    uint8_t boost_b_armed;          // 82
    uint8_t drive_handled;          // 83
    uint8_t flick_state;            // 84: TAXI_FLICK_*
    uint8_t flick_hold;             // 85: 0..120
    int16_t unused_86;
    int32_t boost_a;                // 88: forward boost remaining
    int32_t boost_b;                // 92: reverse boost remaining
    int32_t window_a;               // 96: arming windows (100 ticks)
    int32_t window_b;               // 100
    int32_t window_c;               // 104
    int32_t efficiency;             // 108 (4.12)
    int32_t drag_a;                 // 112
    int32_t rolling;                // 116
    int32_t lateral;                // 120: exchanged with the motion record
    int32_t extra_acceleration;     // 124: added below the rev limit
    int32_t drag_b;                 // 128
    int32_t mass;                   // 132
    int32_t tyre1_radius;           // 136 (1/4096 m)
    int32_t tyre2_radius;           // 140
    int32_t boost_c;                // 144
    int32_t last_acceleration;      // 148
    int32_t deceleration;           // 152: smoothed, 1/4096 g, positive when slowing
    int32_t top_speed;              // 156
    uint8_t reverse_timer;          // 160: 128 when moving backwards under throttle
    uint8_t unused_161[3];
    int32_t torque[16];             // 164: at 0, 1,000, ..., 15,000 rpm
    int32_t torque_scale;           // 228 (4.12)
    int32_t friction;               // 232: engine friction factor
    int32_t boost_factor;           // 236 (4.12; 4,096 none)
    int32_t brake_a;                // 240
    int32_t brake_b;                // 244
    uint8_t brake_timer;            // 248: 128 while braking, counts down
    uint8_t unused_249[3];
};
static_assert(sizeof(taxi_drivetrain) == 252);
static_assert(offsetof(taxi_drivetrain, top_gear) == 4);
static_assert(offsetof(taxi_drivetrain, gear_ratio) == 8);
static_assert(offsetof(taxi_drivetrain, reverse_ratio) == 36);
static_assert(offsetof(taxi_drivetrain, final_drive) == 40);
static_assert(offsetof(taxi_drivetrain, gear) == 44);
static_assert(offsetof(taxi_drivetrain, target_gear) == 45);
static_assert(offsetof(taxi_drivetrain, shift_timer) == 46);
static_assert(offsetof(taxi_drivetrain, idle_rpm) == 48);
static_assert(offsetof(taxi_drivetrain, max_rpm) == 50);
static_assert(offsetof(taxi_drivetrain, upshift_rpm) == 52);
static_assert(offsetof(taxi_drivetrain, downshift_rpm) == 54);
static_assert(offsetof(taxi_drivetrain, rpm) == 56);
static_assert(offsetof(taxi_drivetrain, speed) == 60);
static_assert(offsetof(taxi_drivetrain, free_speed) == 64);
static_assert(offsetof(taxi_drivetrain, tyre1_circumference) == 68);
static_assert(offsetof(taxi_drivetrain, tyre2_circumference) == 72);
static_assert(offsetof(taxi_drivetrain, rpm_floor) == 76);
static_assert(offsetof(taxi_drivetrain, steering) == 80);
static_assert(offsetof(taxi_drivetrain, boost_b_armed) == 82);
static_assert(offsetof(taxi_drivetrain, drive_handled) == 83);
static_assert(offsetof(taxi_drivetrain, flick_state) == 84);
static_assert(offsetof(taxi_drivetrain, flick_hold) == 85);
static_assert(offsetof(taxi_drivetrain, boost_a) == 88);
static_assert(offsetof(taxi_drivetrain, boost_b) == 92);
static_assert(offsetof(taxi_drivetrain, window_a) == 96);
static_assert(offsetof(taxi_drivetrain, window_b) == 100);
static_assert(offsetof(taxi_drivetrain, window_c) == 104);
static_assert(offsetof(taxi_drivetrain, efficiency) == 108);
static_assert(offsetof(taxi_drivetrain, drag_a) == 112);
static_assert(offsetof(taxi_drivetrain, rolling) == 116);
static_assert(offsetof(taxi_drivetrain, lateral) == 120);
static_assert(offsetof(taxi_drivetrain, extra_acceleration) == 124);
static_assert(offsetof(taxi_drivetrain, drag_b) == 128);
static_assert(offsetof(taxi_drivetrain, mass) == 132);
static_assert(offsetof(taxi_drivetrain, tyre1_radius) == 136);
static_assert(offsetof(taxi_drivetrain, tyre2_radius) == 140);
static_assert(offsetof(taxi_drivetrain, boost_c) == 144);
static_assert(offsetof(taxi_drivetrain, last_acceleration) == 148);
static_assert(offsetof(taxi_drivetrain, deceleration) == 152);
static_assert(offsetof(taxi_drivetrain, top_speed) == 156);
static_assert(offsetof(taxi_drivetrain, reverse_timer) == 160);
static_assert(offsetof(taxi_drivetrain, torque) == 164);
static_assert(offsetof(taxi_drivetrain, torque_scale) == 228);
static_assert(offsetof(taxi_drivetrain, friction) == 232);
static_assert(offsetof(taxi_drivetrain, boost_factor) == 236);
static_assert(offsetof(taxi_drivetrain, brake_a) == 240);
static_assert(offsetof(taxi_drivetrain, brake_b) == 244);
static_assert(offsetof(taxi_drivetrain, brake_timer) == 248);

// What the steering response works on: vehicle bytes 300 to 321, filled by
// the motion step before each call.
struct taxi_steering_state {
    int32_t speed;                  // 300: speed at the last response
    int32_t grip;                   // 304: grip flag at the last response
    int32_t limit;                  // 308: response limit used while heading dynamics are off
    int32_t limit_reached;          // 312
    int16_t steering;               // 316: the steering position, used as an angle
    uint8_t state;                  // 318: the state byte as the response leaves it
    uint8_t contact;                // 319: contact flags
    uint8_t flick_state;            // 320
    uint8_t flick_hold;             // 321
    uint8_t unused_322[2];
};
static_assert(sizeof(taxi_steering_state) == 24);
static_assert(offsetof(taxi_steering_state, steering) == 16);
static_assert(offsetof(taxi_steering_state, state) == 18);
static_assert(offsetof(taxi_steering_state, flick_hold) == 21);

// The motion record, vehicle bytes 252 to 375 (offsets in the comments are
// the vehicle's).
struct taxi_vehicle_motion {
    taxi_point position;            // 252
    uint16_t pitch;                 // 264
    uint16_t roll;                  // 266
    int32_t heading;                // 268: angle with 12 fraction bits
    int32_t travel_heading;         // 272: the direction of travel (same form)
    int32_t yaw;                    // 276: turning still to be released into the heading
    int32_t lateral;                // 280: lateral acceleration, smoothed (1/4096 g)
    int32_t grip;                   // 284: 1 gripping, 0 sliding
    int32_t speed;                  // 288
    int16_t slide;                  // 292: slide counter, 0..128
    uint8_t contact;                // 294: TAXI_MOTION_*
    uint8_t state;                  // 295: copy of the state byte
    uint8_t flick_state;            // 296: copy
    uint8_t unused_297[3];
    taxi_steering_state response;   // 300..323
    int32_t speed_factor;           // 324 (4.12)
    int32_t boost_factor;           // 328: copy
    int32_t wheelbase;              // 332
    int16_t turn_rate;              // 336: the steering response, used as an angle
    int16_t unused_338;
    taxi_point displacement;        // 340: of this tick, world units
    int32_t deceleration;           // 352: copy of the smoothed deceleration
    int32_t grip_longitudinal;      // 356
    int32_t grip_lateral;           // 360
    int32_t lean;                   // 364: body lean
    uint8_t flags;                  // 368: copy of the flag byte
    uint8_t unused_369[3];
    uint16_t steering_rate;         // 372
    int16_t shown_rpm;              // 374: displayed engine speed
};
static_assert(sizeof(taxi_vehicle_motion) == 124);

enum {
    TAXI_VEHICLE_SIZE = 576,
    TAXI_VEHICLE_MOTION_OFFSET = 252,
    TAXI_VEHICLE_BODY_PART_OFFSET = 376,
    TAXI_VEHICLE_BODY_PART_SIZE = 200,
};

// The vehicle: the driver part (drivetrain and motion record, bytes 0 to
// 375) and the body and world part (bytes 376 to 575), which the world
// update owns and lays out.
struct taxi_vehicle {
    taxi_drivetrain drivetrain;
    taxi_vehicle_motion motion;
    uint8_t body[TAXI_VEHICLE_BODY_PART_SIZE];
};
static_assert(sizeof(taxi_vehicle) == TAXI_VEHICLE_SIZE);
static_assert(offsetof(taxi_vehicle, motion) == TAXI_VEHICLE_MOTION_OFFSET);
static_assert(offsetof(taxi_vehicle, body) == TAXI_VEHICLE_BODY_PART_OFFSET);
#define TAXI_VEHICLE_AT(field, offset) static_assert(offsetof(taxi_vehicle, field) == (offset))
TAXI_VEHICLE_AT(motion.position, 252);
TAXI_VEHICLE_AT(motion.pitch, 264);
TAXI_VEHICLE_AT(motion.roll, 266);
TAXI_VEHICLE_AT(motion.heading, 268);
TAXI_VEHICLE_AT(motion.travel_heading, 272);
TAXI_VEHICLE_AT(motion.yaw, 276);
TAXI_VEHICLE_AT(motion.lateral, 280);
TAXI_VEHICLE_AT(motion.grip, 284);
TAXI_VEHICLE_AT(motion.speed, 288);
TAXI_VEHICLE_AT(motion.slide, 292);
TAXI_VEHICLE_AT(motion.contact, 294);
TAXI_VEHICLE_AT(motion.state, 295);
TAXI_VEHICLE_AT(motion.flick_state, 296);
TAXI_VEHICLE_AT(motion.response, 300);
TAXI_VEHICLE_AT(motion.response.grip, 304);
TAXI_VEHICLE_AT(motion.response.limit, 308);
TAXI_VEHICLE_AT(motion.response.limit_reached, 312);
TAXI_VEHICLE_AT(motion.response.steering, 316);
TAXI_VEHICLE_AT(motion.response.state, 318);
TAXI_VEHICLE_AT(motion.response.contact, 319);
TAXI_VEHICLE_AT(motion.response.flick_state, 320);
TAXI_VEHICLE_AT(motion.response.flick_hold, 321);
TAXI_VEHICLE_AT(motion.speed_factor, 324);
TAXI_VEHICLE_AT(motion.boost_factor, 328);
TAXI_VEHICLE_AT(motion.wheelbase, 332);
TAXI_VEHICLE_AT(motion.turn_rate, 336);
TAXI_VEHICLE_AT(motion.displacement, 340);
TAXI_VEHICLE_AT(motion.deceleration, 352);
TAXI_VEHICLE_AT(motion.grip_longitudinal, 356);
TAXI_VEHICLE_AT(motion.grip_lateral, 360);
TAXI_VEHICLE_AT(motion.lean, 364);
TAXI_VEHICLE_AT(motion.flags, 368);
TAXI_VEHICLE_AT(motion.steering_rate, 372);
TAXI_VEHICLE_AT(motion.shown_rpm, 374);
#undef TAXI_VEHICLE_AT

// The traction state, drive context bytes 52 to 63.
struct taxi_traction_state {
    uint8_t rule_byte;              // 52
    uint8_t no_reduced_grip;        // 53: non-zero prevents the reduced grip of an armed flick
    uint8_t finished;               // 54
    uint8_t reduced_grip;           // 55: 1 while the reduced grip applies
    uint8_t skid_latch;             // 56
    uint8_t unused_57[3];
    int32_t flick_window;           // 60: copy of the flick window timer
};
static_assert(sizeof(taxi_traction_state) == 12);
static_assert(offsetof(taxi_traction_state, flick_window) == 8);

// The motion context, drive context bytes 28 to 63.
struct taxi_motion_context {
    int32_t delta;                  // 28: tick delta
    int32_t spin_reference;         // 32: heading at the last counted spin
    int32_t spin_angle;             // 36: spin angle accumulated
    uint16_t half_spins;            // 40: challenge drives
    int16_t spins;                  // 42
    uint8_t rule_byte;              // 44: below -96 as signed: a challenge drive
    uint8_t challenge;              // 45: 3 is the Drift
    uint8_t finished;               // 46
    uint8_t spin_block[2];          // 47, 48: must be 0 for challenge spin counting
    uint8_t spin_events;            // 49: enables spin events outside challenges
    uint8_t unused_50[2];
    taxi_traction_state traction;   // 52
};
static_assert(sizeof(taxi_motion_context) == 36);
static_assert(offsetof(taxi_motion_context, rule_byte) == 16);
static_assert(offsetof(taxi_motion_context, spin_events) == 21);
static_assert(offsetof(taxi_motion_context, traction) == 24);

// The acceleration step's context, drive context bytes 12 to 27.
struct taxi_acceleration_context {
    int32_t flick_window;           // 12: copies of context bytes 0 to 7 while the step runs
    int32_t spin_angle;             // 16
    int32_t boost_c_mark;           // 20: 8,192 when boost C fires
    uint8_t boost_a_fired;          // 24
    uint8_t kept[3];                // 25
};
static_assert(sizeof(taxi_acceleration_context) == 16);

// The drive context (88 bytes); bytes 68 to 87 are the drive-world step's
// jump record, of which the driver step reads the flags at 85 and 87.
struct taxi_drive_context {
    int32_t flick_window;           // 0: 45 ticks
    int32_t spin_angle;             // 4: cleared when a flick ends
    uint8_t flick_active;           // 8
    uint8_t kept_9[3];
    taxi_acceleration_context acceleration; // 12
    taxi_motion_context motion;     // 28
    uint8_t stop;                   // 64: the vehicle is being stopped for the end of a drive
    uint8_t unused_65[3];
    uint8_t jump[17];               // 68: take-off point, distance, judged flag
    uint8_t succeeded;              // 85: challenge succeeded
    uint8_t rank;                   // 86
    uint8_t finished;               // 87: drive finished
};
static_assert(sizeof(taxi_drive_context) == 88);
static_assert(offsetof(taxi_drive_context, acceleration) == 12);
static_assert(offsetof(taxi_drive_context, motion) == 28);
static_assert(offsetof(taxi_drive_context, motion.rule_byte) == 44);
static_assert(offsetof(taxi_drive_context, motion.challenge) == 45);
static_assert(offsetof(taxi_drive_context, motion.traction) == 52);
static_assert(offsetof(taxi_drive_context, motion.traction.flick_window) == 60);
static_assert(offsetof(taxi_drive_context, stop) == 64);
static_assert(offsetof(taxi_drive_context, jump) == 68);
static_assert(offsetof(taxi_drive_context, succeeded) == 85);
static_assert(offsetof(taxi_drive_context, finished) == 87);

enum {
    TAXI_DRIVE_CONTEXT_DRIVER_BYTES = 68, // the driver step commits bytes 0 to 67
};

// A sound event list: a count and up to three sound ids. In the engine
// lists only the fourth word is ever written (1: no driven wheels).
struct taxi_drive_event_list {
    uint32_t count;
    uint32_t id[3];
};
static_assert(sizeof(taxi_drive_event_list) == 16);

// A tip event: the live tick turns a group whose flag is set into a tip
// reward request.
struct taxi_tip_event {
    uint32_t flag;
    uint32_t combo;
    uint32_t base_dollars;
    uint32_t percent;
};
static_assert(sizeof(taxi_tip_event) == 16);

// What the motion update reports: spin tips from the heading step and skid
// tips from the grip test.
struct taxi_motion_events {
    taxi_tip_event heading;         // drive events 56
    taxi_tip_event skid;            // 72
};
static_assert(sizeof(taxi_motion_events) == 32);

// What the brake step reports: its engine list and the stop sound.
struct taxi_brake_events {
    taxi_drive_event_list engine;   // 32
    uint32_t stop_count;            // 48
    uint32_t stop_id;               // 52
};
static_assert(sizeof(taxi_brake_events) == 24);

enum {
    TAXI_DRIVE_EVENTS_SIZE = 148,
    TAXI_DRIVE_EVENTS_DRIVER_BYTES = 88, // written by the driver step
    TAXI_DRIVE_WORLD_EVENTS_SIZE = 60,
};

// The events of one tick (148 bytes, zeroed at the start of each step).
// Bytes 88 to 147 are the world update's, laid out by it.
struct taxi_drive_world_events {
    taxi_drive_event_list gear;     // 0
    taxi_drive_event_list engine;   // 16: acceleration or free revving
    taxi_brake_events brake;        // 32..55
    taxi_motion_events motion;      // 56..87
    uint8_t world[TAXI_DRIVE_WORLD_EVENTS_SIZE]; // 88
};
static_assert(sizeof(taxi_drive_world_events) == TAXI_DRIVE_EVENTS_SIZE);
static_assert(offsetof(taxi_drive_world_events, engine) == 16);
static_assert(offsetof(taxi_drive_world_events, brake) == 32);
static_assert(offsetof(taxi_drive_world_events, brake.stop_count) == 48);
static_assert(offsetof(taxi_drive_world_events, brake.stop_id) == 52);
static_assert(offsetof(taxi_drive_world_events, motion.heading) == 56);
static_assert(offsetof(taxi_drive_world_events, motion.skid) == 72);
static_assert(offsetof(taxi_drive_world_events, world) == 88);

// Driven wheels, flag bits 2-3: 0 the second tyre, 1 the first, 2 or 3 none.
inline int taxi_driven_wheels(const taxi_drivetrain *driver)
{
    return (driver->flags & TAXI_DRIVER_WHEELS_MASK) >> TAXI_DRIVER_WHEELS_SHIFT;
}

// The driven tyre's circumference and radius (1/4096 m): the first tyre's
// with driven wheels 1, else the second's (also without driven wheels).
inline int32_t taxi_driven_circumference(const taxi_drivetrain *driver)
{
    return taxi_driven_wheels(driver) == 1 ? driver->tyre1_circumference : driver->tyre2_circumference;
}

inline int32_t taxi_driven_radius(const taxi_drivetrain *driver)
{
    return taxi_driven_wheels(driver) == 1 ? driver->tyre1_radius : driver->tyre2_radius;
}


// The body-lean step's record (32 bytes).
struct taxi_lean_record {
    uint8_t unused_0[20];
    int32_t lateral;                // 20
    int32_t lean;                   // 24
    uint8_t unused_28[3];
    uint8_t flags;                  // 31: bit 4 the lean direction
};
static_assert(sizeof(taxi_lean_record) == 32);
static_assert(offsetof(taxi_lean_record, lateral) == 20);
static_assert(offsetof(taxi_lean_record, lean) == 24);
static_assert(offsetof(taxi_lean_record, flags) == 31);

// The body leans a quarter of the way toward its target each call; the
// lateral acceleration counts up to +-10,240. A null record is ignored.
void taxi_vehicle_response_step(taxi_lean_record *record);

typedef void (*taxi_lean_hook)(const taxi_lean_record *before, const taxi_lean_record *after);
// Sets the body-lean hook (null = none).
void taxi_vehicle_response_observer(taxi_lean_hook hook);
