/*
 * Runs one traffic tick over an array of cars whose timer tells them apart: above 0 a car waits to
 * spawn, at 0 or below it is active. The frame loop first lowers the shared cooldown and traffic
 * timer, then sends waiting cars to the spawn tick and active ones to the caller's callbacks. The
 * spawn tick asks the grid for a road position and passes it to the apply step, which settles
 * whether the car may stay there. The random word and spawn counter are shared by the whole array,
 * so actor order affects the outcome.
 */
#include "sim/traffic/traffic_frame.h"

#include "common/wrap.h"
#include "sim/math/random.h"
#include "sim/traffic/traffic_trace.h"

namespace {

// Borrowed from the caller and not closed here; null turns tracing off.
std::FILE *spawn_trace = nullptr;

// max(0, value - ticks) with the value read as signed `Narrow`.
template <typename Narrow, typename Stored> Stored count_down(Stored value, int32_t ticks)
{
    // Subtracting in 64 bits cannot overflow for any tick count. A stored 16-bit 0xFFFF reads as
    // -1 and so becomes 0, while 100 less 30 ticks gives 70.
    const int64_t v = int64_t{static_cast<Narrow>(value)} - ticks;
    return static_cast<Stored>(v > 0 ? v : 0);
}

void trace_result(const taxi_traffic_actor &actor, uint32_t random, uint32_t counter, int outcome)
{
    // Ends the line that the apply step began, so both of that step's outcomes have to come
    // through here.
    if (!spawn_trace)
        return;
    taxi_traffic_trace_actor(spawn_trace, &actor);
    std::fprintf(spawn_trace, " %u %u %d\n", random, counter, outcome);
}

} // namespace

int taxi_traffic_frame(taxi_traffic_actor *actors, uint64_t count, int32_t ticks, int32_t freeze, int32_t spawn_x,
                       int32_t spawn_z, const taxi_traffic_grid *grid, const taxi_ai_path *roads, uint8_t spacing,
                       uint32_t *random, uint32_t *counter, uint16_t *cooldown, uint8_t *timer,
                       const taxi_traffic_callbacks *callbacks)
{
    // An empty array may come with null actors, grid, roads, random and counter; the two timers
    // still count down. The test comes before any write, so a rejected call changes nothing,
    // whereas a failure inside the loop keeps the work already done for earlier actors.
    if (!cooldown || !timer || !callbacks || !callbacks->follow || !callbacks->impact || !callbacks->common ||
        (count != 0 && (!actors || !grid || !roads || !random || !counter)))
        return -1;
    *cooldown = count_down<int16_t>(*cooldown, ticks);
    *timer = count_down<int8_t>(*timer, ticks);
    int spawned = 0;
    for (uint64_t i = 0; i < count; ++i) {
        taxi_traffic_actor *a = &actors[i];
        if (freeze) {
            // Waiting cars keep their timers during a freeze, since the spawn tick is not reached.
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
            // State bit 0 picks the callback; the apply step sets the state on each successful
            // spawn, so a new car starts with follow.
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
    // With 3 ticks, a timer of 5 becomes 2 and the car keeps waiting; a timer of 2 becomes -1 and
    // the car is placed in this same tick.
    const int32_t left = taxi_wrap_sub(a.timer, ticks);
    if (left > 0) {
        a.timer = left;
        return 0;
    }
    taxi_traffic_spawn_choice choice;
    // Placement works on a copy, so when it fails the actor keeps both its cursor and its old
    // timer.
    taxi_road_cursor cursor = a.cursor;
    const int found = taxi_traffic_grid_path_spawn(grid, spawn_x, spawn_z, static_cast<int32_t>(*counter), roads,
                                                   &choice, &cursor);
    if (found < 0)
        return -1;
    // This store is what makes the car active: the apply step writes the timer only when it
    // refuses the place.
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
    // The trace needs the actors as they were, so it is written before the assignments below.
    if (spawn_trace) {
        std::fprintf(spawn_trace, "%llu %llu %u %llu %u %ld %u %u %ld %llu %ld %ld %u",
                     static_cast<unsigned long long>(count), static_cast<unsigned long long>(index), unsigned{spacing},
                     static_cast<unsigned long long>(choice->cell), unsigned{choice->road}, long{choice->start},
                     *random, *counter, long{cursor->position}, static_cast<unsigned long long>(cursor->segment),
                     long{cursor->x}, long{cursor->z}, unsigned{cursor->heading});
        for (uint64_t i = 0; i < count; ++i)
            taxi_traffic_trace_actor(spawn_trace, &actors[i]);
    }
    // The car is moved before the spacing test, and a refusal does not undo it. Its timer then
    // marks it as waiting, which makes the scans of other cars skip it.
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
        // Dropping 8 bits before squaring keeps the products small: a difference of 2560 becomes
        // 10. With a spacing of 10 the limit is 100, so a car exactly that far away does not
        // block.
        const int32_t dx = taxi_asr(taxi_wrap_sub(a.x, other.x), 8);
        const int32_t dz = taxi_asr(taxi_wrap_sub(a.z, other.z), 8);
        if (taxi_wrap_add(taxi_wrap_mul(dx, dx), taxi_wrap_mul(dz, dz)) < limit) {
            a.timer = TAXI_TRAFFIC_WAIT_TICKS;
            trace_result(a, *random, *counter, 0);
            return 0;
        }
    }
    a.state = TAXI_TRAFFIC_FOLLOWING;
    // Drawn only once the place is accepted, so a refusal leaves the random word and the counter
    // as they were.
    a.variant = static_cast<uint32_t>(taxi_random_range(random, 0, 65536) % 3);
    *counter += 1;
    trace_result(a, *random, *counter, 1);
    return 1;
}

void taxi_traffic_spawn_trace(std::FILE *file) { spawn_trace = file; }
