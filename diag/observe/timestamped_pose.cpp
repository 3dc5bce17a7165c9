#include "diag/observe/timestamped_pose.h"

#include "host/clock/clock.h"

namespace {

void clear_history(diag_timestamped_presentation *s)
{
    taxi_render_pose_clear(&s->history);
    s->pushed = 0;
}

uint64_t slot_time(const taxi_render_history &h, uint64_t slot)
{
    for (uint32_t i = 0; i < h.count; ++i) {
        const taxi_render_history_entry &e = h.entries[(h.start + i) & 15];
        if (e.value == slot)
            return e.time;
    }
    return 0;
}

} // namespace

uint64_t diag_frame_start_ns(uint32_t frame_counter)
{
    return static_cast<uint64_t>(static_cast<unsigned __int128>(frame_counter) * TAXI_CLOCK_FRAME_PHASE >>
                                 TAXI_CLOCK_PHASE_SHIFT);
}

const char *prepare_timestamped_pose(diag_timestamped_presentation *s, const diag_pose_frame *f, std::FILE *trace)
{
    if (!s || !f)
        return "Presentation pose history sample failed.";
    s->presented_pose_valid = 0;
    if (!f->enabled)
        return nullptr;
    if (f->orbited) {
        clear_history(s);
        return nullptr;
    }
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
    if (h.count == 0 || !s->pushed || f->host_updates != s->seen_updates) {
        // A pose stamped at or after this frame's start belongs to a clock
        // that went back (a reset of the host clock): start again.
        if (h.count > 0 && h.entries[(h.start + h.count - 1) & 15].time >= t)
            clear_history(s);
        const uint32_t slot = (h.start + h.count) & 15;
        if (taxi_render_pose_push(&s->history, t, &f->pose) != 0)
            return "Presentation pose history rejected timestamp.";
        s->headings[slot] = f->heading;
        s->seen_updates = f->host_updates;
        s->pushed = 1;
    }
    const uint64_t at = t + (f->phase >> TAXI_CLOCK_PHASE_SHIFT);
    const uint64_t sample = at > f->delay_ns ? at - f->delay_ns : 0;
    if (taxi_render_pose_sample(&s->history, sample, &s->presented_pose, &s->presented_bracket) != 0)
        return "Presentation pose history sample failed.";
    s->presented_pose_valid = 1;
    const taxi_render_bracket &b = s->presented_bracket;
    s->presented_motion_heading = taxi_render_angle(s->headings[b.a & 15], s->headings[b.b & 15], b.fraction);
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
