// A test audio device: buffers are queued as on a real one and complete only
// when the test calls taxi_platform_audio_fake_complete.
#include <mutex>

#include "platform/audio_device.h"

namespace {

// The host's worker thread writes while the test completes buffers from the
// main thread; one lock for every fake keeps their queues whole.
std::mutex fake_mutex;

taxi_platform_audio_fake *fake_of(void *self) { return static_cast<taxi_platform_audio_fake *>(self); }

// The handle is the fake's own address under another type. It is only compared, not dereferenced
// as a device.
taxi_platform_audio_device *handle_of(taxi_platform_audio_fake *fake)
{
    return reinterpret_cast<taxi_platform_audio_device *>(fake);
}

// The release store pairs with the acquire load in taxi_platform_audio_header_flags: a thread that
// sees the new flags without the lock also sees what was written before them.
void store_flags(taxi_platform_audio_header *h, uint32_t flags) { __atomic_store_n(&h->flags, flags, __ATOMIC_RELEASE); }

// Reads fake->open, so callers take fake_mutex first. The open test comes before the comparison,
// so a closed fake refuses its handle.
bool ours(taxi_platform_audio_fake *fake, taxi_platform_audio_device *device)
{
    return fake->open && device == handle_of(fake);
}

// A second open is refused while the first lasts, and a refused open leaves *out untouched. Queue
// and position start afresh, whereas the writes and resets counts run on across opens.
int fake_open(void *self, uint32_t rate, taxi_platform_event *completion, taxi_platform_audio_device **out)
{
    std::lock_guard<std::mutex> guard(fake_mutex);
    taxi_platform_audio_fake *fake = fake_of(self);
    if (!out || rate < 1 || rate > 96000 || fake->fail_open || fake->open)
        return -1;
    fake->open = 1;
    fake->rate = rate;
    fake->completion = completion;
    fake->queue = nullptr;
    fake->played_samples = 0;
    *out = handle_of(fake);
    return 0;
}

// A non-empty queue refuses the close and leaves the device open; a reset or completing the
// buffers empties it.
int fake_close(void *self, taxi_platform_audio_device *device)
{
    std::lock_guard<std::mutex> guard(fake_mutex);
    taxi_platform_audio_fake *fake = fake_of(self);
    if (!ours(fake, device) || fake->queue)
        return -1;
    fake->open = 0;
    fake->completion = nullptr;
    return 0;
}

// The free test matters because clearing next on a queued header would cut off the buffers behind
// it.
int fake_prepare(void *self, taxi_platform_audio_device *device, taxi_platform_audio_header *header)
{
    std::lock_guard<std::mutex> guard(fake_mutex);
    if (!ours(fake_of(self), device) || !header || !header->data || header->length_bytes < 2 ||
        (header->length_bytes & 1u) || !taxi_platform_audio_header_free(header))
        return -1;
    header->next = nullptr;
    // Stores PREPARED alone, so a DONE left from earlier use is gone.
    store_flags(header, TAXI_AUDIO_HEADER_PREPARED);
    return 0;
}

int fake_unprepare(void *self, taxi_platform_audio_device *device, taxi_platform_audio_header *header)
{
    std::lock_guard<std::mutex> guard(fake_mutex);
    if (!ours(fake_of(self), device) || !header || !taxi_platform_audio_header_free(header))
        return -1;
    // Only PREPARED is cleared; a DONE mark stays readable.
    store_flags(header, taxi_platform_audio_header_flags(header) & ~TAXI_AUDIO_HEADER_PREPARED);
    return 0;
}

int fake_write(void *self, taxi_platform_audio_device *device, taxi_platform_audio_header *header)
{
    std::lock_guard<std::mutex> guard(fake_mutex);
    taxi_platform_audio_fake *fake = fake_of(self);
    if (!ours(fake, device) || !header || !header->data || header->length_bytes < 2 || (header->length_bytes & 1u))
        return -1;
    // PREPARED survives completion, so a played header can be written again without a new prepare.
    // A header still waiting in the queue is refused, which keeps it from being linked twice.
    if (!(taxi_platform_audio_header_flags(header) & TAXI_AUDIO_HEADER_PREPARED) ||
        !taxi_platform_audio_header_free(header) || fake->fail_write)
        return -1;
    // Only accepted writes are counted, as each refusal has returned by now.
    fake->writes += 1;
    header->next = nullptr;
    // A full store, not an added bit: it drops DONE from the previous round, so the header stops
    // counting as free.
    store_flags(header, TAXI_AUDIO_HEADER_PREPARED | TAXI_AUDIO_HEADER_INQUEUE);
    // Walks the links rather than the headers, so an empty queue needs no special case: end then
    // still points at fake->queue itself.
    taxi_platform_audio_header **end = &fake->queue;
    while (*end)
        end = &(*end)->next;
    *end = header;
    return 0;
}

int fake_reset(void *self, taxi_platform_audio_device *device)
{
    std::lock_guard<std::mutex> guard(fake_mutex);
    taxi_platform_audio_fake *fake = fake_of(self);
    if (!ours(fake, device) || fake->fail_reset)
        return -1;
    fake->resets += 1;
    // Noted before the loop empties the queue; a reset with nothing queued does not signal the
    // event.
    bool dropped = fake->queue != nullptr;
    while (fake->queue) {
        taxi_platform_audio_header *h = fake->queue;
        // Unlinked before the flags are stored, because once DONE is visible the owner may reuse
        // the header without taking the lock.
        fake->queue = h->next;
        h->next = nullptr;
        store_flags(h, (taxi_platform_audio_header_flags(h) | TAXI_AUDIO_HEADER_DONE) & ~TAXI_AUDIO_HEADER_INQUEUE);
    }
    fake->played_samples = 0;
    if (dropped && fake->completion)
        taxi_platform_event_set(fake->completion);
    return 0;
}

// The position does not move with time: it advances only when the test completes buffers, and a
// reset or a new open returns it to 0. On refusal *samples is left as it was.
int fake_position(void *self, taxi_platform_audio_device *device, uint64_t *samples)
{
    std::lock_guard<std::mutex> guard(fake_mutex);
    taxi_platform_audio_fake *fake = fake_of(self);
    if (!ours(fake, device) || !samples || fake->fail_position)
        return -1;
    *samples = fake->played_samples;
    return 0;
}

} // namespace

// The table keeps the fake's address in self, so the fake must outlive every use of the table.
// With either argument null the table is left unchanged.
void taxi_platform_audio_ops_fake(taxi_platform_audio_ops *out, taxi_platform_audio_fake *fake)
{
    if (!out || !fake)
        return;
    out->self = fake;
    out->open = fake_open;
    out->close = fake_close;
    out->prepare = fake_prepare;
    out->unprepare = fake_unprepare;
    out->write = fake_write;
    out->reset = fake_reset;
    out->position = fake_position;
}

// Completes in the order written and stops when the queue runs out: with 2 buffers queued and a
// count of 5 the answer is 2.
uint32_t taxi_platform_audio_fake_complete(taxi_platform_audio_fake *fake, uint32_t count)
{
    std::lock_guard<std::mutex> guard(fake_mutex);
    if (!fake || !fake->open)
        return 0;
    uint32_t done = 0;
    while (done < count && fake->queue) {
        taxi_platform_audio_header *h = fake->queue;
        fake->queue = h->next;
        h->next = nullptr;
        // Two bytes make one sample, so 1,024 bytes advance the position by 512. The length is
        // read before DONE is stored, while the header still belongs to the device.
        fake->played_samples += h->length_bytes / 2;
        store_flags(h, (taxi_platform_audio_header_flags(h) | TAXI_AUDIO_HEADER_DONE) & ~TAXI_AUDIO_HEADER_INQUEUE);
        done += 1;
    }
    if (done > 0 && fake->completion)
        taxi_platform_event_set(fake->completion);
    return done;
}

// Counted by walking the links under the lock, so a write or completion on another thread cannot
// change the queue midway.
uint32_t taxi_platform_audio_fake_queued(const taxi_platform_audio_fake *fake)
{
    std::lock_guard<std::mutex> guard(fake_mutex);
    if (!fake)
        return 0;
    uint32_t n = 0;
    for (const taxi_platform_audio_header *h = fake->queue; h; h = h->next)
        n += 1;
    return n;
}
