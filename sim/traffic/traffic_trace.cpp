/*
 * Writes traffic state as space-separated decimal numbers for text traces. The small writers each
 * print one group of values, and the step and report writers chain them in a fixed order. The
 * values carry no names, so their position is their only meaning to a reader, and the caller ends
 * the line.
 */
#include "sim/traffic/traffic_trace.h"

#include <cstring>

#include "sim/traffic/traffic_path.h"

void taxi_traffic_trace_actor(std::FILE *file, const taxi_traffic_actor *a)
{
    // The casts make each argument match its format, since fprintf cannot check or convert the
    // types it is passed.
    std::fprintf(file, " %u %u %ld %ld %ld %ld %u %ld %ld %ld %ld %ld %ld %ld %llu %ld %ld %u", a->state, a->variant,
                 long{a->timer}, long{a->x}, long{a->z}, long{a->heading}, a->road, long{a->hold}, long{a->impulse_x},
                 long{a->impulse_z}, long{a->offset_x}, long{a->offset_z}, long{a->height},
                 long{a->cursor.position}, static_cast<unsigned long long>(a->cursor.segment), long{a->cursor.x},
                 long{a->cursor.z}, unsigned{a->cursor.heading});
}

void taxi_traffic_trace_globals(std::FILE *file, const taxi_traffic_globals *g, uint32_t random)
{
    std::fprintf(file, " %d %u %u %u %ld %ld %u", int{g->cooldown}, unsigned{g->near_miss}, unsigned{g->voice},
                 unsigned{g->combo}, long{g->tip_dollars}, long{g->tip_cents}, random);
}

void taxi_traffic_trace_drivetrain(std::FILE *file, const taxi_drivetrain *d)
{
    // The first four bytes are copied out and printed as one unsigned number, whatever fields they
    // hold.
    uint32_t first;
    std::memcpy(&first, d, sizeof first);
    std::fprintf(file, " %u %ld %d", first, long{d->speed}, int{d->gear});
    for (int32_t ratio : d->gear_ratio)
        std::fprintf(file, " %ld", long{ratio});
    std::fprintf(file, " %ld %ld %ld %ld %d %ld %ld %ld %ld %ld %ld", long{d->final_drive},
                 long{d->tyre1_circumference}, long{d->tyre2_circumference}, long{d->rpm_floor}, int{d->rpm},
                 long{d->boost_factor}, long{d->boost_a}, long{d->boost_b}, long{d->window_a}, long{d->window_b},
                 long{d->window_c});
}

void taxi_traffic_trace_road(std::FILE *file, const taxi_ai_path *road)
{
    // A road without points writes nothing.
    const taxi_road_point *points = taxi_road_points(road);
    for (uint64_t i = 0; points && i < road->count; ++i) {
        const taxi_road_point &p = points[i];
        // The heading fills the low 16 bits: heading 1 with unread 2 prints as 131073.
        const uint32_t word = uint32_t{p.heading} | (uint32_t{p.unread} << 16);
        std::fprintf(file, " %u %ld %ld %u", static_cast<uint32_t>(p.distance), long{p.x}, long{p.z}, word);
    }
}

void taxi_traffic_trace_step(std::FILE *file, const taxi_traffic_actor *actor_before,
                             const taxi_traffic_globals *globals_before, uint32_t random_before,
                             const taxi_traffic_actor *actor_after, const taxi_traffic_globals *globals_after,
                             uint32_t random_after)
{
    // Each half is 18 actor values and 7 global ones, 50 in all. The caller must have copied the
    // earlier state before running the step.
    taxi_traffic_trace_actor(file, actor_before);
    taxi_traffic_trace_globals(file, globals_before, random_before);
    taxi_traffic_trace_actor(file, actor_after);
    taxi_traffic_trace_globals(file, globals_after, random_after);
}

void taxi_traffic_trace_report(std::FILE *file, const taxi_traffic_contact_report *report, const taxi_ai_path *road)
{
    // The count precedes the points because nothing marks their end; each point is four values.
    // The road is read here, so it must not be null.
    std::fprintf(file, " %d %u %d %llu", report->contact, report->effects, int{report->sound},
                 static_cast<unsigned long long>(road->count));
    taxi_traffic_trace_road(file, road);
}
