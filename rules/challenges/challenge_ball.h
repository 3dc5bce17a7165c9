#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/challenges/challenge_control.h"
#include "rules/challenges/challenge_course.h"

// The Ball challenge: 20 balloons (customer records) popped by driving
// within reach; each pop pushes the other balloons away, and their speed
// decays each tick. Velocities are world units per second.

enum : int32_t {
    TAXI_BALL_PUSH_RANGE = 25600,   // planar distance below which a pop pushes
    TAXI_BALL_POP_TICKS = 15,       // ticks per pop frame
    TAXI_BALL_POP_FRAMES = 4,
    TAXI_BALL_DECAY = 32,           // per tick of the step, per second of speed
};

// Balloon fields inside the 44-byte customer record.
//   byte 1  colour (type)     byte 8  pop frame     byte 9  pop reload (15)
//   byte 10 popping (1)       bytes 12-13 pop timer
inline uint8_t &taxi_ball_pop_frame(taxi_customer *b) { return b->frame; }
inline uint8_t &taxi_ball_pop_reload(taxi_customer *b) { return b->frame_period; }
inline uint8_t &taxi_ball_popping(taxi_customer *b) { return b->gesture; }
inline int16_t &taxi_ball_pop_timer(taxi_customer *b) { return b->timer; }

struct taxi_ball_velocity {
    int32_t vx;
    int32_t spare;
    int32_t vz;
};

struct taxi_challenge_ball_state {
    uint16_t popped;
    int16_t clock;
    taxi_ball_velocity velocity[TAXI_CHALLENGE_BALLS];
};
static_assert(sizeof(taxi_challenge_ball_state) == 244);
static_assert(offsetof(taxi_challenge_ball_state, velocity) == 4);

struct taxi_challenge_ball_events {
    uint8_t warning;
    uint8_t warning_voice;
    uint8_t all_popped;
    uint8_t paused;
    uint32_t popped_mask; // bit i: balloon i popped in this step
    uint32_t pop_sounds;
};
static_assert(sizeof(taxi_challenge_ball_events) == 12);

typedef uint32_t (*taxi_root_fn)(uint32_t value);

// Floor of the square root, bit by bit.
uint32_t taxi_integer_root(uint32_t value);

void taxi_challenge_ball_begin(taxi_challenge_ball_state *state);

// One tick. Input course words 0 and 1 are the vehicle's x and z; flags in
// the order success, ended. 0, or -1 for a null argument.
int taxi_challenge_ball_step(taxi_challenge_ball_state *state, taxi_customer *balls,
                             const taxi_challenge_step_input *input, taxi_challenge_result_flags flags,
                             taxi_challenge_ball_events *events, const int32_t *sine, const int32_t *cosine,
                             taxi_root_fn root);
// The push of balloon `index`'s pop on every other active balloon. 0 or -1.
int taxi_challenge_ball_impulse(taxi_challenge_ball_state *state, taxi_customer *balls, uint32_t index,
                                const int32_t *sine, const int32_t *cosine, taxi_root_fn root);
// Checks the course, puts the vehicle's x and z into the input and runs the
// step on a copy of the balloons with the block's sine and cosine halves,
// written back on success.
int taxi_challenge_ball_course_control(const taxi_challenge_ball_course *course, taxi_challenge_ball_state *state,
                                       taxi_customer *balls, const taxi_vehicle *vehicle,
                                       taxi_challenge_step_input *input, taxi_challenge_result_flags flags,
                                       taxi_challenge_ball_events *events, const int32_t *trig);
// One balloon's motion and decay (the step's per-balloon part). 0 or -1.
int taxi_challenge_ball_motion_step(taxi_challenge_ball_state *state, taxi_customer *ball, uint32_t index,
                                    int hold, int32_t ticks);
// Direction of (dx, dz) as 0..4095 (0 along +z, 1,024 along +x).
int32_t taxi_challenge_ball_impulse_angle(int32_t dz, int32_t dx);
