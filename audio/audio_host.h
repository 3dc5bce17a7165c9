#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/thread.h"

// The audio output host: one 16-bit mono stream with four output buffers on
// the platform audio device, a ring of up to 16 queued 8-bit frames in front
// of it, and a worker thread that refills free buffers whenever the device
// reports a finished one. The main thread writes frames and pumps the ring
// once per loop turn. One lock guards everything both threads touch; device
// calls that queue or reset buffers are made under it.

enum {
    TAXI_AUDIO_HOST_BUFFERS = 4,
    TAXI_AUDIO_HOST_FRAME = 352,       // samples of one frame, the most one write takes
    TAXI_AUDIO_HOST_RING = 16,
    TAXI_AUDIO_HOST_RATE_MAX = 96000,
    TAXI_AUDIO_HOST_TIME_SAMPLES = 2,  // the position's time format: samples
};

struct taxi_audio_host {
    taxi_platform_audio_device *device; // null when not open
    taxi_platform_audio_header headers[TAXI_AUDIO_HOST_BUFFERS];
    int16_t buffers[TAXI_AUDIO_HOST_BUFFERS][TAXI_AUDIO_HOST_FRAME]; // 704 bytes each
    uint32_t prepared;                  // headers prepared, 0..4
    int8_t ring[TAXI_AUDIO_HOST_RING][TAXI_AUDIO_HOST_FRAME];
    uint64_t ring_lengths[TAXI_AUDIO_HOST_RING];
    uint32_t ring_head;                 // the oldest queued frame
    uint32_t ring_count;                // 0..16
    uint64_t writes;                    // write calls since open
    uint64_t samples;                   // samples handed to the device
    uint64_t position;                  // the position slot of the statistics
    uint32_t overruns;                  // writes refused because the ring was full
    uint32_t max_depth;                 // largest ring count seen
    uint32_t time_format;
    uint32_t waits;                     // writes that had to wait for room
    int64_t first_write;                // performance counter at the first write
    taxi_platform_lock *lock;
    taxi_platform_event *completion;    // auto-reset: a buffer finished
    taxi_platform_event *stop;          // manual-reset: ends the worker
    taxi_platform_thread *worker;
    uint32_t error;                     // sticky: a device write or reset, or the worker's wait, failed
    uint32_t stopped;                   // paused by taxi_audio_host_stop
    taxi_platform_audio_ops audio;      // the device and clock services, copied at open
    taxi_platform_clock_ops clock;
};

struct taxi_audio_host_statistics {
    uint64_t writes;
    uint64_t samples;
    uint64_t position;     // device position in samples
    uint32_t overruns;
    uint32_t max_depth;
    uint32_t time_format;  // 2: the position is in samples
    uint32_t waits;
    double seconds;        // since the first write; 0 before it
};

// Creates a host at `*holder` playing `rate` (1..96,000) samples a second on
// the default device of `audio`: the lock, the completion and stop events,
// the device, the four prepared buffers and the worker, in that order. While
// it is open, fail() closes it before the process exits. -1 for a null
// holder or services, a holder that already holds a host, a rate out of
// range or any failing step, which closes what was made and leaves the
// holder empty.
int taxi_audio_host_open(taxi_audio_host **holder, uint32_t rate, const taxi_platform_audio_ops *audio,
                         const taxi_platform_clock_ops *clock);

// Ends the worker, resets the device (which drops every queued buffer),
// unprepares the buffers, closes the device and the events, frees the host
// and empties the holder. A failing step does not stop the close: everything
// is released and -1 answered at the end. Also unwinds a half-made host of a
// failed open. 0 for a holder without host, -1 for a null holder.
int taxi_audio_host_close(taxi_audio_host **holder);

// Under the lock, moves queued frames into free buffers. -1 on a device
// write failure (the error sticks) or an error already set, else 0.
int taxi_audio_host_pump(taxi_audio_host *host);

// Pumps, then answers the queued frames plus the buffers still playing; -1
// when the pump fails.
int taxi_audio_host_pending(taxi_audio_host *host);

// Hands one frame of `count` (1..352) signed 8-bit samples to the host: 0
// taken (straight into a free buffer when nothing is queued, else into the
// ring), 1 not taken because the ring is full (an overrun is counted), -1
// for bad arguments (nothing counted), a stopped host or a failed pump.
int taxi_audio_host_write(taxi_audio_host *host, const int8_t *frame, uint32_t count);

// taxi_audio_host_write, retried every millisecond while the ring is full
// until it takes the frame, fails or `timeout_ms` have passed (then 1). A
// call that had to wait counts one wait. The lock is not held while it
// sleeps.
int taxi_audio_host_write_wait(taxi_audio_host *host, const int8_t *frame, uint32_t count, uint32_t timeout_ms);

// Copies the counters, the seconds since the first write and the device
// position. -1 when the position query fails (the counters are still
// copied) or for null arguments.
int taxi_audio_host_stats(taxi_audio_host *host, taxi_audio_host_statistics *stats);

// Pauses output: drops every queued frame and resets the device; writes are
// then refused until a resume. -1 (error set) when the reset fails.
int taxi_audio_host_stop(taxi_audio_host *host);

// Accepts writes again after a stop; -1 while the sticky error is set.
int taxi_audio_host_resume(taxi_audio_host *host);
