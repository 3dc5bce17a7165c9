/*
 * Runs the window from its set-up to the end of the run, one turn at a time. A turn pumps audio
 * and messages, asks the pacer whether a frame is due, moves the active mode on, draws, presents
 * and records timings. Simulation time comes from one of two places: drive_clock, fed with the
 * seconds between due turns, or in native elapsed time live_host_time, advanced after the swap by
 * elapsed_step. In the second case live_host_ready passes control back and forth: an update sets
 * it to 1, and a committed presentation clears it so that the next turn updates again. Failures
 * travel up as a sentence, with null for success.
 */
#include "app/run/main_loop.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/fail.h"
#include "app/fixtures/name_fixtures.h"
#include "app/fixtures/previews.h"
#include "app/frame_pacer.h"
#include "app/fullscreen.h"
#include "app/run/audio_smokes.h"
#include "app/run/frontend_loop.h"
#include "app/run/live_frame.h"
#include "app/run/source_path.h"
#include "app/run/tape_end.h"
#include "app/run/window_smokes.h"
#include "app/viewer_camera.h"
#include "audio/audio_frame.h"
#include "audio/audio_host.h"
#include "audio/live_sound.h"
#include "host/clock/clock.h"
#include "host/clock/frame_event.h"
#include "host/clock/frame_wait.h"
#include "host/clock/host_time.h"
#include "host/drive/drive_tick.h"
#include "rules/fares/guidance.h"
#include "sim/vehicle/vehicle_body.h"
#include "host/input/native_input.h"
#include "host/input/xbox.h"
#include "frontend/driver/frontend_driver.h"

// Raised by the quit message and read after the message pump and again after a source path turn.
// Nothing here clears it, so a request made before the loop ends the run at the first check.
uint8_t window_quit_requested = 0;

namespace {

const char stopped_title[] = "Simulation stopped on invalid state - R to respawn";

typedef void (*gl_void_fn)(void);
typedef GLenum (*gl_error_fn)(void);
typedef void (*gl_query_counter_fn)(GLuint, GLenum);
typedef void (*gl_query_u64_fn)(GLuint, GLenum, uint64_t *);
// Own names for the two timer query tokens, because a platform's GL/gl.h may stop at an OpenGL
// version that lacks them.
enum : GLenum { LOOP_GL_TIMESTAMP = 0x8E28, LOOP_GL_QUERY_RESULT = 0x8866 };

// The live 4K check's GL calls and counts.
struct live_4k {
    gl_void_fn finish;
    gl_error_fn get_error;
    gl_query_counter_fn query_counter;
    gl_query_u64_fn query_result;
};

// The cast is unchecked: T must match the real signature of the named function. A failed lookup
// comes back as null, so callers test the pointer before the first call.
template <typename T> T gl_entry(const taxi_platform *p, const char *name)
{
    return reinterpret_cast<T>(taxi_platform_gl_lookup(&p->gl, name));
}

// The loop's own state (locals of the window branch in spirit; kept here
// so that the per-turn work allocates nothing).
struct loop_state {
    taxi_frame_pacer pacer;
    int64_t frequency;
    // Counter value of the last due turn. The next due turn measures its elapsed time from here,
    // so moving it forward drops time.
    int64_t previous_due;
    // Counter value up to which live_host_time has been served. elapsed_step moves it on when it
    // skips the advance too, so skipped time never piles up.
    int64_t host_origin;
    int32_t focus;
    uint32_t revision_seen;
    uint32_t host_rebases;
    // 0 means that an update is owed, 1 that it has been done and the loop waits for the next
    // commit.
    uint8_t live_host_ready;
    taxi_xbox_adapter pads;
    taxi_xbox_pad pad;
    // Null until a title has been set, then points at shown. It tells set_title whether shown
    // holds anything to compare with.
    const char *title;
    char shown[256];        // the title the window shows
    char title_buffer[256]; // the drive's formatted title
    // Performance trace.
    uint32_t perf_frame;
    // Sums over all turns since the last trace row, including turns where no frame was due.
    double pump_ms, pacer_ms;
    int64_t previous_swap;
    int have_previous_swap;
    // Counted by the elapsed clock step and its frame events.
    app_frame_event_counts counts;
};

int64_t counter(const app_run *run) { return run->platform->clock.counter(run->platform->clock.self); }

// Reads 0 without a drive, so gaining or losing a drive with a nonzero revision also looks like a
// reset to the callers.
uint32_t reset_revision(const app_run *run) { return run->drive ? run->drive->host_reset_revision : 0; }

// A frame event's sites on the main loop's elapsed clock: the audio frame,
// the registered VBlank callback (only the do-nothing ones are served) and
// the frame wait's signal.
int elapsed_event_call(void *user, taxi_frame_event_state *, uint32_t site, uint32_t argument)
{
    app_frame_event_counts &c = static_cast<loop_state *>(user)->counts;
    switch (site) {
    case TAXI_FRAME_EVENT_SITE_AUDIO:
        if (audio_live)
            if (const char *s = audio_frame())
                fail(s);
        // Counted whether or not audio is live: this is the number of audio sites passed, not of
        // audio frames made.
        c.audio_ticks += 1;
        return 0;
    case TAXI_FRAME_EVENT_SITE_CALLBACK:
        if (!taxi_frame_event_callback_is_noop(argument))
            return -1;
        c.callbacks += 1;
        return 0;
    case TAXI_FRAME_EVENT_SITE_WAIT_SIGNAL:
        if (taxi_frame_wait_signal(&live_frame_wait) != 0)
            return -1;
        c.wait_signals += 1;
        return 0;
    default:
        return -1;
    }
}

// The elapsed clock's per-frame service: each passed handheld frame is one
// frame event, which plays the VBlank and makes its audio frame.
int elapsed_frame(void *user, uint32_t)
{
    loop_state *l = static_cast<loop_state *>(user);
    taxi_frame_event_state &e = live_frame_event;
    // Asks for exactly the next counter value, so one call here stands for one handheld frame. The
    // loop state travels along as the user pointer for elapsed_event_call.
    if (taxi_frame_event_after_counter(&e, e.counter + 1, elapsed_event_call, l) != 0)
        fail("Recovered native frame event failed.");
    // elapsed_step clears the VBlank bit before it advances the clock, so a bit missing here means
    // that the event did not reach the frame wait.
    if (e.delivered != 1 || !(live_frame_wait.flags & TAXI_FRAME_WAIT_VBLANK_SEEN))
        fail("Native frame event ownership mismatch.");
    l->counts.events += 1;
    l->counts.acknowledged += 1;
    return e.system_flags;
}

// Makes t the new start of both time spans. Called with the turn's now, it turns that turn's
// elapsed time into now - now = 0, so the work of a reset yields no catch-up frames.
void rebase(loop_state *l, int64_t t)
{
    l->previous_due = t;
    l->host_origin = t;
    // A delta of 1 makes the first update after the rebase a single tick, whatever delta was
    // pending before.
    live_host_time.presented.delta = 1;
    live_input_delta = 1;
    l->live_host_ready = 0;
    l->host_rebases += 1;
}

// Whole handheld frames of the driving prototype for this turn.
const char *drive_ticks(app_run *run, loop_state *l, double dt)
{
    // Both clocks end in taxi_drive_tick. Native elapsed time makes at most one call, which covers
    // several ticks at once; drive_clock makes one call of one tick for each whole frame, each
    // followed by its audio frame.
    const app_options &o = *run->options;
    taxi_drive_session *s = run->drive;
    const bool smoke = o.audio_smoke_frames != 0;
    taxi_drive_tick_script script{};
    // A window run of a fixed frame count drives itself: no pad and no
    // keyboard, and with --steer the scripted ticks' throttle and steering.
    script.scripted = smoke && o.script_steer != 0 ? 1 : 0;
    script.steer = o.script_steer;
    script.ticks = 1;
    taxi_xbox_pad pad = l->pad;
    if (smoke)
        taxi_xbox_disconnected(&pad);
    // Taken away for the length of this call and put back at the end. Failures below are therefore
    // kept in a variable and not returned at once: an early return would leave the keyboard off.
    const taxi_platform_window_ops *keyboard = native_keyboard;
    if (smoke)
        native_keyboard = nullptr;
    const char *failure = nullptr;
    if (o.native_elapsed_time) {
        // Without focus or after a simulation error the update stays owed, since live_host_ready
        // is left at 0.
        if (l->focus && !s->simulation_error && l->live_host_ready == 0) {
            // The delta that the last commit handed over: with live_input_delta at 3, one call
            // runs three ticks.
            script.ticks = app_update_ticks(live_input_delta);
            taxi_drive_tick_state state{};
            if (taxi_drive_tick(s, &pad, &script, &state) != 0)
                failure = s->failure ? s->failure : "Driving simulation failed.";
            // The last call's value replaces the earlier one; it is not a sum over the turn.
            run->effect_count = state.effect_requests;
            l->live_host_ready = 1;
            // Counts calls, not ticks: an elapsed update of three ticks adds 1.
            run->live_host_updates += 1;
        }
    } else {
        uint32_t frames = 0;
        // The clock is advanced even when no tick may run, so frames that pass without focus are
        // taken from it and dropped instead of being run in a burst later. dt comes capped and
        // never negative, which keeps the conversion to unsigned in range.
        if (taxi_clock_advance(&drive_clock, static_cast<uint64_t>(dt * 1e9), &frames) != 0)
            failure = "Native clock failed.";
        const bool ticking = (smoke || l->focus) && !s->simulation_error;
        // The error is tested again before each frame, because a tick may raise it and the turn's
        // remaining frames must then not run.
        for (uint32_t i = 0; !failure && ticking && i < frames && !s->simulation_error; ++i) {
            taxi_drive_tick_state state{};
            if (taxi_drive_tick(s, &pad, &script, &state) != 0) {
                failure = s->failure ? s->failure : "Driving simulation failed.";
                break;
            }
            run->effect_count = state.effect_requests;
            run->live_host_updates += 1;
            // One audio frame for each tick keeps sound and simulation in step. A failure here
            // ends the loop through its condition.
            if (audio_live)
                failure = audio_frame();
        }
    }
    native_keyboard = keyboard;
    return failure;
}

// The asset viewer's pad camera.
void viewer_pad(const loop_state *l, double dt)
{
    if (!l->pad.connected)
        return;
    const int32_t x = l->pad.stick_x;
    // Inside the dead zone of 7850 the yaw holds still. The zone is not subtracted, so turning
    // starts at 7850 / 32768 * 70, about 16.8 a second, and reaches 70 at full deflection.
    if (x >= 7850 || x <= -7850)
        viewer_camera.yaw += static_cast<float>(dt * (x / 32768.0) * 70.0);
    // Left trigger adds distance, right takes it away, at up to 2 a second; pressed equally they
    // cancel out.
    viewer_camera.distance += static_cast<float>(dt * ((l->pad.left_trigger - l->pad.right_trigger) / 255.0) * 2.0);
}

// The elapsed clock step after the swap at t (native elapsed time).
const char *elapsed_step(app_run *run, loop_state *l, int64_t t, uint32_t revision_at_start)
{
    // A reset made during this turn. Rebasing to t leaves a span of zero for the advance below.
    // The loop still holds the older revision, so it rebases once more at the top of its next turn
    // and host_rebases grows by two.
    if (reset_revision(run) != revision_at_start)
        rebase(l, t);
    // The front end outside its drive holds the host clock at zero, so that
    // a drive starts its elapsed clock afresh.
    if (run->frontend && !app_frontend_elapsed_clock()) {
        taxi_host_time_reset(&live_host_time);
        live_input_delta = 1;
        l->live_host_ready = 0;
        l->host_origin = t;
        return nullptr;
    }
    // Time without focus is skipped: the origin follows each swap, so the return of focus has no
    // backlog to serve.
    if (!l->focus) {
        l->host_origin = t;
        return nullptr;
    }
    // Cleared first, so that the test after the advance tells whether this step passed at least
    // one VBlank. Left set, an old bit would allow a commit with no frame behind it.
    live_frame_wait.flags = static_cast<uint16_t>(live_frame_wait.flags & ~TAXI_FRAME_WAIT_VBLANK_SEEN);
    l->counts.wait_begins += 1;
    const uint64_t ns = app_elapsed_catch_up_ns(t - l->host_origin, l->frequency);
    // Read before the commit, which may replace it. The next update runs with this earlier delta:
    // if 2 is read here and the commit presents 3, live_input_delta becomes 2.
    const int32_t d = live_host_time.presented.delta;
    int32_t frames = 0;
    if (taxi_host_time_advance_serviced(&live_host_time, ns, elapsed_frame, l, &frames) != 0)
        return "Live elapsed clock advance failed.";
    // The pause menu's frozen flag holds the presented delta while paused.
    const uint8_t paused = run->drive ? run->drive->paused : 0;
    int commit = 0;
    if (live_frame_wait.flags & TAXI_FRAME_WAIT_VBLANK_SEEN) {
        // An option of 0 or below counts as one tick.
        const int32_t n = run->options->experimental_update_ticks >= 1 ? run->options->experimental_update_ticks : 1;
        // Negative is a failure, 0 means nothing was presented yet, and above 0 is a commit, which
        // alone makes a new update due.
        commit = taxi_host_time_present_after_ticks(&live_host_time, paused, static_cast<uint32_t>(n));
        if (commit < 0)
            return "Live elapsed presentation clock failed.";
        if (commit > 0) {
            live_input_delta = d;
            l->live_host_ready = 0;
            l->counts.wait_commits += 1;
        }
    }
    // Steps that returned early, for the front end or for lost focus, leave no row. The row holds
    // the delta from before the commit as well as the one after it.
    if (std::FILE *trace = run->options->traces[TRACE_host_time_trace].file) {
        std::fprintf(trace, "%llu %u %d %u %d %u %d %u %llu %u\n", static_cast<unsigned long long>(ns),
                     static_cast<uint32_t>(frames), d, live_host_time.frame_counter, live_host_time.presented.delta,
                     static_cast<uint32_t>(paused), commit, run->live_host_updates, static_cast<unsigned long long>(l->counts.audio_ticks),
                     static_cast<uint32_t>(audio_counters.audio_frames));
        std::fflush(trace);
    }
    // Moved to t even when the span was cut to the catch-up limit: the excess is dropped, not
    // carried into the next step.
    l->host_origin = t;
    return nullptr;
}

void set_title(app_run *run, loop_state *l, const char *title);

// The front end's ticks of a due turn: whole handheld frames of the turn's
// time, or in native elapsed time at the gameplay stage one frame when the
// live host is due; then the title of the stage. *quit when the run was
// asked to end during them.
const char *frontend_ticks(app_run *run, loop_state *l, double dt, bool *quit)
{
    uint32_t frames = 0;
    // In this case drive_clock is not advanced at all; live_host_ready alone decides between one
    // frame and none.
    if (run->options->native_elapsed_time && app_frontend_elapsed_clock()) {
        frames = l->live_host_ready == 0 ? 1u : 0u;
    } else if (taxi_clock_advance(&drive_clock, static_cast<uint64_t>(dt * 1e9), &frames) != 0) {
        return "Startup native clock failed.";
    }
    app_frontend_turn turn{};
    if (const char *s = app_frontend_turn_run(run, &l->pad, frames, l->focus, &l->live_host_ready, &turn))
        return s;
    // Tested before the clock reset and the title, so a run that is ending touches neither.
    if (turn.quit) {
        *quit = true;
        return nullptr;
    }
    // The counter is read afresh after the turn's work, so that the time this work took is missing
    // from the next turn's elapsed time.
    if (turn.clock_reset)
        l->previous_due = counter(run);
    if (l->focus)
        set_title(run, l, app_frontend_stage_title(frontend_live.stage));
    return nullptr;
}

void set_title(app_run *run, loop_state *l, const char *title)
{
    // Setting the title only on a change spares a window call on each turn. A title longer than
    // shown can hold is stored cut short, never compares equal and is set again each time.
    if (!title || !run->startup->window || (l->title && std::strcmp(title, l->shown) == 0))
        return;
    const taxi_platform_window_ops &w = run->platform->window;
    w.set_title(w.self, run->startup->window, title);
    std::snprintf(l->shown, sizeof(l->shown), "%s", title);
    l->title = l->shown;
}

} // namespace

// Zero for a bad frequency or a span that does not run forward. Otherwise count / frequency, so
// 500000 counts at 10000000 a second are 0.05 s before the cap applies.
double app_turn_seconds(int64_t elapsed, int64_t frequency)
{
    if (frequency < 1 || elapsed <= 0)
        return 0;
    const double dt = static_cast<double>(elapsed) / static_cast<double>(frequency);
    const double cap = static_cast<double>(APP_ELAPSED_CATCH_UP_NS) / 1e9;
    return dt > cap ? cap : dt;
}

uint64_t app_elapsed_catch_up_ns(int64_t span, int64_t frequency)
{
    if (frequency < 1 || span <= 0)
        return 0;
    // Worked in double because span * 1e9 would overflow 64 bits from about 9.2e9 counts on. The
    // limit is compared before the conversion back, so the cast gets a value in range.
    const double ns = static_cast<double>(span) * 1e9 / static_cast<double>(frequency);
    return ns >= static_cast<double>(APP_ELAPSED_CATCH_UP_NS) ? APP_ELAPSED_CATCH_UP_NS : static_cast<uint64_t>(ns);
}

// Out of range values are not clamped to the nearer end: 60 stays 60, but 61 gives 1, as do 0 and
// negatives.
int32_t app_update_ticks(int32_t delta) { return delta >= 1 && delta <= 60 ? delta : 1; }

// The first case that fits wins: no drive, a stopped simulation, the plain drive, then the
// diagnostic. Only the diagnostic writes to buffer, and it returns that pointer, so the text lasts
// as long as the caller's buffer.
const char *app_drive_window_title(const app_run *run, char *buffer, size_t size)
{
    if (!run->drive)
        return app_viewer_title;
    const taxi_drive_session *d = run->drive;
    if (d->simulation_error)
        return stopped_title;
    if (!run->options->passenger_diagnostic)
        return app_drive_title;
    if (!buffer || size == 0)
        return app_customer_title;
    const taxi_fare_session &f = d->passenger_scene.session;
    const int32_t destination = d->passenger_scene.pickup.destination_aboard;
    // Null when no valid destination is aboard. The sign is tested before the cast, which would
    // turn a negative index into a huge one.
    const taxi_passenger_asset_destination *entry =
        destination >= 0 && uint32_t(destination) < d->passenger_asset.destinations.size()
            ? &d->passenger_asset.destinations[size_t(destination)]
            : nullptr;
    const taxi_vehicle_body body = taxi_vehicle_body_of(&d->car);
    const int32_t distance = taxi_destination_distance(destination, entry, body.position.x, body.position.z);
    // Each arrow step spans 128 angle units, so an angle of 640 shows as 5. Negative angles all
    // show as -1.
    const int32_t arrow = d->guidance_angle < 0 ? -1 : d->guidance_angle >> 7;
    // Clocks are divided by 60 to show whole units, so 3599 reads 59. Cents are padded to two
    // digits, and text past size is cut off.
    std::snprintf(buffer, size,
                  "Fare diagnostic | Time %d | Trip %d | Paid %d.%02d | Pending %d.%02d | Destination %d / distance "
                  "%d / arrow %d | %s",
                  f.main_clock / 60, f.trip.clock / 60, f.money.dollars, f.money.cents, f.money.pending_dollars,
                  f.money.pending_cents, destination, distance, arrow,
                  f.main_expired ? "Time expired - R to reset" : "R: reset");
    return buffer;
}

// Returns 1 only when the line was written. A missing service or a failed query gives 0 and prints
// nothing, and the caller carries on either way.
int app_display_diagnostic(const taxi_platform_window_ops *w, taxi_platform_window *window, std::FILE *out)
{
    if (!w || !out || !w->monitor_info || !w->display_mode)
        return 0;
    taxi_platform_monitor monitor{};
    taxi_platform_display_mode mode{};
    if (w->monitor_info(w->self, window, &monitor) != 0 || w->display_mode(w->self, window, &mode) != 0)
        return 0;
    // Ends the name inside its array whatever the query filled in, since the print below reads up
    // to a terminator.
    monitor.name[sizeof monitor.name - 1] = 0;
    std::fprintf(out, "DISPLAY DIAGNOSTIC: monitor%s desktop%lux%lu refresh%luHz; reported mode, not measured scanout.\n",
                 monitor.name, static_cast<unsigned long>(mode.width), static_cast<unsigned long>(mode.height),
                 static_cast<unsigned long>(mode.refresh_hz));
    std::fflush(out);
    return 1;
}

// Returns null for a normal end, else the sentence. finished becomes 1 only when source_checks
// ends the run, and the result may then still be a sentence. Failure returns leave at once and
// skip the closing steps after the loop.
const char *app_window_branch(app_run *run, int *finished)
{
    *finished = 0;
    const taxi_platform *p = run->platform;
    const taxi_platform_window_ops &w = p->window;
    app_options &o = *run->options;
    taxi_platform_window *window = run->startup->window;
    if (!window)
        return "Window creation failed.";
    // Static, so it would keep the values of an earlier call; the assignment below gives each call
    // a fresh state.
    static loop_state l;
    l = loop_state{};
    app_window_smoke_begin(&window_smoke, &o);

    // Set-up: show the window, fullscreen, the pacer, the audio. The live
    // 4K check keeps its window hidden unless it is asked to show it.
    if (o.live_4k_render_check) {
        const bool visible = o.visible_4k_render_check != 0;
        w.show(w.self, window, visible ? TAXI_SW_SHOWNOACTIVATE : TAXI_SW_HIDE);
        taxi_platform_rect client{};
        w.client_rect(w.self, window, &client);
        const int actual = w.is_visible(w.self, window);
        std::printf("4K WINDOW CONTROL: requested%s actual_visible%d client%ldx%ld; no monitor scanout claim.\n",
                    visible ? "visible" : "hidden", actual, static_cast<long>(client.right),
                    static_cast<long>(client.bottom));
        std::fflush(stdout);
        // The check must run in the visibility it was asked for, so a hidden window that shows
        // fails just like a visible one that does not.
        if ((actual != 0) != visible)
            return "4K window visibility control failed.";
    } else {
        w.show(w.self, window, TAXI_SW_SHOW);
    }
    if (o.initial_fullscreen)
        fullscreen_toggle(&w, window);
    presentation_clock = p->clock;
    if (frame_pacer_start(&l.pacer, &p->clock) != 0)
        return "Native frame pacer setup failed.";
    // Needed before the loop; this is why the pacer is started here already and then again after
    // the slow set-up.
    l.frequency = l.pacer.counter_frequency;
    if (o.audio_smoke_frames != 0)
        app_display_diagnostic(&w, window, stdout);
    native_keyboard = &p->window;
    l.pads.pads = &p->pads;
    l.pads.current = 4;
    // Set before the audio set-up and the front end's start, which both depend on it.
    run->frontend = static_cast<uint8_t>(app_frontend_interactive(&o));
    if (o.drive_mode || run->frontend) {
        // The services must be in place before native_audio_initialize runs. With neither a drive
        // nor the front end this audio set-up is skipped.
        native_audio_platform = native_audio_services{&p->files, &p->audio, &p->clock};
        if (const char *s = native_audio_initialize())
            return s;
        if (o.audio_preview && !o.startup_mode)
            recovered_engine_audio = 1;
    }
    if (run_links.reference_driving)
        if (const char *s = run_links.reference_driving(run))
            return s;
    if (run_links.source_profile)
        if (const char *s = run_links.source_profile(run))
            return s;
    if (run->frontend)
        if (const char *s = app_frontend_loop_begin(run))
            return s;

    // The first presented frame of native elapsed time (the cold entry
    // check draws nothing before its entry).
    if (o.native_elapsed_time && !o.source_cold_entry_check_requested) {
        taxi_platform_rect client{};
        w.client_rect(w.self, window, &client);
        if (const char *s = app_frame_draw(run, client.right, client.bottom, 1.0))
            return s;
        if (app_frame_present(run, client.right, client.bottom, nullptr))
            return "Live timing initialization presentation failed.";
    }

    // The pacer again, the loop's clocks, the live host clock and its event.
    if (frame_pacer_start(&l.pacer, &p->clock) != 0)
        return "Native frame pacer setup failed.";
    // Both spans start at the restarted pacer's counter, so neither the set-up nor the first
    // presented frame counts as elapsed time.
    l.previous_due = l.host_origin = l.pacer.start_counter;
    taxi_host_time_reset(&live_host_time);
    live_input_delta = 1;
    live_frame_event = taxi_frame_event_state{};
    if (taxi_frame_event_register(&live_frame_event, 0) != 0)
        return "Native default frame callback setup failed.";
    // Two ways to stop: a nonzero result ends the run as finished, with or without a sentence,
    // while a sentence alone is an ordinary failure.
    if (run_links.source_checks) {
        const char *failure = nullptr;
        if (run_links.source_checks(run, &failure) != 0) {
            *finished = 1;
            return failure;
        }
        if (failure)
            return failure;
    }
    if (run_links.parent_boot)
        if (const char *s = run_links.parent_boot(run))
            return s;

    // Loop state.
    l.revision_seen = reset_revision(run);
    // The whole chain of tests is the condition of the ?:, so fixed frame runs and the start-up
    // audio smoke count as focused even in a background window.
    l.focus = o.audio_smoke_frames != 0 || o.startup_audio_smoke || w.is_foreground(w.self, window) ? 1 : 0;
    // The recording's start is the first pose of the history.
    const bool reference = o.reference_driving_path && run->drive && run_links.reference_commit;
    if (reference && run_links.frame_pose)
        if (const char *s = run_links.frame_pose(run, l.focus))
            return s;
    // Forgets what was shown, so the first title of the loop reaches the window whatever its text.
    l.title = nullptr;
    std::FILE *perf = o.traces[TRACE_performance_trace].file;
    live_4k gl{};
    gl.finish = gl_entry<gl_void_fn>(p, "glFinish");
    gl.get_error = gl_entry<gl_error_fn>(p, "glGetError");
    gl.query_counter = gl_entry<gl_query_counter_fn>(p, "glQueryCounter");
    gl.query_result = gl_entry<gl_query_u64_fn>(p, "glGetQueryObjectui64v");
    const bool check_4k = o.live_4k_render_check != 0;
    const bool async_4k = o.async_4k_render_check != 0;
    const std::vector<uint32_t> &queries = run->startup->gpu_queries;
    // Needs the trace file, both query functions and the query objects; if one is absent the check
    // still runs, without GPU timestamps.
    const bool gpu_timing = perf && gl.query_counter && gl.query_result && !queries.empty();
    // Only the 4K check calls these two, so their absence stops no other run.
    if (check_4k && (!gl.finish || !gl.get_error))
        return "Live4K GPU rendering failed.";
    const uint32_t smoke_frames = o.audio_smoke_frames > 0 ? static_cast<uint32_t>(o.audio_smoke_frames) : 0;
    // The profile screen wins over the name screen, and both give way to the front end and to a
    // drive.
    const bool profile_screen = !run->frontend && !run->drive && app_profile_interactive(&o);
    const bool name_screen = !profile_screen && !run->frontend && !run->drive && app_name_interactive(&o);

    app_window_smoke_loop_begin(&window_smoke, run, window);
    for (;;) {
        // A replayed clock tape ends the run once its last boundary is taken.
        int tape_ended = 0;
        if (const char *s = app_tape_end(run, &tape_ended))
            return s;
        if (tape_ended)
            break;

        // Audio and window messages.
        const int64_t pump_start = perf ? counter(run) : 0;
        // Pumped on every turn, also while no frame is due, so that output keeps being fed between
        // frames.
        if (audio_host && taxi_audio_host_pump(audio_host) < 0)
            return "Native audio output failed.";
        taxi_platform_message m{};
        while (w.peek(w.self, &m)) {
            // Noted and not dispatched. The rest of the queue is still drained, and the test after
            // the pump ends the loop before another frame is drawn.
            if (m.message == TAXI_WM_QUIT)
                window_quit_requested = 1;
            else
                w.dispatch(w.self, &m);
        }
        if (perf)
            l.pump_ms += app_counter_ms(pump_start, counter(run), l.frequency);
        if (window_quit_requested)
            break;
        if (const char *s = app_window_smoke_respawn(&window_smoke, run))
            return s;

        // The handheld-structured path keeps its own time and frames: its
        // turn runs on every loop turn, due or not.
        if (app_source_path_active()) {
            const int32_t focus = smoke_frames != 0 || o.source_frame_smoke || w.is_foreground(w.self, window) ? 1 : 0;
            if (const char *s = app_source_path_turn(run, l.frequency, focus))
                return s;
            if (window_quit_requested)
                break;
        }

        int64_t now = counter(run);
        // A drive reset in native elapsed time: its own work is never
        // counted as elapsed time.
        const uint32_t revision = reset_revision(run);
        if (o.native_elapsed_time && revision != l.revision_seen)
            rebase(&l, now);
        // Kept from before frame_due, which gets the whole pacer and may move its deadline; the
        // lateness must be measured against the deadline that this turn met.
        const uint64_t next_before = l.pacer.next_frame;
        const int64_t pacer_start = perf ? counter(run) : 0;
        const int due = frame_due(&l.pacer, now);
        if (perf)
            l.pacer_ms += app_counter_ms(pacer_start, counter(run), l.frequency);
        // Stored before the due test, so a reset seen on a turn that is not due is not rebased
        // again on the next one.
        l.revision_seen = revision;
        if (due < 0)
            return "Native frame pacer failed.";
        // Back to the pump without touching previous_due, so the next due turn's elapsed time
        // includes this wait.
        if (due == 0)
            continue;
        const double late = app_deadline_late_ms(now, l.pacer.start_counter, l.frequency, next_before);
        if (const char *s = app_window_smoke_live_window(&window_smoke, run, window))
            return s;
        const int64_t elapsed = now - l.previous_due;
        l.previous_due = now;

        // Focus.
        int32_t focus = smoke_frames != 0 || o.startup_audio_smoke || w.is_foreground(w.self, window) ? 1 : 0;
        if (const char *s = app_window_smoke_focus(&window_smoke, run, &focus))
            return s;
        // Acts on the change only. Unlike rebase, this leaves previous_due and host_rebases alone
        // and moves just the elapsed clock's origin, in both directions.
        if (focus != l.focus) {
            if (o.native_elapsed_time) {
                if (focus) {
                    live_host_time.presented.delta = 1;
                    live_input_delta = 1;
                    l.live_host_ready = 0;
                }
                l.host_origin = now;
            }
            // Stops the sound on losing focus and resumes it on return; l.focus takes the new
            // value only after that has worked.
            if (audio_host &&
                (focus ? taxi_audio_host_resume(audio_host) : taxi_audio_host_stop(audio_host)) != 0)
                return "Native focus audio transport failed.";
            l.focus = focus;
        }

        // The active mode.
        taxi_xbox_poll_any(&l.pads, &l.pad);
        const double dt = app_turn_seconds(elapsed, l.frequency);
        // The order decides which mode owns the turn: the source path comes before the front end,
        // and a recording before the live drive.
        if (app_source_path_active()) {
            // The turn above ran this turn's frames.
            if (run->frontend && l.focus)
                set_title(run, &l, app_frontend_stage_title(frontend_live.stage));
        } else if (run->frontend) {
            bool quit = false;
            if (const char *s = frontend_ticks(run, &l, dt, &quit))
                return s;
            if (quit)
                break;
        } else if (reference) {
            // The recording's updates run whatever the focus, and its title stays.
            if (const char *s = run_links.reference_commit(run, l.focus))
                return s;
            // Marks the update as done, since reference_commit has already run it for this turn.
            l.live_host_ready = 1;
        } else if (run->drive) {
            if (const char *s = drive_ticks(run, &l, dt))
                return s;
            set_title(run, &l, app_drive_window_title(run, l.title_buffer, sizeof(l.title_buffer)));
        } else if (name_screen) {
            // The clock moves on without focus too; the screen is given the focus next to the
            // frame count.
            uint32_t frames = 0;
            if (taxi_clock_advance(&drive_clock, static_cast<uint64_t>(dt * 1e9), &frames) != 0)
                return "Name native clock failed.";
            if (const char *s = app_name_interactive_turn(&l.pad, frames, l.focus))
                return s;
        } else if (profile_screen) {
            uint32_t frames = 0;
            if (taxi_clock_advance(&drive_clock, static_cast<uint64_t>(dt * 1e9), &frames) != 0)
                return "Profile native clock failed.";
            if (const char *s = app_profile_interactive_turn(&l.pad, frames, l.focus))
                return s;
        } else {
            viewer_pad(&l, dt);
        }

        // The frame.
        const int64_t prepare = counter(run);
        taxi_platform_rect client{};
        w.client_rect(w.self, window, &client);
        int32_t fw = client.right, fh = client.bottom;
        // Only the drawing size changes here. The present below still gets the client size, which
        // it needs to fit the target into the window.
        if (app_frame_uses_target(run)) {
            fw = run->startup->target_width;
            fh = run->startup->target_height;
        }
        const double alpha = o.native_elapsed_time ? 1.0 : taxi_clock_alpha(&drive_clock);
        size_t query = 0;
        if (check_4k) {
            if (fw != 3840 || fh != 2160)
                return "Live4K framebuffer dimensions changed.";
            if (gpu_timing) {
                // Asynchronous frames each need a pair of their own, as earlier results may still
                // be pending: frame 3 uses queries 6 and 7 and so needs at least 8. The
                // synchronous check waits for every frame and reuses the first pair.
                query = async_4k ? l.perf_frame : 0;
                if ((query + 1) * 2 > queries.size())
                    return "GPU query frame capacity exceeded.";
                gl.query_counter(queries[query * 2], LOOP_GL_TIMESTAMP);
            }
        }
        if (run_links.frame_pose)
            if (const char *s = run_links.frame_pose(run, l.focus))
                return s;
        const int64_t before_draw = counter(run);
        // A minimised window has an empty client area; the draw is then skipped while the rest of
        // the turn goes on.
        if (fw > 0 && fh > 0)
            if (const char *s = app_frame_draw(run, fw, fh, alpha))
                return s;
        const int64_t after_draw = counter(run);
        double gpu_ms = 0;
        if (check_4k) {
            if (gpu_timing)
                gl.query_counter(queries[query * 2 + 1], LOOP_GL_TIMESTAMP);
            // Waits until the GPU is done, which makes the frame count as completed and the
            // timestamps readable below.
            if (!async_4k)
                gl.finish();
            if (gl.get_error() != GL_NO_ERROR)
                return "Live4K GPU rendering failed.";
            run->live_4k_rendered += 1;
            run->live_4k_completed += async_4k ? 0 : 1;
            // Only a finished frame's timestamps are read. An asynchronous frame gets -1, which
            // marks the trace value as not measured.
            if (gpu_timing && !async_4k) {
                uint64_t start = 0, end = 0;
                gl.query_result(queries[0], LOOP_GL_QUERY_RESULT, &start);
                gl.query_result(queries[1], LOOP_GL_QUERY_RESULT, &end);
                // The order is tested before the unsigned subtraction, which would wrap to a huge
                // time. Nanoseconds become milliseconds: 16600000 gives 16.6.
                if (end < start || gl.get_error() != GL_NO_ERROR)
                    return "GPU timestamp query failed.";
                gpu_ms = static_cast<double>(end - start) / 1e6;
            } else if (async_4k) {
                gpu_ms = -1;
            }
        }
        const int64_t after_finish = counter(run);
        // Comes before the present, because a swap leaves the back buffer's contents undefined.
        if (const char *s = app_live_snapshot_take(run, fw, fh))
            return s;
        const int64_t after_checks = counter(run);
        run->stats.update_ms += app_counter_ms(now, prepare, l.frequency);
        // Runs from the end of the update to the end of the checks, so it is wider than the trace
        // row's submit_ms, which covers the draw alone.
        run->stats.submit_ms += app_counter_ms(prepare, after_checks, l.frequency);
        // Filled in by the present, to tell the blit's time from the swap's in the trace.
        int64_t after_blit = 0;
        if (const char *s = app_frame_present(run, client.right, client.bottom, &after_blit))
            return s;
        const int64_t after_swap = counter(run);
        run->presented_frames += 1;

        // The source path keeps its own time and must not be advanced twice. The revision is the
        // one from the start of the turn, so that a reset made during the turn is noticed.
        if (o.native_elapsed_time && !app_source_path_active())
            if (const char *s = elapsed_step(run, &l, after_swap, revision))
                return s;

        const double interval = l.have_previous_swap ? app_counter_ms(l.previous_swap, after_swap, l.frequency) : 0;
        if (perf) {
            app_perf_row row{};
            row.frame = l.perf_frame++;
            row.update_ms = app_counter_ms(now, prepare, l.frequency);
            row.prepare_ms = app_counter_ms(prepare, before_draw, l.frequency);
            row.submit_ms = app_counter_ms(before_draw, after_draw, l.frequency);
            row.gpu_finish_ms = app_counter_ms(after_draw, after_finish, l.frequency);
            row.checks_ms = app_counter_ms(after_finish, after_checks, l.frequency);
            row.swap_ms = app_counter_ms(after_checks, after_swap, l.frequency);
            row.interval_ms = interval;
            row.updates = run->live_host_updates;
            row.gpu_timestamp_ms = gpu_ms;
            row.pre_due_ms = l.have_previous_swap ? app_counter_ms(l.previous_swap, now, l.frequency) : 0;
            row.pump_ms = l.pump_ms;
            row.pacer_call_ms = l.pacer_ms;
            row.deadline_late_ms = late;
            row.blit_cpu_ms = app_counter_ms(after_checks, after_blit, l.frequency);
            row.swap_only_ms = app_counter_ms(after_blit, after_swap, l.frequency);
            app_perf_row_write(perf, &row);
            // The sums start again once their row is out, so each row holds just the turns since
            // the one before.
            l.pump_ms = 0;
            l.pacer_ms = 0;
        }
        const double swap_ms = app_counter_ms(after_checks, after_swap, l.frequency);
        run->stats.swap_wait_ms += swap_ms;
        if (swap_ms > run->stats.largest_swap_ms)
            run->stats.largest_swap_ms = swap_ms;
        // The first frame has no swap before it; its interval of 0 would distort the statistics.
        if (l.have_previous_swap)
            app_frame_stats_interval(&run->stats, interval);
        l.previous_swap = after_swap;
        l.have_previous_swap = 1;

        // The smokes' completion checks: a window run of a fixed frame count
        // ends once it has them all.
        const uint64_t audio_ticks = app_source_path_active() ? app_source_path_audio_ticks() : l.counts.audio_ticks;
        // Carries the size actually drawn, which is the render target's when one is in use.
        app_window_smoke_loop seen{fw, fh, l.host_rebases, l.pacer.missed_frames, audio_ticks};
        int ended = 0;
        if (const char *s = app_window_smoke_end(&window_smoke, run, &seen, &ended))
            return s;
        if (ended)
            break;
        // The front end's audio smokes end once their check has run.
        int smoke_ended = 0;
        if (const char *s = app_audio_smoke_checks(run, &smoke_ended))
            return s;
        if (smoke_ended)
            break;
    }
    // Reached by every break out of the loop, so a quit, the end of a tape and a completed smoke
    // all share this closing.
    app_source_path_loop_end();
    if (run->frontend)
        app_frontend_loop_end(run);
    // Copied before the source path's call, which is handed this same record and would otherwise
    // have its changes overwritten.
    run->frame_events = l.counts;
    app_source_path_frame_events(&run->frame_events);
    return nullptr;
}
