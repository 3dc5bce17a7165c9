/*
 * Runs the balloon course from a begin call, which arms the clock, through repeated steps. A step
 * settles pause and finish first, then runs the shared clock, and only with time left visits the
 * live balloons in index order to test reach, pop, push the others and move. A pop turns each near
 * neighbour's offset into a table angle and a strength, stored as the velocity that later movement
 * uses up. The course control is the checked entry and feeds the step the vehicle's position.
 */
#include "rules/challenges/challenge_ball.h"

#include <cstring>

#include "common/wrap.h"
#include "sim/math/integer_sqrt.h"

namespace {

// Popping is stored in the gesture byte, so a popped balloon fails this test while that byte is
// non-zero and cannot be counted or pushed again.
bool live_balloon(const taxi_customer &b)
{
    return (b.flags & TAXI_CUSTOMER_WAITING) != 0 && b.gesture == 0;
}

// Moves v towards zero by d and stops there, so a balloon never reverses: with d 32, 40 becomes 8
// and -20 becomes 0.
int32_t decay(int32_t v, int32_t d)
{
    if (v > 0)
        return v - d > 0 ? v - d : 0;
    if (v < 0)
        return v + d < 0 ? v + d : 0;
    return 0;
}

void move_balloon(taxi_ball_velocity *v, taxi_customer *b, int32_t ticks)
{
    // Uses the speed from before the decay. Division truncates, so speeds under 60 move nothing; a
    // vx of 640 moves x by 10.
    b->x = taxi_wrap_add(b->x, v->vx / 60);
    b->z = taxi_wrap_add(b->z, v->vz / 60);
    const int32_t d = taxi_wrap_mul(TAXI_BALL_DECAY, ticks);
    v->vx = decay(v->vx, d);
    v->vz = decay(v->vz, d);
}

bool reach(const taxi_customer &b, int32_t x, int32_t z)
{
    const int64_t dx = int64_t{b.x} - x;
    const int64_t dz = int64_t{b.z} - z;
    return (dx < 0 ? -dx : dx) <= TAXI_CHALLENGE_REACH && (dz < 0 ? -dz : dz) <= TAXI_CHALLENGE_REACH;
}

} // namespace

uint32_t taxi_integer_root(uint32_t value) { return taxi_isqrt_u32(value); }

void taxi_challenge_ball_begin(taxi_challenge_ball_state *state)
{
    if (!state)
        return;
    *state = taxi_challenge_ball_state{};
    // Must follow the reset, which leaves the clock at 0; the step treats that as time run out.
    state->clock = TAXI_CHALLENGE_BALL_CLOCK;
}

// The shorter side over the longer stands in for the arctangent; the longer side picks the octant,
// the signs the quadrant. For dx 100 and dz -50, r is 32768, base is 1024 - 256 = 768 and the
// result 2048 - 768 = 1280.
int32_t taxi_challenge_ball_impulse_angle(int32_t dz, int32_t dx)
{
    int64_t ax = dx < 0 ? -int64_t{dx} : dx;
    int64_t az = dz < 0 ? -int64_t{dz} : dz;
    // Keeps the divisor non-zero when both offsets are 0.
    if (ax == 0)
        ax = 1;
    if (az == 0)
        az = 1;
    const int64_t lo = ax < az ? ax : az;
    const int64_t hi = ax < az ? az : ax;
    const int64_t r = lo * 65536 / hi;
    const int32_t base = static_cast<int32_t>(ax < az ? r / 128 : 1024 - r / 128);
    int32_t a;
    if (dx >= 0)
        a = dz >= 0 ? base : 2048 - base;
    else
        a = dz < 0 ? 2048 + base : -base;
    return a & 4095;
}

int taxi_challenge_ball_impulse(taxi_challenge_ball_state *state, taxi_customer *balls, uint32_t index,
                                const int32_t *sine, const int32_t *cosine, taxi_root_fn root)
{
    if (!state || !balls || index >= TAXI_CHALLENGE_BALLS || !sine || !cosine || !root)
        return -1;
    const taxi_customer &p = balls[index];
    for (uint32_t i = 0; i < TAXI_CHALLENGE_BALLS; ++i) {
        if (i == index || !live_balloon(balls[i]))
            continue;
        // The squares are summed in 64 bits: balloons more than 46,340 units
        // apart would wrap a 32-bit sum into range and get a garbage push.
        const int64_t dx = int64_t{balls[i].x} - p.x;
        const int64_t dz = int64_t{balls[i].z} - p.z;
        const int64_t d2 = dx * dx + dz * dz;
        // 25600 squared is 655360000, so only distances below the push range pass. This also keeps
        // s from going negative and the narrowing casts lossless.
        if (d2 > 655359999)
            continue;
        const int32_t w = static_cast<int32_t>(root(static_cast<uint32_t>(d2)));
        const int32_t a = taxi_challenge_ball_impulse_angle(static_cast<int32_t>(dz), static_cast<int32_t>(dx));
        // Strength falls with distance: 2000 at 5600, 0 at 25599. The result replaces the old
        // velocity, so the latest pop wins.
        const int32_t s = (TAXI_BALL_PUSH_RANGE - w) / 10;
        state->velocity[i].vx = taxi_asr(taxi_wrap_mul(sine[a], s), 8);
        state->velocity[i].vz = taxi_asr(taxi_wrap_mul(cosine[a], s), 8);
    }
    return 0;
}

// ball is the record itself, not the array base; index selects only the velocity.
int taxi_challenge_ball_motion_step(taxi_challenge_ball_state *state, taxi_customer *ball, uint32_t index,
                                    int hold, int32_t ticks)
{
    if (!state || !ball || index >= TAXI_CHALLENGE_BALLS)
        return -1;
    if (!hold)
        move_balloon(&state->velocity[index], ball, ticks);
    return 0;
}

int taxi_challenge_ball_step(taxi_challenge_ball_state *state, taxi_customer *balls,
                             const taxi_challenge_step_input *input, taxi_challenge_result_flags flags,
                             taxi_challenge_ball_events *events, const int32_t *sine, const int32_t *cosine,
                             taxi_root_fn root)
{
    if (!state || !balls || !input || !flags.success || !flags.ended || !events || !sine || !cosine || !root)
        return -1;
    *events = taxi_challenge_ball_events{};
    if (input->paused) {
        if (input->paused == 1)
            events->paused = 1;
        return 0;
    }
    if (input->result_finished || *flags.success)
        return 0;
    // The start sequence stops only the clock; balloons can still move and pop below. Hold stops
    // both.
    if (!input->start_sequence && !*flags.ended && !input->hold) {
        int warning = 0;
        if (taxi_challenge_clock_run(&state->clock, input->ticks, &warning))
            *flags.ended = 1;
        if (warning) {
            events->warning = 1;
            if (input->sound)
                events->warning_voice = 1;
        }
    }
    // On the step where time runs out, nothing can be popped any more.
    if (state->clock == 0 || input->hold)
        return 0;
    for (uint32_t i = 0; i < TAXI_CHALLENGE_BALLS; ++i) {
        taxi_customer &b = balls[i];
        if (!live_balloon(b))
            continue;
        if (reach(b, input->course[0], input->course[1])) {
            taxi_ball_pop_timer(&b) = TAXI_BALL_POP_TICKS;
            taxi_ball_pop_reload(&b) = TAXI_BALL_POP_TICKS;
            taxi_ball_popping(&b) = 1;
            state->popped = static_cast<uint16_t>(state->popped + 1);
            events->popped_mask |= 1u << i;
            if (input->sound)
                ++events->pop_sounds;
            if (state->popped == TAXI_CHALLENGE_BALLS) {
                *flags.success = 1;
                *flags.ended = 1;
                events->all_popped = 1;
            } else {
                // Balloons later in the loop move with this push in the same step; earlier ones
                // have already moved and use it next time.
                taxi_challenge_ball_impulse(state, balls, i, sine, cosine, root);
            }
        }
        // A balloon popped just above still takes this move, as its live test came earlier.
        move_balloon(&state->velocity[i], &b, input->ticks);
    }
    return 0;
}

int taxi_challenge_ball_course_control(const taxi_challenge_ball_course *course, taxi_challenge_ball_state *state,
                                       taxi_customer *balls, const taxi_vehicle *vehicle,
                                       taxi_challenge_step_input *input, taxi_challenge_result_flags flags,
                                       taxi_challenge_ball_events *events, const int32_t *trig)
{
    if (!course || !state || !balls || !vehicle || !input || !flags.success || !flags.ended || !events || !trig ||
        !course->assets.world.image || course->assets.number != TAXI_CHALLENGE_BALL ||
        course->actors.customer_count != TAXI_CHALLENGE_BALLS)
        return -1;
    taxi_customer copy[TAXI_CHALLENGE_BALLS];
    std::memcpy(copy, balls, sizeof copy);
    input->course[0] = vehicle->motion.position.x;
    input->course[1] = vehicle->motion.position.z;
    // The block holds 4096 sine entries, then the cosines, matching angles 0 to 4095.
    const int result = taxi_challenge_ball_step(state, copy, input, flags, events, trig, trig + 4096,
                                                taxi_integer_root);
    if (result == 0)
        std::memcpy(balls, copy, sizeof copy);
    return result;
}
