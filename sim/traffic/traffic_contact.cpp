/*
 * Resolves hits between the player's vehicle and a traffic car and moves the car until it is back
 * on its road. The post-impact step tests for contact, applies the push, the drivetrain slowdown
 * and the effects if there is one, and then moves the car by slide or rejoin. The actor's state
 * bit, impulse and offsets carry the phase from one call to the next. State changes are mostly
 * made on local copies and stored at the end, which also lets the optional traces print values
 * from before and after.
 */
#include "sim/traffic/traffic_contact.h"

#include "common/wrap.h"
#include "sim/vehicle/gear.h"
#include "sim/math/integer_sqrt.h"
#include "sim/math/random.h"
#include "sim/math/rotation.h"
#include "sim/traffic/traffic_path.h"
#include "sim/traffic/traffic_trace.h"
#include "sim/vehicle/wall_collision.h"

namespace {

// Null means the trace is off. These are shared by all actors, and the files are borrowed: nothing
// here closes them.
std::FILE *collision_trace = nullptr;
std::FILE *response_trace = nullptr;
std::FILE *effects_trace = nullptr;
std::FILE *impact_trace = nullptr;
// Chooses between contact steps only (0) and every step (1); it has no effect while impact_trace
// is null.
int impact_trace_all = 0;

// Kind 0 marks the response to a following car and kind 1 the response to a car already in
// post-impact motion.
void trace_response_state(int kind, int32_t delta, const taxi_drivetrain &before, const taxi_drivetrain &after)
{
    if (!response_trace)
        return;
    std::fprintf(response_trace, "%d %ld", kind, long{delta});
    taxi_traffic_trace_drivetrain(response_trace, &before);
    taxi_traffic_trace_drivetrain(response_trace, &after);
    std::fputc('\n', response_trace);
}

// The real obstacle query behind the tracing wrapper.
struct traced_query {
    taxi_world_query_fn query;
    const void *world;
};

// Performs the query and writes its query line to the impact trace.
int trace_impact_query(const void *context, const taxi_point *point, void *result)
{
    const auto *traced = static_cast<const traced_query *>(context);
    const int answer = traced->query(traced->world, point, result);
    // Query lines are written while the motion runs, so they precede the summary line of their
    // step. If the motion fails, they stand without one.
    if (impact_trace && point && result) {
        const auto *r = static_cast<const taxi_obstacle_result *>(result);
        std::fprintf(impact_trace, "Q %ld %ld %ld %d %ld %u %u", long{point->x}, long{point->y}, long{point->z},
                     answer, long{r->height}, unsigned{static_cast<uint16_t>(r->polygon)},
                     static_cast<unsigned>(r->corner_count));
        for (const taxi_point &c : r->corners)
            std::fprintf(impact_trace, " %ld %ld %ld", long{c.x}, long{c.y}, long{c.z});
        std::fputc('\n', impact_trace);
    }
    return answer;
}

// An offset closed by `step` toward 0, stopping there.
int32_t close_offset(int32_t offset, int32_t step)
{
    if (offset > 0) {
        const int32_t v = taxi_wrap_sub(offset, step);
        // Overshoot stops at 0 so an offset never swings to the other side: with step 16, 40 goes
        // to 24, 8 and then 0.
        return v < 0 ? 0 : v;
    }
    if (offset < 0) {
        const int32_t v = taxi_wrap_add(offset, step);
        return v > 0 ? 0 : v;
    }
    return 0;
}

// One tick of impulse decay: sign(v) x ((|v| x 243) >> 8).
int32_t decay(int32_t v)
{
    // The shift works on the magnitude so both signs shrink alike: 4267 becomes 4050 and -4267
    // becomes -4050. Shifting a negative product directly would round away from zero and leave -1
    // stuck at -1 forever.
    const int32_t m = taxi_asr(taxi_wrap_mul(taxi_wrap_abs(v), TAXI_TRAFFIC_IMPULSE_DECAY), 8);
    return v < 0 ? taxi_wrap_neg(m) : (v > 0 ? m : 0);
}

} // namespace

int taxi_traffic_collision(taxi_traffic_actor *actor, int32_t vehicle_x, int32_t vehicle_z, int32_t speed,
                           int32_t sine, int32_t cosine, int32_t delta)
{
    if (!actor)
        return -1;
    // Changes go to a copy, so the zero-separation exit leaves the actor untouched and the trace
    // can still print the old values.
    taxi_traffic_actor a = *actor;
    // The push along the vehicle's forward direction (-sin, cos).
    int32_t px = taxi_asr(taxi_wrap_mul(taxi_wrap_neg(sine), TAXI_TRAFFIC_IMPULSE), 8);
    int32_t pz = taxi_asr(taxi_wrap_mul(cosine, TAXI_TRAFFIC_IMPULSE), 8);
    // With sine 0, cosine 256 and delta 1 the push is 0 in x and 4267 / 60 = 71 in z.
    px = taxi_wrap_mul(px, delta) / 60;
    pz = taxi_wrap_mul(pz, delta) / 60;
    // The separation is measured after the push, so the car is thrown partly along the vehicle's
    // travel and not just away from its centre.
    const int32_t o = taxi_wrap_sub(taxi_wrap_add(a.x, px), vehicle_x);
    const int32_t r = taxi_wrap_sub(taxi_wrap_add(a.z, pz), vehicle_z);
    const int32_t v = static_cast<int32_t>(taxi_isqrt_squares(o, r)); // at most 65,535
    // v divides four times below, and a zero separation gives no direction to throw the car in.
    if (v == 0)
        return -1;
    // The box half-size is twice the contact radius, so the car is set down outside the contact
    // circle. At speed 0 the box is 768: a separation of (300, 400) has length 500 and places the
    // car at (460, 614) from the vehicle.
    const int32_t m = taxi_traffic_contact_reach(speed).box;
    a.x = taxi_wrap_add(vehicle_x, taxi_wrap_mul(m, o) / v);
    a.z = taxi_wrap_add(vehicle_z, taxi_wrap_mul(m, r) / v);
    a.hold = TAXI_TRAFFIC_HOLD_TICKS;
    // Added to what is left of an earlier impulse, so repeated hits build up. The separation (300,
    // 400) adds (2560, 3413).
    a.impulse_x = taxi_wrap_add(a.impulse_x, taxi_wrap_mul(o, TAXI_TRAFFIC_IMPULSE) / v);
    a.impulse_z = taxi_wrap_add(a.impulse_z, taxi_wrap_mul(r, TAXI_TRAFFIC_IMPULSE) / v);
    // With the bit clear the car counts as in post-impact motion until the rejoin sets it again.
    a.state &= ~uint32_t{TAXI_TRAFFIC_FOLLOWING};
    if (collision_trace)
        std::fprintf(collision_trace,
                     "%ld %ld %ld %ld %u %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %u %ld\n", long{actor->x},
                     long{actor->z}, long{actor->impulse_x}, long{actor->impulse_z}, actor->state, long{actor->hold},
                     long{vehicle_x}, long{vehicle_z}, long{speed}, long{sine}, long{cosine}, long{delta}, long{a.x},
                     long{a.z}, long{a.impulse_x}, long{a.impulse_z}, a.state, long{TAXI_TRAFFIC_HOLD_TICKS});
    *actor = a;
    return 0;
}

int taxi_traffic_player_response(taxi_drivetrain *drivetrain, int32_t delta, taxi_drive_event_list *response)
{
    if (!drivetrain || !response)
        return -1;
    taxi_drivetrain d = *drivetrain;
    d.boost_factor = TAXI_BOOST_NONE;
    d.boost_a = d.boost_b = 0;
    d.window_a = d.window_b = d.window_c = 0;
    d.speed = d.speed / 4;
    // The gear must agree with gear_ratio[0] below, the ratio the engine speed is worked out from.
    d.gear = 1;
    taxi_drive_event_list events{};
    const int32_t overall = taxi_gear_overall_ratio(d.gear_ratio[0], d.final_drive);
    // Speed and gear are already changed in the copy passed here; on failure the copy is dropped
    // and the caller's drivetrain stays as it was.
    if (taxi_gear_rpm_from_ratio(&d, delta, overall, &events) != 0)
        return -1;
    trace_response_state(0, delta, *drivetrain, d);
    *drivetrain = d;
    *response = events;
    return 0;
}

int taxi_traffic_postimpact_player_response(taxi_drivetrain *drivetrain, int32_t delta,
                                            taxi_drive_event_list *response)
{
    // The gear indexes gear_ratio at gear - 1, so it has to be checked before the lookup.
    if (!drivetrain || !response || drivetrain->gear < 1 || drivetrain->gear > 7)
        return -1;
    taxi_drivetrain d = *drivetrain;
    // 1536 / 4096 is three eighths: 113,800 (100 km/h) becomes 42,675. The product wraps once the
    // speed word passes 1,398,101.
    d.speed = taxi_wrap_mul(d.speed, 1536) / 4096;
    taxi_drive_event_list events{};
    const int32_t overall = taxi_gear_overall_ratio(d.gear_ratio[d.gear - 1], d.final_drive);
    if (taxi_gear_rpm_from_ratio(&d, delta, overall, &events) != 0)
        return -1;
    trace_response_state(1, delta, *drivetrain, d);
    *drivetrain = d;
    *response = events;
    return 0;
}

int taxi_traffic_collision_effects(taxi_traffic_globals *globals, int32_t sound_enable, int32_t trip_active,
                                   uint32_t *random, uint32_t *flags, int32_t *sound)
{
    if (!globals || !random || !flags || !sound)
        return -1;
    taxi_traffic_globals g = *globals;
    uint32_t word = *random;
    uint32_t f = 0;
    // Stays -1 when sound is disabled, meaning no sound was chosen.
    int32_t s = -1;
    if (sound_enable) {
        // This draw still advances the random word, so dropping it would change the sound, the
        // voice and every later draw. Sound takes two draws and the voice one, in that order.
        taxi_random_range(&word, 0, 65535); // drawn and discarded
        // The remainder picks one of three sounds: a draw of 5 gives 2 + 41 = 43.
        s = taxi_random_range(&word, 0, 65535) % 3 + TAXI_TRAFFIC_SOUND_FIRST;
        f = TAXI_TRAFFIC_EFFECT_SOUND;
    }
    if (trip_active) {
        g.voice = static_cast<uint8_t>(taxi_random_range(&word, 0, 65535) % 3 + TAXI_TRAFFIC_VOICE_FIRST);
        f += TAXI_TRAFFIC_EFFECT_FARE;
    }
    // The cooldown and the resets apply to every contact, even with sound off and no trip active.
    g.cooldown = TAXI_TRAFFIC_COOLDOWN_TICKS;
    g.near_miss = 0;
    g.combo = 0;
    g.tip_dollars = 0;
    g.tip_cents = 0;
    if (effects_trace)
        std::fprintf(effects_trace, "%d %u %u %u %ld %ld %d %d %u %d %u %u %u %ld %ld %u %u %d\n",
                     int{globals->cooldown}, unsigned{globals->near_miss}, unsigned{globals->voice},
                     unsigned{globals->combo}, long{globals->tip_dollars}, long{globals->tip_cents}, int{sound_enable},
                     int{trip_active}, *random, int{g.cooldown}, unsigned{g.near_miss}, unsigned{g.voice},
                     unsigned{g.combo}, long{g.tip_dollars}, long{g.tip_cents}, word, f, int{s});
    *globals = g;
    *random = word;
    *flags = f;
    *sound = s;
    return 0;
}

int taxi_traffic_postimpact_prepare(taxi_traffic_actor *actor, int32_t delta, int32_t vehicle_x, int32_t vehicle_z,
                                    int32_t speed)
{
    if (!actor)
        return -1;
    const int32_t hold = taxi_wrap_sub(actor->hold, delta);
    actor->hold = hold < 0 ? 0 : hold;
    // The hold does not gate this test, so a car can be hit again while its hold is still counting
    // down. The position is the one from before this step's motion.
    return taxi_traffic_contact_test(taxi_wrap_sub(actor->x, vehicle_x), taxi_wrap_sub(actor->z, vehicle_z), speed);
}

int taxi_traffic_impulse_displacement(taxi_traffic_actor *actor, int32_t ticks, int32_t delta, int32_t *dx,
                                      int32_t *dz)
{
    if (!actor || !dx || !dz)
        return -1;
    // Decay follows ticks while displacement follows delta, so a call with 0 ticks can still move
    // the car.
    int32_t ix = actor->impulse_x, iz = actor->impulse_z;
    // A decayed impulse of 0 stays 0, so the loop may end early.
    for (int32_t k = 0; k < ticks && (ix != 0 || iz != 0); ++k) {
        // Decay comes before the displacement: a fresh 4267 moves the car by 4050 x delta / 60, or
        // 67 at delta 1.
        ix = decay(ix);
        iz = decay(iz);
    }
    // Both components must be small: an impulse of (17, 3) keeps sliding, while (16, 3) stops at
    // once with no displacement.
    if (taxi_wrap_abs(ix) < TAXI_TRAFFIC_IMPULSE_FLOOR && taxi_wrap_abs(iz) < TAXI_TRAFFIC_IMPULSE_FLOOR)
        ix = iz = 0;
    actor->impulse_x = ix;
    actor->impulse_z = iz;
    *dx = taxi_wrap_mul(ix, delta) / 60;
    *dz = taxi_wrap_mul(iz, delta) / 60;
    return 0;
}

int taxi_traffic_rejoin_position(taxi_traffic_actor *actor, const taxi_ai_path *road, int32_t ticks,
                                 int32_t *direction_x, int32_t *direction_z)
{
    if (!actor || !road || !direction_x || !direction_z)
        return -1;
    taxi_traffic_actor a = *actor;
    // The cursor advances in the copy, so a road that cannot place it leaves the actor unchanged.
    if (taxi_traffic_path_advance(taxi_road_points(road), road->count, ticks, &a.cursor) != 0)
        return -1;
    // The old offsets give both the position and the direction, and the closed ones count from the
    // next call. With 1 tick, an offset of 10 still places the car 10 from the cursor, then closes
    // to 0 and ends the rejoin.
    const int32_t ox = a.offset_x, oz = a.offset_z;
    a.x = taxi_wrap_add(a.cursor.x, ox);
    a.z = taxi_wrap_add(a.cursor.z, oz);
    const int32_t step = taxi_wrap_mul(ticks, TAXI_TRAFFIC_REJOIN_RATE);
    a.offset_x = close_offset(ox, step);
    a.offset_z = close_offset(oz, step);
    const int remaining = (a.offset_x != 0 || a.offset_z != 0) ? 1 : 0;
    if (!remaining)
        a.state |= TAXI_TRAFFIC_FOLLOWING;
    *actor = a;
    *direction_x = taxi_wrap_neg(ox);
    *direction_z = taxi_wrap_neg(oz);
    return remaining;
}

int taxi_traffic_postimpact_motion(taxi_traffic_actor *actor, const taxi_ai_path *road, int32_t ticks, int32_t delta,
                                   int32_t contact, int32_t move_option, taxi_world_query_fn obstacle,
                                   const void *world, const int16_t *arctan)
{
    if (!actor || !road || !obstacle || !arctan)
        return -1;
    taxi_traffic_actor a = *actor;
    // A remaining impulse takes priority over the contact flag, so a car hit in this step slides
    // at once. The flag matters only when both components are 0, as when a new hit exactly cancels
    // the old impulse; the car then stays put.
    if (a.impulse_x != 0 || a.impulse_z != 0) {
        int32_t dx, dz;
        // The result can be ignored because this call fails only on null arguments, and none are
        // passed.
        taxi_traffic_impulse_displacement(&a, ticks, delta, &dx, &dz);
        const taxi_point from = {a.x, a.height, a.z};
        const taxi_point by = {dx, 0, dz};
        taxi_move_result moved;
        if (taxi_move_position(&from, &by, move_option, obstacle, world, &moved) != 0)
            return -1;
        // Only x and z are taken from the move; the height stays as it was.
        a.x = moved.position.x;
        a.z = moved.position.z;
        // The car spins about 34 steps a tick while it slides.
        a.heading = taxi_wrap_add(a.heading, taxi_wrap_mul(delta, TAXI_TRAFFIC_SPIN) / 60);
        // The cursor stays where the contact left it.
        a.offset_x = taxi_wrap_sub(a.x, a.cursor.x);
        // Keeping the offsets in step with the slide lets the rejoin start from where the car came
        // to rest instead of jumping to the road.
        a.offset_z = taxi_wrap_sub(a.z, a.cursor.z);
    } else if (!contact) {
        int32_t dx, dz;
        const int remaining = taxi_traffic_rejoin_position(&a, road, ticks, &dx, &dz);
        if (remaining < 0)
            return -1;
        // Runs only while an offset remains, so the last rejoin step keeps the heading that the
        // road advance left in the cursor.
        if (remaining) {
            // Turn the drawn car toward its road.
            int32_t angle;
            if (taxi_vector_angle(dx, dz, arctan, &angle) != 0)
                return -1;
            // The angle goes into the cursor's heading, while the slide spins the actor's own
            // heading.
            a.cursor.heading = static_cast<uint16_t>(angle);
        }
    }
    *actor = a;
    return 0;
}

int taxi_traffic_actor_postimpact(taxi_traffic_actor *actor, const taxi_ai_path *road, taxi_vehicle *vehicle,
                                  int32_t vehicle_x, int32_t vehicle_z, int32_t sine, int32_t cosine, int32_t ticks,
                                  int32_t delta, int32_t sound_enable, int32_t trip_active,
                                  taxi_traffic_globals *globals, uint32_t *random, int32_t move_option,
                                  taxi_world_query_fn obstacle, const void *world, const int16_t *arctan,
                                  taxi_traffic_contact_report *report)
{
    if (!actor || !road || !vehicle || !globals || !random || !obstacle || !arctan || !report)
        return -1;
    // A failure at any later point returns without touching the caller's actor, drivetrain,
    // globals or random word.
    taxi_traffic_actor a = *actor;
    taxi_drivetrain d = vehicle->drivetrain;
    taxi_traffic_globals g = *globals;
    uint32_t word = *random;
    taxi_traffic_contact_report rep{};
    rep.sound = -1;
    // Taken before the response slows the copy, so the contact test and the push use the same
    // reach.
    const int32_t speed = d.speed;

    const int contact = taxi_traffic_postimpact_prepare(&a, delta, vehicle_x, vehicle_z, speed);
    if (contact) {
        // The collision must come before the motion, which slides the car with the impulse set
        // here.
        if (taxi_traffic_collision(&a, vehicle_x, vehicle_z, speed, sine, cosine, delta) != 0 ||
            taxi_traffic_postimpact_player_response(&d, delta, &rep.response) != 0 ||
            taxi_traffic_collision_effects(&g, sound_enable, trip_active, &word, &rep.effects, &rep.sound) != 0)
            return -1;
        rep.contact = 1;
    }

    const bool traced = impact_trace && (contact || impact_trace_all);
    // The motion receives this record's address as its world pointer, so it has to live until that
    // call returns.
    traced_query through = {obstacle, world};
    if (taxi_traffic_postimpact_motion(&a, road, ticks, delta, contact, move_option,
                                       traced ? trace_impact_query : obstacle, traced ? &through : world,
                                       arctan) != 0)
        return -1;

    // Traced before the results are stored, while the caller's records still hold the values from
    // before the step.
    if (traced) {
        std::fprintf(impact_trace, "%ld %ld %ld %ld %ld %ld %d %d", long{vehicle_x}, long{vehicle_z}, long{sine},
                     long{cosine}, long{ticks}, long{delta}, int{sound_enable}, int{trip_active});
        taxi_traffic_trace_step(impact_trace, actor, globals, *random, &a, &g, word);
        taxi_traffic_trace_report(impact_trace, &rep, road);
        std::fprintf(impact_trace, " %d", int{move_option});
        if (impact_trace_all) {
            taxi_traffic_trace_drivetrain(impact_trace, &vehicle->drivetrain);
            taxi_traffic_trace_drivetrain(impact_trace, &d);
        }
        std::fputc('\n', impact_trace);
    }

    *actor = a;
    vehicle->drivetrain = d;
    *globals = g;
    *random = word;
    *report = rep;
    return 0;
}

void taxi_traffic_collision_trace(std::FILE *file) { collision_trace = file; }
void taxi_traffic_player_response_trace(std::FILE *file) { response_trace = file; }
void taxi_traffic_effects_trace(std::FILE *file) { effects_trace = file; }

void taxi_traffic_impact_trace(std::FILE *file)
{
    // Both impact setters share one file pointer and one mode, so the latest call decides both.
    // Passing null stops the trace without closing the earlier file.
    impact_trace = file;
    impact_trace_all = 0;
}

void taxi_traffic_impact_trace_all(std::FILE *file)
{
    impact_trace = file;
    impact_trace_all = 1;
}

int taxi_traffic_impact_trace_all_enabled() { return impact_trace && impact_trace_all ? 1 : 0; }
