#include "sim/traffic/traffic_update.h"

#include <cstring>

#include "common/wrap.h"
#include "sim/math/random.h"
#include "sim/math/rotation.h"
#include "sim/traffic/traffic_trace.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

enum {
    kFrameTraceUpdates = 2048,
};

std::FILE *heading_trace = nullptr;
std::FILE *frame_trace = nullptr;
uint64_t frame_trace_serial = 0;
std::FILE *spawn_trace = nullptr;

// max(0, value - ticks) with the value read as signed `Narrow`.
template <typename Narrow, typename Stored> Stored count_down(Stored value, int32_t ticks)
{
    const int64_t v = int64_t{static_cast<Narrow>(value)} - ticks;
    return static_cast<Stored>(v > 0 ? v : 0);
}

void trace_frame(const char *label, const taxi_traffic_actor *actors, uint64_t count, const taxi_traffic_scene &s,
                 int32_t body_heading, int result)
{
    std::fprintf(frame_trace, "%s %llu %llu %ld %ld %d %d %d %d %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %d",
                 label, static_cast<unsigned long long>(frame_trace_serial), static_cast<unsigned long long>(count),
                 long{s.ticks}, long{s.delta}, int{s.freeze}, int{s.sound_enable}, int{s.trip_active},
                 int{s.move_option}, long{s.vehicle_x}, long{s.vehicle_y}, long{s.vehicle_z}, long{body_heading},
                 long{s.eye_x}, long{s.eye_y}, long{s.eye_z}, long{s.yaw}, long{s.pitch}, long{s.sine},
                 long{s.cosine}, result);
    const taxi_traffic_globals g = s.globals ? *s.globals : taxi_traffic_globals{};
    std::fprintf(frame_trace, " %d %u %u %u %ld %ld %u %u %u", int{g.cooldown}, unsigned{g.near_miss},
                 unsigned{g.voice}, unsigned{g.combo}, long{g.tip_dollars}, long{g.tip_cents},
                 s.random ? *s.random : 0u, s.timer ? unsigned{*s.timer} : 0u, s.counter ? *s.counter : 0u);
    taxi_traffic_trace_drivetrain(frame_trace, &s.vehicle->drivetrain);
    for (uint64_t i = 0; actors && i < count; ++i)
        taxi_traffic_trace_actor(frame_trace, &actors[i]);
    std::fputc('\n', frame_trace);
}

void trace_result(const taxi_traffic_actor &actor, uint32_t random, uint32_t counter, int outcome)
{
    if (!spawn_trace)
        return;
    taxi_traffic_trace_actor(spawn_trace, &actor);
    std::fprintf(spawn_trace, " %u %u %d\n", random, counter, outcome);
}

} // namespace

int taxi_traffic_link_update(taxi_traffic_actor *actors, uint64_t count, taxi_traffic_scene *scene,
                             taxi_vehicle *vehicle, const taxi_traffic_fare_link *fare)
{
    if (!actors || !scene || !vehicle || !fare)
        return -1;
    if (!fare->random || !fare->trip_active || !fare->combo || !fare->tip_dollars || !fare->tip_cents ||
        !fare->trip_voice || !fare->pickup_voice)
        return -1;
    taxi_traffic_scene &s = *scene;
    if (!s.globals || !s.trig || !s.arctan || !s.grid || !s.roads || !s.sizes || !s.height || !s.obstacle ||
        !s.timer || !s.counter || !s.presentations || s.capacity < count)
        return -1;

    s.random = fare->random;
    s.trip_active = *fare->trip_active != 0 ? 1 : 0;
    s.globals->combo = *fare->combo;
    s.globals->tip_dollars = *fare->tip_dollars;
    s.globals->tip_cents = *fare->tip_cents;
    s.globals->voice = *fare->trip_voice;

    const int result = taxi_traffic_drive_update(actors, count, scene, vehicle);

    *fare->combo = s.globals->combo;
    *fare->tip_dollars = s.globals->tip_dollars;
    *fare->tip_cents = s.globals->tip_cents;
    if (s.trip_active && count >= 1 && count <= s.capacity) {
        for (uint64_t i = 0; i < count; ++i) {
            if (s.presentations[i].report.contact) {
                *fare->trip_voice = s.globals->voice;
                *fare->pickup_voice = s.globals->voice;
                break;
            }
        }
    }
    return result;
}

int taxi_traffic_drive_update(taxi_traffic_actor *actors, uint64_t count, taxi_traffic_scene *scene,
                              taxi_vehicle *vehicle)
{
    if (!scene || !vehicle || !scene->trig)
        return -1;
    const taxi_vehicle_body body = taxi_vehicle_body_of(vehicle);
    taxi_traffic_scene &s = *scene;
    s.vehicle = vehicle;
    s.vehicle_x = body.position.x;
    s.vehicle_z = body.position.z;
    const int32_t index = taxi_asr(body.heading, 12) & TAXI_ANGLE_MASK;
    s.sine = s.trig[index];
    s.cosine = s.trig[TAXI_TRIG_STEPS + index];
    if (heading_trace)
        std::fprintf(heading_trace, "%ld %ld %ld %u %ld %ld\n", long{s.vehicle_x}, long{s.vehicle_z},
                     long{body.heading}, static_cast<unsigned>(index), long{s.sine}, long{s.cosine});

    const bool traced = frame_trace && frame_trace_serial < kFrameTraceUpdates;
    if (traced)
        trace_frame("P", actors, count, s, body.heading, 0);
    const int result = taxi_traffic_scene_update(actors, count, scene);
    if (traced)
        trace_frame("O", actors, count, s, body.heading, result);
    if (frame_trace)
        ++frame_trace_serial;

    // A contact may have changed the drivetrain's speed and boost factor;
    // their copies in the motion record and the body follow them.
    vehicle->motion.speed = vehicle->drivetrain.speed;
    vehicle->motion.boost_factor = vehicle->drivetrain.boost_factor;
    uint8_t *bytes = reinterpret_cast<uint8_t *>(vehicle) + TAXI_VEHICLE_BODY_OFFSET;
    std::memcpy(bytes + offsetof(taxi_vehicle_body, speed), &vehicle->drivetrain.speed, sizeof(int32_t));
    std::memcpy(bytes + offsetof(taxi_vehicle_body, boost), &vehicle->drivetrain.boost_factor, sizeof(int32_t));
    return result;
}

int taxi_traffic_frame(taxi_traffic_actor *actors, uint64_t count, int32_t ticks, int32_t freeze, int32_t spawn_x,
                       int32_t spawn_z, const taxi_traffic_grid *grid, const taxi_ai_path *roads, uint8_t spacing,
                       uint32_t *random, uint32_t *counter, uint16_t *cooldown, uint8_t *timer,
                       const taxi_traffic_callbacks *callbacks)
{
    if (!cooldown || !timer || !callbacks || !callbacks->follow || !callbacks->impact || !callbacks->common ||
        (count != 0 && (!actors || !grid || !roads || !random || !counter)))
        return -1;
    *cooldown = count_down<int16_t>(*cooldown, ticks);
    *timer = count_down<int8_t>(*timer, ticks);
    int spawned = 0;
    for (uint64_t i = 0; i < count; ++i) {
        taxi_traffic_actor *a = &actors[i];
        if (freeze) {
            if (a->timer <= 0 && callbacks->common(callbacks->context, a, i) < 0)
                return -1;
            continue;
        }
        if (a->timer > 0) {
            const int placed =
                taxi_traffic_spawn_tick(actors, count, i, ticks, spawn_x, spawn_z, grid, roads, spacing, random,
                                        counter);
            if (placed < 0)
                return -1;
            spawned += placed;
        } else {
            const taxi_traffic_actor_fn step = (a->state & TAXI_TRAFFIC_FOLLOWING) ? callbacks->follow
                                                                                   : callbacks->impact;
            if (step(callbacks->context, a, i) < 0)
                return -1;
        }
        // A car spawned this tick is presented now but moves from the next.
        if (a->timer <= 0 && callbacks->common(callbacks->context, a, i) < 0)
            return -1;
    }
    return spawned;
}

int taxi_traffic_spawn_tick(taxi_traffic_actor *actors, uint64_t count, uint64_t index, int32_t ticks,
                            int32_t spawn_x, int32_t spawn_z, const taxi_traffic_grid *grid,
                            const taxi_ai_path *roads, uint8_t spacing, uint32_t *random, uint32_t *counter)
{
    if (!actors || !grid || !roads || !random || !counter || index >= count)
        return -1;
    taxi_traffic_actor &a = actors[index];
    if (a.timer <= 0)
        return 0;
    const int32_t left = taxi_wrap_sub(a.timer, ticks);
    if (left > 0) {
        a.timer = left;
        return 0;
    }
    taxi_traffic_spawn_choice choice;
    taxi_road_cursor cursor = a.cursor;
    const int found = taxi_traffic_grid_path_spawn(grid, spawn_x, spawn_z, static_cast<int32_t>(*counter), roads,
                                                   &choice, &cursor);
    if (found < 0)
        return -1;
    a.timer = left;
    if (found == 0) {
        a.timer = TAXI_TRAFFIC_WAIT_TICKS;
        return 0;
    }
    return taxi_traffic_spawn_apply(actors, count, index, &choice, &cursor, spacing, random, counter);
}

int taxi_traffic_spawn_apply(taxi_traffic_actor *actors, uint64_t count, uint64_t index,
                             const taxi_traffic_spawn_choice *choice, const taxi_road_cursor *cursor, uint8_t spacing,
                             uint32_t *random, uint32_t *counter)
{
    if (!actors || !choice || !cursor || !random || !counter || index >= count)
        return -1;
    if (spawn_trace) {
        std::fprintf(spawn_trace, "%llu %llu %u %llu %u %ld %u %u %ld %llu %ld %ld %u",
                     static_cast<unsigned long long>(count), static_cast<unsigned long long>(index), unsigned{spacing},
                     static_cast<unsigned long long>(choice->cell), unsigned{choice->road}, long{choice->start},
                     *random, *counter, long{cursor->position}, static_cast<unsigned long long>(cursor->segment),
                     long{cursor->x}, long{cursor->z}, unsigned{cursor->heading});
        for (uint64_t i = 0; i < count; ++i)
            taxi_traffic_trace_actor(spawn_trace, &actors[i]);
    }
    taxi_traffic_actor &a = actors[index];
    a.road = choice->road;
    a.cursor = *cursor;
    a.hold = 0;
    a.x = cursor->x;
    a.z = cursor->z;
    a.heading = -int32_t{cursor->heading};

    const int32_t limit = int32_t{spacing} * spacing;
    for (uint64_t i = 0; i < count; ++i) {
        const taxi_traffic_actor &other = actors[i];
        if (i == index || other.timer > 0 || other.road != a.road)
            continue;
        const int32_t dx = taxi_asr(taxi_wrap_sub(a.x, other.x), 8);
        const int32_t dz = taxi_asr(taxi_wrap_sub(a.z, other.z), 8);
        if (taxi_wrap_add(taxi_wrap_mul(dx, dx), taxi_wrap_mul(dz, dz)) < limit) {
            a.timer = TAXI_TRAFFIC_WAIT_TICKS;
            trace_result(a, *random, *counter, 0);
            return 0;
        }
    }
    a.state = TAXI_TRAFFIC_FOLLOWING;
    a.variant = static_cast<uint32_t>(taxi_random_range(random, 0, 65536) % 3);
    *counter += 1;
    trace_result(a, *random, *counter, 1);
    return 1;
}

void taxi_traffic_heading_trace(std::FILE *file) { heading_trace = file; }

void taxi_traffic_frame_trace(std::FILE *file)
{
    frame_trace = file;
    frame_trace_serial = 0;
}

void taxi_traffic_spawn_trace(std::FILE *file) { spawn_trace = file; }
