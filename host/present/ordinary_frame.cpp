/*
 * Carries one taxi frame from rendering to a published snapshot in steps, guarded by a state
 * field. Prepare takes an idle frame to prepared, effects may then be drawn over it, begin starts
 * the presentation, and poll is repeated until it returns 1 and the frame is idle again. While
 * presenting, the pause code calls back into frame_work for each site's work. The tick is held in
 * the font record, the presentation and the host time, and they are brought into line around each
 * step. A render or presentation error leaves the frame failed, and prepare refuses a failed
 * frame.
 */
#include "host/present/ordinary_frame.h"

#include <cstring>

#include "display/scene/effect_render.h"

namespace {

// Pointers are tested before anything is read through them, so the order of the checks matters. A
// null effect list passes only with a count of 0.
bool records_ok(const taxi_ordinary_frame *f)
{
    if (!f->presentation_owner || !f->host_time || !f->presentation || !f->frame_wait || !f->pause.runtime ||
        !f->pause.source || !f->pause.prepare || !f->cache || !f->render_extra || !f->session || !f->input_call ||
        !f->snapshot)
        return false;
    if (f->effect_count > TAXI_PRESENT_MAX_SOURCES || (f->effect_count != 0 && !f->effect_sources))
        return false;
    const taxi_ordinary_presentation_owner *o = f->presentation_owner;
    // The font record is required because its word is the tick source that the mirror and the
    // agreement check read.
    if (taxi_ordinary_presentation_owner_validate(o) != 0 || !o->owner->fonts)
        return false;
    return true;
}

void sync_tick(taxi_ordinary_frame *f)
{
    taxi_ordinary_tick_mirror(f->presentation_owner->owner, f->presentation, f->host_time);
}

// The record is whole, and host and presentation agree once the ticks are
// synchronised.
bool frame_ok(const taxi_ordinary_frame *f)
{
    return f && records_ok(f) &&
           taxi_ordinary_tick_agrees(f->presentation_owner->owner, f->host_time, f->presentation) == 0;
}

uint8_t fade_active(const taxi_ordinary_frame *f)
{
    return f->presentation_owner->display->fade->fade.active;
}

// Callback for the presentation's sites: 0 or a helper's own result, and -1 for a site not listed.
// The tick is mirrored before the work so helpers see one value, and again afterwards in case the
// work changed the font record's word.
int frame_work(void *user, taxi_host_time *host, taxi_presentation *p, uint32_t site, uint32_t argument)
{
    taxi_ordinary_frame *f = static_cast<taxi_ordinary_frame *>(user);
    sync_tick(f);
    int r = -1;
    switch (site) {
    case TAXI_PRESENT_SITE_FADE:
    case TAXI_PRESENT_SITE_WAIT_MODE:
    case TAXI_PRESENT_SITE_OBJ_PUBLISH:
        r = taxi_ordinary_presentation_helper(f->presentation_owner, p, site, argument);
        break;
    case TAXI_PRESENT_SITE_INPUT:
        r = f->input_call(f->input_user, host, p, site, argument) == 0 ? 0 : -1;
        break;
    case TAXI_PRESENT_SITE_COPY_FLUSH:
        r = taxi_ordinary_presentation_flush(f->presentation_owner, f->effect_sources, f->effect_count);
        break;
    default:
        break; // the VBlank wait is the pending wait's; nothing else belongs here
    }
    sync_tick(f);
    return r;
}

// Runs only when a poll completes, so the snapshot pairs the finished frame's times with the input
// and delta saved at prepare. The ready mark is set last.
void publish(taxi_ordinary_frame *f)
{
    const taxi_owner *t = f->presentation_owner->owner;
    const taxi_frame_time &h = f->host_time->presented;
    taxi_ordinary_frame_publication *s = f->snapshot;
    s->assets = *t->assets;
    s->palette = *t->ram;
    s->fonts = *t->fonts;
    s->oam = t->transport->image;
    s->last_counter = h.last_counter;
    s->total = static_cast<uint32_t>(h.total);
    s->tick = static_cast<uint32_t>(h.tick);
    s->delta = static_cast<uint32_t>(h.delta);
    s->parity = h.parity;
    s->fields = f->fields;
    s->frame_counter = f->host_time->frame_counter;
    s->delta_at_prepare = f->delta_at_prepare;
    s->publications += 1;
    s->ready = 1;
}

} // namespace

// The font record's word is the source here, overwriting both other ticks. The whole font record,
// not just the tick, is then copied into the palette registration bytes.
void taxi_ordinary_tick_mirror(taxi_owner *owner, taxi_presentation *presentation, taxi_host_time *host_time)
{
    presentation->tick = owner->fonts->word;
    host_time->presented.tick = static_cast<int32_t>(owner->fonts->word);
    std::memcpy(taxi_palette_registration_bytes(owner->table) + TAXI_ORDINARY_REGISTRY_FONTS, owner->fonts,
                sizeof(taxi_fonts));
}

int taxi_ordinary_tick_agrees(const taxi_owner *owner, const taxi_host_time *host_time,
                              const taxi_presentation *presentation)
{
    // Works on copies with the tick already mirrored, so the check ignores a stale tick and
    // changes neither record.
    taxi_host_time host = *host_time;
    taxi_presentation p = *presentation;
    p.tick = owner->fonts->word;
    host.presented.tick = static_cast<int32_t>(p.tick);
    return taxi_host_presentation_owner_validate(&host, &p);
}

// A refused call returns -1 and leaves the state alone; a failed render moves the frame to failed.
int taxi_ordinary_frame_prepare(taxi_ordinary_frame *frame, const taxi_ordinary_frame_input *input)
{
    if (!input || !frame_ok(frame) || frame->state != TAXI_ORDINARY_IDLE || input->mode > TAXI_ORDINARY_MODE_MAX ||
        input->count >= TAXI_ORDINARY_FRAMES)
        return -1;
    taxi_ordinary_frame *f = frame;
    f->state = TAXI_ORDINARY_WORKING;
    sync_tick(f);
    // Kept by value because publish reads these fields long after the caller's input may be gone.
    f->fields = *input;
    f->delta_at_prepare = static_cast<uint32_t>(f->host_time->presented.delta);
    taxi_ordinary_presentation_owner *o = f->presentation_owner;
    taxi_owner *t = o->owner;
    const taxi_ordinary_frame_input &in = f->fields;
    const taxi_display_part *d = o->display;
    int r = taxi_render_owned(t, o->copies, o->transfers, &f->render_output, f->cache, in.count, in.mode,
                              in.load_now, in.upper_bank, in.half0, in.half1, in.scale, in.double_value,
                              in.direction_a, in.direction_b, d->motion_width, d->motion_height, in.mosaic);
    if (r >= 0) {
        taxi_transfer_request tail{};
        r = taxi_render_tail_owned(t->table, t->ram, &tail, t->image, t->image_size, f->session, fade_active(f),
                                   f->delta_at_prepare, &f->render_output, f->render_extra);
        // The output pair is replaced only when the tail reports a positive result. On 0 the
        // earlier pair stays and the prepare still succeeds.
        if (r > 0) {
            f->outputs[0] = f->render_output;
            f->outputs[1] = tail;
        }
    }
    f->state = r >= 0 ? TAXI_ORDINARY_PREPARED : TAXI_ORDINARY_FAILED;
    return r >= 0 ? 0 : -1;
}

// Must come between prepare and begin. Effects are drawn in array order; the first failure stops
// the loop and fails the frame, with the earlier effects already drawn.
int taxi_ordinary_frame_effects(taxi_ordinary_frame *frame, const taxi_effect_request *effects, size_t count)
{
    if (!frame_ok(frame) || frame->state != TAXI_ORDINARY_PREPARED || count > TAXI_ORDINARY_EFFECTS ||
        (count != 0 && !effects))
        return -1;
    taxi_owner *t = frame->presentation_owner->owner;
    for (size_t i = 0; i < count; ++i) {
        const int r =
            taxi_effect_render_owned(t, &effects[i], 0, 0, TAXI_ORDINARY_EFFECT_PRIORITY, &frame->effect_scratch);
        if (r < 0) {
            frame->state = TAXI_ORDINARY_FAILED;
            return -1;
        }
    }
    return 0;
}

int taxi_ordinary_frame_begin(taxi_ordinary_frame *frame)
{
    if (!frame_ok(frame) || frame->state != TAXI_ORDINARY_PREPARED)
        return -1;
    taxi_ordinary_frame *f = frame;
    sync_tick(f);
    const int r = taxi_pause_presentation_pending_begin(&f->pause_pending, f->host_time, f->presentation,
                                                        f->frame_wait, &f->pause, fade_active(f),
                                                        f->presentation_owner->display->motion_width, frame_work, f);
    // Even a positive result only moves the frame to waiting; publishing is left to poll.
    f->state = r >= 0 ? TAXI_ORDINARY_WAITING : TAXI_ORDINARY_FAILED;
    return r;
}

// Returns 1 when the frame is published, 0 while still waiting, -1 on refusal or failure.
int taxi_ordinary_frame_poll(taxi_ordinary_frame *frame)
{
    if (!frame_ok(frame) || frame->state != TAXI_ORDINARY_WAITING)
        return -1;
    taxi_ordinary_frame *f = frame;
    sync_tick(f);
    // While the state is working, a callback that re-enters prepare, effects, begin, poll or
    // cancel on this frame is turned away.
    f->state = TAXI_ORDINARY_WORKING;
    const int r = taxi_pause_presentation_pending_poll(&f->pause_pending);
    // The tick flows the other way here: the presentation may have advanced it, and without this
    // copy the next mirror would put the old value back.
    f->presentation_owner->owner->fonts->word = f->presentation->tick;
    if (r < 0) {
        f->state = TAXI_ORDINARY_FAILED;
        return -1;
    }
    if (r == 0) {
        f->state = TAXI_ORDINARY_WAITING;
        return 0;
    }
    publish(f);
    f->state = TAXI_ORDINARY_IDLE;
    return 1;
}

// Null until the first publication. The pointer is to the frame's own snapshot record, which the
// next completed poll overwrites, so copy what must last longer.
const taxi_ordinary_frame_publication *taxi_ordinary_frame_published(const taxi_ordinary_frame *frame)
{
    if (!frame || !frame->snapshot || frame->snapshot->ready != 1)
        return nullptr;
    return frame->snapshot;
}

// Does nothing to an idle or working frame. Otherwise the pending wait is dropped and the frame
// ends as failed, not idle, so it can't be prepared again in that state.
void taxi_ordinary_frame_cancel(taxi_ordinary_frame *frame)
{
    if (!frame)
        return;
    const uint8_t s = frame->state;
    if (s != TAXI_ORDINARY_PREPARED && s != TAXI_ORDINARY_WAITING && s != TAXI_ORDINARY_FAILED)
        return;
    taxi_pause_presentation_pending_cancel(&frame->pause_pending);
    frame->state = TAXI_ORDINARY_FAILED;
}
