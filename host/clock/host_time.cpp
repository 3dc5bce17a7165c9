/*
 * Keeps a running frame clock: an advance turns elapsed nanoseconds into whole frames on
 * frame_counter, and a presentation measures that counter against presented.last_counter. The part
 * of a frame left over stays in phase, so short turns add up to a frame later. Advancing never
 * presents by itself, so several advances can be gathered into one presentation.
 */
#include "host/clock/host_time.h"

#include "host/clock/clock.h"

// The 1 is presented.delta, which gives the same state as taxi_host_time_reset.
taxi_host_time live_host_time = {0, 0, {0, 0, 0, 1, 0}};
int32_t live_input_delta = 1;

int taxi_host_time_reset(taxi_host_time *host_time)
{
    if (!host_time)
        return -1;
    *host_time = taxi_host_time{};
    host_time->presented.delta = 1;
    return 0;
}

int taxi_host_time_advance(taxi_host_time *host_time, uint64_t elapsed_ns, int32_t *frames_out)
{
    if (!host_time || !frames_out)
        return -1;
    // Working on a copy keeps phase and frame_counter in step when the advance is refused. From
    // phase 0, 20,000,000 ns give 1 frame and leave a phase of 853,880,000,000.
    uint64_t phase = host_time->phase;
    uint32_t frames = 0;
    if (taxi_clock_advance(&phase, elapsed_ns, &frames) != 0)
        return -1;
    host_time->phase = phase;
    host_time->frame_counter += frames; // wraps at 2^32 by design
    *frames_out = static_cast<int32_t>(frames);
    return 0;
}

int taxi_host_time_advance_serviced(taxi_host_time *host_time, uint64_t elapsed_ns,
                                    taxi_host_time_frame_fn per_frame, void *user, int32_t *frames_out)
{
    if (!host_time || !per_frame || !frames_out)
        return -1;
    uint64_t phase = host_time->phase;
    uint32_t frames = 0;
    if (taxi_clock_advance(&phase, elapsed_ns, &frames) != 0)
        return -1;
    // The phase is committed first: the per-frame service (which delivers the
    // frame's events and audio) may read the clock, and its failures are not
    // the clock's.
    host_time->phase = phase;
    for (uint32_t i = 0; i < frames; ++i) {
        // Counting before the call lets the service find its own frame in the record: from counter
        // 7, two frames call it with 8 and then 9.
        host_time->frame_counter += 1;
        per_frame(user, host_time->frame_counter);
    }
    *frames_out = static_cast<int32_t>(frames);
    return 0;
}

int taxi_host_time_present(taxi_host_time *host_time, uint8_t paused)
{
    if (!host_time)
        return -1;
    return taxi_frame_time_update(&host_time->presented, host_time->frame_counter, paused);
}

int taxi_host_time_present_after_ticks(taxi_host_time *host_time, uint8_t paused, uint32_t n)
{
    if (!host_time || n < 1 || n > 60)
        return -1;
    // Unsigned difference: the counter wraps.
    if (host_time->frame_counter - host_time->presented.last_counter < n)
        return 0;
    // The update takes all frames passed, not just n: with n = 2 and 5 frames passed, delta is 5
    // and the next count starts from here.
    taxi_frame_time_update(&host_time->presented, host_time->frame_counter, paused);
    return 1;
}

int taxi_host_time_present_due(taxi_host_time *host_time, uint8_t paused)
{
    if (!host_time)
        return -1;
    // At an unchanged counter tick and parity stay as they are, whereas taxi_host_time_present
    // would still move them on.
    if (host_time->frame_counter == host_time->presented.last_counter)
        return 0;
    taxi_frame_time_update(&host_time->presented, host_time->frame_counter, paused);
    return 1;
}
