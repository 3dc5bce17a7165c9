/*
 * Connects the frame host's observer slots to the CPU profile, the GPU profile and the clock tape.
 * Attaching stores the record as the slots' user pointer, and each slot function casts it back and
 * passes the call on. CPU and GPU marks take their counters from the same helper, so rows of both
 * outputs can be matched by publication and reset.
 */
#include "diag/observe/source_observers.h"

namespace {

taxi_profile_counters counters_of(const diag_source_observers *o, const source_frame_host *host)
{
    // The commits and prepares are read through pointers, so each call sees their present values.
    taxi_profile_counters c{};
    c.commits = o->commits ? *o->commits : 0;
    c.prepares = o->prepares ? *o->prepares : 0;
    c.frame_counter = host->links.host_time ? host->links.host_time->frame_counter : 0;
    c.resets = static_cast<uint32_t>(host->counters.resets);
    return c;
}

int64_t now_of(const source_frame_host *host)
{
    const taxi_platform_clock_ops *clock = host->links.clock;
    // Without a clock both ends of a sample read 0 and its time is 0.
    return clock && clock->counter ? clock->counter(clock->self) : 0;
}

} // namespace

void diag_source_observers_attach(source_frame_host *host, diag_source_observers *observers)
{
    if (!host)
        return;
    // Null observers empty every slot. A GPU side without a CPU profile is not attached either.
    host->observers.user = observers;
    host->observers.profile_observer = observers && observers->profile ? diag_source_profile_observer : nullptr;
    host->observers.gpu_timer =
        observers && observers->profile && observers->gpu ? diag_source_gpu_observer : nullptr;
    host->observers.timing_boundary =
        observers && observers->tape && observers->tape->initialized ? diag_source_timing_boundary : nullptr;
}

void diag_source_profile_observer(void *user, const source_frame_host *host, uint32_t stage, int open)
{
    diag_source_observers *o = static_cast<diag_source_observers *>(user);
    // The stage indexes o->open below, so it must be in range.
    if (!o || !o->profile || !host || stage >= SOURCE_PROFILE_STAGES)
        return;
    const taxi_profile_counters now_counters = counters_of(o, host);
    if (open) {
        // There is one sample per stage: different stages may nest, but opening the same stage
        // again replaces its first start.
        o->open[stage] = source_profile_begin(stage, now_of(host), now_counters);
        return;
    }
    // The slot returns nothing, so a failure can leave only through `fail`.
    if (const char *failure = source_profile_end(o->profile, o->open[stage], now_of(host), now_counters))
        if (o->fail)
            o->fail(failure);
}

const char *diag_source_gpu_observer(void *user, const source_frame_host *host, int open)
{
    diag_source_observers *o = static_cast<diag_source_observers *>(user);
    if (!o || !host)
        return "Source profile GPU capacity exceeded.";
    return source_gpu_profile_mark(o->gpu, counters_of(o, host), open);
}

const char *diag_source_timing_boundary(void *user, uint32_t site, taxi_host_time *host_time, uint64_t *elapsed_ns,
                                        taxi_host_time_frame_fn per_frame, void *per_frame_user, int32_t *frames)
{
    const diag_source_observers *o = static_cast<const diag_source_observers *>(user);
    if (!o || !o->tape)
        return "Clock tape boundary mismatch.";
    return source_timing_boundary(o->tape, site, host_time, elapsed_ns, per_frame, per_frame_user, frames);
}
