/*
 * Feeds signed 8-bit frames to a 16-bit output device from two threads. A write first pumps the
 * ring, then goes straight into a free device buffer if nothing is queued, or else joins the
 * ring's tail; the worker wakes when a buffer finishes and pumps the ring again. Both paths meet
 * in pump_locked, whose callers must hold the host's lock. A device failure sets an error that
 * nothing here clears, so later pumps and writes fail until the host is closed and opened anew.
 */
#include "audio/audio_host.h"

#include <cstring>
#include <new>

#include "common/fail_hook.h"

namespace {

// The fatal exit's stop: the whole close, so that the worker has ended and
// the device is quiet before the exit-time writers run.
void close_for_fail(void *user) { taxi_audio_host_close(static_cast<taxi_audio_host **>(user)); }

// Holds the host's lock for the length of a scope, so every early return releases it. Copying is
// deleted because a second copy would leave the lock twice.
struct locked {
    explicit locked(taxi_audio_host *h) : host(h) { taxi_platform_lock_enter(host->lock); }
    ~locked() { taxi_platform_lock_leave(host->lock); }
    locked(const locked &) = delete;
    locked &operator=(const locked &) = delete;
    taxi_audio_host *host;
};

// Writes `count` 8-bit samples into a buffer as 16-bit samples (s x 256) and
// queues it on the device. The caller holds the lock.
int send_locked(taxi_audio_host *host, taxi_platform_audio_header *header, int16_t *buffer, const int8_t *frame,
                uint32_t count)
{
    // The shift is done on unsigned values and cut to 16 bits, which keeps the sign: -1 becomes
    // 0xFF00, that is -256, and 127 becomes 32,512.
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(frame[i]) << 8));
    header->length_bytes = count * 2;
    if (host->audio.write(host->audio.self, host->device, header) != 0) {
        host->error = 1;
        return -1;
    }
    host->samples += count;
    return 0;
}

// Answers the lowest free index, or -1 when every prepared buffer is still in use.
int free_header_locked(const taxi_audio_host *host)
{
    for (int i = 0; i < int(host->prepared); ++i)
        if (taxi_platform_audio_header_free(&host->headers[i]))
            return i;
    return -1;
}

// The error is tested before the stop, so a failed host answers -1 even while paused. A frame
// leaves the ring only after the device took it.
int pump_locked(taxi_audio_host *host)
{
    if (host->error)
        return -1;
    if (host->stopped)
        return 0;
    // Loops rather than moving one frame, because the completion event resets itself: two buffers
    // finishing close together may wake the worker only once.
    while (host->ring_count > 0) {
        const int free_index = free_header_locked(host);
        if (free_index < 0)
            return 0;
        const uint32_t head = host->ring_head;
        if (send_locked(host, &host->headers[free_index], host->buffers[free_index], host->ring[head],
                        static_cast<uint32_t>(host->ring_lengths[head])) != 0)
            return -1;
        host->ring_head = (head + 1) % TAXI_AUDIO_HOST_RING;
        host->ring_count -= 1;
    }
    return 0;
}

int transport_worker(void *arg)
{
    taxi_audio_host *host = static_cast<taxi_audio_host *>(arg);
    taxi_platform_event *const events[2] = {host->stop, host->completion};
    for (;;) {
        // The wait is made without the lock, so the main thread can write while the worker sleeps.
        const int which = taxi_platform_event_wait_any(events, 2, TAXI_PLATFORM_WAIT_INFINITE);
        if (which == 0)
            return 0;
        locked guard(host);
        if (which != 1) {
            host->error = 1;
            return 1;
        }
        if (pump_locked(host) < 0)
            return 1;
    }
}

// Every function pointer is checked here once, since the rest of the host calls them untested. The
// self pointers are not checked.
bool services_complete(const taxi_platform_audio_ops *audio, const taxi_platform_clock_ops *clock)
{
    return audio && clock && audio->open && audio->close && audio->prepare && audio->unprepare && audio->write &&
           audio->reset && audio->position && clock->counter && clock->frequency && clock->sleep_ms &&
           clock->tick_ms;
}

} // namespace

int taxi_audio_host_open(taxi_audio_host **holder, uint32_t rate, const taxi_platform_audio_ops *audio,
                         const taxi_platform_clock_ops *clock)
{
    if (!holder || *holder || rate < 1 || rate > TAXI_AUDIO_HOST_RATE_MAX || !services_complete(audio, clock))
        return -1;
    // The braces zero the whole host, which lets the close tell from a null worker or device how
    // far a failed open came.
    taxi_audio_host *host = new (std::nothrow) taxi_audio_host{};
    if (!host)
        return -1;
    host->audio = *audio;
    host->clock = *clock;
    *holder = host;
    // The fail hook goes in first: from here on a fatal exit closes whatever
    // of the host exists.
    fail_audio_stop = {close_for_fail, holder};
    // The chain stops at the first failure. The completion event has to exist before the device,
    // which receives it on opening.
    bool made = taxi_platform_lock_create(&host->lock) == 0 &&
                taxi_platform_event_create(0, 0, &host->completion) == 0 &&
                taxi_platform_event_create(1, 0, &host->stop) == 0 &&
                audio->open(audio->self, rate, host->completion, &host->device) == 0;
    // Only successes are counted: if the third prepare fails, prepared stays 2 and the close
    // unprepares just headers 0 and 1.
    for (int i = 0; made && i < TAXI_AUDIO_HOST_BUFFERS; ++i) {
        taxi_platform_audio_header *header = &host->headers[i];
        header->data = host->buffers[i];
        header->length_bytes = sizeof host->buffers[i];
        made = audio->prepare(audio->self, host->device, header) == 0;
        if (made)
            host->prepared += 1;
    }
    // The worker starts last because it uses the lock, events, device and headers without checking
    // that they exist.
    made = made && taxi_platform_thread_start(transport_worker, host, &host->worker) == 0;
    if (!made) {
        taxi_audio_host_close(holder);
        return -1;
    }
    return 0;
}

int taxi_audio_host_close(taxi_audio_host **holder)
{
    if (!holder)
        return -1;
    taxi_audio_host *host = *holder;
    if (!host)
        return 0;
    int status = 0;
    // The join is made without holding the lock, which the worker may need to finish its last
    // pump. Once it has ended, nothing on that thread can queue a buffer during the teardown
    // below.
    if (host->worker) {
        if (taxi_platform_event_set(host->stop) != 0)
            status = -1;
        int exit_code = 0;
        if (taxi_platform_thread_join(host->worker, &exit_code) != 0)
            status = -1;
        host->worker = nullptr;
    }
    if (host->device) {
        // The reset comes first: it takes every queued buffer off the device,
        // and a queued buffer can be neither unprepared nor closed over.
        if (host->audio.reset(host->audio.self, host->device) != 0)
            status = -1;
        for (uint32_t i = 0; i < host->prepared; ++i)
            if (host->audio.unprepare(host->audio.self, host->device, &host->headers[i]) != 0)
                status = -1;
        host->prepared = 0;
        if (host->audio.close(host->audio.self, host->device) != 0)
            status = -1;
        host->device = nullptr;
    }
    taxi_platform_event_destroy(host->completion);
    taxi_platform_event_destroy(host->stop);
    taxi_platform_lock_destroy(host->lock);
    delete host;
    *holder = nullptr;
    // The hook is cleared only if it still belongs to this holder, so closing one host leaves
    // another's hook in place.
    if (fail_audio_stop.stop == close_for_fail && fail_audio_stop.user == holder)
        fail_audio_stop = {nullptr, nullptr};
    return status;
}

int taxi_audio_host_pump(taxi_audio_host *host)
{
    if (!host)
        return -1;
    locked guard(host);
    return pump_locked(host);
}

// With 2 frames in the ring and 4 buffers in use the answer is 6; the most it can be is 20.
int taxi_audio_host_pending(taxi_audio_host *host)
{
    if (!host)
        return -1;
    locked guard(host);
    if (pump_locked(host) < 0)
        return -1;
    int playing = 0;
    for (uint32_t i = 0; i < host->prepared; ++i)
        if (!taxi_platform_audio_header_free(&host->headers[i]))
            playing += 1;
    return int(host->ring_count) + playing;
}

int taxi_audio_host_write(taxi_audio_host *host, const int8_t *frame, uint32_t count)
{
    if (!host || !frame || count < 1 || count > TAXI_AUDIO_HOST_FRAME)
        return -1;
    locked guard(host);
    if (host->writes == 0)
        host->first_write = host->clock.counter(host->clock.self);
    // Counted before the refusals below, so each retry of a waiting write counts too: three
    // full-ring refusals and then a success give 4 writes, 3 overruns and 1 wait.
    host->writes += 1;
    if (host->stopped || pump_locked(host) < 0)
        return -1;
    if (host->ring_count == TAXI_AUDIO_HOST_RING) {
        host->overruns += 1;
        return 1;
    }
    // The direct path is open only with an empty ring; otherwise this frame would overtake older
    // ones.
    if (host->ring_count == 0) {
        const int free_index = free_header_locked(host);
        if (free_index >= 0)
            return send_locked(host, &host->headers[free_index], host->buffers[free_index], frame, count);
    }
    // The slot after the newest frame, wrapping around: head 14 with 3 queued gives 17 % 16 = 1.
    // The copy lets the caller reuse its frame at once.
    const uint32_t slot = (host->ring_head + host->ring_count) % TAXI_AUDIO_HOST_RING;
    std::memcpy(host->ring[slot], frame, count);
    host->ring_lengths[slot] = count;
    host->ring_count += 1;
    if (host->ring_count > host->max_depth)
        host->max_depth = host->ring_count;
    return 0;
}

int taxi_audio_host_write_wait(taxi_audio_host *host, const int8_t *frame, uint32_t count, uint32_t timeout_ms)
{
    if (!host)
        return -1;
    const uint64_t began = host->clock.tick_ms(host->clock.self);
    int answer = taxi_audio_host_write(host, frame, count);
    if (answer != 1)
        return answer;
    {
        // The lock is held for the count alone; the worker needs it to empty the ring between
        // retries.
        locked guard(host);
        host->waits += 1;
    }
    for (;;) {
        // Tested before sleeping, so a timeout of 0 means one try and no sleep.
        if (host->clock.tick_ms(host->clock.self) - began >= timeout_ms)
            return 1;
        host->clock.sleep_ms(host->clock.self, 1);
        answer = taxi_audio_host_write(host, frame, count);
        if (answer != 1)
            return answer;
    }
}

int taxi_audio_host_stats(taxi_audio_host *host, taxi_audio_host_statistics *stats)
{
    if (!host || !stats)
        return -1;
    int64_t first_write;
    {
        locked guard(host);
        stats->writes = host->writes;
        stats->samples = host->samples;
        stats->position = host->position;
        stats->overruns = host->overruns;
        stats->max_depth = host->max_depth;
        stats->time_format = host->time_format;
        stats->waits = host->waits;
        first_write = host->first_write;
    }
    // Worked out from the copied values after the lock is released: 5,000,000 counts at a
    // frequency of 10,000,000 give 0.5 seconds.
    stats->seconds = 0.0;
    if (stats->writes > 0) {
        const int64_t frequency = host->clock.frequency(host->clock.self);
        if (frequency > 0)
            stats->seconds = double(host->clock.counter(host->clock.self) - first_write) / double(frequency);
    }
    uint64_t position = 0;
    if (host->audio.position(host->audio.self, host->device, &position) != 0)
        return -1;
    stats->position = position;
    stats->time_format = TAXI_AUDIO_HOST_TIME_SAMPLES;
    return 0;
}

int taxi_audio_host_stop(taxi_audio_host *host)
{
    if (!host)
        return -1;
    locked guard(host);
    // The flag and the empty ring come before the reset, all under one lock, so a worker woken by
    // the reset finds nothing to queue.
    host->stopped = 1;
    host->ring_head = 0;
    host->ring_count = 0;
    if (host->audio.reset(host->audio.self, host->device) != 0) {
        host->error = 1;
        return -1;
    }
    return 0;
}

int taxi_audio_host_resume(taxi_audio_host *host)
{
    if (!host)
        return -1;
    locked guard(host);
    if (host->error)
        return -1;
    // No device call is needed: the ring has stayed empty since the stop, and the next write
    // starts the sound again.
    host->stopped = 0;
    return 0;
}
