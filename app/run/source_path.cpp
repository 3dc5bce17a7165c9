/*
 * Plays the game through the frame host, joining the frame loop, the restart flow, real or
 * scripted input and, on request, the menu parent in one heap record. Booting makes that record
 * and binds its links and callbacks; each call of app_source_path_turn then runs one turn, in
 * which the callbacks find the record again through their user pointer. Failures travel back as
 * sentences, except that fade and profile failures are stored, because their callbacks cannot
 * return one to the turn. The reports at the end read the counters of the same record, so they
 * must come before its release.
 */
#include "app/run/source_path.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/credits_links.h"
#include "app/frontend_links.h"
#include "app/run/live_frame.h"
#include "app/run/main_loop.h"
#include "app/run/parent_report.h"
#include "app/run/restart_records.h"
#include "app/run/source_setup.h"
#include "app/run/source_results.h"
#include "app/run/window_smokes.h"
#include "app/startup/capture_links.h"
#include "app/startup/drive_links.h"
#include "audio/audio_frame.h"
#include "common/wrap.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "diag/observe/source_observers.h"
#include "diag/observe/taxi_capture_history.h"
#include "diag/script/lifecycle_pad.h"
#include "diag/tape/source_timing.h"
#include "frontend/driver/frontend_driver.h"
#include "frontend/menus/audio_settings.h"
#include "frontend/menus/native_settings.h"
#include "frontend/menus/pause_menu.h"
#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/credits_live.h"
#include "frontend/screens/loading_gl.h"
#include "frontend/screens/loading_screen.h"
#include "frontend/screens/profile_screen.h"
#include "gpu/render_target.h"
#include "gpu/source_taxi.h"
#include "gpu/world_compose.h"
#include "host/clock/frame_event.h"
#include "host/clock/frame_wait.h"
#include "host/clock/host_time.h"
#include "host/drive/drive_owned.h"
#include "host/drive/drive_services.h"
#include "host/drive/drive_tick.h"
#include "host/input/input.h"
#include "host/input/native_input.h"
#include "host/source/source_frame.h"
#include "rules/fares/fare_session.h"
#include "host/source/source_published.h"
#include "sim/camera/camera.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

// One byte for each pixel of a 240 by 160 frame.
constexpr size_t kPageBytes = 38400;
constexpr uint32_t kMaskA = 1, kMaskStart = 8, kMaskRight = 16, kMaskDown = 128;

// Every record of the path; one per run, on the heap.
struct source_path {
    app_run *run = nullptr;
    // The links below point at the record's other fields, so the record must not be copied or
    // moved once bind has run.
    source_frame_host host{};
    std::unique_ptr<source_restart_state> restart = std::make_unique<source_restart_state>();
    source_restart_links restart_links{};
    source_input_state input{};
    source_frame_loop loop{};
    source_parent parent{};
    app_source_turn turn{};
    std::string assets;
    std::vector<uint8_t> page_a = std::vector<uint8_t>(kPageBytes), page_b = std::vector<uint8_t>(kPageBytes);
    app_restart_records restart_records{};
    // The path's own timer and cache, handed to the restart and the frame host by address.
    int32_t audio_timer = 0;
    uint32_t cache = 0;
    taxi_tail_state tail{};
    // Set to 1 once load_city has bound a city and back to 0 when a menu begins; the turn reads it
    // through a pointer.
    int32_t drive_mode = 0;
    // The input links take bytes, so the phase and the stage are copied here at the start of each
    // turn.
    uint8_t phase_byte = 0, stage_byte = 0, music_byte = 0;
    taxi_published_objects published{};
    // Tells whether the last draw found a published frame; published has no meaning while this is
    // 0.
    uint8_t has_published = 0;
    taxi_xbox_adapter pads{};
    taxi_xbox_pad pad{};
    // Counts the calls of the menu script, which times its key presses by it.
    uint32_t script_frames = 0;
    taxi_drive_start_art start_art{};
    source_lifecycle lifecycle{};
    taxi_lifecycle_pad_state lifecycle_pad{0, -1};
    const char *fade_failure = nullptr; // of the live tick's fade step
    app_source_children children{};
    diag_source_observers observers{}; // the clock tape and the source profile's samples of the frame host
};
// Null until boot has made the record and again after release, so it also serves as the flag that
// the path is active.
std::unique_ptr<source_path> path;
// A profile sentence, kept until the next turn ends the run with it.
const char *profile_failure;

// Most callbacks are registered with the record as their user pointer; one bound with another
// pointer must not use this.
source_path *of(void *user) { return static_cast<source_path *>(user); }
taxi_drive_session *drive() { return app_drive_session(); }

int64_t now(const source_path *p)
{
    const taxi_platform_clock_ops &c = p->run->platform->clock;
    return c.counter(c.self);
}

// --- the frame host's services ---------------------------------------------

// The host's initialisation empties the registry first: the owned
// initialisation registers the ordinary graphics and shared palette again.
// The frame it publishes is gone with it (the host's records start afresh),
// so nothing of it is drawn until the next publication.
int owned_initialize(void *user)
{
    // Cleared before the owner is looked up, so the old frame is dropped even when the
    // initialisation then fails.
    of(user)->has_published = 0;
    taxi_drive_owned *owned = app_drive_owned();
    if (!owned)
        return -1;
    taxi_owned_forget_registration(owned);
    return taxi_drive_owned_initialize_link(owned);
}
int owned_bind(void *) { return taxi_drive_owned_bind_link(app_drive_owned()); }

// A loading child counts as busy even while the restart's own state is idle, and so does any
// restart state other than idle, not just the running one.
int restart_busy(void *user)
{
    const source_restart_state &r = *of(user)->restart;
    return r.state != SOURCE_RESTART_IDLE || r.loading.state != TAXI_LOADING_IDLE ? 1 : 0;
}

void target_bind(void *) { taxi_render_target_bind(&render_target); }

// Null, which is also the sign of success, when there is no live audio.
const char *frame_audio(void *) { return audio_live ? audio_frame() : nullptr; }

void input_reset(void *user) { source_input_reset(&of(user)->input); }

// --- the source input's services -------------------------------------------

void poll_pad(void *user, taxi_xbox_pad *out)
{
    source_path *p = of(user);
    // The last pad is kept in the record as well, where the menu and credits masks use the same
    // storage.
    taxi_xbox_poll_any(&p->pads, &p->pad);
    *out = p->pad;
}

int restart_idle(void *user) { return of(user)->restart->state == SOURCE_RESTART_IDLE ? 1 : 0; }
// The counter is narrowed to the 32 bits that the input script takes, as is the commit count
// below.
uint32_t loading_publications(void *user) { return static_cast<uint32_t>(of(user)->restart->loading_publications); }
uint32_t commits(void *user) { return static_cast<uint32_t>(of(user)->loop.commits); }
uint32_t parent_entries(void *user) { return of(user)->parent.state.entries; }
int menu_returned(void *user) { return of(user)->parent.state.returns > 0 ? 1 : 0; }
// Writes the top class straight into the live fare session, without a fare having earned it.
void set_qualified(void *) { drive()->passenger_scene.session.money.top_class = 1; }

// The lifecycle smoke's script, once the smoke has reset the drive.
void lifecycle_pad(void *user, taxi_xbox_pad *out)
{
    // Gives the script a small view of the game and nothing else. The script's own place is kept
    // in the record between calls, so that each call carries on from the last.
    source_path *p = of(user);
    const source_lifecycle &c = p->lifecycle;
    taxi_lifecycle_view view{};
    // The flags are reduced to 0 or 1 and the counters to 32 bits.
    view.lifecycle = c.state;
    view.start_running = drive()->game_start.active ? 1 : 0;
    view.fade_running = frontend_live.city_fade.active ? 1 : 0;
    view.commits = static_cast<uint32_t>(p->loop.commits);
    view.reset_commits = static_cast<uint32_t>(c.reset_commits);
    *out = taxi_lifecycle_pad(&p->lifecycle_pad, &view);
}

// --- the lifecycle smoke's services ----------------------------------------

uint32_t presented(void *) { return window_smoke.presented; }

const char *lifecycle_reset(void *)
{
    taxi_drive_session *s = drive();
    // The drive's own sentence is preferred, with a general one for a failure that left none.
    if (taxi_drive_session_reset(s, nullptr, nullptr) != 0)
        return s->failure ? s->failure : "Original normal session reset failed.";
    return nullptr;
}

void lifecycle_sleep(void *user, uint32_t ms)
{
    const taxi_platform_clock_ops &c = of(user)->run->platform->clock;
    c.sleep_ms(c.self, ms);
}

// --- the restart's services ------------------------------------------------

const char *restart_advance(void *user, uint32_t site)
{
    // Called from inside the restart, so it steps the host with a fresh counter reading. The
    // frequency is the one that the current turn stored in the loop.
    source_path *p = of(user);
    return source_advance(&p->host, now(p), p->loop.frequency, site);
}

// --- the frame loop's services ---------------------------------------------

// The prototype framing's pull-back of the camera in units of 4096 (0
// without it).
int32_t pullback_units(const source_path *p)
{
    const app_options &o = *p->run->options;
    // The option's units count only while the framing is switched on; both taxi_input and the
    // capture use this, so they agree on the camera.
    return o.prototype_camera_framing ? o.prototype_camera_pullback_units : 0;
}

// Advances the driving simulation for one frame, by the number of updates that the presented delta
// calls for.
const char *tick(void *user, const taxi_xbox_pad *pad, uint32_t *effects)
{
    source_path *p = of(user);
    taxi_drive_session *s = drive();
    // The open pause menu freezes the game: the tick's paused flag is the
    // pause runtime's, which the frame loop's controller keeps.
    s->paused = native_pause.menu.open ? 1 : 0;
    taxi_drive_tick_script script{};
    // The number of updates comes from the host clock's last presented delta, not from a fresh
    // reading of the time.
    script.ticks = app_update_ticks(live_host_time.presented.delta);
    taxi_drive_tick_state state{};
    // A failure that has also set simulation_error does not end the run here; the counters below
    // still advance.
    if (taxi_drive_tick(s, pad, &script, &state) != 0 && !s->simulation_error)
        return s->failure ? s->failure : "Driving simulation failed.";
    // The run keeps the signed count, while the caller gets an unsigned one with anything below
    // zero turned into 0.
    p->run->effect_count = state.effect_requests;
    p->run->live_host_updates += 1;
    *effects = state.effect_requests > 0 ? static_cast<uint32_t>(state.effect_requests) : 0;
    return nullptr;
}

// The taxi projected through the tick's camera view onto the handheld
// screen, and its two halves planned there (from a camera pulled back by
// the prototype framing's units, 4096 to the unit, when it is on).
int taxi_input(void *user, source_frame_taxi *out)
{
    // The result is -1 when the tables are missing or the plan fails, 0 when the taxi has no place
    // on the screen, and 1 when *out was filled. *out is left alone in the first two cases.
    const taxi_drive_session *s = drive();
    const int32_t *trig = s->runtime.trig;
    if (!trig)
        return -1;
    const taxi_camera_view &view = s->view;
    const taxi_vehicle_body body = taxi_vehicle_body_of(&s->car);
    // The point that is projected lies 192 units from the body along y; the position stored below
    // is the body's own.
    const taxi_point point{body.position.x, body.position.y - 192, body.position.z};
    const taxi_point eye{view.x, view.y, view.z};
    taxi_camera_screen screen{};
    // A depth of zero or less is not drawable, and it is told apart from an error.
    if (taxi_camera_project(&screen, &point, &eye, view.pitch, view.yaw, view.roll, 192, trig) != 1 ||
        screen.depth <= 0)
        return 0;
    // The heading holds 4096 units to one table step, turned the other way and wrapped to 4096
    // steps. A heading of 4096 gives -1, which the mask makes 4095; one of 4194304 gives -1024 and
    // so 3072.
    const uint32_t angle = static_cast<uint32_t>(-(body.heading / 4096)) & 0xFFFu;
    // The table holds 4096 sines and then the cosines, so the masked angle is in range for both
    // halves.
    const int32_t sine = trig[angle], cosine = trig[4096 + angle];
    int32_t plan[5];
    // The pull-back is scaled by 4096 before it is added: 10 units add 40960 to the camera's
    // distance. The wrapping helpers keep an overflow defined.
    const int32_t distance = taxi_wrap_add(s->camera.offsets.distance, taxi_wrap_mul(pullback_units(of(user)), 4096));
    if (taxi_half_plan(plan, screen.x, screen.y, 192, distance, s->camera.base, cosine, sine) != 0)
        return -1;
    source_frame_taxi t{};
    // The yaw is narrowed to 16 signed bits for the choice of the sprite frame.
    t.frame = taxi_sprite_frame(static_cast<int16_t>(view.yaw), body.heading);
    t.driver = s->options.driver;
    t.position[0] = body.position.x, t.position[1] = body.position.y, t.position[2] = body.position.z;
    t.heading = body.heading;
    t.sine = sine;
    t.cosine = cosine;
    t.point[0] = screen.x, t.point[1] = screen.y;
    t.depth = screen.depth;
    // The plan's first value is the scale and the other four are the centres of the two halves.
    t.scale = plan[0];
    for (int k = 0; k < 4; ++k)
        t.centres[k] = plan[1 + k];
    *out = t;
    return 1;
}

const char *draw(void *user, int32_t width, int32_t height)
{
    source_path *p = of(user);
    // The published objects are fetched before the draw, so app_source_path_published gives this
    // frame's objects while it is being drawn.
    p->has_published = taxi_ordinary_frame_objects(&p->host.viewer.owner, 0, &p->published) ? 1 : 0;
    // Counted before the draw, so a draw that fails is counted too.
    render_target.draws += 1;
    if (const char *s = app_frame_draw(p->run, width, height, 1.0))
        return s;
    // An error left unread by earlier OpenGL calls is caught here as well, not just one from this
    // draw.
    if (glGetError() != GL_NO_ERROR)
        return "Source-frame native4K GPU error.";
    return nullptr;
}

int read_rgb(void *, uint8_t *rgb, int32_t width, int32_t height)
{
    // Finishes the draws first, then binds the target so that the read takes its pixels and not
    // those of another framebuffer.
    glFinish();
    taxi_render_target_bind(&render_target);
    // Packs the rows with no padding. With the default of 4 a row of 241 pixels would take 724
    // bytes instead of 723 and run past the caller's buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return glGetError() == GL_NO_ERROR ? 0 : -1;
}

void music(void *, uint32_t mode)
{
    // Mode 1 also silences the effects, and any other mode brings them back.
    taxi_music_playback(&music_tracker, mode);
    if (mode == 1) {
        // The gate has to be saved before it is cleared, or the restore would have nothing but 0
        // to bring back.
        audio_settings_state.saved_effects_gate = audio_settings_state.effects_gate;
        audio_settings_state.effects_gate = 0;
    } else {
        taxi_audio_settings_restore_effects(&audio_settings_state);
    }
}

// --- the parent's services -------------------------------------------------

const char *load_city(void *user, const char *city)
{
    // Gets a city ready for driving in a fixed order: resources, then the frame host's binding,
    // then the clock, and last the start of the drive's drawing. Each step relies on the one
    // before it.
    source_path *p = of(user);
    taxi_drive_session *s = drive();
    // A city entered again is bound afresh: its load sets the ordinary
    // graphics and the shared scene palette up again, over which the
    // restart flow then builds the game.
    if (p->parent.state.readies > 0)
        taxi_owned_forget_registration(app_drive_owned());
    // The drive's registrations were forgotten above when a city had been entered before, so that
    // this load can make them again.
    if (taxi_drive_load_ordinary_resources(s, city, 0) != 0)
        return "Native menu selected-city resource binding failed.";
    if (source_bind(&p->host) != 0)
        return "Native menu frame binding failed.";
    // The presentation takes the live clock's timing, as the frame host's
    // initialisation gives it outside the parent.
    taxi_host_time &clock = live_host_time;
    const taxi_owner &owner = app_drive_owned()->owner;
    // The last counter is set to the present one with a delta of 1, so the time spent in the menus
    // does not show up as a long first frame.
    clock.presented.last_counter = clock.frame_counter;
    clock.presented.delta = 1;
    clock.presented.tick = static_cast<int32_t>(owner.fonts->word);
    taxi_presentation &service = p->host.viewer.service;
    // Emptied first and then given the same values as the clock, so that host and clock start in
    // step. The total is carried over, unlike the delta.
    service = taxi_presentation{};
    service.parity = clock.presented.parity;
    service.current_counter = clock.frame_counter;
    service.last_counter = clock.frame_counter;
    service.delta = 1;
    service.total = static_cast<uint32_t>(clock.presented.total);
    service.tick = owner.fonts->word;
    // Set only after the load and the binding have succeeded, so a failure leaves the mode as it
    // was.
    p->drive_mode = 1;
    return app_frame_drive_begin(p->run, s->options.driver);
}

void rebase(void *user)
{
    source_path *p = of(user);
    // Moves the host's last reading to the present, so the time before this call is not counted as
    // elapsed play.
    p->host.viewer.previous = now(p);
}

const char *menu_begin(void *user, uint32_t redraw)
{
    // Leaves drive mode before the menu begins, the counterpart of load_city.
    of(user)->drive_mode = 0;
    return startup_parent_begin(&frontend_live, 1, redraw);
}

const char *credits_begin(void *user, uint32_t from, const taxi_menu_input *)
{
    source_path *p = of(user);
    // Tells the credits that the parent started them from gameplay, and in which phase it stood.
    taxi_credits_entry entry{};
    entry.stage = TAXI_STAGE_GAMEPLAY;
    entry.parent_owns = 1;
    entry.parent_phase = p->parent.phase;
    return app_credits_begin(from, &entry);
}

// The result children over the live screens.
const char *results_child(void *user, const taxi_menu_input *) { return app_source_results_begin(&of(user)->children); }
const char *game_over_child(void *user) { return app_source_game_over_begin(&of(user)->children); }
const char *profile_child(void *user, uint8_t redraw, const taxi_menu_input *input)
{
    // The child callbacks share the one children record, which bind points at the live fare
    // session and save block.
    return app_source_profile_begin(&of(user)->children, redraw, input);
}
const char *name_child(void *user, const taxi_menu_input *input)
{
    return app_source_name_begin(&of(user)->children, input);
}
int name_eligible(void *user) { return app_source_name_eligible(&of(user)->children); }
void children_end(void *) { app_source_children_end(); }

// --- the turn's services ---------------------------------------------------

int64_t turn_now(void *user) { return now(of(user)); }

// The parent smokes' menu script: every fourth frame presses towards the
// first city and driver (and in the re-entry and results smokes through
// the main and mode menus to their target rows).
uint32_t scripted_menu_mask(source_path *p)
{
    // Returns the key to press on this call. It works from the menus' present state and keeps no
    // plan of its own, so a press that has no effect is simply tried again later.
    const app_options &o = *p->run->options;
    p->script_frames += 1;
    // Presses fall on calls 3, 7, 11 and so on. The three empty calls between them release the
    // key, so that the next press is a new one.
    if (p->script_frames % 4 != 3)
        return 0;
    const taxi_frontend &fe = frontend_live;
    const bool menus_smoke = o.source_parent_reentry_smoke || o.source_parent_results_smoke;
    if (menus_smoke && (fe.stage == TAXI_STAGE_MODE_MENU || fe.stage == TAXI_STAGE_MAIN_MENU)) {
        const taxi_normal_menu_flow &m = fe.normal_flow;
        // A press during the fade is withheld, not queued.
        if (m.fade.active)
            return 0;
        const int32_t mode = o.source_parent_profile_mode;
        // The row in the mode menu is the profile mode divided by 32: a mode of 32 gives row 1 and
        // 96 gives row 3. In the main menu, or without a mode, the target is row 0.
        const uint32_t target = fe.stage == TAXI_STAGE_MODE_MENU && mode > 0 ? static_cast<uint32_t>(mode) >> 5 : 0;
        // Steps down one row with each press until the target is selected, then confirms it.
        return m.selection == target ? kMaskA : kMaskDown;
    }
    // Byte 4 of the save block holds the city. The first city is confirmed; from another one the
    // script moves right until the choice comes round to 0.
    if (fe.stage == TAXI_STAGE_CITY && !fe.city_flow.done && fe.block)
        return reinterpret_cast<const uint8_t *>(fe.block)[4] == 0 ? kMaskA : kMaskRight;
    if (fe.stage == TAXI_STAGE_DRIVER && !fe.driver_flow.done)
        return fe.driver_flow.choice == 0 ? kMaskA : kMaskRight;
    return 0;
}

uint32_t menu_mask(void *user)
{
    source_path *p = of(user);
    // The pads are polled even when a script answers, so the adapter's state stays current.
    taxi_xbox_poll_any(&p->pads, &p->pad);
    const app_options &o = *p->run->options;
    // The results script comes before the menu script, which has no answer for the result screens;
    // real keys count only without a parent smoke.
    if (o.source_parent_results_smoke && p->parent.phase == SOURCE_PARENT_RESULTS) {
        const source_results_state &r = p->parent.results;
        const app_results_script_view v = app_results_script_live(
            r.ticks, r.children.current, o.source_parent_profile_register_smoke ? 1 : 0);
        return app_results_script_mask(&v);
    }
    if (o.source_parent_smoke)
        return scripted_menu_mask(p);
    return frontend_key_mask(&p->pad);
}

// The credits of the parent smokes: nothing for 60 ticks, then Start.
uint32_t credits_mask(void *user)
{
    source_path *p = of(user);
    taxi_xbox_poll_any(&p->pads, &p->pad);
    if (!p->run->options->source_parent_smoke)
        return frontend_key_mask(&p->pad);
    // Tick 59 still gives nothing and tick 60 gives Start, which stays down from then on.
    return credits_live.ticks < 60 ? 0u : kMaskStart;
}

const char *menu_tick(void *, uint32_t mask) { return startup_tick_control(mask); }

int credits_active(void *) { return credits_live.active ? 1 : 0; }

const char *credits_tick(void *, const taxi_menu_input *input, int *done)
{
    // Turns the menu's press flags back into key bits, 1 for A and 8 for Start, the values that
    // the masks above use.
    uint32_t keys = 0;
    if (input->pressed[TAXI_MENU_A])
        keys |= 1u;
    if (input->pressed[TAXI_MENU_START])
        keys |= 8u;
    // On a failure *done is not written, so the caller must look at the sentence first.
    if (const char *s = credits_live_tick(&frontend_live, &credits_live, keys))
        return s;
    *done = credits_live.runtime.ended ? 1 : 0;
    return nullptr;
}

void credits_end(void *) { app_credits_end(); }

const char *child_tick(void *user, uint32_t site, uint32_t mask, taxi_menu_input *input, int *done)
{
    return app_source_child_tick(&of(user)->children, site, mask, input, done);
}

// Connects the whole record: frame host, input, restart, loop, parent, lifecycle script and turn.
// boot calls it once the run, the assets path and the pads are in place, because pointers into
// them are stored here. Within each group the shared or resetting call comes first and the
// particular settings follow.
void bind(source_path *p)
{
    app_run *run = p->run;
    const app_options &o = *run->options;
    taxi_drive_session *s = drive();
    taxi_drive_owned *owned = app_drive_owned();
    // The drive's save block when it loaded one, else the live one (a drive
    // without passengers loads none).
    uint8_t *save = s->options.settings ? s->options.settings : reinterpret_cast<uint8_t *>(&native_settings);

    source_frame_links &l = p->host.links;
    // Every host-time boundary goes through the run's clock tape, when one
    // is recorded or replayed.
    p->observers.tape = &source_timing;
    // Attached now with the tape alone; if the source profile is set up, the observers are
    // attached again further down with the profile's fields filled in.
    diag_source_observers_attach(&p->host, &p->observers);
    l.owner = &owned->owner;
    l.host_time = &live_host_time;
    l.frame_wait = &live_frame_wait;
    l.frame_event = &live_frame_event;
    l.pause = {&native_pause, &native_pause_frame, taxi_pause_runtime_prepare};
    l.save_block = save;
    l.cache = &p->cache;
    l.session = &p->tail;
    l.city_fade = &frontend_live.city_fade;
    l.reset_revision = &s->host_reset_revision;
    l.driver = s->options.driver;
    l.clock = &run->platform->clock;
    // The callbacks get the whole record, which is why the owned initialisation goes through the
    // wrappers above and not directly to the drive's link.
    l.user = p;
    l.owned_initialize = owned_initialize;
    l.owned_bind = owned_bind;
    l.restart_busy = restart_busy;
    l.target_bind = target_bind;
    l.audio_frame = frame_audio;
    l.input_reset = input_reset;
    l.input = source_input;
    l.input_user = &p->input;

    source_input_state &in = p->input;
    in.options.retry = o.source_retry_smoke ? 1 : 0;
    // The credits smoke also plays the re-entry script, since it too has to leave the game for the
    // menu.
    in.options.reentry = o.source_parent_reentry_smoke || o.source_parent_credits_smoke ? 1 : 0;
    in.options.quit_credits = o.source_parent_credits_smoke ? 1 : 0;
    in.options.lifecycle = o.source_frame_lifecycle_smoke ? 1 : 0;
    in.options.results = o.source_parent_results_smoke ? 1 : 0;
    in.options.results_natural = o.source_parent_results_natural ? 1 : 0;
    in.options.results_name = o.source_parent_results_name_fixture ? 1 : 0;
    in.options.results_credits = o.source_parent_results_credits_fixture ? 1 : 0;
    // A negative count means no limit was given and becomes 0, not a huge unsigned number.
    in.options.audio_smoke_frames = o.audio_smoke_frames > 0 ? static_cast<uint32_t>(o.audio_smoke_frames) : 0;
    source_input_links &il = in.links;
    il.session = s;
    il.host_time = &live_host_time;
    il.save_block = save;
    // Points at the byte copies, so the script sees the phase and stage as they were when the turn
    // began.
    il.parent_phase = &p->phase_byte;
    il.pause_flag = &native_pause.menu.open;
    il.startup_stage = &p->stage_byte;
    il.city_fade_active = &frontend_live.city_fade.active;
    il.out = stdout;
    il.user = p;
    il.poll = poll_pad;
    il.restart_idle = restart_idle;
    il.loading_publications = loading_publications;
    il.commits = commits;
    il.parent_entries = parent_entries;
    il.menu_returned = menu_returned;
    il.set_qualified = set_qualified;
    il.lifecycle_pad = lifecycle_pad;
    // Resets the input once its options and links are in place.
    source_input_reset(&in);

    source_viewer_state &v = p->host.viewer;
    source_restart_links &r = p->restart_links;
    // Sets the links that the cold entry check shares; the lines below then add what belongs to
    // this path.
    app_restart_links_bind(&r, &p->restart_records, s, owned, &v, &p->input, save, p->restart->npc_sources);
    r.driver = s->options.driver;
    r.scenery = pc_display_settings.scenery;
    r.audio_running = audio_live ? 1 : 0;
    // The loading pages are the record's own buffers, whose size does not change after
    // construction.
    r.pages[0] = p->page_a.data();
    r.pages[1] = p->page_b.data();
    r.audio_timer = &p->audio_timer;
    // The pointer is into the record's string, so the string must not be changed after this.
    r.assets = p->assets.c_str();
    r.target_width = run->startup->target_width;
    r.target_height = run->startup->target_height;
    r.advance = restart_advance;
    r.user = p;
    r.retry_smoke = o.source_retry_smoke ? 1 : 0;
    r.input_state = &p->input;

    // The owned screens' start art and HUD draw from the live owner.
    p->start_art = {&owned->owner, &v.copies, &v.immediate, owned->assets.tiles, 1, {}, 0};
    // The live drive now holds a pointer into this record, so the record has to outlive the
    // drive's use of its start art.
    s->start_art = &p->start_art;

    source_frame_loop &f = p->loop;
    f.options.requested = 1;
    f.options.startup_mode = o.startup_mode ? 1 : 0;
    f.options.retry_requested = o.source_retry_requested ? 1 : 0;
    f.options.retry_smoke = o.source_retry_smoke ? 1 : 0;
    f.options.attract = o.source_attract_ai ? 1 : 0;
    f.options.challenge = s->options.challenge != TAXI_DRIVE_NO_CHALLENGE ? 1 : 0;
    const char *capture = std::getenv("TAXI_NATIVE_RETRY_CAPTURE");
    // A variable that is set but empty counts as no capture, and retry_done then does not wait for
    // one.
    f.options.retry_capture_path = capture && *capture ? capture : nullptr;
    f.options.host_time_trace = o.traces[TRACE_host_time_trace].file;
    f.host = &p->host;
    f.restart = p->restart.get();
    f.restart_links = &p->restart_links;
    f.input = &p->input;
    f.drive = s;
    f.pause = &native_pause;
    f.pause_frame = &native_pause_frame;
    f.keys = &driving_buttons;
    f.city_fade = &frontend_live.city_fade;
    f.city_fade_cap = &frontend_live.city_fade_cap;
    f.music_byte = &p->music_byte;
    f.audio_frames = &audio_counters.audio_frames;
    f.target_width = run->startup->target_width;
    f.target_height = run->startup->target_height;
    // Filled by position, so the order has to follow the structure's fields. The closing nulls are
    // optional hooks, of which the lifecycle smoke and the taxi capture set some below.
    f.hooks = {p, tick, taxi_input, draw, read_rgb, taxi_pause_menu_control_sampled, music,
               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    if (o.source_frame_lifecycle_smoke) {
        f.hooks.sampled = [](void *u) { return source_lifecycle_sampled(&of(u)->lifecycle, &of(u)->loop); };
        f.hooks.published = [](void *u) { return source_lifecycle_published(&of(u)->lifecycle, &of(u)->loop); };
        f.hooks.begun = [](void *u) -> const char * {
            // This step gives no sentence, so the hook reports success for it.
            source_lifecycle_begun(&of(u)->lifecycle, &of(u)->loop);
            return nullptr;
        };
    }
    // The taxi source capture keeps a record of each completed frame for the
    // closing files.
    if (o.taxi_source_capture_path) {
        // Emptied here so that the capture holds frames of this run only.
        source_taxi_captures = diag_taxi_captures{};
        f.hooks.capture_prepared = [](void *u) {
            diag_taxi_capture_prepared(&source_taxi_captures, &of(u)->loop, pullback_units(of(u)));
        };
        f.hooks.capture_published = [](void *u) {
            return diag_taxi_capture_published(&source_taxi_captures, &of(u)->loop);
        };
    }
    source_frame_loop_canonical_owners(&f);
    // The source profile, when it was set up, samples the frame host's
    // stages and the whole turn.
    if (source_profile.initialized) {
        diag_source_observers &ob = p->observers;
        ob.profile = &source_profile;
        ob.gpu = &source_gpu_profile;
        // The two counters are read as 64-bit values through cast pointers, which needs them to
        // have that size.
        static_assert(sizeof f.commits == sizeof(uint64_t));
        ob.commits = reinterpret_cast<const uint64_t *>(&f.commits);
        ob.prepares = reinterpret_cast<const uint64_t *>(&f.prepares);
        // The callback gets no user pointer, so the sentence goes to a variable outside the
        // record. The first one is kept, as later ones may only follow from it.
        ob.fail = [](const char *sentence) {
            if (!profile_failure)
                profile_failure = sentence;
        };
        // Attaches the observers a second time, now that the profile's fields are set.
        diag_source_observers_attach(&p->host, &ob);
    }

    source_parent &pa = p->parent;
    pa.options.requested = o.source_parent_requested ? 1 : 0;
    // The plain parent smoke plays the Retry script once it drives.
    pa.options.retry_smoke_after_ready = o.source_parent_smoke && !o.source_parent_reentry_smoke &&
                                                 !o.source_parent_results_smoke && !o.source_earned_requested
                                             ? 1
                                             : 0;
    pa.options.profile_mode = o.source_parent_profile_mode;
    pa.frontend = &frontend_live;
    pa.driving_buttons = &driving_buttons;
    pa.save_block = save;
    pa.hooks.user = p;
    pa.hooks.load_city = load_city;
    pa.hooks.rebase = rebase;
    pa.hooks.menu_begin = menu_begin;
    pa.hooks.credits_begin = credits_begin;
    pa.hooks.results_begin = results_child;
    pa.hooks.game_over_begin = game_over_child;
    pa.hooks.profile_begin = profile_child;
    pa.hooks.name_begin = name_child;
    pa.hooks.name_eligible = name_eligible;
    pa.hooks.children_end = children_end;
    p->children = {&s->passenger_scene.session, save, &frontend_live.city_fade, stdout};
    // The parent is joined to the loop last, after the hooks of both are set.
    source_parent_attach(&pa, &f);

    source_lifecycle &c = p->lifecycle;
    // Initialised before the links are set, so that the initialisation cannot undo them.
    source_lifecycle_init(&c);
    // Besides the loop's records the focus window holds the effect and
    // music channels still.
    c.links = {p,
               presented,
               lifecycle_reset,
               lifecycle_sleep,
               {{audio_channels, sizeof audio_channels}, {&music_tracker, sizeof music_tracker}},
               2,
               [](void *u) { return of(u)->lifecycle_pad.current; }, &music_tracker.playing,
               &audio_settings_state.effects_gate};

    app_source_turn &t = p->turn;
    t.loop = &f;
    // The turn takes a null parent as a game without menus. The lifecycle script is left out when
    // there is a parent, so the two do not both steer the drive.
    t.parent = pa.options.requested ? &pa : nullptr;
    t.lifecycle = o.source_frame_lifecycle_smoke && !pa.options.requested ? &c : nullptr;
    t.drive_mode = &p->drive_mode;
    t.hooks.user = p;
    t.hooks.now = turn_now;
    t.hooks.menu_mask = menu_mask;
    t.hooks.credits_mask = credits_mask;
    t.hooks.menu_tick = menu_tick;
    t.hooks.credits_active = credits_active;
    t.hooks.credits_tick = credits_tick;
    t.hooks.credits_end = credits_end;
    t.hooks.child_tick = child_tick;

    // The live tick's gameplay fade is the frame's own while it drives.
    app_frontend_source_fade(
        [](void *user) { return of(user)->parent.phase == SOURCE_PARENT_DRIVING || !of(user)->parent.options.requested ? 1 : 0; },
        [](void *user, int flag, taxi_palette_fade *fade) {
            // The caller of this hook takes no sentence, so the first failure is stored and
            // app_source_path_turn ends the run with it at its next call.
            source_path *q = of(user);
            if (const char *e = source_frame_fade_tick(&q->loop, flag, fade); e && !q->fade_failure)
                q->fade_failure = e;
        },
        p);
    if (pa.options.requested) {
        frontend_live.hooks.parent_path = [](void *) { return 1; };
        // Reads the file's own pointer and not a user pointer, so a driver confirmed after the
        // release gives a sentence instead of using a freed record.
        frontend_live.hooks.parent_begin = [](void *) -> const char * {
            return path ? source_parent_begin(&path->parent) : "Native driver-confirm entry boundary invalid.";
        };
    }
}

// The Retry script's check is done: its taxi drove on after the Retry, and
// its capture, when one is asked for, was taken.
bool retry_done(const source_path *p)
{
    return p->input.retry.moved && (!p->loop.options.retry_capture_path || p->loop.retry_capture_written);
}

} // namespace

// Makes and binds the path when the option asks for it. Null is returned both on success and when
// the path was not asked for; app_source_path_active tells the two apart.
const char *app_source_path_boot(app_run *run)
{
    if (!run || !run->options->source_frame_requested)
        return nullptr;
    taxi_drive_session *s = drive();
    if (!s || !app_drive_owned())
        return "Source frame binding failed.";
    // The lifecycle smoke's script plays the ordinary game: customers,
    // traffic and the first control layout (save byte 0 bits 1-2).
    const uint8_t *save = s->options.settings ? s->options.settings : reinterpret_cast<const uint8_t *>(&native_settings);
    // The mask 0x06 covers bits 1 and 2: a first byte of 0x09 passes, while 0x02 is refused. The
    // script's presses are written for that one layout.
    if (run->options->source_frame_lifecycle_smoke &&
        (!s->options.passenger_diagnostic || !s->options.traffic_preview || (save[0] & 0x06) != 0))
        return "Source lifecycle fixture requires ordinary passengers/traffic and control profile0.";
    path = std::make_unique<source_path>();
    path->run = run;
    // Takes only the folder part of the start-up path and appends to it with no separator, so that
    // part has to end in one: a folder of game/bin/ gives game/bin/../assets.
    path->assets.assign(run->startup->assets.path, run->startup->assets.folder_length);
    path->assets += "../assets";
    path->pads.pads = &run->platform->pads;
    path->pads.current = 4;
    // Comes after the fields above, since bind stores pointers to the assets string and hands out
    // the run's platform.
    bind(path.get());
    // The game's records as the handheld starts: the fare session with its
    // defaults (its distance panel hidden) before the first drive.
    if (!s->passenger_scene_initialized && taxi_fare_session_init(&s->passenger_scene.session) != 0)
        return "Source frame binding failed.";
    // The context capture's initial record, once the parent game has booted.
    if (run->options->source_context_path) {
        const app_options &o = *run->options;
        const taxi_fare_session &f = s->passenger_scene.session;
        taxi_context_origin origin{};
        origin.clock = &live_host_time;
        origin.random = s->passenger_scene.random;
        origin.startup_stage = frontend_live.stage;
        origin.parent_phase = path->parent.phase;
        // Only the name city2 gives 1; a missing or different name counts as the first city.
        origin.city = o.scene_name && std::strcmp(o.scene_name, "city2") == 0 ? 1 : 0;
        origin.driver = o.native_game_driver > 0 ? static_cast<uint32_t>(o.native_game_driver) : 0;
        origin.ranking_loaded = f.rank_enabled;
        origin.save = save;
        origin.scores = f.ranking;
        int64_t initial[TAXI_CONTEXT_INITIAL];
        const char *failure = nullptr;
        // The record is built first and then armed. Building it leaves no sentence, and nor may
        // the arming, so a general one stands in.
        if (taxi_context_initial(&origin, initial) != 0 || taxi_context_arm(app_context_run(), initial, &failure) != 0)
            return failure ? failure : "Duplicate native initial context.";
    }
    return nullptr;
}

int app_source_path_active() { return path ? 1 : 0; }

// A path that does not exist counts as idle, so a caller need not ask first whether it is active.
int app_source_path_restart_idle() { return !path || path->restart->state == SOURCE_RESTART_IDLE ? 1 : 0; }

// Runs one turn of menus, children or driving, whichever the turn's state calls for, and gathers
// the stored failures around it.
const char *app_source_path_turn(app_run *, int64_t frequency, int32_t focus)
{
    if (!path)
        return nullptr;
    source_path *p = path.get();
    // A fade failure from an earlier turn ends the run before anything more is advanced.
    if (p->fade_failure)
        return p->fade_failure;
    // Copied before the turn, because the input script reads the phase and the stage through
    // pointers to these bytes.
    p->phase_byte = static_cast<uint8_t>(p->parent.phase);
    p->stage_byte = static_cast<uint8_t>(frontend_live.stage);
    // Parent and loop each keep their own copy of the frequency; both are set before any code of
    // the turn can use them.
    p->parent.state.frequency = frequency;
    p->loop.frequency = frequency;
    const source_frame_observers &ob = p->host.observers;
    // The 1 here opens the sample and the 0 below closes it. The turn's result is kept until then,
    // so a failed turn closes its sample too.
    if (ob.profile_observer)
        ob.profile_observer(ob.user, &p->host, SOURCE_PROFILE_ITERATION_TOTAL, 1);
    const char *s = app_source_turn_run(&p->turn, frequency, focus);
    if (ob.profile_observer)
        ob.profile_observer(ob.user, &p->host, SOURCE_PROFILE_ITERATION_TOTAL, 0);
    // The turn's own sentence wins; a profile failure is reported only after a turn that was
    // otherwise good.
    if (!s && profile_failure)
        s = profile_failure;
    return s;
}

const taxi_published_objects *app_source_path_published()
{
    // The objects belong to the record, so the pointer is good until the next draw refills them or
    // the record is released.
    return path && path->has_published ? &path->published : nullptr;
}

// Tells a smoke run that it may end early. Each goal counts only with its own option, so in
// ordinary play this stays 0.
int app_source_path_goal_met()
{
    if (!path)
        return 0;
    const app_options &o = *path->run->options;
    if (o.source_retry_smoke && retry_done(path.get()))
        return 1;
    if (o.source_earned_requested && path->input.earned.complete)
        return 1;
    // The results and re-entry smokes end once their result screens have
    // finished and the game is driven again from the menu, or early once a
    // legacy reset of the drive has broken the retained game (their closing
    // report then fails).
    const source_parent &parent = path->parent;
    // The first drive is entry 1, so two entries together with a completed result show that the
    // game went through the menu and back into driving.
    const bool driven_again = parent.results.completed > 0 && parent.phase == SOURCE_PARENT_DRIVING && parent.state.entries >= 2;
    if ((o.source_parent_results_smoke || o.source_parent_reentry_smoke) &&
        (driven_again || drive()->host_reset_revision != 0))
        return 1;
    return 0;
}

int app_source_path_endpoint_reached()
{
    // Unlike app_source_path_goal_met this ignores the options and looks only at what was reached.
    return path && (path->input.earned.complete || retry_done(path.get())) ? 1 : 0;
}

int app_source_path_fare_completed() { return path && path->input.earned.complete ? 1 : 0; }

uint64_t app_source_path_audio_ticks() { return path ? path->host.counters.audio_ticks : 0; }

void app_source_path_sample(uint32_t stage, int open)
{
    if (!path)
        return;
    // Lets code outside the path open and close a stage of the profile, through the same observer
    // as the whole turn.
    const source_frame_observers &ob = path->host.observers;
    if (ob.profile_observer)
        ob.profile_observer(ob.user, &path->host, stage, open);
}

void app_source_path_frame_events(app_frame_event_counts *counts)
{
    if (!path || !counts)
        return;
    const source_frame_counters &h = path->host.counters;
    // Added to what the caller already has, so the caller must have given the counts a start
    // value.
    counts->events += h.events;
    counts->callbacks += h.callbacks;
    counts->acknowledged += h.acknowledged;
    counts->audio_ticks += h.audio_ticks;
    counts->wait_signals += h.wait_signals;
    counts->wait_begins += path->loop.wait_begins;
    counts->wait_commits += path->loop.wait_commits;
}

// Takes the fade callbacks away again. They hold a pointer to the record, so this has to come
// before app_source_path_release.
void app_source_path_loop_end() { app_frontend_source_fade(nullptr, nullptr, nullptr); }

const char *app_source_path_profile_close(const app_run *run)
{
    // Without a path the profile is still closed, with its counters at zero.
    taxi_profile_counters c{};
    uint64_t draws = 0;
    if (path) {
        const source_frame_loop &f = path->loop;
        c.commits = static_cast<uint64_t>(f.commits);
        c.prepares = static_cast<uint64_t>(f.prepares);
        c.frame_counter = path->host.links.host_time ? path->host.links.host_time->frame_counter : 0;
        c.resets = static_cast<uint32_t>(path->host.counters.resets);
        draws = f.gpu_draws;
    }
    return app_source_profile_close(run, draws, c);
}

const char *app_source_path_lifecycle_end()
{
    // Judged only when the turn was really given the lifecycle script, which it is not while a
    // parent is in charge.
    return path && path->turn.lifecycle ? source_lifecycle_coverage(&path->lifecycle, &path->loop) : nullptr;
}

// Collects the facts from parent, loop, input, drive and run into one flat record and leaves the
// judgement to app_parent_report. Nothing in the game is advanced here.
const char *app_source_path_parent_report(const app_run *run)
{
    const app_options &o = *run->options;
    if (!path || !o.source_parent_requested)
        return nullptr;
    const source_path &p = *path;
    const taxi_drive_session *d = drive();
    const source_parent_state &s = p.parent.state;
    const taxi_fare_session &fare = d->passenger_scene.session;
    const uint8_t *save = p.parent.save_block;
    app_parent_facts f{};
    // Several options can be set together, so the order decides: earned first, then results, then
    // re-entry, and the plain report when none of them applies.
    f.report = o.source_earned_requested              ? APP_PARENT_REPORT_EARNED
               : o.source_parent_results_smoke != 0   ? APP_PARENT_REPORT_RESULTS
               : o.source_parent_reentry_smoke != 0   ? APP_PARENT_REPORT_REENTRY
                                                      : APP_PARENT_REPORT_PLAIN;
    // A smoke closed, terminated or bounded short of any report's coverage
    // is reported unjudged.
    const bool closed = window_quit_requested || run->window_quit_requested;
    f.partial = closed || uint32_t(o.audio_smoke_frames) < APP_PARENT_SMOKE_FRAMES_MIN ? 1 : 0;
    f.parent_smoke = o.source_parent_smoke ? 1 : 0;
    f.credits_smoke = o.source_parent_credits_smoke || o.source_parent_results_credits_fixture ? 1 : 0;
    f.name_fixture = o.source_parent_results_name_fixture ? 1 : 0;
    f.register_smoke = o.source_parent_profile_register_smoke ? 1 : 0;
    f.route_probe = o.route_probe_active ? 1 : 0;
    f.retry_smoke = o.source_retry_smoke ? 1 : 0;
    f.phase = p.parent.phase;
    f.entries = s.entries;
    f.returns = s.returns;
    f.restarts = p.restart->restarts;
    f.credits_runs = s.credits_runs;
    f.legacy_resets = d->host_reset_revision;
    f.source_inits = p.host.counters.resets;
    f.paused = p.loop.pause && p.loop.pause->menu.open ? 1 : 0;
    f.completion = s.return_exit.completion; // the exit as the last menu return found it
    f.counter = live_host_time.frame_counter;
    f.entry_counter = s.entry_counter;
    f.ready_counter = s.ready_counter;
    f.commits = static_cast<uint64_t>(p.loop.commits);
    f.menu_frames = p.turn.menu_frames;
    const app_frame_event_counts &e = run->frame_events;
    f.audio_ticks = e.audio_ticks;
    f.events = e.events;
    f.callbacks = e.callbacks;
    f.acknowledged = e.acknowledged;
    f.roots = static_cast<uint32_t>(p.loop.owner_count);
    f.resources = s.reentry_checks;
    // Reported from 1, so a save byte of 0 gives city 1; a reported 0 means there was no save
    // block.
    f.city = save ? uint32_t(save[4]) + 1 : 0;
    f.driver = d->options.driver;
    f.chosen = save && save[4] == 0 && d->options.driver == 0 ? 1 : 0; // the script's first city and driver
    f.retry_done = retry_done(&p) ? 1 : 0;
    f.stops = static_cast<uint32_t>(s.total_stops);
    // The re-entry report looks at the movement after coming back from the menu, the others at the
    // movement after a Retry.
    f.resumed = f.report == APP_PARENT_REPORT_REENTRY ? p.input.reentry.moved : p.input.retry.moved;
    const source_earned_state &earned = p.input.earned;
    f.fare_completed = earned.complete;
    f.exit_bytes[0] = fare.session_over;
    f.exit_bytes[1] = fare.main_expired;
    f.main_clock = fare.main_clock;
    f.initial_clock = static_cast<int32_t>(earned.clock_at_start);
    f.samples = static_cast<uint32_t>(earned.samples);
    // The samples not taken by the earned script: 500 in all with 420 earned ones leave 80.
    f.readonly = static_cast<uint32_t>(p.input.samples - earned.samples);
    f.pickup = earned.seen_pickup;
    f.trip = earned.seen_trip;
    f.completed = earned.complete;
    f.dollars = fare.money.dollars;
    f.cents = fare.money.cents;
    f.selected = static_cast<int32_t>(earned.pending_customer);
    f.destination = static_cast<int32_t>(earned.pending_destination);
    f.route = static_cast<uint32_t>(earned.navigator_calls);
    f.points = earned.rows;
    f.commit_accepted = profile_live.commit_done;
    f.persist_requested = profile_live.persist_requested;
    f.children = p.parent.results.returns[0];
    f.name_skips = p.parent.results.returns[1];
    f.original_clock = p.input.results.original_clock;
    f.natural = o.source_parent_results_natural;
    // The earned record is written before the judgement, so the file is there even when the report
    // fails.
    if (f.report == APP_PARENT_REPORT_EARNED)
        source_earned_write();
    return app_parent_report(f, stdout);
}

const char *app_source_path_restart_end()
{
    // Without the restart's assets having been read there is nothing to judge, and null is
    // returned.
    return path && path->restart->assets_read ? source_restart_report(path->restart.get()) : nullptr;
}

void app_source_path_live_report(std::FILE *out)
{
    if (!path || !path->run->options->source_frame_requested)
        return;
    const source_frame_loop &f = path->loop;
    // The counts come from the loop, the input, the frame host and the object renderer, so they
    // can differ from one another when a run stops part way.
    std::fprintf(out,
                 "SOURCE FRAME LIVE: prepared%llu commits%llu inputs%llu gpu%llu objects%llu purity%llu resets%llu "
                 "blend_skips%llu; ordinary direct candidate, mask1 palette backend and upstream/parent routes "
                 "remain unqualified.\n",
                 static_cast<unsigned long long>(f.prepares), static_cast<unsigned long long>(f.commits),
                 static_cast<unsigned long long>(path->input.samples), static_cast<unsigned long long>(f.gpu_draws),
                 static_cast<unsigned long long>(source_objects.published_objects),
                 static_cast<unsigned long long>(f.purity_checks),
                 static_cast<unsigned long long>(path->host.counters.resets),
                 static_cast<unsigned long long>(source_objects.published_blend_skips));
    std::fflush(out);
}

// Frees the record with its restart state and pages. The reports and the end of the fade callbacks
// must come before it; the queries above then answer as if no path had been made.
void app_source_path_release() { path.reset(); }
