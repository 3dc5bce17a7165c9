/*
 * Wires the host's links into an ordinary frame owner, sets its starting state and turns clock
 * readings into elapsed frame time. Initialization must come first, because it stores the clock
 * reading from which the first advance is measured. An advance hands nanoseconds to the host time
 * together with the tick callback; the tick runs the frame event, which calls back for audio,
 * callback and wait signal. Those callbacks can only return numbers, so they leave their sentence
 * in the host's failure field, where the advance picks it up.
 */
#include "host/source/source_viewer.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/source/source_frame.h"

namespace {

// Reports the start of a stage with a final 1, matched by a 0 from profile_close; each return
// after an open has to close the stage first.
void profile_open(source_frame_host *h, uint32_t stage)
{
    if (h->observers.profile_observer)
        h->observers.profile_observer(h->observers.user, h, stage, 1);
}

void profile_close(source_frame_host *h, uint32_t stage)
{
    if (h->observers.profile_observer)
        h->observers.profile_observer(h->observers.user, h, stage, 0);
}

// Covers the links that initialization and binding dereference without testing again. Optional
// hooks are left out and tested where they are called.
bool links_ok(const source_frame_links &l)
{
    return l.owner && l.owner->table && l.owner->fonts && l.host_time && l.frame_wait && l.frame_event &&
           l.pause.runtime && l.pause.source && l.pause.prepare && l.save_block && l.cache && l.session &&
           l.city_fade && l.reset_revision && l.input && l.clock && l.clock->counter;
}

// Keeps the first failure of a boundary; the run ends with it.
int latch(source_frame_host *h, const char *sentence)
{
    if (!h->failure)
        h->failure = sentence;
    return -1;
}

// Kept apart from source_initialize so that its many early returns all pass through one profile
// close.
const char *initialize(source_frame_host *h)
{
    source_frame_links &l = h->links;
    if (!links_ok(l))
        return "Source frame binding failed.";
    // Cancelling has to precede the wipe below, which erases the owner's record of any frame still
    // in progress.
    if (h->viewer.bound)
        taxi_ordinary_frame_cancel(&h->viewer.owner);
    h->viewer = source_viewer_state{};
    source_viewer_state &v = h->viewer;
    v.reset_revision = *l.reset_revision;
    source_frame_active = 1;

    // The registrations start empty; the seventh byte's flag is the owned
    // screens' own colour source.
    taxi_palette_registration *registry = l.owner->table;
    std::memset(registry, 0, sizeof *registry);
    registry->source_flags = 4;
    // Binding follows the viewer wipe because it stores pointers in that state, and precedes the
    // HUD start, which needs the owner, queue and request set there.
    if ((l.owned_initialize && l.owned_initialize(l.user) != 0) || source_bind(h) != 0)
        return "Source frame binding failed.";

    // The first save byte is taken as signed, so 0x80 arrives as -128; the driver fills both final
    // entries.
    const taxi_hud_start_state start{0, static_cast<int8_t>(l.save_block[0]), 0, {l.driver, l.driver}};
    if (taxi_hud_start_owned(&v.hud_owner, &start) != 0)
        return "Source frame HUD initialization failed.";

    *l.cache = 0xFFFFFFFFu;
    if (l.input_reset)
        l.input_reset(l.user);
    *l.pause.runtime = taxi_pause_runtime{};
    *l.pause.source = taxi_pause_frame{};

    // The bind has already given this fade's address to the display part, so filling it in place
    // is enough.
    v.fade.fade = *l.city_fade;
    if (taxi_palette_fade_setup(&v.fade, l.city_fade->direction, 32, 1, 1) != 0)
        return "Source frame scalar palette configuration failed.";

    // The clock's presented record and the service start level: with a frame counter of 500, both
    // last counters become 500. The tick is set on the clock first because the service copies it
    // from there.
    taxi_host_time *clock = l.host_time;
    clock->presented.last_counter = clock->frame_counter;
    clock->presented.delta = 1;
    clock->presented.tick = static_cast<int32_t>(l.owner->fonts->word);
    v.service = taxi_presentation{};
    v.service.parity = clock->presented.parity;
    v.service.current_counter = clock->frame_counter;
    v.service.last_counter = clock->frame_counter;
    v.service.delta = 1;
    v.service.total = static_cast<uint32_t>(clock->presented.total);
    v.service.tick = static_cast<uint32_t>(clock->presented.tick);

    h->counters.resets += 1;
    // Set only after the steps that can fail, so an attempt that fails after the wipe leaves
    // nothing for the next one to cancel.
    v.bound = 1;
    if (l.host_ready)
        *l.host_ready = 1;
    if (l.pose_valid)
        *l.pose_valid = 0;
    if (l.target_bind)
        l.target_bind(l.user);
    // Read last, so the time spent on this setup is not counted in the first interval.
    v.previous = l.clock->counter(l.clock->self);
    return nullptr;
}

} // namespace

const char *source_initialize(source_frame_host *host)
{
    if (!host)
        return "Source frame binding failed.";
    profile_open(host, SOURCE_PROFILE_STAGE_INITIALIZE);
    const char *failure = initialize(host);
    profile_close(host, SOURCE_PROFILE_STAGE_INITIALIZE);
    if (failure)
        return failure;
    std::printf("SOURCE FRAME INIT: reset%" PRIu64 " driver%u registry%u counter%u; deferred copy0, native "
                "wait/input/palette/OAM/copies, PC bitmap backend.\n",
                host->counters.resets, unsigned(host->links.driver), unsigned(host->links.owner->table->count),
                unsigned(host->links.host_time->frame_counter));
    return nullptr;
}

// Refused during a restart or while the owner is not idle, since it replaces pointers a running
// frame uses. Many of them point into the host's own viewer state, so the host must stay at the
// same address afterwards.
int source_bind(source_frame_host *host)
{
    if (!host || !links_ok(host->links))
        return -1;
    source_frame_links &l = host->links;
    source_viewer_state &v = host->viewer;
    if ((l.restart_busy && l.restart_busy(l.user) != 0) || v.owner.state != TAXI_ORDINARY_IDLE)
        return -1;
    if (l.owned_bind && l.owned_bind(l.user) != 0)
        return -1;
    taxi_owner *t = l.owner;
    v.hud_owner.owner = t;
    v.hud_owner.queue = &v.copies;
    v.hud_owner.request = &v.immediate;
    v.display_size = SOURCE_DISPLAY_SIZE;
    // The packed size is split into its low and high 16 bits; 0x00A000F0, for example, would give
    // 240 and 160.
    v.display_part = {t->table, t->ram, &v.fade, t->image, t->image_size, SOURCE_DISPLAY_SIZE & 0xFFFF,
                      SOURCE_DISPLAY_SIZE >> 16};
    v.presentation_owner = {t, &v.display_part, &v.copies, &v.immediate, &v.host_word, source_unexpected, nullptr};
    taxi_ordinary_frame &f = v.owner;
    f.presentation_owner = &v.presentation_owner;
    f.host_time = l.host_time;
    f.presentation = &v.service;
    f.frame_wait = l.frame_wait;
    f.pause = l.pause;
    f.cache = l.cache;
    f.render_extra = &v.render_tail;
    f.session = l.session;
    f.input_call = l.input;
    f.input_user = l.input_user;
    f.snapshot = &v.published;
    return taxi_ordinary_presentation_owner_validate(&v.presentation_owner);
}

// Serves as the presentation owner's callback and refuses every site it is given.
int source_unexpected(void *, taxi_presentation *, uint32_t, uint32_t)
{
    return -1;
}

const char *source_advance(source_frame_host *host, int64_t counter, int64_t frequency, uint32_t site)
{
    if (!host || !host->links.host_time || frequency <= 0)
        return "Source frame elapsed delivery failed.";
    source_viewer_state &v = host->viewer;
    profile_open(host, SOURCE_PROFILE_STAGE_ADVANCE);
    // An equal reading passes as zero elapsed time. A smaller one returns before the stored
    // reading changes, so the next call still measures from the old value.
    if (counter < v.previous) {
        profile_close(host, SOURCE_PROFILE_STAGE_ADVANCE);
        return "Source frame clock moved backwards.";
    }
    // The interval runs from the value seen at the last boundary, taken
    // before it is replaced by this one.
    const int64_t before = v.previous;
    v.previous = counter;
    // Subtracting as unsigned avoids signed overflow between distant readings. At a frequency of
    // 10,000,000, a difference of 166,667 gives 16,666,700 ns.
    const double ns = static_cast<double>(static_cast<uint64_t>(counter) - static_cast<uint64_t>(before)) * 1e9 /
                      static_cast<double>(frequency);
    // Converting a double of 2 to the 64th or more to uint64_t is undefined, so this test must
    // stay ahead of the cast.
    if (!(ns < 18446744073709551616.0)) { // beyond a 64-bit count of nanoseconds
        profile_close(host, SOURCE_PROFILE_STAGE_ADVANCE);
        return "Source frame elapsed delivery failed.";
    }
    uint64_t elapsed = static_cast<uint64_t>(ns);
    int32_t frames = 0;
    // A sentence left from an earlier boundary would make every tick of this one return early.
    host->failure = nullptr;
    const char *failure = nullptr;
    // The observer replaces the direct advance and gets the elapsed time by address, so a value it
    // changes is what the total below receives.
    if (host->observers.timing_boundary) {
        failure = host->observers.timing_boundary(host->observers.user, site, host->links.host_time, &elapsed,
                                                  native_elapsed_audio_tick, host, &frames);
    } else if (taxi_host_time_advance_serviced(host->links.host_time, elapsed, native_elapsed_audio_tick, host,
                                               &frames) != 0) {
        failure = "Source frame elapsed delivery failed.";
    }
    // A tick may have latched a sentence even though the advance reported success; a sentence from
    // the advance itself takes precedence.
    if (!failure)
        failure = host->failure;
    if (!failure) {
        v.elapsed_ns_total += elapsed;
        v.frames_total += static_cast<uint32_t>(frames);
    }
    profile_close(host, SOURCE_PROFILE_STAGE_ADVANCE);
    return failure;
}

// Returns the event's system flags on success, 0 without a host or after an earlier failure, and
// -1 when this tick fails.
int native_elapsed_audio_tick(void *user, uint32_t counter)
{
    source_frame_host *h = static_cast<source_frame_host *>(user);
    if (!h)
        return 0;
    if (h->failure)
        return 0; // the boundary has already failed: the run ends with that
    const source_frame_links &l = h->links;
    if (!l.host_time || !l.frame_event || !l.frame_wait || !l.save_block || counter != l.host_time->frame_counter)
        return latch(h, "Native elapsed tick owner mismatch.");
    taxi_frame_event_state *event = l.frame_event;
    // If audio failed inside this call, its more specific sentence is already latched and survives
    // this one.
    if (taxi_frame_event_after_counter(event, counter, native_source_frame_call, h) != 0)
        return latch(h, "Recovered native frame event failed.");
    // The event must have been delivered exactly once for this counter, with the seen bit as the
    // only wait flag and its system flags equal to the save byte.
    if (event->counter != counter || event->delivered != 1 || l.frame_wait->flags != TAXI_FRAME_WAIT_VBLANK_SEEN ||
        event->system_flags != l.save_block[0])
        return latch(h, "Native frame event ownership mismatch.");
    h->counters.events += 1;
    h->counters.acknowledged += 1;
    return event->system_flags;
}

// Keeps the event's system flags and the first save byte in step: audio loads the event from the
// byte, the callback site stores and reloads, and the wait signal only stores.
int native_source_frame_call(void *user, taxi_frame_event_state *event, uint32_t site, uint32_t argument)
{
    source_frame_host *h = static_cast<source_frame_host *>(user);
    if (!h || !event || event != h->links.frame_event || !h->links.host_time || !h->links.save_block ||
        event->counter != h->links.host_time->frame_counter)
        return -1;
    uint8_t *flags_byte = h->links.save_block;
    switch (site) {
    case TAXI_FRAME_EVENT_SITE_AUDIO:
        // Without an audio hook the tick still succeeds and is counted.
        if (h->links.audio_frame) {
            const char *failure = h->links.audio_frame(h->links.user);
            if (failure)
                return latch(h, failure);
        }
        h->counters.audio_ticks += 1;
        // Reloaded after the audio hook, so a change made to the byte meanwhile reaches the event.
        event->system_flags = *flags_byte;
        return 0;
    case TAXI_FRAME_EVENT_SITE_CALLBACK:
        *flags_byte = event->system_flags;
        if (!taxi_frame_event_callback_is_noop(argument))
            return -1;
        h->counters.callbacks += 1;
        event->system_flags = *flags_byte;
        return 0;
    case TAXI_FRAME_EVENT_SITE_WAIT_SIGNAL:
        *flags_byte = event->system_flags;
        if (!h->links.frame_wait || taxi_frame_wait_signal(h->links.frame_wait) != 0)
            return -1;
        h->counters.wait_signals += 1;
        return 0;
    default:
        return -1;
    }
}
