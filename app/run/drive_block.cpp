/*
 * Steps an already loaded drive session through a fixed number of ticks, with optional hooks
 * around each one. The block's loop calls app_drive_scripted_tick, which builds fresh input for a
 * single tick, while the session carries the result from tick to tick. A sentence from a hook or a
 * failed tick ends the block at once, so the report comes only after a run without errors.
 */
#include "app/run/drive_block.h"

#include <cstdio>

#include "host/drive/drive_tick.h"
#include "host/input/xbox.h"

const char *app_drive_block(app_run *run)
{
    taxi_drive_session *s = run->drive;
    if (!s)
        return nullptr;
    const app_options &o = *run->options;
    const int32_t n = o.scripted_ticks;
    // The drive mode is tested again before each tick, while n stays fixed. With a count of 0 or
    // less no tick runs, but the after_ticks hook and the report still do.
    for (int32_t c = 0; c < n && o.drive_mode; ++c) {
        if (run_links.before_tick)
            if (const char *f = run_links.before_tick(run, c))
                return f;
        taxi_drive_tick_state state{};
        if (app_drive_scripted_tick(run, &state) != 0)
            return s->failure ? s->failure : "Driving simulation failed.";
        // Holds the latest tick's requests, not a sum, and is stored first so that after_tick can
        // read it from the run.
        run->effect_count = state.effect_requests;
        if (run_links.after_tick)
            if (const char *f = run_links.after_tick(run, c))
                return f;
    }
    if (run_links.after_ticks)
        if (const char *f = run_links.after_ticks(run))
            return f;
    // The latched error ends the run even when each tick returned 0.
    if (s->simulation_error)
        return "Driving simulation failed.";
    app_drive_report(run, stdout);
    return nullptr;
}

int app_drive_scripted_tick(app_run *run, taxi_drive_tick_state *state)
{
    if (!run || !run->drive || !run->options || !state)
        return -1;
    taxi_drive_tick_script script{};
    script.scripted = 1;
    script.steer = run->options->script_steer;
    script.ticks = 1;
    taxi_xbox_pad pad;
    taxi_xbox_disconnected(&pad);
    *state = taxi_drive_tick_state{};
    return taxi_drive_tick(run->drive, &pad, &script, state) != 0 ? -1 : 0;
}

void app_drive_report(const app_run *run, std::FILE *out)
{
    const taxi_drive_session *s = run->drive;
    const taxi_point &p = s->car.motion.position;
    std::fprintf(out, "Native driving prototype: %d scripted ticks; position %d,%d,%d; speed %d. Camera/size provisional.\n",
                 run->options->scripted_ticks, p.x, p.y, p.z, s->car.motion.speed);
    if (run->options->traffic_preview)
        std::fprintf(out,
                     "TRAFFIC PREVIEW: %u successful spawns, %u ticks with projected submissions; counter%u; source "
                     "RNG/audio and world occlusion incomplete.\n",
                     static_cast<uint32_t>(s->traffic_spawned), static_cast<uint32_t>(s->traffic_visible_frames),
                     s->traffic_counter);
}
