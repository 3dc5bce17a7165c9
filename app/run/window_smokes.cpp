/*
 * Drives the self-ending runs of the main loop and judges them through one shared record,
 * app_window_smoke. The record is filled from the options, given its baselines just before the
 * loop, and then passed to the hooks, which inject window, respawn and focus events by frame
 * count. The end step counts presented frames, and the resize and respawn hooks wait on that
 * count, while the focus hook keeps its own. Each hook returns null to go on or a sentence that
 * stops the run. The injected events are checked against byte copies or counters of the live game
 * state, and their verdicts are printed once the last frame is in.
 */
#include "app/run/window_smokes.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/fullscreen.h"
#include "app/output_folder.h"
#include "app/run/source_path.h"
#include "audio/audio_frame.h"
#include "frontend/screens/credits_live.h"
#include "gpu/render_target.h"

app_window_smoke window_smoke;

namespace {

// The respawn and the focus window, in presented frames.
constexpr uint32_t kRespawnFrame = 120;
// The interval is half open: 120 is the first frame without focus, 180 the first with it again, so
// 60 frames are suspended.
constexpr uint32_t kFocusLost = 120, kFocusBack = 180;
constexpr int32_t kStaleDelta = 11;
constexpr uint32_t kResetWorkMs = 120;

std::FILE *out(const app_window_smoke *s) { return s->out ? s->out : stdout; }

// Byte copies, so that padding the live records carry compares as it was.
void focus_take(app_focus_copy *c, const app_run *run)
{
    std::memcpy(&c->car, &run->drive->car, sizeof c->car);
    std::memcpy(&c->host_time, &live_host_time, sizeof c->host_time);
    std::memcpy(c->channels, audio_channels, sizeof c->channels);
    std::memcpy(&c->music, &music_tracker, sizeof c->music);
    c->audio_frames = audio_counters.audio_frames;
    c->updates = run->live_host_updates;
}

bool focus_held(const app_focus_copy *c, const app_run *run)
{
    // The two counters catch an audio frame or host update that ran and happened to leave the
    // compared records byte for byte the same.
    return std::memcmp(&c->car, &run->drive->car, sizeof c->car) == 0 &&
           std::memcmp(&c->host_time, &live_host_time, sizeof c->host_time) == 0 &&
           std::memcmp(c->channels, audio_channels, sizeof c->channels) == 0 &&
           std::memcmp(&c->music, &music_tracker, sizeof c->music) == 0 && c->audio_frames == audio_counters.audio_frames && c->updates == run->live_host_updates;
}

// Room for the sorted copy of the intervals; the end step clamps its count to APP_INTERVALS before
// using it.
double scratch[APP_INTERVALS];

// The live window smoke's stages: every 60 presented frames, four of them.
constexpr uint32_t kStageFrames = 60, kStages = 4;
constexpr int32_t kResizeWidth = 320, kResizeHeight = 400;

void transition_take(app_transition_copy *c, const app_run *run)
{
    std::memcpy(&c->car, &run->drive->car, sizeof c->car);
    std::memcpy(&c->host_time, &live_host_time, sizeof c->host_time);
}

bool transition_held(const app_transition_copy *c, const app_run *run)
{
    return std::memcmp(&c->car, &run->drive->car, sizeof c->car) == 0 &&
           std::memcmp(&c->host_time, &live_host_time, sizeof c->host_time) == 0;
}

// Stage 0: the window's rectangle for a client area of 320x400 in its own
// style, placed where it stands, without a Z-order change or activation.
int resize(const taxi_platform_window_ops &w, taxi_platform_window *window)
{
    // adjust_rect grows the client rectangle to the outer one, so left and top may turn negative
    // and the size must be taken as a difference: with 8 pixel borders, left -8 and right 328 give
    // a width of 336. The position 0, 0 passed below is ignored because of TAXI_SWP_NOMOVE.
    taxi_platform_rect r{0, 0, kResizeWidth, kResizeHeight};
    if (!w.adjust_rect || !w.style || !w.set_pos || w.adjust_rect(w.self, &r, w.style(w.self, window)) != 0)
        return -1;
    return w.set_pos(w.self, window, 0, 0, r.right - r.left, r.bottom - r.top,
                     TAXI_SWP_NOMOVE | TAXI_SWP_NOZORDER | TAXI_SWP_NOACTIVATE);
}

int restore(const taxi_platform_window_ops &w, taxi_platform_window *window, const taxi_platform_rect &r)
{
    // The saved rectangle is already the outer one, so it goes back without adjust_rect, and this
    // time the position counts too.
    if (!w.set_pos)
        return -1;
    return w.set_pos(w.self, window, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     TAXI_SWP_NOZORDER | TAXI_SWP_NOACTIVATE);
}

} // namespace

// Clears the whole record first, including the report stream, so a caller that wants its own `out`
// must set it afterwards. Without options the record stays zero, which means no smoke.
void app_window_smoke_begin(app_window_smoke *s, const app_options *o)
{
    if (!s)
        return;
    *s = app_window_smoke{};
    if (!o)
        return;
    // The sign is tested before the cast, since -1 would otherwise become 4294967295 frames.
    s->frames = o->audio_smoke_frames > 0 ? static_cast<uint32_t>(o->audio_smoke_frames) : 0;
    s->elapsed = o->native_elapsed_time ? 1 : 0;
    s->credits = o->startup_credits_audio_smoke ? 1 : 0;
    s->respawn = o->respawn_clock_smoke ? 1 : 0;
    s->focus = o->focus_suspend_smoke ? 1 : 0;
    s->live_window = o->window_smoke ? 1 : 0;
    s->tape_replay = o->source_timing_replay_path ? 1 : 0;
}

void app_window_smoke_loop_begin(app_window_smoke *s, const app_run *run, taxi_platform_window *window)
{
    if (!s || !run)
        return;
    // The render target's counters may already hold draws from before the loop, so the end step
    // compares differences from these values, not totals.
    s->draws_before = render_target.draws;
    s->presents_before = render_target.presents;
    const taxi_platform_window_ops &w = run->platform->window;
    if (s->live_window && window && w.window_rect)
        w.window_rect(w.self, window, &s->saved);
}

const char *app_window_smoke_live_window(app_window_smoke *s, const app_run *run, taxi_platform_window *window)
{
    // The thresholds are 60, 120, 180 and 240 presented frames, and one call runs at most one
    // stage. As `presented` grows only in the end step, a run needs more than 240 frames for the
    // last stage to get its turn.
    if (!s || !s->live_window || s->stage >= kStages || s->presented < kStageFrames * (s->stage + 1) || !run ||
        !run->drive)
        return nullptr;
    const taxi_platform_window_ops &w = run->platform->window;
    // The stage is advanced before its work, so a stage that fails is not tried again.
    const uint32_t stage = s->stage++;
    app_transition_copy before{};
    transition_take(&before, run);
    // Kept because the toggle gives no result here; comparing the flag afterwards is how stages 1
    // and 2 learn that it switched.
    const int32_t was_fullscreen = fullscreen;
    if (stage == 0 && resize(w, window) != 0)
        return "Live resize smoke failed.";
    if (stage == 1 || stage == 2)
        fullscreen_toggle(&w, window);
    if (stage == 3 && restore(w, window, s->saved) != 0)
        return "Live window restore failed.";
    // The copy and this comparison enclose just the window calls, with no game frame stepped by
    // this function between them, so a difference points to the transition itself.
    if (!transition_held(&before, run))
        return "Window transition mutated source driving/time state.";
    if ((stage == 1 || stage == 2) && fullscreen == was_fullscreen)
        return "Fullscreen transition did not toggle.";
    taxi_platform_rect client{};
    // A client area without pixels fails at every stage. The exact size is known only for stage 0,
    // since the fullscreen and restored sizes depend on the desktop and the starting window.
    if (!w.client_rect || w.client_rect(w.self, window, &client) != 0 || client.right < 1 || client.bottom < 1)
        return "Live transition client invalid.";
    if (stage == 0 && (client.right != kResizeWidth || client.bottom != kResizeHeight))
        return "Live resize client differs.";
    std::fprintf(out(s),
                 "NATIVE4K LIVE WINDOW: stage%u presentation%u client%ldx%ld fullscreen%d; source state unchanged.\n",
                 stage, s->presented, static_cast<long>(client.right), static_cast<long>(client.bottom),
                 static_cast<int>(fullscreen));
    std::fflush(out(s));
    return nullptr;
}

const char *app_window_smoke_respawn(app_window_smoke *s, app_run *run)
{
    // The test is for at least 120 frames, not exactly 120, so the event still happens if the hook
    // is not called at that count; the flag keeps it to one injection.
    if (!s || !s->respawn || s->respawn_injected || s->presented < kRespawnFrame || !run || !run->drive)
        return nullptr;
    s->respawn_injected = 1;
    // The stale delta goes in before the reset, so that there is a wrong value for the reset and
    // rebase to replace.
    live_host_time.presented.delta = kStaleDelta;
    taxi_drive_session *d = run->drive;
    if (taxi_drive_session_reset(d, nullptr, nullptr) != 0)
        return d->failure ? d->failure : "Original normal session reset failed.";
    // Slow reset work, which the loop's rebase must not count as play.
    const taxi_platform_clock_ops &c = run->platform->clock;
    c.sleep_ms(c.self, kResetWorkMs);
    return nullptr;
}

const char *app_window_smoke_focus(app_window_smoke *s, const app_run *run, int32_t *focus)
{
    // When this smoke is off, *focus is left untouched and the caller's own value stands.
    if (!s || !s->focus || !run || !focus)
        return nullptr;
    // Counts calls of this hook, starting at 0, and goes on counting while there is no drive
    // session.
    const uint32_t f = s->focus_frame++;
    *focus = f >= kFocusLost && f < kFocusBack ? 0 : 1;
    if (!run->drive)
        return nullptr;
    if (f == kFocusLost) {
        focus_take(&s->focus_copy, run);
    } else if (f > kFocusLost && f <= kFocusBack) {
        // Frame 180 is still compared although it has focus again: the hook runs before the caller
        // can act on the returned focus, so the state is what frame 179 left. Frames 121 to 180
        // give 60 matches.
        if (!focus_held(&s->focus_copy, run))
            return "Focus suspension advanced source state.";
        s->focus_unchanged += 1;
    }
    return nullptr;
}

int app_presentation_summarise(const double *intervals, uint32_t count, double *sorted,
                               app_presentation_summary *out)
{
    // A count of 0 must stop here, because the mean divides by it and the maximum reads index
    // count - 1. From 1 up, count x 95 / 100 is below count, so the percentile index is in range.
    if (!intervals || !sorted || !out || count == 0)
        return -1;
    // Sorting works on the copy; the caller's intervals keep their presentation order.
    std::copy(intervals, intervals + count, sorted);
    std::sort(sorted, sorted + count);
    double sum = 0;
    for (uint32_t i = 0; i < count; ++i)
        sum += intervals[i];
    out->mean = sum / count;
    // Index n x 95 / 100: of 20 the largest, of 100 the 96th.
    out->p95 = sorted[static_cast<uint64_t>(count) * 95u / 100u];
    out->max = sorted[count - 1];
    return 0;
}

const char *app_presentation_intervals_write(const taxi_platform_file_ops *files, const char *path,
                                             const double *intervals, uint32_t count)
{
    if (!files || !path || (!intervals && count > 0))
        return "Visible presentation trace open failed.";
    // All rows are gathered in memory and handed over in one write, so a row that fails to format
    // leaves no file behind.
    std::string text = "interval,swap_return_ms\n";
    char row[64];
    for (uint32_t i = 0; i < count; ++i) {
        const int n = std::snprintf(row, sizeof row, "%u,%.6f\n", i, intervals[i]);
        // snprintf returns the length it wanted, so a value of sizeof row or more means a cut row.
        // An interval of 1e60, with its 61 digits, would end here.
        if (n < 0 || static_cast<size_t>(n) >= sizeof row)
            return "Visible presentation trace write failed.";
        text.append(row, static_cast<size_t>(n));
    }
    const int wrote = taxi_platform_file_write_output(files, path, text.data(), text.size());
    // -2 marks a file that could not be opened; other nonzero results are reported as write
    // failures.
    if (wrote == -2)
        return "Visible presentation trace open failed.";
    return wrote != 0 ? "Visible presentation trace write failed." : nullptr;
}

const char *app_window_smoke_end(app_window_smoke *s, app_run *run, const app_window_smoke_loop *loop, int *ended)
{
    if (!s || !run || !loop || !ended)
        return nullptr;
    *ended = 0;
    // Without a frame count nothing is counted either, so `presented` stays 0 and the resize and
    // respawn hooks never reach their thresholds.
    if (s->frames == 0)
        return nullptr;
    s->presented += 1;
    // A replayed clock tape decides the end: the loop goes on to its end.
    if (s->tape_replay)
        return nullptr;
    // A reached goal may end the run before its frame count. The credits' end matters only to the
    // credits smoke.
    const bool goal = (s->credits && credits_live.runtime.ended) || app_source_path_goal_met();
    if (s->presented < s->frames && !goal)
        return nullptr;

    // Draws and presents must both equal the requested count, so a live window run that a goal
    // ends early fails here. The unsigned differences stay right even if a counter wraps.
    if (s->live_window) {
        // Every frame of the loop went through the render target.
        if (s->stage != kStages || fullscreen || render_target.draws - s->draws_before != s->frames ||
            render_target.presents - s->presents_before != s->frames)
            return "Native4K live window smoke incomplete.";
        std::fprintf(out(s), "PASS NATIVE4K LIVE WINDOW: resize/fullscreen/restore during360 gameplay renders, four "
                             "transitions preserved source driving/time state.\n");
    }
    const app_frame_stats &st = run->stats;
    // The clamp keeps the copy and sort within `scratch`, whatever the interval counter has
    // reached.
    const uint32_t n = std::min<uint32_t>(st.interval_count, APP_INTERVALS);
    char path[TAXI_PLATFORM_PATH_CAPACITY];
    const char *relative =
        s->credits ? "reports/credits-presentation-intervals.csv" : "reports/visible-presentation-intervals.csv";
    if (app_output_path(&run->platform->files, relative, path, sizeof path) != 0)
        return "Visible presentation trace open failed.";
    // The file is written before the respawn and focus verdicts, so its measurements remain when
    // one of those fails.
    if (const char *e = app_presentation_intervals_write(&run->platform->files, path, st.intervals, n))
        return e;
    // With no interval recorded the summary fails and its line is skipped, but the work line below
    // is still printed.
    app_presentation_summary sum{};
    if (app_presentation_summarise(st.intervals, n, scratch, &sum) == 0)
        std::fprintf(out(s),
                     "VISIBLE PRESENTATION: %u completed swaps, client%ldx%ld, mean%.3fms p95%.3fms max%.3fms "
                     "maxSwapWait%.3fms; CPU swap-return timing, not scanout proof.\n",
                     s->presented, static_cast<long>(loop->frame_width), static_cast<long>(loop->frame_height),
                     sum.mean, sum.p95, sum.max, st.largest_swap_ms);
    // At least 1, since this call has already counted its frame, so the averages never divide by
    // zero.
    const double frames = s->presented;
    std::fprintf(out(s),
                 "VISIBLE WORK: mean update%.3fms draw-submit%.3fms swap-wait%.3fms; %llu skipped60Hz deadlines. GPU "
                 "work may be charged to swap, CPU timing only.\n",
                 st.update_ms / frames, st.submit_ms / frames, st.swap_wait_ms / frames,
                 static_cast<unsigned long long>(loop->missed_deadlines));
    std::fflush(out(s));
    if (s->elapsed && run->drive && run->drive->simulation_error)
        return "Live elapsed gameplay stopped on invalid state.";
    // Exactly one rebase is wanted: none means the reset went unnoticed by the clock, and more
    // than one means something besides the injected event caused a rebase.
    if (s->respawn) {
        if (!s->respawn_injected || loop->host_rebases != 1)
            return "Respawn clock coverage missing.";
        std::fprintf(out(s),
                     "PASS RESPAWN CLOCK: stale delta11 reset to1, injected120ms reset work excluded, %u host "
                     "rebase; source clock phase retained.\n",
                     loop->host_rebases);
    }
    // Matching copies alone would also pass a game that stayed frozen, so the update count must
    // have grown past the one copied at frame 120.
    if (s->focus) {
        if (s->focus_unchanged != kFocusBack - kFocusLost || run->live_host_updates <= s->focus_copy.updates)
            return "Focus suspension/resume coverage missing.";
        std::fprintf(out(s),
                     "PASS FOCUS SUSPENSION: %u render frames retained taxi, clock, channels and mixer/update "
                     "counts; resumed native gameplay. Controlled host events, not OS focus test.\n",
                     s->focus_unchanged);
    }
    if (s->elapsed)
        std::fprintf(out(s),
                     "LIVE HOST: %u gameplay updates, %llu elapsed audio ticks; presentation commits only after a "
                     "new elapsed tick.\n",
                     run->live_host_updates, static_cast<unsigned long long>(loop->audio_ticks));
    // *ended becomes 1 only after every check has passed. A failed check returns its sentence with
    // *ended still 0, so the caller must look at both.
    std::fflush(out(s));
    *ended = 1;
    return nullptr;
}
