#include "host/source/lifecycle.h"

#include <cstring>

#include "host/clock/frame_wait.h"
#include "host/clock/host_time.h"

namespace {

const char frozen_failure[] = "Source lifecycle focus suspension changed native frame/game/audio owners.";
const char reset_failure[] =
    "Source lifecycle reset retained stale frame/delta, lost phase, or included blocking load time.";

std::FILE *out(const source_lifecycle *c) { return c->out ? c->out : stdout; }

int add(source_lifecycle *c, const void *data, size_t size)
{
    if (!data || size == 0 || c->region_count >= SOURCE_LIFECYCLE_REGIONS)
        return -1;
    c->regions[c->region_count++] = {data, size};
    return 0;
}

// The viewer record without the two fields an unfocused iteration moves:
// the counter value it last saw and whether its clock runs.
void viewer_bytes(const source_viewer_state &v, std::vector<uint8_t> *bytes)
{
    source_viewer_state copy;
    std::memcpy(&copy, &v, sizeof copy);
    copy.previous = 0;
    copy.clock_started = 0;
    bytes->resize(sizeof copy);
    std::memcpy(bytes->data(), &copy, sizeof copy);
}

int64_t counter(const source_frame_loop *l)
{
    const taxi_platform_clock_ops *c = l->host->links.clock;
    return c->counter(c->self);
}

// The reset test: a stale delta, the drive's reset and slow reset work,
// then one iteration, which must start afresh from the clock as it stood.
const char *reset_test(source_lifecycle *c, source_frame_loop *l, int64_t frequency)
{
    source_frame_host *h = l->host;
    taxi_host_time *clock = h->links.host_time;
    const taxi_host_time before = *clock;
    const uint64_t audio_before = h->counters.audio_ticks, resets_before = h->counters.resets;
    const int64_t commits_before = l->commits;
    clock->presented.delta = SOURCE_LIFECYCLE_STALE_DELTA;
    if (c->links.reset)
        if (const char *s = c->links.reset(c->links.user))
            return s;
    if (c->links.sleep_ms)
        c->links.sleep_ms(c->links.user, SOURCE_LIFECYCLE_RESET_WORK_MS);
    const int64_t t0 = counter(l);
    if (const char *s = source_frame_iteration(l, frequency, 1))
        return s;
    const int64_t t1 = counter(l);
    const double own_ns = frequency > 0 ? static_cast<double>(t1 - t0) * 1e9 / static_cast<double>(frequency) : 0;
    const source_viewer_state &v = h->viewer;
    // The clock as it stood, advanced by what the path says has elapsed
    // since, must be the live clock.
    taxi_host_time reference = before;
    int32_t frames = 0;
    if (taxi_host_time_advance(&reference, v.elapsed_ns_total, &frames) != 0)
        return "Source lifecycle reset clock reference invalid.";
    const bool same_clock = reference.phase == clock->phase && reference.frame_counter == clock->frame_counter;
    const bool excluded = static_cast<double>(v.elapsed_ns_total) <= own_ns + 1000.0;
    const bool audio = h->counters.audio_ticks - audio_before == static_cast<uint64_t>(frames);
    const bool fresh = clock->presented.delta == 1 && h->counters.resets == resets_before + 1 &&
                       h->counters.resets == 2 && l->commits >= commits_before;
    const bool running = v.bound && v.owner.state != TAXI_ORDINARY_FAILED;
    if (!same_clock || !excluded || !audio || !fresh || !running)
        return reset_failure;
    c->state = SOURCE_LIFECYCLE_RESET;
    c->reset_tests += 1;
    c->reset_commits = l->commits;
    std::fprintf(out(c), "PASS SOURCE RESET: pending generation canceled, stale delta11 ->1, fresh graphics/HUD "
                         "owners,120ms injected loading excluded, source clock phase/counter retained.\n");
    std::fflush(out(c));
    return nullptr;
}

} // namespace

int source_lifecycle_regions(source_lifecycle *c, const source_frame_loop *l)
{
    if (!c || !l || !l->host || !l->drive || !l->input)
        return -1;
    c->region_count = 0;
    const source_frame_host *h = l->host;
    const source_frame_links &k = h->links;
    const taxi_drive_session *d = l->drive;
    int r = 0;
    r |= add(c, k.host_time, sizeof *k.host_time);
    r |= add(c, k.frame_event, sizeof *k.frame_event);
    r |= add(c, k.frame_wait, sizeof *k.frame_wait);
    r |= add(c, &d->car, sizeof d->car);
    r |= add(c, &d->drive_context, sizeof d->drive_context);
    r |= add(c, &d->passenger_scene, sizeof d->passenger_scene);
    r |= add(c, &d->actor_effects, sizeof d->actor_effects);
    if (const taxi_owner *o = k.owner) {
        r |= add(c, o->assets, sizeof *o->assets);
        r |= add(c, o->ram, sizeof *o->ram);
        r |= add(c, o->table, sizeof *o->table);
        r |= add(c, o->fonts, sizeof *o->fonts);
        r |= add(c, o->queue, sizeof *o->queue);
        r |= add(c, o->transport, sizeof *o->transport);
    }
    r |= add(c, l->keys, sizeof *l->keys);
    r |= add(c, &l->input->frame_pad, sizeof l->input->frame_pad);
    r |= add(c, d->session_record.bytes, 8);
    r |= add(c, k.cache, sizeof *k.cache);
    if (l->audio_frames)
        r |= add(c, l->audio_frames, sizeof *l->audio_frames);
    r |= add(c, &l->live_host_updates, sizeof l->live_host_updates);
    r |= add(c, &l->commits, sizeof l->commits);
    r |= add(c, &l->prepares, sizeof l->prepares);
    r |= add(c, &l->wait_commits, sizeof l->wait_commits);
    r |= add(c, &l->wait_begins, sizeof l->wait_begins);
    r |= add(c, &l->gpu_draws, sizeof l->gpu_draws);
    r |= add(c, &h->counters, sizeof h->counters);
    for (size_t i = 0; i < c->links.extra_count && i < 4; ++i)
        r |= add(c, c->links.extra[i].data, c->links.extra[i].size);
    return r != 0 ? -1 : 0;
}

void source_lifecycle_freeze(source_lifecycle *c, const source_frame_loop *l)
{
    if (!c || !l || !l->host)
        return;
    source_regions_take(c->regions, c->region_count, &c->frozen);
    viewer_bytes(l->host->viewer, &c->viewer);
}

int source_lifecycle_assert_frozen(const source_lifecycle *c, const source_frame_loop *l, const char **failure)
{
    if (!c || !l || !l->host || !failure)
        return -1;
    std::vector<uint8_t> viewer;
    viewer_bytes(l->host->viewer, &viewer);
    if (viewer != c->viewer || !source_regions_same(c->regions, c->region_count, c->frozen)) {
        *failure = frozen_failure;
        return -1;
    }
    return 0;
}

const char *source_lifecycle_turn(source_lifecycle *c, source_frame_loop *l, int64_t frequency, int focus)
{
    if (!c)
        return source_frame_iteration(l, frequency, focus);
    if (!l || !l->host || !l->host->links.frame_wait || !l->host->links.clock)
        return "Source frame binding failed.";
    const source_viewer_state &v = l->host->viewer;
    const uint32_t presented = c->links.presented ? c->links.presented(c->links.user) : 0;
    switch (c->state) {
    case SOURCE_LIFECYCLE_RUNNING: {
        // The focus goes once the ordinary publication runs, the host is
        // bound and no frame-wait signal is left unconsumed.
        const bool signalled = (l->host->links.frame_wait->flags & TAXI_FRAME_WAIT_VBLANK_SEEN) != 0;
        if (presented < SOURCE_LIFECYCLE_FOCUS_AFTER || !v.bound || l->commits == 0 || signalled)
            return source_frame_iteration(l, frequency, focus);
        if (source_lifecycle_regions(c, l) != 0)
            return "Source frame binding failed.";
        source_lifecycle_freeze(c, l);
        c->state = SOURCE_LIFECYCLE_UNFOCUSED;
        c->window_frames = 0;
        c->last_presented = presented;
        [[fallthrough]];
    }
    case SOURCE_LIFECYCLE_UNFOCUSED: {
        const char *failure = nullptr;
        if (source_lifecycle_assert_frozen(c, l, &failure) != 0)
            return failure;
        if (presented != c->last_presented) {
            c->window_frames += 1;
            c->last_presented = presented;
        }
        if (c->window_frames < SOURCE_LIFECYCLE_FOCUS_FRAMES)
            return source_frame_iteration(l, frequency, 0);
        // The focus comes back: one iteration takes the wall clock afresh.
        if (const char *s = source_frame_iteration(l, frequency, 1))
            return s;
        c->state = SOURCE_LIFECYCLE_RESUMED;
        c->focus_windows += 1;
        c->resume_commits = l->commits;
        std::fprintf(out(c),
                     "PASS SOURCE FOCUS: %u physical frames preserved pending frame, source/event/input/audio and game "
                     "owners; immediate resume rebased wall time without changing prior delta. Controlled focus, "
                     "not OS test.\n",
                     c->window_frames);
        std::fflush(out(c));
        return nullptr;
    }
    case SOURCE_LIFECYCLE_RESUMED:
        if (l->commits - c->resume_commits < SOURCE_LIFECYCLE_RESET_AFTER || !v.bound)
            return source_frame_iteration(l, frequency, focus);
        return reset_test(c, l, frequency);
    default:
        return source_frame_iteration(l, frequency, focus);
    }
}
