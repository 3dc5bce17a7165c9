/*
 * Runs the end of a frame as a fixed sequence of callback sites and then counts its timing, either
 * in one blocking call or split into begin and poll around the VBlank wait. The host and pause
 * forms stack small adapters over the same service: host_wrapped refreshes the frame counter,
 * pause_wrapped mirrors the pause menu, and ordinary_routed sends a site to the display owner or
 * to a host call. The host clock and the presentation hold the same timing words; the host forms
 * refuse to start unless these agree, and copy them to the host only after a successful service.
 */
#include "host/present/presentation.h"

#include "host/clock/frame_time.h"

namespace {

// Folds a callback's nonzero answers, positive ones included, into -1, so the service has a single
// failure value.
int call_site(taxi_presentation_call call, void *user, taxi_presentation *p, uint32_t site, uint32_t argument)
{
    return call(user, p, site, argument) == 0 ? 0 : -1;
}

// The timing of one presentation: the host clock's rule
// (taxi_frame_time_update) over the presentation's words.
void count_presentation(taxi_presentation *p)
{
    // The braces fill taxi_frame_time by position, so the order here has to follow its
    // declaration.
    taxi_frame_time t{p->last_counter, static_cast<int32_t>(p->total), static_cast<int32_t>(p->tick),
                      static_cast<int32_t>(p->delta), p->parity};
    taxi_frame_time_update(&t, p->current_counter, p->paused);
    p->delta = static_cast<uint32_t>(t.delta);
    p->last_counter = t.last_counter;
    p->total = static_cast<uint32_t>(t.total);
    p->tick = static_cast<uint32_t>(t.tick);
    p->parity = t.parity;
}

// Restores the agreement that taxi_host_presentation_owner_validate demands. Counting changes the
// presentation's words alone, so without this copy the next host commit or begin would be refused.
void host_takes_timing(taxi_host_time *host, const taxi_presentation *p)
{
    host->presented.last_counter = p->last_counter;
    host->presented.delta = static_cast<int32_t>(p->delta);
    host->presented.total = static_cast<int32_t>(p->total);
    host->presented.tick = static_cast<int32_t>(p->tick);
    host->presented.parity = p->parity;
}

// A host call behind the presentation callback shape: the presentation's
// current counter follows the host clock around every site.
struct host_wrap {
    taxi_host_time *host;
    taxi_host_presentation_call call;
    void *user;
};

int host_wrapped(void *user, taxi_presentation *p, uint32_t site, uint32_t argument)
{
    host_wrap *w = static_cast<host_wrap *>(user);
    p->current_counter = w->host->frame_counter;
    const int r = w->call(w->user, w->host, p, site, argument);
    // If the VBlank wait moves the host's counter from 100 to 101, the presentation holds 101 from
    // here on. After the copy flush, the last site, this same line supplies the counter that
    // count_presentation measures with.
    p->current_counter = w->host->frame_counter;
    return r;
}

// The ordinary routing with the copy flush's extra sources and, for the
// serviced forms, the host call for the VBlank wait and the input read.
struct ordinary_route {
    taxi_ordinary_presentation_owner *owner;
    const taxi_copy_source *sources;
    size_t count;
    taxi_host_presentation_call call; // null: the plain routing
    void *user;
};

int ordinary_routed(void *user, taxi_host_time *host, taxi_presentation *p, uint32_t site, uint32_t argument)
{
    ordinary_route *r = static_cast<ordinary_route *>(user);
    // With no host call, both sites fall through to the helper, which passes them to the owner's
    // fallback.
    if (r->call && (site == TAXI_PRESENT_SITE_VBLANK_WAIT || site == TAXI_PRESENT_SITE_INPUT))
        return r->call(r->user, host, p, site, argument);
    // Caught before the helper, whose own copy flush runs without extra sources.
    if (site == TAXI_PRESENT_SITE_COPY_FLUSH)
        return taxi_ordinary_presentation_flush(r->owner, r->sources, r->count);
    return taxi_ordinary_presentation_helper(r->owner, p, site, argument);
}

// The host may be null because the routes built for this adapter carry no host call, and
// ordinary_routed uses the host for nothing else.
int ordinary_plain(void *user, taxi_presentation *p, uint32_t site, uint32_t argument)
{
    return ordinary_routed(user, nullptr, p, site, argument);
}

// A zero count needs no list; 64 sources pass, 65 are refused.
bool sources_ok(const taxi_copy_source *sources, size_t count)
{
    return count <= TAXI_PRESENT_MAX_SOURCES && (count == 0 || sources);
}

// The pause runtime's view of the presentation: the palette request is the
// wait mode, the open menu the paused byte.
void pause_takes(taxi_pause_runtime *pause, const taxi_presentation *p)
{
    pause->menu.palette_request = p->wait_mode;
    pause->menu.open = p->paused;
}

// The reverse of pause_takes. Their order around a call settles whether the menu or the
// presentation wins.
void presentation_takes(taxi_presentation *p, const taxi_pause_runtime *pause)
{
    p->wait_mode = pause->menu.palette_request;
    p->paused = pause->menu.open;
}

struct pause_wrap {
    taxi_pause_runtime *pause;
    taxi_pause_frame *source;
    taxi_host_presentation_call call;
    void *user;
};

int pause_wrapped(void *user, taxi_host_time *host, taxi_presentation *p, uint32_t site, uint32_t argument)
{
    pause_wrap *w = static_cast<pause_wrap *>(user);
    // The service clears wait_mode itself after the wait-mode site, and this line carries the zero
    // to the menu at the next site, the input read. Without it the copy back below would revive
    // the served request.
    pause_takes(w->pause, p);
    const int r = w->call(w->user, host, p, site, argument);
    // After the callback the menu wins: if the input read opens it, paused is set before
    // count_presentation and the total already holds still for this presentation. A callback's
    // direct write to wait_mode or paused is overwritten here.
    presentation_takes(p, w->pause);
    if (r == 0 && site == TAXI_PRESENT_SITE_WAIT_MODE) {
        // The transfer that was served is the palette the game now shows.
        w->pause->palette_state = static_cast<uint8_t>(argument);
        w->source->palette_result = static_cast<int32_t>(argument);
    }
    return r;
}

bool binding_ok(const taxi_pause_binding *pause)
{
    return pause && pause->runtime && pause->source && pause->prepare;
}

int pause_pending_wrapped(void *user, taxi_host_time *host, taxi_presentation *p, uint32_t site, uint32_t argument)
{
    taxi_pause_presentation_pending *pending = static_cast<taxi_pause_presentation_pending *>(user);
    // Rebuilt from the record for each site, since the poll may come on a later host turn, when
    // the begin's stack frame is gone.
    pause_wrap w{pending->pause.runtime, pending->pause.source, pending->work, pending->owner};
    return pause_wrapped(&w, host, p, site, argument);
}

} // namespace

int taxi_presentation_service(taxi_presentation *presentation, taxi_presentation_call call, void *user)
{
    if (!presentation || !call)
        return -1;
    if (call_site(call, user, presentation, TAXI_PRESENT_SITE_VBLANK_WAIT, 1) != 0)
        return -1;
    return taxi_presentation_service_after_wait(presentation, call, user);
}

int taxi_presentation_service_after_wait(taxi_presentation *presentation, taxi_presentation_call call, void *user)
{
    if (!presentation || !call)
        return -1;
    taxi_presentation *p = presentation;
    if (p->wait_mode == 1 || p->wait_mode == 2) {
        // A failure returns before the clear below, so the request stays for the next service.
        if (call_site(call, user, p, TAXI_PRESENT_SITE_WAIT_MODE, p->wait_mode == 2 ? 1u : 0u) != 0)
            return -1;
    }
    // Cleared before the input read, so a request raised by that site or a later one is kept for
    // the next presentation.
    p->wait_mode = 0;
    if (call_site(call, user, p, TAXI_PRESENT_SITE_INPUT, 0) != 0)
        return -1;
    // A failed input read leaves the pages alone, but a failure in one of the late sites leaves
    // them swapped.
    if (p->display_mode == 3 || p->display_mode == 4) {
        const uint32_t a = p->page_a;
        p->page_a = p->page_b;
        p->page_b = a;
        // Tests the counter before it grows: 0 sets bit 4, 1 clears it, 2 sets it again, and the
        // wrap from 255 to 0 keeps the alternation. Mode 3 advances the same counter without
        // touching the bit.
        if (p->display_mode == 4) {
            if ((p->page_counter & 1u) == 0)
                p->display_control = static_cast<uint16_t>(p->display_control | 0x10u);
            else
                p->display_control = static_cast<uint16_t>(p->display_control & ~0x10u);
        }
        p->page_counter = static_cast<uint8_t>(p->page_counter + 1);
    }
    // The fade comes before the count, so the delta it reads is the one left by the previous
    // presentation, or 1 after a reset.
    static const uint32_t late[] = {TAXI_PRESENT_SITE_FADE, TAXI_PRESENT_SITE_OBJ_PUBLISH,
                                    TAXI_PRESENT_SITE_COPY_FLUSH};
    for (uint32_t site : late)
        if (call_site(call, user, p, site, 0) != 0)
            return -1;
    count_presentation(p);
    return 0;
}

int taxi_presentation_reset(taxi_presentation *presentation, uint8_t evb, uint8_t eva)
{
    if (!presentation)
        return -1;
    presentation->blend_a = TAXI_PRESENT_BLEND_A;
    // With evb 4 and eva 12 this gives 0x040C.
    presentation->blend_b = static_cast<uint16_t>(evb << 8 | eva);
    presentation->delta = 1;
    // The next delta is measured from here. The host clock's copy of the timing is not touched, so
    // the caller has to bring it in line before a host commit.
    presentation->last_counter = presentation->current_counter;
    return 0;
}

int taxi_presentation_blend_load(uint16_t out[2], const uint8_t *source, size_t size)
{
    // The last byte read is 131, hence the minimum of 132.
    if (!out || !source || size < 132)
        return -1;
    // Low byte first: 0x4F followed by 0x1F gives 0x1F4F.
    out[0] = static_cast<uint16_t>(source[128] | source[129] << 8);
    out[1] = static_cast<uint16_t>(source[130] | source[131] << 8);
    return 0;
}

int taxi_host_presentation_owner_validate(const taxi_host_time *host_time, const taxi_presentation *presentation)
{
    if (!host_time || !presentation)
        return -1;
    const taxi_frame_time &h = host_time->presented;
    const taxi_presentation &p = *presentation;
    // The host keeps some of these words signed, so they are cast before comparing.
    // current_counter is left out because the host forms overwrite it from the host clock.
    const bool agree = h.last_counter == p.last_counter && static_cast<uint32_t>(h.delta) == p.delta &&
                       static_cast<uint32_t>(h.total) == p.total && static_cast<uint32_t>(h.tick) == p.tick &&
                       h.parity == p.parity;
    return agree ? 0 : -1;
}

int taxi_host_presentation_commit(taxi_host_time *host_time, taxi_presentation *presentation,
                                  taxi_presentation_call call, void *user)
{
    if (!call || taxi_host_presentation_owner_validate(host_time, presentation) != 0)
        return -1;
    presentation->current_counter = host_time->frame_counter;
    // Counting is the service's last step, so after a failed site both sides still agree and the
    // commit can be called again, though the sites that already ran will run again too.
    if (taxi_presentation_service(presentation, call, user) != 0)
        return -1;
    host_takes_timing(host_time, presentation);
    return 0;
}

int taxi_host_presentation_commit_serviced(taxi_host_time *host_time, taxi_presentation *presentation,
                                           taxi_host_presentation_call call, void *user)
{
    if (!call)
        return -1;
    // A stack record is enough because the commit is done with it before returning. A null
    // host_time is merely stored here; the commit's validation refuses it before any site runs.
    host_wrap w{host_time, call, user};
    return taxi_host_presentation_commit(host_time, presentation, host_wrapped, &w);
}

int taxi_host_presentation_pending_begin(taxi_host_presentation_pending *pending, taxi_host_time *host_time,
                                         taxi_presentation *presentation, taxi_frame_wait_state *wait,
                                         taxi_host_presentation_call call, void *user)
{
    // The state is read before anything is written, so the caller must hand in a zeroed or
    // otherwise idle record.
    if (!pending || !wait || !call || pending->state != TAXI_PRESENT_PENDING_IDLE ||
        taxi_host_presentation_owner_validate(host_time, presentation) != 0)
        return -1;
    // The wait begins in a local, so a refusal leaves the caller's record unchanged.
    taxi_frame_wait_pending wait_pending{};
    const int due = taxi_frame_wait_pending_begin(&wait_pending, wait, 1);
    if (due < 0)
        return -1;
    presentation->current_counter = host_time->frame_counter;
    *pending = {wait_pending, host_time, presentation, call, user, TAXI_PRESENT_PENDING_WAITING};
    // Even an answer of 1 means no site has run yet; that work is left to the poll.
    return due;
}

int taxi_host_presentation_pending_poll(taxi_host_presentation_pending *pending)
{
    // Agreement is checked again at each poll, so the timing words must not change on one side
    // alone while the frame waits.
    if (!pending || pending->state != TAXI_PRESENT_PENDING_WAITING ||
        taxi_host_presentation_owner_validate(pending->host_time, pending->presentation) != 0)
        return -1;
    const int r = taxi_frame_wait_pending_poll(&pending->wait);
    // The record stays in the waiting state here, so it has to be cancelled before another begin
    // will accept it.
    if (r < 0)
        return -1;
    if (r == 0)
        return 0;
    taxi_host_time *host = pending->host_time;
    taxi_presentation *p = pending->presentation;
    // Guards against re-entry from a site: while this state holds, a nested begin or poll is
    // refused and a cancel is ignored.
    pending->state = TAXI_PRESENT_PENDING_SERVICE;
    p->current_counter = host->frame_counter;
    host_wrap w{host, pending->call, pending->user};
    const int served = taxi_presentation_service_after_wait(p, host_wrapped, &w);
    // Set before the result is examined, so a failed site does not leave the record stuck in
    // service.
    pending->state = TAXI_PRESENT_PENDING_IDLE;
    if (served != 0)
        return -1;
    host_takes_timing(host, p);
    return 1;
}

void taxi_host_presentation_pending_cancel(taxi_host_presentation_pending *pending)
{
    if (pending && pending->state != TAXI_PRESENT_PENDING_SERVICE)
        *pending = taxi_host_presentation_pending{};
}

int taxi_ordinary_presentation_owner_validate(const taxi_ordinary_presentation_owner *o)
{
    // The fallback is not required: the serviced forms send the wait and the input read to the
    // host call. The plain forms do need it, and fail at the VBlank wait without one.
    if (!o || !o->owner || !o->display || !o->copies || !o->transfers || !o->fade_word)
        return -1;
    const taxi_owner *t = o->owner;
    const taxi_display_part *d = o->display;
    if (!t->assets || !t->queue || !t->transport || !t->base || !t->matrices || !t->image || !t->table || !t->ram)
        return -1;
    if (!d->table || !d->ram || !d->fade || !d->image || d->motion_width == 0 || d->motion_height == 0)
        return -1;
    // The fade and the palette transfer work through the display part, the OBJ publish and the
    // copy flush through the taxi owner. Different pointers would have them work on separate
    // memory.
    if (d->table != t->table || d->ram != t->ram || d->image != t->image || d->image_size != t->image_size)
        return -1;
    return 0;
}

int taxi_ordinary_presentation_flush(taxi_ordinary_presentation_owner *o, const taxi_copy_source *sources,
                                     size_t count)
{
    if (!o || !o->owner || !o->owner->assets || !sources_ok(sources, count))
        return -1;
    taxi_owner *t = o->owner;
    taxi_copy_flush_context flush{t->image, t->image_size, t->assets->tiles, TAXI_OBJ_TILE_BYTES,
                                  t->vram,  0,             o->copies,        o->transfers};
    const int r = count == 0 ? taxi_sprite_copy_flush_owned(&flush)
                             : taxi_sprite_copy_flush_sources_owned(&flush, sources, count);
    return r == 0 ? 0 : -1;
}

int taxi_ordinary_presentation_helper(taxi_ordinary_presentation_owner *o, taxi_presentation *presentation,
                                      uint32_t site, uint32_t argument)
{
    if (!o || !o->owner || !presentation)
        return -1;
    taxi_owner *t = o->owner;
    switch (site) {
    case TAXI_PRESENT_SITE_OBJ_PUBLISH:
        return taxi_ordinary_objects_publish(t) == 0 ? 0 : -1;
    case TAXI_PRESENT_SITE_COPY_FLUSH:
        return taxi_ordinary_presentation_flush(o, nullptr, 0);
    case TAXI_PRESENT_SITE_FADE:
        return taxi_city_palette_frame(o->display, presentation->delta, o->fade_word) == 0 ? 0 : -1;
    case TAXI_PRESENT_SITE_WAIT_MODE:
        return taxi_city_palette_gameplay_transfer(o->display, argument) == 0 ? 0 : -1;
    // An unclaimed site without a fallback counts as a failure, which stops the service, rather
    // than being skipped.
    default:
        if (!o->fallback)
            return -1;
        return o->fallback(o->fallback_user, presentation, site, argument) == 0 ? 0 : -1;
    }
}

int taxi_ordinary_presentation_owned(taxi_presentation *presentation, taxi_ordinary_presentation_owner *owner)
{
    if (taxi_ordinary_presentation_owner_validate(owner) != 0)
        return -1;
    // No host clock takes part, so one kept alongside this presentation no longer agrees with it
    // after a successful call.
    ordinary_route r{owner, nullptr, 0, nullptr, nullptr};
    return taxi_presentation_service(presentation, ordinary_plain, &r);
}

int taxi_host_ordinary_presentation_commit(taxi_host_time *host_time, taxi_presentation *presentation,
                                           taxi_ordinary_presentation_owner *owner)
{
    return taxi_host_ordinary_presentation_sources_commit(host_time, presentation, owner, nullptr, 0);
}

int taxi_host_ordinary_presentation_sources_commit(taxi_host_time *host_time, taxi_presentation *presentation,
                                                   taxi_ordinary_presentation_owner *owner,
                                                   const taxi_copy_source *sources, size_t count)
{
    if (taxi_ordinary_presentation_owner_validate(owner) != 0 || !sources_ok(sources, count))
        return -1;
    ordinary_route r{owner, sources, count, nullptr, nullptr};
    return taxi_host_presentation_commit(host_time, presentation, ordinary_plain, &r);
}

int taxi_host_ordinary_presentation_serviced_commit(taxi_host_time *host_time, taxi_presentation *presentation,
                                                    taxi_ordinary_presentation_owner *owner,
                                                    taxi_host_presentation_call call, void *user)
{
    return taxi_host_ordinary_presentation_sources_serviced_commit(host_time, presentation, owner, nullptr, 0, call,
                                                                   user);
}

int taxi_host_ordinary_presentation_sources_serviced_commit(taxi_host_time *host_time,
                                                            taxi_presentation *presentation,
                                                            taxi_ordinary_presentation_owner *owner,
                                                            const taxi_copy_source *sources, size_t count,
                                                            taxi_host_presentation_call call, void *user)
{
    if (!call || taxi_ordinary_presentation_owner_validate(owner) != 0 || !sources_ok(sources, count))
        return -1;
    // Two adapters stack up here: host_wrapped refreshes the counter and calls ordinary_routed,
    // which then picks between the host call and the owner.
    ordinary_route r{owner, sources, count, call, user};
    return taxi_host_presentation_commit_serviced(host_time, presentation, ordinary_routed, &r);
}

int taxi_pause_presentation_owned_commit(taxi_host_time *host_time, taxi_presentation *presentation,
                                         const taxi_pause_binding *pause, uint32_t a, uint32_t b,
                                         taxi_host_presentation_call call, void *user)
{
    if (!binding_ok(pause) || !call || taxi_host_presentation_owner_validate(host_time, presentation) != 0)
        return -1;
    // Works on the live pause records, where the pending begin prepares copies.
    if (pause->prepare(pause->runtime, a, b, pause->source) != 0)
        return -1;
    // Has to precede the service, which decides from wait_mode whether the transfer site runs.
    // pause_wrapped also starts by copying the presentation's words over the runtime's, which
    // would otherwise wipe out the prepared request.
    presentation_takes(presentation, pause->runtime);
    pause_wrap w{pause->runtime, pause->source, call, user};
    const int r = taxi_host_presentation_commit_serviced(host_time, presentation, pause_wrapped, &w);
    // Done after a failed commit too, so both sides leave with the same request and open flag.
    pause_takes(pause->runtime, presentation);
    return r;
}

int taxi_pause_presentation_pending_begin(taxi_pause_presentation_pending *pending, taxi_host_time *host_time,
                                          taxi_presentation *presentation, taxi_frame_wait_state *wait,
                                          const taxi_pause_binding *pause, uint32_t a, uint32_t b,
                                          taxi_host_presentation_call work, void *owner)
{
    if (!pending || !wait || !binding_ok(pause) || !work || b == 0 ||
        pending->host.state != TAXI_PRESENT_PENDING_IDLE ||
        taxi_host_presentation_owner_validate(host_time, presentation) != 0)
        return -1;
    // The preparation works on copies so that a refused begin leaves the
    // pause records as they were.
    taxi_pause_runtime prepared = *pause->runtime;
    taxi_pause_frame frame = *pause->source;
    if (pause->prepare(&prepared, a, b, &frame) != 0)
        return -1;
    // presentation_takes changes wait_mode and paused before the host begin can still refuse; this
    // copy puts them back.
    const taxi_presentation before = *presentation;
    presentation_takes(presentation, &prepared);
    taxi_pause_presentation_pending next{};
    next.pause = *pause;
    next.work = work;
    next.owner = owner;
    // The wait begins in next, but the callback's user pointer is the caller's record, which
    // receives next below. That record must therefore stay at its address until the poll completes
    // or it is cancelled.
    const int due = taxi_host_presentation_pending_begin(&next.host, host_time, presentation, wait,
                                                         pause_pending_wrapped, pending);
    if (due < 0) {
        *presentation = before;
        return -1;
    }
    *pause->runtime = prepared;
    *pause->source = frame;
    *pending = next;
    return due;
}

int taxi_pause_presentation_pending_poll(taxi_pause_presentation_pending *pending)
{
    if (!pending || !pending->pause.runtime || !pending->host.presentation)
        return -1;
    taxi_presentation *p = pending->host.presentation;
    // Menu changes made between host turns win, as they reach the presentation before the wait is
    // polled.
    presentation_takes(p, pending->pause.runtime);
    const int r = taxi_host_presentation_pending_poll(&pending->host);
    pause_takes(pending->pause.runtime, p);
    return r;
}

void taxi_pause_presentation_pending_cancel(taxi_pause_presentation_pending *pending)
{
    // Drops only the pending record; the pause records keep what the preparation wrote at begin.
    if (pending && pending->host.state != TAXI_PRESENT_PENDING_SERVICE)
        *pending = taxi_pause_presentation_pending{};
}
