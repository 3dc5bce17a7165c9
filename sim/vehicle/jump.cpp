/*
 * Moves a body vertically between two states, on the ground and airborne, and measures each jump
 * from its take-off point. A take-off sets the pitch rate for the flight, a landing hands the
 * flight's angles to the springs, and in the Jump challenge the first landing past the ramp
 * settles the result. Body and jump record are changed as copies and stored together at the end.
 */
#include "sim/vehicle/jump.h"

#include <climits>

#include "common/wrap.h"
#include "sim/math/integer_sqrt.h"

namespace {

// Launch pitch rate, 16-bit: how fast the nose drops in flight.
int16_t launch_rate(const taxi_world_input &w, int32_t boost)
{
    // Computed only at take-off, so the flight keeps this rate even if delta changes later. With
    // delta 2 it is -6 in challenge 0, or -4 with a boost, -20 in challenge 5 and -14 otherwise.
    bool challenge = taxi_rule_challenge(w.rule_byte);
    int32_t rate;
    if (challenge && w.challenge == 0) {
        rate = taxi_wrap_mul(boost != TAXI_BOOST_NONE ? -2 : -3, w.delta); // Jump: no limit
    } else if (challenge && w.challenge == 5) {
        rate = taxi_wrap_mul(-10, w.delta);
        if (rate > 512)
            rate = 512;
    } else {
        rate = taxi_wrap_mul(-7, w.delta);
        if (rate > 341)
            rate = 341;
    }
    return static_cast<int16_t>(rate);
}

} // namespace

int32_t taxi_jump_distance(const taxi_point *from, int32_t x, int32_t y, int32_t z)
{
    if (!from)
        return 0;
    // The differences wrap at 32 bits as the handheld's do; only the squares
    // and their sum are wide (each square at most 2^62, three below 2^64).
    int64_t dx = taxi_wrap_sub(from->x, x), dy = taxi_wrap_sub(from->y, y), dz = taxi_wrap_sub(from->z, z);
    uint64_t sum = static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dy * dy) + static_cast<uint64_t>(dz * dz);
    uint64_t root = taxi_isqrt_u64(sum);
    // Three squares of 2^62 have a root near 3.7 billion, which no longer fits the signed result,
    // hence the cap.
    return root > INT32_MAX ? INT32_MAX : static_cast<int32_t>(root);
}

int taxi_height_update(taxi_vehicle_body *body, taxi_jump_record *jump, const taxi_vehicle_contact *contact,
                       const taxi_world_input *input, const int16_t *normal_angles, taxi_jump_events *events)
{
    if (!body || !jump || !contact || !input || !normal_angles || !events)
        return -1;
    if (contact->height == INT32_MIN || (contact->normal_x == 0 && contact->normal_y == 0 && contact->normal_z == 0))
        return -1;
    taxi_vehicle_body b = *body;
    taxi_jump_record j = *jump;
    taxi_jump_events e{};
    const taxi_world_input w = *input;

    const int32_t g = contact->height;
    // With the ground at 1,000 and delta 2 the band ends at 1,064: a grounded body moving to 1,064
    // is set back to 1,000, and one moving to 1,065 takes off.
    const int32_t top = taxi_wrap_add(g, taxi_wrap_mul(32, w.delta)); // T: still on the ground up to here
    const bool challenge = taxi_rule_challenge(w.rule_byte);
    const bool jump_challenge = challenge && w.challenge == 0;
    const int32_t x = b.position.x, y = b.position.y, z = b.position.z;
    const int32_t dy = b.displacement_y;

    if (!(b.state & TAXI_BODY_AIRBORNE)) {
        b.vertical_speed = 0;
        if (taxi_wrap_add(y, dy) <= top || (jump_challenge && x <= TAXI_JUMP_RAMP_END_X)) {
            b.position.y = g;
        } else {
            b.state |= TAXI_BODY_AIRBORNE;
            // The point is the position before this tick's displacement. Once a jump is judged,
            // neither it nor the distance changes any more.
            if (!j.judged)
                j.takeoff = {x, y, z};
            b.spring.pitch_rate = launch_rate(w, b.boost);
            b.spring.roll_rate = 0;
            b.position.y = taxi_wrap_add(y, dy);
            e.takeoff = 1;
        }
    } else {
        if (!j.judged)
            j.distance = taxi_jump_distance(&j.takeoff, x, y, z);
        int32_t height = taxi_wrap_abs(taxi_wrap_sub(y, g));
        // Landing is tested on the height the last tick left, so a body whose displacement carries
        // it into the band lands one tick later.
        if (y > top) {
            b.position.y = taxi_wrap_add(y, dy);
            b.spring.pitch_offset = taxi_wrap_add(b.spring.pitch_offset, b.spring.pitch_rate);
            b.spring.roll_offset = taxi_wrap_add(b.spring.roll_offset, b.spring.roll_rate);
            if (!challenge) {
                e.tip = height > 512;
                e.base_dollars = height > 2048;
                // The limits are exclusive: a height of 512 earns nothing, 1,100 gives the tip at
                // 50 percent, and 2,100 gives tip and base dollars with the percentage back at 0.
                e.percentage = height > 2048 ? 0 : height > 1536 ? 75 : height > 1024 ? 50 : height > 512 ? 25 : 0;
            }
        } else {
            b.state &= static_cast<uint8_t>(~TAXI_BODY_AIRBORNE);
            b.position.y = g;
            b.vertical_speed = 0;
            // The springs start from the attitude reached in flight, and the block below already
            // runs them in this tick.
            b.spring.pitch_position = b.spring.pitch_offset;
            b.spring.roll_position = b.spring.roll_offset;
            if (!j.judged)
                j.distance = taxi_jump_distance(&j.takeoff, x, g, z);
            e.landed = 1;
            // A landing on the ramp itself leaves the attempt open, so a later take-off can still
            // set a new starting point.
            if (jump_challenge && !j.judged && x > TAXI_JUMP_RAMP_END_X) {
                j.judged = 1;
                j.finished = 1;
                if (j.distance >= TAXI_JUMP_QUALIFY) {
                    j.succeeded = 1;
                    j.rank = w.rank;
                    e.qualified = 1;
                } else {
                    j.succeeded = 0;
                }
            }
        }
    }

    // On the ground (the landing tick included, a take-off tick not): the
    // springs bring the offsets to rest and the body follows the slope.
    if (!(b.state & TAXI_BODY_AIRBORNE)) {
        const int32_t normal[3] = {contact->normal_x, contact->normal_y, contact->normal_z};
        // A failure here also drops the height change and any landing result, since nothing has
        // been stored yet.
        if (taxi_body_springs(&b.spring) != 0 || taxi_body_align(&b.spring, normal, w.delta, normal_angles) != 0)
            return -1;
    }

    *body = b;
    *jump = j;
    *events = e;
    return 0;
}
