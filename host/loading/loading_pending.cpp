/*
 * Carries one loading frame from composition to display without blocking, as a state machine on
 * taxi_ordinary_loading_pending. The order is prepare or prepare_present, then begin, then poll
 * until it returns 1; the buffers function may choose the page beforehand, while idle. During the
 * pending presentation serve_site handles the fade, wait, input and copy steps, and a finished
 * poll stores a snapshot through publish. Ticks are mirrored around calls that may change them. A
 * call that fails midway leaves the record in TAXI_LOADING_FAILED, and no function here takes it
 * out again.
 */
#include "host/loading/loading_pending.h"

#include <algorithm>
#include <cstring>

#include "display/palette/city_palette.h"
#include "host/present/ordinary_frame.h"

namespace {

bool records_set(const taxi_ordinary_loading_pending *p)
{
    if (!p->context || !p->inputs || !p->owner || !p->host_time || !p->presentation || !p->frame_wait ||
        !p->input_call || !p->publication)
        return false;
    if (p->copy_source_count > TAXI_PRESENT_MAX_SOURCES || (p->copy_source_count != 0 && !p->copy_sources))
        return false;
    const taxi_ordinary_presentation_owner *o = p->owner;
    if (taxi_ordinary_presentation_owner_validate(o) != 0 || !o->owner->fonts || !o->owner->assets ||
        !o->owner->transport || !o->fade_word)
        return false;
    const taxi_ordinary_loading_inputs *in = p->inputs;
    // A 240 x 160 page takes 38,400 bytes at one byte per pixel. Sharing owner, copies and
    // transfers lets the presentation see what the script has queued.
    return p->context->width == 240 && p->context->height == 160 && o->display->motion_width == 240 &&
           o->display->motion_height == 160 && in->owner == o->owner && in->copies == o->copies &&
           in->transfers == o->transfers && in->frame_page && *in->frame_page &&
           in->page_capacity >= TAXI_LOADING_PAGE_BYTES;
}

void mirror_tick(taxi_ordinary_loading_pending *p)
{
    taxi_ordinary_tick_mirror(p->owner->owner, p->presentation, p->host_time);
}

// The whole record, and host and presentation in agreement once the ticks
// are taken from the font record.
bool valid(const taxi_ordinary_loading_pending *p)
{
    return p && records_set(p) && taxi_ordinary_tick_agrees(p->owner->owner, p->host_time, p->presentation) == 0;
}

int fail(taxi_ordinary_loading_pending *p)
{
    p->state = TAXI_LOADING_FAILED;
    return -1;
}

// The script's present, recorded once for this record's context.
int defer_present(void *user, const taxi_loading_context *context, uint32_t site, const uint32_t *,
                  const taxi_loading_position *, uint32_t *out)
{
    taxi_ordinary_loading_pending *p = static_cast<taxi_ordinary_loading_pending *>(user);
    // Refusing a second present keeps one script run to one presentation. Another site arriving
    // here is a step that no layer served, which fails the script.
    if (site != TAXI_LOADING_SITE_PRESENT || context != p->context || p->deferred)
        return -1;
    p->deferred = 1;
    *out = 0;
    return 0;
}

int serve_fade(taxi_ordinary_loading_pending *p, taxi_presentation *pres)
{
    taxi_ordinary_presentation_owner *o = p->owner;
    if (!p->palette_mirror)
        return taxi_ordinary_presentation_helper(o, pres, TAXI_PRESENT_SITE_FADE, 0);
    // Works on a copy of the mirror's record: the mirror keeps its earlier contents until publish
    // copies the result back, also when this frame fails.
    taxi_loading_retained_palette &r = p->retained_palette;
    r.record = p->palette_mirror->record;
    r.fade = *o->display->fade;
    r.delta = pres->delta;
    const int result = taxi_city_palette_frame_retained(o->display, pres->delta, o->fade_word, &r.record);
    p->palette_done = result == 0 ? 1 : 0;
    return result == 0 ? 0 : -1;
}

int serve_site(void *user, taxi_host_time *host, taxi_presentation *pres, uint32_t site, uint32_t argument)
{
    taxi_ordinary_loading_pending *p = static_cast<taxi_ordinary_loading_pending *>(user);
    mirror_tick(p);
    int r = -1;
    switch (site) {
    case TAXI_PRESENT_SITE_FADE:
        r = serve_fade(p, pres);
        break;
    case TAXI_PRESENT_SITE_WAIT_MODE:
    case TAXI_PRESENT_SITE_OBJ_PUBLISH:
        r = taxi_ordinary_presentation_helper(p->owner, pres, site, argument);
        break;
    case TAXI_PRESENT_SITE_INPUT:
        r = p->input_call(p->input_user, host, pres, site, argument) == 0 ? 0 : -1;
        break;
    case TAXI_PRESENT_SITE_COPY_FLUSH:
        r = taxi_ordinary_presentation_flush(p->owner, p->copy_sources, p->copy_source_count);
        break;
    default:
        break;
    }
    mirror_tick(p);
    return r;
}

void publish(taxi_ordinary_loading_pending *p)
{
    const taxi_owner *t = p->owner->owner;
    const taxi_frame_time &h = p->host_time->presented;
    taxi_ordinary_loading_publication *s = p->publication;
    // Copied by value, so drawing the next page cannot change the snapshot. The page is the one
    // noted at prepare, even if the inputs' pointer has moved since.
    std::memcpy(s->frame, p->frame_page, sizeof s->frame);
    s->assets = *t->assets;
    s->palette = *t->ram;
    s->fonts = *t->fonts;
    s->oam = t->transport->image;
    s->last_counter = h.last_counter;
    s->total = static_cast<uint32_t>(h.total);
    s->tick = static_cast<uint32_t>(h.tick);
    s->delta = static_cast<uint32_t>(h.delta);
    s->parity = h.parity;
    // Raised before the mirror is stamped below, so both carry the same number: after 4
    // publications both read 5.
    s->publications += 1;
    s->frame_counter = p->host_time->frame_counter;
    s->prepared_delta = p->prepared_delta;
    s->published = 1;
    if (p->palette_mirror && p->palette_done) {
        taxi_loading_retained_palette &m = *p->palette_mirror;
        m.record = p->retained_palette.record;
        m.delta = p->retained_palette.delta;
        m.publication = s->publications;
        m.mode = p->mode;
    }
}

void mark_prepared(taxi_ordinary_loading_pending *p, uint8_t mode)
{
    p->mode = mode;
    p->frame_page = *p->inputs->frame_page;
    // Kept now because the presentation may change the delta; the snapshot carries this value
    // beside the later one.
    p->prepared_delta = static_cast<uint32_t>(p->host_time->presented.delta);
    mirror_tick(p);
}

} // namespace

int taxi_ordinary_loading_pending_buffers(taxi_ordinary_loading_pending *pending, const taxi_loading_page_pair *pages)
{
    if (!valid(pending) || !pages || pending->state != TAXI_LOADING_IDLE || pages->id_a == pages->id_b ||
        !pages->page_a || !pages->page_b || pages->page_a == pages->page_b)
        return -1;
    // With a capacity of 40,000 both pages need 40,000 bytes, since the inputs go on claiming that
    // capacity for the chosen page.
    const uint64_t need = std::max<uint64_t>(pending->inputs->page_capacity, TAXI_LOADING_PAGE_BYTES);
    // The ids differ, so a page that matches by id but is too small ends in false rather than in
    // the other page.
    auto page_of = [pages, need](uint32_t id, uint8_t **page) {
        if (id == pages->id_a && pages->size_a >= need)
            *page = pages->page_a;
        else if (id == pages->id_b && pages->size_b >= need)
            *page = pages->page_b;
        else
            return false;
        return true;
    };
    // Equal page words resolve to one buffer and are refused, which keeps the script from drawing
    // over the shown page.
    uint8_t *shown = nullptr, *target = nullptr;
    if (!page_of(pending->presentation->page_a, &shown) || !page_of(pending->presentation->page_b, &target) ||
        shown == target)
        return -1;
    *pending->inputs->frame_page = target;
    return 0;
}

int taxi_ordinary_loading_pending_prepare(taxi_ordinary_loading_pending *pending)
{
    if (!valid(pending) || pending->state != TAXI_LOADING_IDLE)
        return -1;
    taxi_ordinary_loading_pending *p = pending;
    // Marks the record busy while the script runs: calls made on it from inside are refused and a
    // cancel is ignored.
    p->state = TAXI_LOADING_IN_CALL;
    p->deferred = 0;
    mark_prepared(p, TAXI_LOADING_MODE_SCRIPT);
    // final_call is swapped in a copy, so the caller's inputs keep their own handler.
    taxi_ordinary_loading_inputs in = *p->inputs;
    in.final_call = defer_present;
    in.final_user = p;
    const int r = taxi_ordinary_loading_present(p->context, &in);
    mirror_tick(p);
    if (r != 0)
        return fail(p);
    if (p->deferred) {
        p->state = TAXI_LOADING_PREPARED;
        return 0;
    }
    // Reached when the script stops after its clear row because the content is closed; there is
    // nothing to begin, and the record can be prepared again.
    p->state = TAXI_LOADING_IDLE;
    return 1;
}

int taxi_ordinary_loading_pending_prepare_present(taxi_ordinary_loading_pending *pending)
{
    if (!valid(pending) || pending->state != TAXI_LOADING_IDLE)
        return -1;
    mark_prepared(pending, TAXI_LOADING_MODE_CALLER);
    pending->state = TAXI_LOADING_PREPARED;
    pending->deferred = 1;
    return 0;
}

int taxi_ordinary_loading_pending_begin(taxi_ordinary_loading_pending *pending)
{
    if (!valid(pending) || pending->state != TAXI_LOADING_PREPARED)
        return -1;
    taxi_ordinary_loading_pending *p = pending;
    if (p->pre_wait) {
        p->state = TAXI_LOADING_IN_CALL;
        const int r = p->pre_wait(p->pre_wait_user, p->host_time);
        // The callback may have altered the record, so state and pointers are checked again before
        // use.
        if (r != 0 || p->state != TAXI_LOADING_IN_CALL || !valid(p))
            return fail(p);
    }
    mirror_tick(p);
    // The record is handed over as the user pointer of serve_site and must stay at this address
    // until poll finishes or it is cancelled.
    const int r = taxi_host_presentation_pending_begin(&p->pending_presentation, p->host_time, p->presentation,
                                                       p->frame_wait, serve_site, p);
    if (r < 0)
        return fail(p);
    p->state = TAXI_LOADING_WAITING;
    return 0;
}

int taxi_ordinary_loading_pending_poll(taxi_ordinary_loading_pending *pending)
{
    if (!valid(pending) || pending->state != TAXI_LOADING_WAITING)
        return -1;
    taxi_ordinary_loading_pending *p = pending;
    mirror_tick(p);
    // serve_site runs inside this call; in this state an input callback that polls again is
    // refused and one that cancels has no effect.
    p->state = TAXI_LOADING_IN_CALL;
    const int r = taxi_host_presentation_pending_poll(&p->pending_presentation);
    // Written before the mirror call and before the failure test, so the font record holds the
    // presentation's tick on each outcome.
    p->owner->owner->fonts->word = p->presentation->tick;
    mirror_tick(p);
    if (r < 0)
        return fail(p);
    if (r == 0) {
        p->state = TAXI_LOADING_WAITING;
        return 0;
    }
    publish(p);
    p->state = TAXI_LOADING_IDLE;
    return 1;
}

void taxi_ordinary_loading_pending_cancel(taxi_ordinary_loading_pending *pending)
{
    // Idle has nothing to cancel, and inside a call the running function still uses the pending
    // presentation and sets the state itself afterwards.
    if (!pending || pending->state == TAXI_LOADING_IDLE || pending->state == TAXI_LOADING_IN_CALL)
        return;
    taxi_host_presentation_pending_cancel(&pending->pending_presentation);
    pending->state = TAXI_LOADING_FAILED;
}
