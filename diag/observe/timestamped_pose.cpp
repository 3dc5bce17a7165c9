/*
 * Turns the poses of gameplay updates into one interpolated pose for the frame about to be drawn.
 * prepare_timestamped_pose pushes a pose, stamped with its frame's start, once a new update has
 * run, and files the effects, traffic, panel and other copies under the same ring slot. It then
 * samples the history at the delayed display time and blends effects and heading between the two
 * slots of the resulting bracket. A change of camera or drive, or a clock that went back, empties
 * the history first, so that nothing is blended across the break.
 */
#include "diag/observe/timestamped_pose.h"

#include <cstring>

#include "host/clock/clock.h"
#include "host/drive/drive_session.h"

namespace {

// Dropping the pushed mark makes the next frame that gets as far as the push store its pose even
// if no update has run since. Headings and effect copies stay behind in their slots until a later
// push overwrites them.
void clear_history(diag_timestamped_presentation *s)
{
    taxi_render_pose_clear(&s->history);
    s->pushed = 0;
}

uint64_t slot_time(const taxi_render_history &h, uint64_t slot)
{
    // The walk wraps at 16: with start 14 and count 4 it visits 14, 15, 0 and 1. A slot the ring
    // does not hold gives 0.
    for (uint32_t i = 0; i < h.count; ++i) {
        const taxi_render_history_entry &e = h.entries[(h.start + i) & 15];
        if (e.value == slot)
            return e.time;
    }
    return 0;
}

// The copies a push takes for its ring slot, gathered before the push so
// that one that fails leaves the history as it was.
struct slot_copies {
    taxi_rank_hud_view rank;
    taxi_effect_presentation effects[TAXI_PRESENTED_EFFECTS];
    uint64_t generations[TAXI_PRESENTED_EFFECTS];
};
static_assert(uint32_t(TAXI_PRESENTED_EFFECTS) == uint32_t(TAXI_EFFECT_SLOTS));

// Fills only the caller's local copies, so a failure here has touched no slot. Without a valid
// effect capture the effects stay zeroed, hence not visible, and present_effects skips them.
const char *take_copies(slot_copies *c, const diag_pose_frame *f)
{
    *c = slot_copies{};
    if (f->rank_owner && taxi_rank_hud_snapshot(&c->rank, f->rank_owner) != 0)
        return "Rank presentation snapshot failed.";
    const taxi_drive_session *d = f->drive;
    if (!d || !d->effect_capture.valid)
        return nullptr; // no tick has projected effects since the reset
    const taxi_drive_effect_capture &e = d->effect_capture;
    // The sign is tested before the cast: as a size_t, a count of -1 would become an enormous
    // length.
    if (e.request_count < 0 ||
        taxi_effect_presentation_slots(&e.effects, reinterpret_cast<const taxi_point *>(&e.camera), e.camera.pitch,
                                       e.camera.yaw, e.camera.roll, d->runtime.trig, e.speed, d->effect_requests,
                                       static_cast<size_t>(e.request_count), c->effects) < 0)
        return "Presentation effect cache association failed.";
    std::memcpy(c->generations, e.generations, sizeof c->generations);
    return nullptr;
}

// Called only after the push has succeeded, with the slot worked out before it. The effect copies
// are kept even when there is no frame to hold the others.
void commit_copies(diag_timestamped_presentation *s, uint32_t slot, const slot_copies &c, const diag_pose_frame *f)
{
    std::memcpy(s->effect_history[slot], c.effects, sizeof c.effects);
    std::memcpy(s->effect_generations[slot], c.generations, sizeof c.generations);
    taxi_presented_frame *p = s->frame;
    if (!p)
        return;
    p->rank_history[slot] = c.rank;
    p->turn_guidance_frames[slot] = f->turn_guidance_frame;
    const taxi_drive_session *d = f->drive;
    if (!d)
        return;
    static_assert(sizeof p->traffic_history[0] == sizeof d->traffic_actors);
    static_assert(sizeof p->traffic_submissions[0] == sizeof d->traffic_submissions);
    static_assert(sizeof p->panel_pixels[0] == sizeof d->panel_pixels);
    p->passenger_history[slot] = d->passenger_scene;
    std::memcpy(p->traffic_history[slot], d->traffic_actors, sizeof d->traffic_actors);
    std::memcpy(p->traffic_submissions[slot], d->traffic_submissions, sizeof d->traffic_submissions);
    // The actors are copied either way; a count of 0 is what marks them as not shown.
    p->traffic_counts[slot] = d->traffic_loaded && d->options.traffic_preview ? TAXI_TRAFFIC_ACTORS : 0;
    p->offset_history[slot][0] = d->camera.offsets.zoom;
    p->offset_history[slot][1] = d->camera.offsets.height;
    p->offset_history[slot][2] = d->camera.offsets.distance;
    std::memcpy(p->panel_pixels[slot], d->panel_pixels, sizeof d->panel_pixels);
    p->panel_generations[slot] = d->panel_generation;
    p->guidance_angles[slot] = d->guidance_angle;
    p->cash_history[slot] = d->cash_glyphs;
    p->tip_frames[slot] = static_cast<uint16_t>(d->tip_frame);
}

// Each effect shown by the newer entry, moved along its projection between
// the two entries when both show it from one emission.
void present_effects(diag_timestamped_presentation *s)
{
    const taxi_render_bracket &b = s->presented_bracket;
    const uint32_t older = taxi_presentation_slot(b.a), newer = taxi_presentation_slot(b.b);
    int32_t count = 0;
    for (uint32_t i = 0; i < TAXI_PRESENTED_EFFECTS; ++i) {
        const taxi_effect_presentation &n = s->effect_history[newer][i];
        if (!n.visible)
            continue;
        // Generations are compared whole: the narrower words the
        // interpolation takes say only "same emission" or not.
        const uint64_t go = s->effect_generations[older][i], gn = s->effect_generations[newer][i];
        // Generations 5 and 5 become 1 and 1, the same emission; 4 and 5 become 2 and 1, different
        // ones; 3 and 0 become 1 and 0.
        const uint32_t g_new = gn ? 1 : 0, g_old = go == gn ? g_new : g_new + 1;
        uint8_t moved = 0;
        // Requests are packed from index 0: if only effects 2 and 5 are visible, they land at 0
        // and 1.
        taxi_effect_presentation_interpolate(&s->presented_effect_requests[count], &s->effect_history[older][i], &n,
                                             g_old, g_new, b.fraction, &moved);
        ++count;
        // A bracket with one slot at both ends leaves nothing to move between, so it counts as
        // neither blend nor snap, though the total below includes it.
        if (older != newer)
            ++(moved ? s->effect_blends : s->effect_snaps[0]);
    }
    s->presented_effect_count = count;
    s->effect_snaps[1] += static_cast<uint64_t>(count);
}

} // namespace

uint64_t diag_frame_start_ns(uint32_t frame_counter)
{
    // The product needs 128 bits, since 64 would overflow after about 4.2 million frames. Counter
    // 1 gives 16,742,706 ns.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(frame_counter) * TAXI_CLOCK_FRAME_PHASE >>
                                 TAXI_CLOCK_PHASE_SHIFT);
}

const char *prepare_timestamped_pose(diag_timestamped_presentation *s, const diag_pose_frame *f, std::FILE *trace)
{
    if (!s || !f)
        return "Presentation pose history sample failed.";
    // Both valid marks fall before any later return, so a disabled, orbited or failed frame cannot
    // show the previous pose as its own.
    s->presented_pose_valid = 0;
    if (s->frame)
        s->frame->valid = 0;
    if (!f->enabled)
        return nullptr;
    if (f->orbited) {
        clear_history(s);
        return nullptr;
    }
    // Poses from before a reset, focus change or mode change must not be blended with later ones.
    if (!s->seen_valid || f->reset_revision != s->seen_revision || f->focus != s->seen_focus ||
        f->camera_mode != s->seen_mode) {
        clear_history(s);
        s->seen_valid = 1;
        s->seen_revision = f->reset_revision;
        s->seen_focus = f->focus;
        s->seen_mode = f->camera_mode;
    }
    const uint64_t t = diag_frame_start_ns(f->frame_counter);
    taxi_render_history &h = s->history.history;
    // Several drawn frames may share one update; only the first of them pushes, and the rest just
    // sample at a later time.
    if (h.count == 0 || !s->pushed || f->host_updates != s->seen_updates) {
        // A pose stamped at or after this frame's start belongs to a clock
        // that went back (a reset of the host clock): start again.
        if (h.count > 0 && h.entries[(h.start + h.count - 1) & 15].time >= t)
            clear_history(s);
        // Computed after the possible clear and before the push moves the ring. With 16 entries
        // held, this is the oldest slot.
        const uint32_t slot = (h.start + h.count) & 15;
        slot_copies copies;
        // seen_updates is still unchanged here, so the next frame tries the push again.
        if (const char *failure = take_copies(&copies, f))
            return failure;
        if (taxi_render_pose_push(&s->history, t, &f->pose) != 0)
            return "Presentation pose history rejected timestamp.";
        s->headings[slot] = f->heading;
        commit_copies(s, slot, copies, f);
        s->seen_updates = f->host_updates;
        s->pushed = 1;
    }
    const uint64_t at = t + (f->phase >> TAXI_CLOCK_PHASE_SHIFT);
    // Early in the run the delay can exceed the time passed; the sample then stays at 0 instead of
    // wrapping. At 25,114,059 ns with a delay of 16,742,706 it is 8,371,353.
    const uint64_t sample = at > f->delay_ns ? at - f->delay_ns : 0;
    if (taxi_render_pose_sample(&s->history, sample, &s->presented_pose, &s->presented_bracket) != 0)
        return "Presentation pose history sample failed.";
    s->presented_pose_valid = 1;
    const taxi_render_bracket &b = s->presented_bracket;
    present_effects(s);
    s->presented_motion_heading = taxi_render_angle(s->headings[b.a & 15], s->headings[b.b & 15], b.fraction);
    if (taxi_presented_frame *p = s->frame) {
        p->bracket = b;
        p->pose = s->presented_pose;
        p->motion_heading = s->presented_motion_heading;
        std::memcpy(p->effect_requests, s->presented_effect_requests, sizeof p->effect_requests);
        p->effect_count = s->presented_effect_count;
        p->valid = 1;
    }
    // Seventeen significant digits let the fraction be read back exactly as a double.
    if (trace) {
        const taxi_render_pose &p = s->presented_pose;
        std::fprintf(trace, "%llu %llu %llu %llu %.17g %u %d %d %d %d %d %d %u %u\n",
                     static_cast<unsigned long long>(at), static_cast<unsigned long long>(sample),
                     static_cast<unsigned long long>(slot_time(h, b.a)),
                     static_cast<unsigned long long>(slot_time(h, b.b)), b.fraction, unsigned(b.exact), p.a.x, p.a.y,
                     p.a.z, p.angles[0], p.angles[1], p.angles[2], f->camera_mode, f->host_updates);
        std::fflush(trace);
    }
    return nullptr;
}
