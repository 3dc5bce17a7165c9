#include "sim/traffic/traffic_follow.h"

#include <climits>

#include "common/wrap.h"
#include "sim/traffic/traffic_contact.h"
#include "sim/traffic/traffic_asset.h"
#include "sim/traffic/traffic_path.h"
#include "sim/traffic/traffic_scene.h"
#include "sim/traffic/traffic_trace.h"

namespace {

std::FILE *actor_trace = nullptr;
int actor_trace_sampled = 0;
uint32_t actor_trace_calls = 0;

bool near_observe_enabled = false;
taxi_near_miss_observation near_observe{};

// How far a follow sample gets through the near-miss rule: each stage
// passes the tests of those before it.
enum near_miss_stage {
    kNearSlow,    // 30 km/h or slower
    kNearCooling, // faster, but the contact cooldown runs
    kNearFar,     // cooled, but beyond the range of the road position
    kNearAhead,   // close, but the car is not behind the vehicle
    kNearMiss,
};

// The car's road position is (road_x, road_z), where it stands (x, z).
near_miss_stage near_miss_reached(int32_t road_x, int32_t road_z, int32_t x, int32_t z, int32_t vehicle_x,
                                  int32_t vehicle_z, int32_t speed, uint16_t cooldown, int32_t sine, int32_t cosine)
{
    if (speed <= TAXI_TRAFFIC_NEAR_MISS_SPEED)
        return kNearSlow;
    if (cooldown != 0)
        return kNearCooling;
    if (taxi_wrap_abs(taxi_wrap_sub(road_x, vehicle_x)) > TAXI_TRAFFIC_NEAR_MISS_RANGE ||
        taxi_wrap_abs(taxi_wrap_sub(road_z, vehicle_z)) > TAXI_TRAFFIC_NEAR_MISS_RANGE)
        return kNearFar;
    const int32_t side = taxi_wrap_add(taxi_wrap_mul(taxi_wrap_sub(vehicle_x, x), sine),
                                       taxi_wrap_mul(taxi_wrap_sub(z, vehicle_z), cosine));
    return side < 0 ? kNearMiss : kNearAhead;
}

uint32_t magnitude(int32_t v) { return v < 0 ? 0u - taxi_u32(v) : taxi_u32(v); }

// Counts a follow sample (the car's road position after its step, where it
// stood before it) at each stage of the near-miss rule.
void observe(int32_t road_x, int32_t road_z, int32_t x, int32_t z, int32_t vehicle_x, int32_t vehicle_z, int32_t speed, uint16_t cooldown,
             int32_t sine, int32_t cosine, int contact)
{
    taxi_near_miss_observation &o = near_observe;
    ++o.samples;
    if (speed > o.top_speed)
        o.top_speed = speed;
    if (contact)
        ++o.contacts;
    const near_miss_stage stage =
        near_miss_reached(road_x, road_z, x, z, vehicle_x, vehicle_z, speed, cooldown, sine, cosine);
    if (stage == kNearSlow)
        return;
    ++o.fast;
    if (stage == kNearCooling)
        return;
    ++o.cooled;
    const uint32_t dx = magnitude(taxi_wrap_sub(road_x, vehicle_x));
    const uint32_t dz = magnitude(taxi_wrap_sub(road_z, vehicle_z));
    const uint64_t distance = dx > dz ? dx : dz;
    if (distance < o.closest)
        o.closest = distance;
    if (stage == kNearFar)
        return;
    ++o.close;
    if (stage == kNearAhead)
        return;
    ++o.behind;
    ++o.near_misses;
}

// The road step of a car without writing it: its new cursor and hold, and 1
// when the cursor falls within the vehicle's contact reach; -1 for a failing
// advance.
int follow_step(const taxi_traffic_actor &actor, const taxi_ai_path &road, int32_t ticks, int32_t delta,
                int32_t vehicle_x, int32_t vehicle_z, int32_t speed, taxi_road_cursor *cursor, int32_t *hold)
{
    *cursor = actor.cursor;
    if (actor.hold == 0 && taxi_traffic_path_advance(taxi_road_points(&road), road.count, ticks, cursor) != 0)
        return -1;
    const int32_t left = taxi_wrap_sub(actor.hold, delta);
    *hold = left < 0 ? 0 : left;
    return taxi_traffic_contact_test(taxi_wrap_sub(cursor->x, vehicle_x), taxi_wrap_sub(cursor->z, vehicle_z),
                                     speed);
}

// What a following step reads and writes besides the car, its road and its
// report, named as the scene names them: the step reads either record.
struct follow_inputs {
    taxi_vehicle *vehicle;
    int32_t vehicle_x, vehicle_z, sine, cosine, ticks, delta, sound_enable, trip_active;
    taxi_traffic_globals *globals;
    uint32_t *random;
};

// The rest of a following step after the road step (the new cursor and
// hold, the contact and near-miss outcomes) when there is a contact or the
// actor trace is on: on copies of the actor, the drivetrain, the globals and
// the random word, written back on success. Kept apart from the step of
// every tick, which it would only slow.
template <typename Inputs>
[[gnu::noinline]] int follow_copied(taxi_traffic_actor *actor, const taxi_ai_path &road, const Inputs &in,
                                    taxi_traffic_contact_report *report, const taxi_road_cursor &cursor, int32_t hold,
                                    int contact, int near)
{
    taxi_vehicle *vehicle = in.vehicle;
    const int32_t speed = vehicle->drivetrain.speed;
    taxi_traffic_actor a = *actor;
    a.cursor = cursor;
    a.hold = hold;
    if (!contact) {
        a.x = cursor.x;
        a.z = cursor.z;
    }
    // Only a contact changes the drivetrain: its copy is taken then alone,
    // and without one the vehicle's own stands for it.
    taxi_drivetrain d;
    const taxi_drivetrain *drivetrain = &vehicle->drivetrain;
    taxi_traffic_globals g = *in.globals;
    uint32_t word = *in.random;
    taxi_traffic_contact_report rep{};
    rep.sound = -1;
    if (near)
        g.near_miss = 1;

    if (contact) {
        d = vehicle->drivetrain;
        drivetrain = &d;
        if (taxi_traffic_collision(&a, in.vehicle_x, in.vehicle_z, speed, in.sine, in.cosine, in.delta) != 0 ||
            taxi_traffic_player_response(&d, in.delta, &rep.response) != 0 ||
            taxi_traffic_collision_effects(&g, in.sound_enable, in.trip_active, &word, &rep.effects, &rep.sound) != 0)
            return -1;
        rep.contact = 1;
    }

    if (actor_trace) {
        const uint32_t serial = actor_trace_sampled ? actor_trace_calls++ : 0;
        const bool sample =
            actor_trace_sampled && (serial < 32 || serial % 257 == 0 || g.near_miss != in.globals->near_miss);
        if (contact || sample) {
            std::fprintf(actor_trace, "%ld %ld %ld %ld %ld %ld %d %d", long{in.vehicle_x}, long{in.vehicle_z},
                         long{in.sine}, long{in.cosine}, long{in.ticks}, long{in.delta}, int{in.sound_enable},
                         int{in.trip_active});
            taxi_traffic_trace_step(actor_trace, actor, in.globals, *in.random, &a, &g, word);
            taxi_traffic_trace_report(actor_trace, &rep, &road);
            if (actor_trace_sampled) {
                taxi_traffic_trace_drivetrain(actor_trace, &vehicle->drivetrain);
                taxi_traffic_trace_drivetrain(actor_trace, drivetrain);
            }
            std::fputc('\n', actor_trace);
        }
    }

    *actor = a;
    if (contact)
        vehicle->drivetrain = d;
    *in.globals = g;
    *in.random = word;
    *report = rep;
    return 0;
}

// One tick of a following car, its arguments checked.
template <typename Inputs>
int follow_car(taxi_traffic_actor *actor, const taxi_ai_path &road, const Inputs &in,
               taxi_traffic_contact_report *report)
{
    const int32_t speed = in.vehicle->drivetrain.speed;
    taxi_road_cursor cursor;
    int32_t hold = 0;
    const int contact = follow_step(*actor, road, in.ticks, in.delta, in.vehicle_x, in.vehicle_z, speed, &cursor, &hold);
    if (contact < 0)
        return -1;
    // The near-miss side test looks at where the car stood before its step.
    const uint16_t cooldown = in.globals->cooldown;
    const int near = near_miss_reached(cursor.x, cursor.z, actor->x, actor->z, in.vehicle_x, in.vehicle_z, speed,
                                       cooldown, in.sine, in.cosine) == kNearMiss;
    if (near_observe_enabled)
        observe(cursor.x, cursor.z, actor->x, actor->z, in.vehicle_x, in.vehicle_z, speed, cooldown, in.sine,
                in.cosine, contact);

    // Without a contact nothing below can fail: the few fields the step
    // changes are written in place. A contact (rare) and the trace, which
    // shows the records before and after, work on copies.
    if (contact || actor_trace)
        return follow_copied(actor, road, in, report, cursor, hold, contact, near);
    // Field by field: the placing has just written them one by one, and a
    // block copy of the whole cursor would stall on those narrower stores.
    // Its unused bytes came from the actor's cursor and stay as they are.
    actor->cursor.position = cursor.position;
    actor->cursor.segment = cursor.segment;
    actor->cursor.x = cursor.x;
    actor->cursor.z = cursor.z;
    actor->cursor.heading = cursor.heading;
    actor->hold = hold;
    actor->x = cursor.x;
    actor->z = cursor.z;
    if (near)
        in.globals->near_miss = 1;
    *report = taxi_traffic_contact_report{0, {}, 0, -1};
    return 0;
}

} // namespace

int taxi_traffic_follow_prepare(taxi_traffic_actor *actor, const taxi_ai_path *road, int32_t ticks, int32_t delta,
                                int32_t vehicle_x, int32_t vehicle_z, int32_t speed)
{
    if (!actor || !road)
        return -1;
    taxi_road_cursor cursor;
    int32_t hold = 0;
    const int contact = follow_step(*actor, *road, ticks, delta, vehicle_x, vehicle_z, speed, &cursor, &hold);
    if (contact < 0)
        return -1;
    actor->cursor = cursor;
    actor->hold = hold;
    if (!contact) {
        actor->x = cursor.x;
        actor->z = cursor.z;
    }
    return contact;
}

int taxi_traffic_near_miss(const taxi_traffic_actor *actor, int32_t vehicle_x, int32_t vehicle_z, int32_t speed,
                           uint16_t cooldown, int32_t sine, int32_t cosine)
{
    if (!actor)
        return 0;
    return near_miss_reached(actor->cursor.x, actor->cursor.z, actor->x, actor->z, vehicle_x, vehicle_z, speed,
                             cooldown, sine, cosine) == kNearMiss
               ? 1
               : 0;
}

int taxi_traffic_actor_follow(taxi_traffic_actor *actor, const taxi_ai_path *road, taxi_vehicle *vehicle,
                              int32_t vehicle_x, int32_t vehicle_z, int32_t sine, int32_t cosine, int32_t ticks,
                              int32_t delta, int32_t sound_enable, int32_t trip_active, taxi_traffic_globals *globals,
                              uint32_t *random, taxi_traffic_contact_report *report)
{
    if (!actor || !road || !vehicle || !globals || !random || !report)
        return -1;
    const follow_inputs in = {vehicle, vehicle_x, vehicle_z,  sine,    cosine, ticks,
                              delta,   sound_enable, trip_active, globals, random};
    return follow_car(actor, *road, in, report);
}

int taxi_traffic_scene_follow(void *scene, taxi_traffic_actor *actor, uint64_t index)
{
    if (!scene || !actor)
        return -1;
    const auto *s = static_cast<const taxi_traffic_scene *>(scene);
    if (actor->road >= TAXI_TRAFFIC_ROAD_SLOTS || !s->roads || !s->vehicle || !s->globals || !s->random ||
        !s->presentations || index >= s->capacity)
        return -1;
    return follow_car(actor, s->roads[actor->road], *s, &s->presentations[index].report);
}

void taxi_traffic_actor_trace(std::FILE *file)
{
    actor_trace = file;
    actor_trace_sampled = 0;
    actor_trace_calls = 0;
}

void taxi_traffic_actor_trace_sampled(std::FILE *file)
{
    actor_trace = file;
    actor_trace_sampled = 1;
    actor_trace_calls = 0;
}

void taxi_traffic_near_miss_observation_begin()
{
    near_observe = {};
    near_observe.top_speed = INT32_MIN;
    near_observe.closest = UINT64_MAX;
    near_observe_enabled = true;
}

void taxi_traffic_near_miss_observation(taxi_near_miss_observation *out)
{
    if (out)
        *out = near_observe;
}
