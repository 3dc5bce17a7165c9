/*
 * Runs waiting passengers from standing at the kerb to getting into the taxi, along with their
 * animation frames and markers. The search flags customers by distance and names the nearest; the
 * pickup step uses both to start a walk and fixes its speed; the boarding step moves the walker
 * and marks it as having reached the taxi; a later pickup step sees that mark and puts it aboard.
 * Idle and boarding share the gesture field: 0 to 2 belong to idling, 3 to walking. The trace file
 * pointers are the only state held here.
 */
#include "rules/fares/customer.h"

#include <cstring>

#include "common/byte_trace.h"
#include "common/wrap.h"
#include "sim/math/random.h"

// Four entries per look, one for each gesture 0 to 3, so the index is type * 4 + gesture.
const uint32_t taxi_passenger_frame_bases[32] = {
    0x084507C9, 0x084511D1, 0x0844E5C1, 0x084533D9, 0x08459FE9, 0x0845A9F1, 0x08457DE1, 0x0845CBF9,
    0x08463809, 0x08464211, 0x08461601, 0x08466419, 0x0846D029, 0x0846DA31, 0x0846AE21, 0x0846FC39,
    0x08476849, 0x08477251, 0x08474641, 0x08479459, 0x08480069, 0x08480A71, 0x0847DE61, 0x08482C79,
    0x08489889, 0x0848A291, 0x08487681, 0x0848C499, 0x084930A9, 0x08493AB1, 0x08490EA1, 0x08495CB9,
};

namespace {

// A null pointer means tracing is off. Only the idle trace is written here; the other three are
// just kept and handed out by the getters at the end.
std::FILE *idle_trace = nullptr;
std::FILE *pickup_trace = nullptr;
std::FILE *money_trace = nullptr;
std::FILE *fare_trace = nullptr;

// Squares of 1024, 1536, 2048, 2560 and 3072, indexed by radius class, so distances can be
// compared without a square root.
constexpr int32_t kRadiusSquared[5] = {0x100000, 0x240000, 0x400000, 0x640000, 0x900000};
// Two sweeps up to frame 3 and back. Entry 0 is not read by the idle step, which sets frame 0
// itself and then looks up step + 1.
constexpr uint8_t kIdleFrames[13] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0};

bool is_waiting(const taxi_customer &c) { return (c.flags & TAXI_CUSTOMER_STATE) == TAXI_CUSTOMER_WAITING; }

// The idle step with its two choices supplied by `choose` (0 the gesture
// choice, 1 the delay), drawn only when needed.
template <typename Choose>
int idle_step(taxi_customer *customer, int is_walker, int walking, int32_t taxi_x, int32_t taxi_z, int32_t ticks,
              int freeze, Choose choose)
{
    if (!customer)
        return -1;
    // Changes go to a copy, so a -1 further down leaves the customer as it was.
    taxi_customer c = *customer;
    if (taxi_customer_far(c.x, c.z, taxi_x, taxi_z) || c.type >= TAXI_PASSENGER_LOOKS)
        return 0;
    // This runs before the freeze test, so the count goes on while frozen. It stops at 90, which
    // also keeps it within a byte: 85 plus 10 ticks gives 90.
    if (c.flags & TAXI_CUSTOMER_LEAVING) {
        const int32_t counted = taxi_wrap_add(c.walk_away, ticks);
        c.walk_away = static_cast<uint8_t>(counted > 90 ? 90 : counted);
    }
    // A customer on its way to the taxi is left to the boarding step, which uses the same timer,
    // step and frame fields.
    if (is_waiting(c) && c.gesture <= 2 && !freeze && !(is_walker && walking)) {
        c.timer = static_cast<int16_t>(taxi_wrap_sub(c.timer, ticks));
        if (c.timer <= 0) {
            c.frame = 0;
            // From standing, an odd choice starts gesture 2 and an even one gesture 1. A gesture
            // lasts 13 periods of 10 ticks when ticks are counted singly: twelve advance the step
            // from 0 to 12 and the last returns to standing.
            if (c.gesture == 0) {
                const bool odd = (choose(0) & 1) != 0;
                c.gesture = odd ? 2 : 1;
                c.frame_key = odd ? TAXI_FRAME_KEY_GESTURE2 : TAXI_FRAME_KEY_GESTURE1;
                c.timer = 10;
                c.step = 0;
                c.frame_period = 10;
            } else {
                const uint32_t key = c.gesture == 1 ? TAXI_FRAME_KEY_GESTURE1 : TAXI_FRAME_KEY_GESTURE2;
                // The step indexes a 13-entry table and the key has to match the gesture; a record
                // that breaks either rule is refused.
                if (c.frame_key != key || c.step < 0 || c.step >= 13)
                    return -1;
                if (c.step == 12) {
                    // The second choice is the standing time before the next gesture.
                    c.timer = static_cast<int16_t>(choose(1));
                    c.step = 0;
                    c.frame_key = TAXI_FRAME_KEY_STAND;
                    c.gesture = 0;
                    // A leaving customer is released only at the end of a gesture, never in the
                    // middle of one. The mask clears bits 0x43; with bit 0 gone the search passes
                    // the customer over and no markers are requested.
                    if ((c.flags & TAXI_CUSTOMER_LEAVING) && c.walk_away >= 90)
                        c.flags &= 0xBC;
                } else {
                    c.timer = c.frame_period;
                    c.frame = kIdleFrames[c.step + 1];
                    c.step = static_cast<int16_t>(c.step + 1);
                }
            }
        }
    }
    *customer = c;
    return 0;
}

} // namespace

// A square test on each axis rather than a circle; a difference of exactly TAXI_CUSTOMER_NEAR is
// still near. The search and boarding steps call it before squaring the differences with plain
// multiplication, so it also bounds those products.
bool taxi_customer_far(int32_t x, int32_t z, int32_t taxi_x, int32_t taxi_z)
{
    const int32_t dx = taxi_wrap_sub(taxi_x, x), dz = taxi_wrap_sub(taxi_z, z);
    // INT32_MIN has no positive magnitude: it is as far as can be.
    return dx == INT32_MIN || dz == INT32_MIN || taxi_wrap_abs(dx) > TAXI_CUSTOMER_NEAR ||
           taxi_wrap_abs(dz) > TAXI_CUSTOMER_NEAR;
}

// Measures from the positions array, not from the customers' own coordinates, and reports the
// distance squared. With no candidate it gives -1 and TAXI_CUSTOMER_FAR.
int taxi_passenger_search(taxi_customer *customers, const taxi_search_position *positions, uint32_t count,
                          int32_t taxi_x, int32_t taxi_z, int32_t *nearest, int32_t *distance)
{
    if (count > TAXI_PASSENGER_MAX_CUSTOMERS || !nearest || !distance)
        return -1;
    if (count == 0) {
        *nearest = -1;
        *distance = TAXI_CUSTOMER_FAR;
        return 0;
    }
    if (!customers || !positions)
        return -1;
    // Every record the search below measures indexes the radius table with
    // its class, as does every waiting one: a class above 4 refuses.
    for (uint32_t i = 0; i < count; ++i)
        if (customers[i].type < TAXI_PASSENGER_LOOKS &&
            (is_waiting(customers[i]) || (customers[i].flags & 0x41) == 1) && customers[i].radius_class > 4)
            return -1;
    int32_t best = -1, best_d = TAXI_CUSTOMER_FAR;
    for (uint32_t i = 0; i < count; ++i) {
        taxi_customer &c = customers[i];
        // Bit 0 must be set and bit 0x40 clear; other customers keep their flags untouched.
        if (c.type >= TAXI_PASSENGER_LOOKS || (c.flags & 0x41) != 1)
            continue;
        if (taxi_customer_far(positions[i].x, positions[i].z, taxi_x, taxi_z)) {
            c.flags &= static_cast<uint8_t>(~(TAXI_CUSTOMER_IN_RADIUS | TAXI_CUSTOMER_APPROACH));
            continue;
        }
        const int32_t dx = taxi_wrap_sub(taxi_x, positions[i].x), dz = taxi_wrap_sub(taxi_z, positions[i].z);
        const int32_t d = dx * dx + dz * dz;
        const int32_t r2 = kRadiusSquared[c.radius_class];
        if (d < r2) {
            c.flags |= TAXI_CUSTOMER_IN_RADIUS;
            // Half the squared radius is about 0.7 of the radius: for class 0, roughly 724 of
            // 1024. This pass sets the outer flag but does not clear it, so a customer first met
            // in the outer part stays marked as the taxi moves closer.
            if (d > r2 / 2)
                c.flags |= TAXI_CUSTOMER_OUTER;
        } else {
            c.flags &= static_cast<uint8_t>(~TAXI_CUSTOMER_IN_RADIUS);
        }
        // The approach ring runs from one to two radii, 1024 to 2048 for class 0, with both edges
        // excluded. At exactly the radius a customer has neither flag.
        if (d > r2 && d < 4 * r2)
            c.flags |= TAXI_CUSTOMER_APPROACH;
        else
            c.flags &= static_cast<uint8_t>(~TAXI_CUSTOMER_APPROACH);
        // The nearest customer may lie outside its own radius; the pickup step checks the radius
        // flag for itself. On a tie the lower index wins.
        if (d < best_d) {
            best = static_cast<int32_t>(i);
            best_d = d;
        }
    }
    *nearest = best;
    *distance = best_d;
    return 0;
}

// One step of the pickup: while someone walks, wait for arrival; with nobody aboard and a nearest
// customer, try to start a walk; otherwise make sure walking is off. Refusals come before any
// write, so -1 changes nothing.
int taxi_passenger_pickup(taxi_pickup_record *pickup, taxi_customer *customers, const uint8_t *destinations,
                          uint32_t count, const taxi_pickup_input *input, taxi_pickup_result *result)
{
    if (count > TAXI_PASSENGER_MAX_CUSTOMERS || !pickup || !input || !result ||
        (count && (!customers || !destinations)))
        return -1;
    taxi_pickup_result r = {0, 0, 0, 0, -1, -1};
    taxi_pickup_record p = *pickup;
    if (p.walking) {
        if (p.walker < 0 || static_cast<uint32_t>(p.walker) >= count)
            return -1;
        taxi_customer &c = customers[p.walker];
        if (c.flags & TAXI_CUSTOMER_REACHED) {
            // Replaces the two lowest bits with the aboard state and keeps the others.
            c.flags = static_cast<uint8_t>((c.flags & 0xFC) | TAXI_CUSTOMER_ABOARD);
            // From now on destination_aboard is no longer -1, and that blocks a new pickup until
            // it is set back.
            p.destination_aboard = destinations[p.walker];
            p.walking = 0;
            r.finished = 1;
            r.customer = p.walker;
            r.destination = p.destination_aboard;
        }
    } else if (p.destination_aboard == -1 && input->nearest != -1) {
        if (input->nearest < 0 || static_cast<uint32_t>(input->nearest) >= count)
            return -1;
        const taxi_customer &c = customers[input->nearest];
        if ((c.flags & TAXI_CUSTOMER_IN_RADIUS) && input->speed == 0 && input->gate == 0) {
            // An 8.8 step per tick that covers the whole distance in 76 ticks. A difference of
            // 1520 gives 1520 * 256 / 76 = 5120, or 20 units a tick.
            p.step_x = taxi_div_trunc(taxi_wrap_mul(taxi_wrap_sub(input->taxi_x, c.x), 256), 76);
            p.step_z = taxi_div_trunc(taxi_wrap_mul(taxi_wrap_sub(input->taxi_z, c.z), 256), 76);
            p.walk_variant = static_cast<uint8_t>(taxi_rem_trunc(taxi_i32(input->choice1), 2));
            p.walking = 1;
            p.walker = p.last_chosen = input->nearest;
            // A start from the outer part of the radius uses the walk variants two higher and
            // picks voice 0x14 or 0x15.
            if (c.flags & TAXI_CUSTOMER_OUTER) {
                r.kind = 2;
                p.walk_variant = static_cast<uint8_t>(p.walk_variant + 2);
                p.voice = static_cast<uint8_t>((input->choice2 & 1) | 0x14);
            } else {
                r.kind = 1;
            }
            r.started = 1;
            r.customer = input->nearest;
        } else {
            p.walking = 0;
        }
    } else {
        p.walking = 0;
    }
    *pickup = p;
    *result = r;
    return 0;
}

// Belongs after the pickup step, whose walking flag and step values it reads. The call that
// switches to the walking gesture does not move the customer yet; movement begins with the next
// one.
int taxi_passenger_boarding(taxi_customer *customer, int is_walker, const taxi_pickup_record *pickup,
                            int32_t taxi_x, int32_t taxi_z, int32_t ticks, int freeze)
{
    if (!customer || !pickup)
        return -1;
    taxi_customer c = *customer;
    if (taxi_customer_far(c.x, c.z, taxi_x, taxi_z) || c.type >= TAXI_PASSENGER_LOOKS || freeze || !is_waiting(c))
        return 0;
    if (c.gesture <= 2) {
        if (is_walker && pickup->walking) {
            c.gesture = 3;
            c.frame = 0;
            c.step = 0;
            c.frame_period = 5;
            c.timer = 5;
            c.frame_key = TAXI_FRAME_KEY_WALK;
        }
    } else if (c.gesture == 3) {
        if (c.frame_key != TAXI_FRAME_KEY_WALK)
            return -1;
        c.timer = static_cast<int16_t>(taxi_wrap_sub(c.timer, ticks));
        if (c.timer <= 0) {
            if (c.step < 0 || c.step > 8)
                return -1;
            // Steps 0 to 8 repeat, so the walk cycle has nine frames of 5 ticks each.
            const int16_t next = c.step == 8 ? 0 : static_cast<int16_t>(c.step + 1);
            c.step = next;
            c.frame = static_cast<uint8_t>(next);
            c.timer = c.frame_period;
        }
        const int32_t dx = taxi_wrap_sub(taxi_x, c.x), dz = taxi_wrap_sub(taxi_z, c.z);
        // Within 512 units (0x40000 is 512 squared) the customer has arrived. The test uses the
        // position before this call's movement, so the customer still takes one more step below.
        if (dx * dx + dz * dz < 0x40000)
            c.flags |= TAXI_CUSTOMER_REACHED;
        c.x = taxi_wrap_add(c.x, taxi_asr(taxi_wrap_mul(ticks, pickup->step_x), 8));
        c.z = taxi_wrap_add(c.z, taxi_asr(taxi_wrap_mul(ticks, pickup->step_z), 8));
    }
    *customer = c;
    return 0;
}

// Takes both choices from the caller, so the outcome depends on the arguments alone; the random
// variant below draws them itself.
int taxi_passenger_idle(taxi_customer *customer, int is_walker, int walking, int32_t taxi_x, int32_t taxi_z,
                        int32_t ticks, int freeze, uint32_t choice, int32_t delay)
{
    return idle_step(customer, is_walker, walking, taxi_x, taxi_z, ticks, freeze,
                     [&](int which) { return which == 0 ? choice : taxi_u32(delay); });
}

int taxi_passenger_idle_rng(taxi_customer *customer, int is_walker, int walking, int32_t taxi_x, int32_t taxi_z,
                            int32_t ticks, int freeze, uint32_t *random)
{
    if (!customer || !random)
        return -1;
    // Draws advance a local word that is stored back only on success, so a refused step uses up no
    // random numbers.
    uint32_t word = *random;
    const taxi_customer before = *customer;
    const int result = idle_step(customer, is_walker, walking, taxi_x, taxi_z, ticks, freeze, [&](int which) {
        return which == 0 ? taxi_u32(taxi_random_range_tagged(&word, 0, 65535, "passenger-idle-choice"))
                          : taxi_u32(taxi_random_range_tagged(&word, 120, 600, "passenger-idle-delay"));
    });
    if (result != 0)
        return result;
    // Traced only when a number was drawn. *random still holds the old word here, so the line
    // records it both before and after; storing the new word first would lose that.
    if (idle_trace && word != *random) {
        std::fprintf(idle_trace, "%d %ld %ld %ld %ld %u %u %u %d", is_walker, long{walking}, long{taxi_x},
                     long{taxi_z}, long{ticks}, unsigned(freeze), *random, word, result);
        taxi_trace_bytes(idle_trace, &before, sizeof before);
        taxi_trace_bytes(idle_trace, customer, sizeof *customer);
        std::fputc('\n', idle_trace);
    }
    *random = word;
    return 0;
}

// Frames are 2,048 bytes apart. Type 1, gesture 2, frame 3 takes table entry 6 plus 6144. The
// frame number is not checked against a limit.
int taxi_passenger_frame_select(taxi_customer *customer)
{
    if (!customer || customer->type > 7 || customer->gesture > 3)
        return -1;
    customer->frame_source = taxi_passenger_frame_bases[customer->type * 4u + customer->gesture] +
                             uint32_t{customer->frame} * 2048u;
    return 0;
}

// phase[0] counts ticks, phase[1] is a level from 0 to 3 and phase[2] the direction, with 1 for up
// and other values for down.
int taxi_passenger_marker_phase_step(uint8_t *phase, int32_t ticks, int freeze)
{
    if (!phase)
        return -1;
    if (freeze)
        return 0;
    phase[0] = static_cast<uint8_t>(phase[0] + ticks);
    // With one tick per call the level changes on every seventh call. The count is read as signed,
    // so a sum of 128 or more looks negative and does not trigger a change.
    if (static_cast<int8_t>(phase[0]) > 6) {
        phase[0] = 0;
        // The direction turns as soon as an end is reached, giving 0, 1, 2, 3, 2, 1, 0 with no
        // level held twice. An all-zero phase spends its first period just turning upwards.
        if (phase[2] == 1) {
            if (phase[1] < 3)
                ++phase[1];
            if (phase[1] >= 3)
                phase[2] = 255;
        } else {
            if (phase[1] > 0)
                --phase[1];
            if (phase[1] == 0)
                phase[2] = 1;
        }
    }
    return 0;
}

// Produces two markers or none, so requests needs room for two. The count is cleared first and is
// therefore valid whenever 0 is returned.
int taxi_passenger_marker_requests(const taxi_customer *customer, int hold1, int hold2, const uint8_t *phase,
                                   taxi_marker_request *requests, uint32_t *count)
{
    if (!customer || !phase || !requests || !count)
        return -1;
    *count = 0;
    if (hold1 || hold2 || (customer->flags & 0x43) != TAXI_CUSTOMER_WAITING)
        return 0;
    requests[0] = {0x087EC5D8u + 12u * customer->fare_class, 0xC0000, customer->x,
                   taxi_wrap_add(customer->y, 1536), customer->z, {0, 0}};
    // Inside the radius the lower marker is fixed, otherwise it follows the phase level in 12-byte
    // entries. The level must stay within 0 to 3: a 4 would give 0x087EC5D8, the first of the fare
    // class entries used above.
    const uint32_t lower =
        (customer->flags & TAXI_CUSTOMER_IN_RADIUS) ? 0x087EC59Cu : 0x087EC5A8u + 12u * phase[1];
    requests[1] = {lower, 0x80000, customer->x, taxi_wrap_add(customer->y, 512), customer->z, {0, 0}};
    *count = 2;
    return 0;
}

// The caller keeps ownership of the file: it is neither opened nor closed here. Passing null stops
// the tracing.
void taxi_passenger_idle_trace(std::FILE *file) { idle_trace = file; }
void taxi_passenger_pickup_trace(std::FILE *file) { pickup_trace = file; }
void taxi_passenger_money_trace(std::FILE *file) { money_trace = file; }
void taxi_passenger_fare_trace(std::FILE *file) { fare_trace = file; }
std::FILE *taxi_passenger_pickup_trace_file() { return pickup_trace; }
std::FILE *taxi_passenger_money_trace_file() { return money_trace; }
std::FILE *taxi_passenger_fare_trace_file() { return fare_trace; }
