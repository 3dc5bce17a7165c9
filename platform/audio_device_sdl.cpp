// Audio output on SDL2. SDL pulls samples from its own thread through the
// callback; the callback plays the queued headers in order, marks each done
// when its last sample has been handed over, and sets the completion event.
// Between queued buffers (an underrun) it plays silence.
#include <cstdio>
#include <cstring>
#include <mutex>

#include <SDL2/SDL.h>

#include "platform/audio_device.h"
#include "platform/sdl_internal.h"

namespace {

// Plays queued 16-bit mono buffers through an SDL device and reports when each one is finished.
// Opening tries SDL's normal driver choice first and falls back to the "dummy" driver. A header is
// prepared, then written, which appends it to a linked list; SDL's thread consumes that list in
// the callback, and a reset empties it at once. The device mutex covers the list, the offset and
// the position, while header flags are stored atomically so that they can be read without it.
// Closing is refused while anything is queued, so a caller plays out or resets first.
struct sdl_audio_device {
    SDL_AudioDeviceID id;
    std::mutex mutex;                       // guards the queue and the counters
    taxi_platform_audio_header *head;
    taxi_platform_audio_header *tail;
    uint32_t offset;                        // bytes of the head already played
    uint64_t position;                      // samples played since open or reset
    taxi_platform_event *completion;
    char driver[32];
};

// How the audio subsystem was started: through SDL_InitSubSystem, or
// directly on the "dummy" driver after no real device opened.
enum { AUDIO_OFF, AUDIO_SUBSYSTEM, AUDIO_DUMMY };
int audio_mode = AUDIO_OFF;
// Successful opens minus closes. While it is above zero the driver must not be switched or quit,
// since that would take the open devices down with it.
int open_devices = 0;

sdl_audio_device *device_of(taxi_platform_audio_device *d) { return reinterpret_cast<sdl_audio_device *>(d); }

// Release order makes earlier writes to the header, such as clearing its link, visible to a thread
// that sees the new flags through an acquire read.
void store_flags(taxi_platform_audio_header *h, uint32_t flags) { __atomic_store_n(&h->flags, flags, __ATOMIC_RELEASE); }

// Runs on SDL's thread and must fill all of the stream. With a 1000-byte header queued and 1024
// bytes asked for, it copies 1000, finishes the header and takes the other 24 from the next
// header, or writes zeros if there is none.
void callback(void *user, Uint8 *stream, int length)
{
    sdl_audio_device *d = static_cast<sdl_audio_device *>(user);
    int completed = 0;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        int filled = 0;
        while (filled < length && d->head) {
            taxi_platform_audio_header *h = d->head;
            uint32_t left = h->length_bytes - d->offset;
            uint32_t take = static_cast<uint32_t>(length - filled) < left ? static_cast<uint32_t>(length - filled) : left;
            std::memcpy(stream + filled, reinterpret_cast<const uint8_t *>(h->data) + d->offset, take);
            filled += static_cast<int>(take);
            d->offset += take;
            // Two bytes make one mono sample, so 1000 bytes add 500. Silence adds nothing, which
            // keeps the position tied to queued data.
            d->position += take / 2;
            if (d->offset == h->length_bytes) {
                // The header is unlinked completely before its flags say done. From that store on
                // its owner may reuse it, so nothing here may touch it afterwards.
                d->head = h->next;
                if (!d->head)
                    d->tail = nullptr;
                h->next = nullptr;
                d->offset = 0;
                store_flags(h, (taxi_platform_audio_header_flags(h) | TAXI_AUDIO_HEADER_DONE) & ~TAXI_AUDIO_HEADER_INQUEUE);
                completed += 1;
            }
        }
        if (filled < length)
            std::memset(stream + filled, 0, static_cast<size_t>(length - filled));
    }
    // An auto-reset event coalesces several completions into one wake-up; the
    // waiter then finds every done buffer by its flags.
    if (completed > 0 && d->completion)
        taxi_platform_event_set(d->completion);
}

// Answers whether the wanted driver mode is running. A request for the normal mode accepts any
// running mode, so once the dummy driver is in use later opens stay on it.
bool start_audio(bool dummy)
{
    if (!dummy) {
        if (audio_mode != AUDIO_OFF)
            return true;
        if (platform_sdl_start(SDL_INIT_AUDIO) != 0)
            return false;
        audio_mode = AUDIO_SUBSYSTEM;
        return true;
    }
    if (audio_mode == AUDIO_DUMMY)
        return true;
    // Changing to the dummy driver shuts the current one down, which is only possible with no
    // device open.
    if (open_devices > 0)
        return false;
    if (audio_mode == AUDIO_SUBSYSTEM) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_mode = AUDIO_OFF;
    }
    if (SDL_AudioInit("dummy") != 0)
        return false;
    audio_mode = AUDIO_DUMMY;
    return true;
}

SDL_AudioDeviceID open_device(sdl_audio_device *d, uint32_t rate)
{
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    // The byte arithmetic elsewhere depends on this format: 16 bits and one channel give two bytes
    // a sample, and zero bytes are silence.
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = callback;
    want.userdata = d;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device really plays.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

// Takes rates from 1 to 96000. The completion event may be null, in which case finished buffers
// show only in their flags.
int sdl_open(void *, uint32_t rate, taxi_platform_event *completion, taxi_platform_audio_device **out)
{
    if (!out || rate < 1 || rate > 96000)
        return -1;
    sdl_audio_device *d = new sdl_audio_device{};
    d->completion = completion;
    // SDL answers 0 when a device cannot be opened, so 0 serves as "not open yet" through both
    // attempts.
    SDL_AudioDeviceID id = 0;
    if (start_audio(false))
        id = open_device(d, rate);
    if (id == 0 && start_audio(true))
        id = open_device(d, rate);
    if (id == 0) {
        delete d;
        return -1;
    }
    d->id = id;
    const char *driver = SDL_GetCurrentAudioDriver();
    // Copied into the device so that the name stays readable for its lifetime; a name longer than
    // 31 characters is cut.
    std::snprintf(d->driver, sizeof d->driver, "%s", driver ? driver : "");
    open_devices += 1;
    // SDL opens devices paused. Playback starts only now, when the record the callback works on is
    // complete.
    SDL_PauseAudioDevice(id, 0);
    *out = reinterpret_cast<taxi_platform_audio_device *>(d);
    return 0;
}

int sdl_close(void *, taxi_platform_audio_device *device)
{
    sdl_audio_device *d = device_of(device);
    if (!d)
        return -1;
    {
        // The lock is held for the check only. SDL_CloseAudioDevice waits for a running callback,
        // which needs this same mutex, so closing under the lock could deadlock.
        std::lock_guard<std::mutex> guard(d->mutex);
        if (d->head)
            return -1;
    }
    SDL_CloseAudioDevice(d->id);
    open_devices -= 1;
    // Deleting is possible only after the close, because until then the callback may still use the
    // record.
    delete d;
    return 0;
}

int sdl_prepare(void *, taxi_platform_audio_device *device, taxi_platform_audio_header *header)
{
    // At least one whole sample: lengths of 0, 1 or 3 bytes are refused, 2 is the smallest
    // accepted.
    if (!device || !header || !header->data || header->length_bytes < 2 || (header->length_bytes & 1u))
        return -1;
    uint32_t flags = taxi_platform_audio_header_flags(header);
    // A header still in the queue is refused, since clearing its link below would cut off the
    // headers behind it.
    if ((flags & TAXI_AUDIO_HEADER_INQUEUE) && !(flags & TAXI_AUDIO_HEADER_DONE))
        return -1;
    header->next = nullptr;
    store_flags(header, TAXI_AUDIO_HEADER_PREPARED);
    return 0;
}

int sdl_unprepare(void *, taxi_platform_audio_device *device, taxi_platform_audio_header *header)
{
    if (!device || !header || !taxi_platform_audio_header_free(header))
        return -1;
    store_flags(header, taxi_platform_audio_header_flags(header) & ~TAXI_AUDIO_HEADER_PREPARED);
    return 0;
}

int sdl_write(void *, taxi_platform_audio_device *device, taxi_platform_audio_header *header)
{
    sdl_audio_device *d = device_of(device);
    if (!d || !header || !header->data || header->length_bytes < 2 || (header->length_bytes & 1u))
        return -1;
    uint32_t flags = taxi_platform_audio_header_flags(header);
    if (!(flags & TAXI_AUDIO_HEADER_PREPARED) || !taxi_platform_audio_header_free(header))
        return -1;
    std::lock_guard<std::mutex> guard(d->mutex);
    header->next = nullptr;
    // Overwriting all flags also drops a done mark from an earlier play, so a prepared header can
    // be written again without a new prepare.
    store_flags(header, TAXI_AUDIO_HEADER_PREPARED | TAXI_AUDIO_HEADER_INQUEUE);
    // The tail is null exactly when the queue is empty; then the header becomes the head as well.
    if (d->tail)
        d->tail->next = header;
    else
        d->head = header;
    d->tail = header;
    return 0;
}

// Ends every queued header early, including a partly played one, and marks it done. The device
// stays open and plays silence until the next write.
int sdl_reset(void *, taxi_platform_audio_device *device)
{
    sdl_audio_device *d = device_of(device);
    if (!d)
        return -1;
    int dropped = 0;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        for (taxi_platform_audio_header *h = d->head; h;) {
            // The link is read first, because it is cleared next and the header belongs to its
            // owner again once marked done.
            taxi_platform_audio_header *next = h->next;
            h->next = nullptr;
            store_flags(h, (taxi_platform_audio_header_flags(h) | TAXI_AUDIO_HEADER_DONE) & ~TAXI_AUDIO_HEADER_INQUEUE);
            dropped += 1;
            h = next;
        }
        d->head = d->tail = nullptr;
        d->offset = 0;
        d->position = 0;
    }
    // Signalled after the lock is released, so a woken waiter does not run straight into the
    // mutex.
    if (dropped > 0 && d->completion)
        taxi_platform_event_set(d->completion);
    return 0;
}

// Counts samples handed to SDL, which runs ahead of what has been heard by whatever SDL still
// buffers.
int sdl_position(void *, taxi_platform_audio_device *device, uint64_t *samples)
{
    sdl_audio_device *d = device_of(device);
    if (!d || !samples)
        return -1;
    std::lock_guard<std::mutex> guard(d->mutex);
    *samples = d->position;
    return 0;
}

} // namespace

void platform_sdl_audio_shutdown()
{
    // Pairs with the direct SDL_AudioInit of the dummy mode.
    if (audio_mode == AUDIO_DUMMY && open_devices == 0)
        SDL_AudioQuit();
    audio_mode = AUDIO_OFF;
}

const char *taxi_platform_audio_sdl_driver(const taxi_platform_audio_device *device)
{
    if (!device)
        return "";
    // The text lives inside the device record, so the pointer is valid only until the device is
    // closed.
    return reinterpret_cast<const sdl_audio_device *>(device)->driver;
}

void taxi_platform_audio_ops_sdl(taxi_platform_audio_ops *out)
{
    if (!out)
        return;
    out->self = nullptr;
    out->open = sdl_open;
    out->close = sdl_close;
    out->prepare = sdl_prepare;
    out->unprepare = sdl_unprepare;
    out->write = sdl_write;
    out->reset = sdl_reset;
    out->position = sdl_position;
}
