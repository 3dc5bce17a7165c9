#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/challenges/challenge_course.h"
#include "sim/vehicle/vehicle.h"

// Per-tick controllers of the Flag, Drift, Turn and Bound: the challenge
// clock with its ten-second warning, success and time-out, reported as event
// records with voice requests. The steps trust their arguments; the course
// controls check them.

enum : int32_t {
    TAXI_CHALLENGE_WARNING_TICKS = 600,
    TAXI_CHALLENGE_REACH = 767, // capture and pop reach on each ground axis
    TAXI_CHALLENGE_DRIFT_TARGET = 15,
    TAXI_CHALLENGE_BOUND_FLOOR = 639, // at or below: the Bound vehicle has fallen
    TAXI_CHALLENGE_BOUND_LANDED = 25,
    TAXI_VOICE_WARNING = 39,
    TAXI_VOICE_FLAG_CAPTURE = 42,
    TAXI_VOICE_BOUND_LANDING = 78,
    TAXI_VOICE_BOUND_LANDING2 = 46,
    TAXI_VOICE_NONE = -1,
};

struct taxi_challenge_step_input {
    uint8_t paused;          // 1 acknowledges (Drift, Turn, Bound); any non-zero value stops the step
    uint8_t result_finished; // the result sequence of this run has finished
    uint8_t start_sequence;  // the start countdown runs: the clock stands
    uint8_t hold;            // the clock stands, no capture; the Bound ignores the tick
    uint8_t sound;           // voices are requested only when set
    uint8_t spare[3];
    int32_t ticks;           // 1..60; clocks use its low 16 bits
    // Flag: vehicle x, vehicle z, flag x, flag z. Ball: vehicle x, z. Drift:
    // the combo count. Bound: the vehicle's height. Turn: unread.
    int32_t course[4];
};
static_assert(sizeof(taxi_challenge_step_input) == 28);
static_assert(offsetof(taxi_challenge_step_input, ticks) == 8);

// Two host bytes: the Flag and Ball read them as (success, ended), the
// Drift, Turn and Bound as (ended, success); the operations take pointers to
// each so the host passes them in its own order.
struct taxi_challenge_result_flags {
    uint8_t *success;
    uint8_t *ended;
};

struct taxi_challenge_flag_events {
    uint8_t warning;
    uint8_t captured;
    uint8_t lowered;
    uint8_t spare;
    int32_t voice;
};
static_assert(sizeof(taxi_challenge_flag_events) == 8);

struct taxi_challenge_drift_events {
    uint8_t success;
    uint8_t warning;
    uint8_t paused;
    uint8_t spare;
    int32_t voice;
};
static_assert(sizeof(taxi_challenge_drift_events) == 8);

struct taxi_challenge_turn_events {
    uint8_t warning;
    uint8_t paused;
    uint8_t spare[2];
    int32_t voice;
};
static_assert(sizeof(taxi_challenge_turn_events) == 8);

struct taxi_challenge_bound_events {
    uint8_t warning;
    uint8_t paused;
    uint8_t landed;
    uint8_t landed_marker; // 0xFF when landed
    uint8_t voice_count;   // 0..3
    uint8_t spare[3];
    int32_t voices[3];
};
static_assert(sizeof(taxi_challenge_bound_events) == 20);

// The clock rule shared by every course: subtracts the ticks (16 bits).
// Returns 1 when the clock ran out (now 0); *warning is set when it fell from
// 600 or more to below 600 (a run-out from 600 or more warns too).
int taxi_challenge_clock_run(int16_t *clock, int32_t ticks, int *warning);

void taxi_challenge_flag_step(taxi_challenge_flag_state *state, const taxi_challenge_step_input *input,
                              taxi_challenge_result_flags flags, taxi_challenge_flag_events *events);
// The Flag's step over its actor: the input's course words take the
// vehicle's and the actor's x and z, and a lowered flag marks the actor gone.
void taxi_challenge_flag_actor_step(taxi_challenge_flag_state *state, taxi_challenge_step_input *input,
                                    const taxi_vehicle *vehicle, taxi_customer *actor,
                                    taxi_challenge_result_flags flags, taxi_challenge_flag_events *events);
void taxi_challenge_drift_step(int16_t *clock, const taxi_challenge_step_input *input,
                               taxi_challenge_result_flags flags, taxi_challenge_drift_events *events);
void taxi_challenge_turn_step(int16_t *clock, const taxi_challenge_step_input *input,
                              taxi_challenge_result_flags flags, taxi_challenge_turn_events *events);
void taxi_challenge_bound_step(taxi_challenge_bound_state *state, const taxi_challenge_step_input *input,
                               taxi_challenge_result_flags flags, taxi_challenge_bound_events *events);

// Course controls: check the course (world loaded, its number) and the drive
// context (same challenge number, settings byte 0x80..0x9F), run the step,
// and copy ended into the context's finished bytes and success into its
// succeeded byte. 0, or -1 refused with nothing written. The Drift copies
// the context's spin count into the input first.
int taxi_challenge_drift_course_control(const taxi_challenge_drift_course *course, taxi_drive_context *context,
                                        int16_t *clock, taxi_challenge_step_input *input,
                                        taxi_challenge_result_flags flags, taxi_challenge_drift_events *events);
int taxi_challenge_turn_course_control(const taxi_challenge_turn_course *course, taxi_drive_context *context,
                                       int16_t *clock, const taxi_challenge_step_input *input,
                                       taxi_challenge_result_flags flags, taxi_challenge_turn_events *events);
int taxi_challenge_bound_course_control(const taxi_challenge_bound_course *course, taxi_drive_context *context,
                                        taxi_challenge_bound_state *state, const taxi_challenge_step_input *input,
                                        taxi_challenge_result_flags flags, taxi_challenge_bound_events *events);
// The Flag's: input from the prefix's first eight bytes and its ticks, the
// vehicle's and the actor's x and z; a lowered flag marks the actor gone.
int taxi_challenge_flag_course_control(const taxi_challenge_flag_course *course, taxi_customer *actor,
                                       const taxi_vehicle *vehicle, taxi_challenge_flag_state *state,
                                       const taxi_challenge_step_input *prefix, taxi_challenge_result_flags flags,
                                       taxi_challenge_flag_events *events);

// The settings byte of a challenge drive: rule mode bits read "challenge".
inline bool taxi_challenge_settings(uint8_t settings) { return settings >= 0x80 && settings <= 0x9F; }
