#pragma once

#include <cstdint>

#include "platform/thread.h"

// Audio output device: one 16-bit mono stream at a given rate, played from
// caller-owned buffers that are prepared once and then written (queued) over
// and over. The device plays the queued buffers in the order written; when
// one has been played it is marked done, taken off the queue and the
// completion event given at open is set (once per buffer).

// An open output stream. Opaque; each back end has its own.
struct taxi_platform_audio_device;

// Buffer header flags.
enum : uint32_t {
    TAXI_AUDIO_HEADER_DONE = 0x01,      // played (or dropped by a reset)
    TAXI_AUDIO_HEADER_PREPARED = 0x02,
    TAXI_AUDIO_HEADER_INQUEUE = 0x10,   // written and not yet done
};

// One output buffer. The caller owns the header and the samples; between a
// write and the buffer's completion the device reads them, so neither may be
// changed or freed. `flags` is written by the device's thread: read it with
// taxi_platform_audio_header_flags.
struct taxi_platform_audio_header {
    int16_t *data;          // samples
    uint32_t length_bytes;  // bytes to play, 2 per sample
    uint32_t flags;         // TAXI_AUDIO_HEADER_*
    taxi_platform_audio_header *next;   // the device's queue link
};

inline uint32_t taxi_platform_audio_header_flags(const taxi_platform_audio_header *header)
{
    return __atomic_load_n(&header->flags, __ATOMIC_ACQUIRE);
}

// A header is free for a new write unless it is queued and not yet done.
inline int taxi_platform_audio_header_free(const taxi_platform_audio_header *header)
{
    uint32_t flags = taxi_platform_audio_header_flags(header);
    return !((flags & TAXI_AUDIO_HEADER_INQUEUE) && !(flags & TAXI_AUDIO_HEADER_DONE));
}

struct taxi_platform_audio_ops {
    void *self;
    // Opens the default output for 16-bit mono at `rate` (1..96,000) samples
    // a second. `completion` (not owned) is set once for every buffer that
    // completes. -1 when no device opens.
    int (*open)(void *self, uint32_t rate, taxi_platform_event *completion, taxi_platform_audio_device **out);
    // Closes the device; refused (-1, still open) while buffers are queued:
    // reset first.
    int (*close)(void *self, taxi_platform_audio_device *device);
    // Marks a header prepared for this device (data and an even length of
    // at least 2 bytes required).
    int (*prepare)(void *self, taxi_platform_audio_device *device, taxi_platform_audio_header *header);
    // Refused (-1) while the header is queued.
    int (*unprepare)(void *self, taxi_platform_audio_device *device, taxi_platform_audio_header *header);
    // Queues a prepared, free header behind the others: INQUEUE set, DONE
    // cleared. -1 for an unprepared or still queued header or a failed
    // device.
    int (*write)(void *self, taxi_platform_audio_device *device, taxi_platform_audio_header *header);
    // Stops playing and drops every queued buffer: each is marked done, taken
    // off the queue and counted on the completion event; the position goes
    // back to 0.
    int (*reset)(void *self, taxi_platform_audio_device *device);
    // Samples played since the open or the last reset.
    int (*position)(void *self, taxi_platform_audio_device *device, uint64_t *samples);
};

// System back end on SDL2 audio. When no output device opens it falls back
// to SDL's "dummy" driver, which plays into nothing in real time, so a
// machine without a sound card still runs the audio path.
void taxi_platform_audio_ops_sdl(taxi_platform_audio_ops *out);
// Name of the SDL audio driver that a device of the SDL back end was opened
// on ("dummy", "pulseaudio", ...); "" for null.
const char *taxi_platform_audio_sdl_driver(const taxi_platform_audio_device *device);

// ---- Test back end ----------------------------------------------------------

// A device that completes buffers only when the test says so. Plain record;
// zero-initialise. At most one device is open on a fake at a time.
struct taxi_platform_audio_fake {
    int fail_open;              // 1: open fails
    int fail_write;             // 1: write fails
    int fail_reset;             // 1: reset fails
    int fail_position;          // 1: position fails
    int open;                   // 1 while the device is open
    uint32_t rate;              // rate of the last open
    uint32_t writes;
    uint32_t resets;
    uint64_t played_samples;    // position: samples of the completed buffers
    taxi_platform_event *completion;
    taxi_platform_audio_header *queue;   // queued headers, oldest first
};

void taxi_platform_audio_ops_fake(taxi_platform_audio_ops *out, taxi_platform_audio_fake *fake);
// Completes up to `count` of the oldest queued buffers (done, off the queue,
// position advanced by their samples, completion event set); answers how many.
uint32_t taxi_platform_audio_fake_complete(taxi_platform_audio_fake *fake, uint32_t count);
// Buffers still queued.
uint32_t taxi_platform_audio_fake_queued(const taxi_platform_audio_fake *fake);
