/*
 * Draws the loading screen from inside a synchronous drive load. app_loading_drive hands observe
 * to the load; each reported customer goes on to taxi_loading_observe, whose hooks pump messages,
 * wait for a deadline, present a frame and produce audio. load_loading_preview must have succeeded
 * first, since present draws from the textures and sources it keeps. Failures travel as sentences,
 * with null for success, while a quit seen by pump is a flag and not a failure.
 */
#include "app/loading_live.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "app/frame_pacer.h"
#include "audio/audio_frame.h"

// pacer_of casts the work's raw bytes to a pacer, so a pacer that outgrows them or needs more than
// 8-byte alignment stops the build.
static_assert(sizeof(taxi_frame_pacer) <= sizeof(taxi_loading_work::pacer));
static_assert(alignof(taxi_frame_pacer) <= 8);

namespace {

void print(const app_loading_live *live, const char *line)
{
    if (live->print)
        live->print(line);
}

// Valid once app_loading_drive has constructed the pacer in these bytes.
taxi_frame_pacer *pacer_of(taxi_loading_work *work) { return reinterpret_cast<taxi_frame_pacer *>(work->pacer); }

// Hands every queued message to its window; the quit message marks the run
// as ending.
void pump(void *user)
{
    auto *live = static_cast<app_loading_live *>(user);
    const taxi_platform_window_ops &w = live->platform->window;
    taxi_platform_message message{};
    while (w.peek && w.peek(w.self, &message) == 1) {
        if (message.message == TAXI_WM_QUIT) {
            // The quit message is not dispatched, and the loop goes on so that messages behind it
            // still reach their window.
            live->quit = 1;
            continue;
        }
        if (w.dispatch)
            w.dispatch(w.self, &message);
    }
}

int quit_requested(void *user) { return static_cast<app_loading_live *>(user)->quit; }

const char *wait_due(void *user, taxi_loading_work *work)
{
    auto *live = static_cast<app_loading_live *>(user);
    if (!live->pacing)
        return nullptr;
    const taxi_platform_clock_ops &clock = live->platform->clock;
    taxi_frame_pacer *pacer = pacer_of(work);
    // The pacer starts at the first wait, so the time the load spends before that is not measured
    // against deadlines.
    if (!work->pacer_started) {
        if (frame_pacer_start(pacer, &clock) != 0)
            return "Startup loading work phase failed.";
        work->pacer_started = 1;
    }
    // Polls without sleeping; pumping on each turn keeps the window answering. A quit does not cut
    // the wait short.
    for (;;) {
        const int due = frame_due(pacer, clock.counter(clock.self));
        if (due < 0)
            return "Startup loading work phase failed.";
        if (due == 1)
            return nullptr;
        pump(live);
    }
}

const char *present(void *user, const taxi_loading_flow *flow)
{
    auto *live = static_cast<app_loading_live *>(user);
    // A fade level of 40 becomes 31, the highest cap app_loading_upload accepts.
    const int16_t level = static_cast<int16_t>(flow->fade.level > 31 ? 31 : flow->fade.level);
    // An upload redoes the textures, so it is skipped while both values match the last one.
    if (level != live->cap || flow->frame != live->frame)
        app_loading_upload(live, level, flow->frame);
    const taxi_platform_gl_ops &gl = live->platform->gl;
    int32_t width = 0, height = 0;
    if (!gl.drawable_size || gl.drawable_size(gl.self, live->gl, &width, &height) != 0 || width < 1 || height < 1)
        return "Loading preview draw failed.";
    draw_loading_preview(&live->textures, &live->sources, width, height);
    // Waits until the drawing is complete, so that its cost falls before the swap.
    glFinish();
    if (gl.swap && gl.swap(gl.self, live->gl) != 0)
        return "Loading preview draw failed.";
    ++live->rendered;
    return nullptr;
}

// One audio frame per presentation deadline while audio is live, counted
// once produced.
const char *audio_frame_hook(void *user)
{
    if (audio_live != 1)
        return nullptr;
    if (audio_frame())
        return "Loading audio output failed.";
    // app_loading_drive does not clear this count, unlike rendered.
    ++static_cast<app_loading_live *>(user)->audio_frames;
    return nullptr;
}

// The observer of the drive load: the customer count is known once the
// passengers are loaded, at the first record.
void observe(void *user, int pass, uint32_t customer)
{
    auto *live = static_cast<app_loading_live *>(user);
    // The count is read through the pointer here, ahead of taxi_loading_observe, because it may
    // not be known yet when the drive starts.
    if (live->work.records == 0) {
        live->observer.customers = live->customers ? *live->customers : 0;
        if (live->close_check && live->window) {
            const taxi_platform_window_ops &w = live->platform->window;
            w.post(w.self, live->window, TAXI_WM_KEYDOWN, 'R', 1);
            w.post(w.self, live->window, TAXI_WM_CLOSE, 0, 0);
        }
    }
    taxi_loading_observe(&live->observer, pass, customer);
}

} // namespace

const char *load_loading_preview(app_loading_live *live, int16_t cap, uint32_t frame)
{
    if (!live || !live->platform || !live->assets)
        return "Loading asset path failed.";
    if (cap < 0 || cap > 31 || frame >= TAXI_LOADING_FRAMES)
        return "Loading source asset invalid.";
    // A repeated call re-uploads and skips the cache check and the printed line.
    if (live->loaded)
        return app_loading_upload(live, cap, frame);
    std::memset(&live->sources, 0, sizeof live->sources);
    live->sources.backdrop_index = live->backdrop;
    if (const char *s = taxi_loading_sources_load(&live->sources, live->assets, live->explicit_backdrop))
        return s;
    if (const char *s = taxi_loading_textures_create(&live->textures, &live->sources, cap, frame, live->scenery)) {
        // Freed here because loaded is still 0 and app_loading_release would skip them.
        taxi_loading_sources_free(&live->sources);
        return s;
    }
    // Set before the cache check, so that after a failed check app_loading_release still frees
    // textures and sources.
    live->loaded = 1;
    live->cap = cap;
    live->frame = frame;
    if (live->cache_check) {
        const char *pass = nullptr;
        if (const char *s = taxi_loading_cache_check(&live->textures, &live->sources, cap, frame, &pass))
            return s;
        print(live, pass);
        print(live, "\n");
    }
    char line[192];
    std::snprintf(line, sizeof line,
                  "LOADING PREVIEW: original image/font/sprites, bank%d cap%d explicit backdrop%d; diagnostic "
                  "composition, startup work cadence pending.\n",
                  static_cast<int>(frame), static_cast<int>(cap), live->explicit_backdrop ? 1 : 0);
    print(live, line);
    return nullptr;
}

const char *app_loading_upload(app_loading_live *live, int16_t cap, uint32_t frame)
{
    if (!live || !live->loaded || cap < 0 || cap > 31 || frame >= TAXI_LOADING_FRAMES)
        return "Loading source asset invalid.";
    loading_cap_upload(&live->textures, &live->sources, cap, frame);
    live->cap = cap;
    live->frame = frame;
    return nullptr;
}

const char *app_loading_drive(app_loading_live *live, taxi_loading_flow *flow, const uint32_t *customers,
                              app_loading_load load, void *user)
{
    if (!live || !flow || !customers || !load)
        return "Startup loading work observations failed.";
    std::memset(&live->work, 0, sizeof live->work);
    // Must follow the memset, which would otherwise wipe the constructed pacer.
    new (live->work.pacer) taxi_frame_pacer{};
    live->customers = customers;
    live->flow = flow;
    live->rendered = 0;
    taxi_loading_hooks hooks{};
    hooks.user = live;
    hooks.pump = pump;
    hooks.quit_requested = quit_requested;
    hooks.wait_due = wait_due;
    hooks.present = present;
    hooks.audio_frame = live->audio ? audio_frame_hook : nullptr;
    live->observer = taxi_loading_observer{&live->work, flow, 0, hooks, nullptr};
    const char *failure = load(user, observe, live);
    // The observer's sentence goes before the load's, which may merely follow from it.
    if (live->observer.failure)
        return live->observer.failure;
    if (failure)
        return failure;
    if (taxi_loading_work_check(&live->work, *customers, live->quit) != 0)
        return "Startup loading work observations failed.";
    char line[192];
    std::snprintf(line, sizeof line,
                  "STARTUP LOADING WORK: %u actual records, %u source presentation events, final bank%u; %u actual "
                  "work renders.\n",
                  static_cast<unsigned>(live->work.records), static_cast<unsigned>(live->work.events),
                  static_cast<unsigned>(live->work.bank), static_cast<unsigned>(live->rendered));
    print(live, line);
    if (live->work.pacer_started) {
        const taxi_frame_pacer *pacer = pacer_of(&live->work);
        const taxi_platform_clock_ops &clock = live->platform->clock;
        // 25,000,000 counts at a frequency of 10,000,000 give 2.5 seconds; a frequency of 0 or
        // less gives 0.0 instead of a bad division.
        const double seconds = pacer->counter_frequency > 0
                                   ? static_cast<double>(clock.counter(clock.self) - pacer->start_counter) /
                                         static_cast<double>(pacer->counter_frequency)
                                   : 0.0;
        std::snprintf(line, sizeof line,
                      "STARTUP LOADING PACING: %.3f seconds, %llu skipped deadlines; CPU presentation timing, not "
                      "monitor scanout.\n",
                      seconds, static_cast<unsigned long long>(pacer->missed_frames));
        print(live, line);
    }
    return nullptr;
}

void app_loading_release(app_loading_live *live)
{
    if (!live || !live->loaded)
        return;
    taxi_loading_textures_release(&live->textures);
    taxi_loading_sources_free(&live->sources);
    // Makes a second release do nothing and lets a later load start afresh.
    live->loaded = 0;
}
