#pragma once

#include <cstdint>

#include "host/clock/frame_time.h"

// The host's handheld frame clock: a clock phase (see host/clock.h), the
// whole handheld frames passed since the record was reset, and the
// presentation timing of this clock.
struct taxi_host_time {
    uint64_t phase;            // ns x 2^18 modulo one frame
    uint32_t frame_counter;    // handheld frames since reset, wraps at 2^32
    taxi_frame_time presented; // presentation timing
};

// Handheld clock of native elapsed time, advanced by the main loop after
// every swap and by the handheld-structured frame host.
extern taxi_host_time live_host_time;

// Frame delta handed to the input sampling of the next gameplay update in
// native elapsed time; the main loop sets it when it commits a presentation
// and resets it to 1 together with live_host_time.
extern int32_t live_input_delta;

// Per-frame service of the serviced advance: called once per passed frame
// with the frame counter it just reached. Its result is ignored.
typedef int (*taxi_host_time_frame_fn)(void *user, uint32_t frame_counter);

// Every field 0 except presented.delta = 1. -1 for a null record.
int taxi_host_time_reset(taxi_host_time *host_time);

// Advances the phase by elapsed_ns; the whole frames are added to
// frame_counter and stored in *frames_out. A refused advance (see
// taxi_clock_advance) changes nothing.
int taxi_host_time_advance(taxi_host_time *host_time, uint64_t elapsed_ns, int32_t *frames_out);

// As taxi_host_time_advance, but the frames are counted one at a time, each
// followed by per_frame(user, frame_counter). The new phase is stored before
// the first call; from then on the advance cannot fail, whatever the calls
// return. Refused for a null record, function or frames_out, and as the
// plain advance.
int taxi_host_time_advance_serviced(taxi_host_time *host_time, uint64_t elapsed_ns,
                                    taxi_host_time_frame_fn per_frame, void *user, int32_t *frames_out);

// taxi_frame_time_update(presented, frame_counter, paused).
int taxi_host_time_present(taxi_host_time *host_time, uint8_t paused);

// Presents once at least n (1..60) frames have passed since the last
// presentation: 1 when it presented, 0 when fewer frames have passed, -1 for
// a null record or n outside 1..60.
int taxi_host_time_present_after_ticks(taxi_host_time *host_time, uint8_t paused, uint32_t n);

// Presents when any frame has passed since the last presentation: 1 when it
// presented, 0 when none has, -1 for a null record.
int taxi_host_time_present_due(taxi_host_time *host_time, uint8_t paused);
