/*
 * Connects the end-of-run chain to the running drive and to its results and name-entry screens.
 * Installing fills end_run_live with loaders, music, settings and fade links, and hooks chain_tick
 * into the session, so the drive's end-of-run tick advances the chain. The draw entries read the
 * chain's state and cannot report errors themselves; they leave a sentence in draw_failure, which
 * chain_tick returns as a failed tick.
 */
#include "app/end_run_links.h"

#include <cstdio>
#include <string>

#include "audio/audio_frame.h"
#include "audio/music_tracker.h"
#include "frontend/driver/frontend_driver.h"
#include "frontend/menus/native_settings.h"
#include "frontend/screens/end_of_run.h"
#include "frontend/screens/name_entry_screen_gl.h"
#include "frontend/screens/results_screen_gl.h"

namespace {

// Both screens keep a pointer into this string, so it must outlive them, and changing it means
// setting their paths again.
std::string executable;
taxi_drive_art_files disk_files;
// A draw's failure, kept until the next tick ends the run with it (a draw
// entry has no way to end the run itself).
const char *draw_failure;

void print_line(void *, const char *line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// The first load prints what the screen starts from: a fresh run's results.
const char *results_load(void *)
{
    // Read before the load so that the zero-money start and the diagnostic line belong to the
    // first load. Later calls must not reset the result state, which may hold a real run by then.
    const bool first = !results_screen_live.loaded;
    if (const char *s = load_results_preview(&results_screen_live))
        return s;
    if (first) {
        taxi_results_state_begin_money(&end_run_live.result_state, 0, 0);
        char line[192];
        std::snprintf(line, sizeof line,
                      "RESULTS DIAGNOSTIC: original fresh-session zero earnings, customers0/class8/rank99; tick0 "
                      "phase%u. GL affine approximation; gameplay transition pending.\n",
                      static_cast<unsigned>(end_run_live.result_state.stage));
        print_line(nullptr, line);
    }
    return nullptr;
}
const char *results_cap(void *, int16_t cap) { return result_snapshot_cap(&results_screen_live, cap); }
const char *name_load(void *, const taxi_name_sources **sources)
{
    const bool first = !name_screen_live.loaded;
    if (const char *s = load_name_ring_preview(&name_screen_live))
        return s;
    if (first)
        print_line(nullptr, "NAME RING DIAGNOSTIC: original background/layout/characters, selection/flight with "
                            "original labels and panels; input/save screen pending. GL affine approximation.\n");
    *sources = &name_screen_live.sources;
    return nullptr;
}
// The upload has no result to pass on, so this hook always reports success.
const char *name_cap(void *, int16_t cap)
{
    name_upload_cap(&name_screen_live, cap);
    return nullptr;
}

// The user pointer is the drive session that the install stored in the chain. The fade hook is
// looked up on each call, so one set after the install is still used, and a session without it
// just skips the fade.
void city_fade_step(void *user, int32_t ticks)
{
    const taxi_drive_frontend_hooks &fe = static_cast<taxi_drive_session *>(user)->hooks.frontend;
    if (fe.city_fade_tick)
        fe.city_fade_tick(fe.user, 0, ticks);
}

void music_stop(void *) { taxi_music_playback(&music_tracker, 0); }

int chain_tick(void *, const taxi_xbox_pad *pad, int32_t ticks, const char **failure)
{
    // The failure is not cleared here, so each further tick fails too until a new install, a new
    // session or a release resets it. The chain does not advance meanwhile.
    if (draw_failure) {
        *failure = draw_failure;
        return -1;
    }
    return result_live_tick(&end_run_live, pad, ticks, failure);
}

void draw_results(void *, int32_t width, int32_t height)
{
    const taxi_end_run &r = end_run_live;
    const taxi_results_view view{&r.result_state, r.result_customers, r.result_class, r.drive.driver};
    // The first failure is kept; a later one from either screen does not replace it.
    if (const char *s = draw_results_preview(&results_screen_live, &view, width, height); s && !draw_failure)
        draw_failure = s;
}

void draw_name(void *, int32_t width, int32_t height)
{
    const taxi_end_run &r = end_run_live;
    if (const char *s = draw_name_ring(&name_screen_live, &r.name_preview_state, r.name_display_rank, width, height);
        s && !draw_failure)
        draw_failure = s;
}

} // namespace

void app_end_run_install(const char *executable_path, taxi_drive_session *session)
{
    // Assigned before c_str() is taken below, since assigning afterwards could leave both screens
    // with a dangling path.
    executable = executable_path ? executable_path : "";
    disk_files = taxi_drive_art_disk_files();
    draw_failure = nullptr;
    results_screen_live.executable_path = name_screen_live.executable_path = executable.c_str();
    results_screen_live.files = name_screen_live.files = &disk_files;
    taxi_end_run &r = end_run_live;
    r.textures = {nullptr, results_load, results_cap, name_load, name_cap};
    taxi_end_run_drive &d = r.drive;
    // Clears links from an earlier install. When no session is given, the user, fare and fade-step
    // links stay empty.
    d = taxi_end_run_drive{};
    d.print = print_line;
    d.music_stop = music_stop;
    d.music_context = &music_context.authored_order;
    // The chain gets the live settings block itself as bytes, not a copy, so writes through this
    // pointer change native_settings.
    d.save_settings = reinterpret_cast<uint8_t *>(&native_settings);
    d.city_fade = &frontend_live.city_fade;
    if (session) {
        d.user = session;
        d.fare = &session->passenger_scene.session;
        d.city_fade_step = city_fade_step;
        d.driver = session->options.driver;
        // The option is set together with the hook below, which hands the drive's end-of-run tick
        // to chain_tick.
        session->options.endgame_diagnostic = 1;
        session->hooks.frontend.result_live_tick = chain_tick;
    }
    taxi_end_run_reset(&r);
}

void app_end_run_session_begin(uint32_t driver)
{
    // The links made by the install are not set again here. Clearing the draw failure as well
    // keeps an error from the previous drive from ending the new one at its first tick.
    end_run_live.drive.driver = driver;
    taxi_end_run_reset(&end_run_live);
    draw_failure = nullptr;
}

void app_end_run_screens(taxi_frame_screens *screens)
{
    if (!screens)
        return;
    const taxi_end_run &r = end_run_live;
    // The flags are copied at the time of the call, so the composer's view must be refreshed as
    // the chain moves on.
    screens->results_preview = r.results_preview;
    screens->name_live_active = r.name_live_active;
    screens->draw[TAXI_FRAME_RESULTS] = draw_results;
    screens->draw[TAXI_FRAME_NAME_RING] = draw_name;
}

void app_end_run_release()
{
    // Textures go first, then the chain state, and last any failure left over from drawing the
    // released screens.
    taxi_results_screen_release(&results_screen_live);
    taxi_name_screen_release(&name_screen_live);
    taxi_end_run_reset(&end_run_live);
    draw_failure = nullptr;
}
