#include "app/run/frontend_loop.h"

#include <cstdio>
#include <string>

#include "app/fixtures/host_pause.h"
#include "app/frontend_links.h"
#include "app/pc_display_live.h"
#include "app/run/audio_smokes.h"
#include "app/run/live_frame.h"
#include "app/run/main_loop.h"
#include "app/startup/drive_links.h"
#include "app/startup/startup.h"
#include "app/viewer_camera.h"
#include "audio/audio_frame.h"
#include "frontend/driver/frontend_driver.h"
#include "frontend/menus/native_settings.h"
#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/profile_screen.h"
#include "gpu/render_target.h"
#include "host/clock/host_time.h"
#include "host/drive/drive_session.h"
#include "host/drive/drive_tick.h"
#include "host/input/native_input.h"

namespace {

// What the front end's loop-side hooks read: the run, the pad of the
// current tick, and the settings as their menus were entered.
struct frontend_loop {
    app_run *run;
    taxi_xbox_pad pad;
    uint8_t clock_reset;
    const char *(*drive_begin)(void *user, uint32_t driver, uint32_t attract);
    taxi_save_settings settings_before;
    uint32_t save_failures;
    // While a challenge course drives: the run's own options, and the
    // course's that stand in for them.
    app_options *menu_options;
    app_options course;
};
frontend_loop loop;

// The drive session as the front end drives it: set up from `options`, the
// front end's parts put into its ticks, over the live save data, with
// customers (for a course: only the Turn's and the Bound's) and traffic.
void session_setup(app_run *run, const app_options *options, bool course, bool fresh = true)
{
    if (fresh && startup_links.drive_setup)
        startup_links.drive_setup(&run->startup->assets, options, nullptr);
    app_frontend_session_hooks();
    taxi_drive_session *session = app_drive_session();
    session->options.passenger_diagnostic = course ? options->passenger_diagnostic != 0 : 1;
    session->options.traffic_preview = course ? 0 : 1;
    drive_camera_adjustments.recovered_camera = 1;
    session->options.settings = reinterpret_cast<uint8_t *>(&native_settings);
    session->options.ranking = default_ranking_scores.values;
}

// A challenge from the grid: the drive set up again as that challenge's
// drive (the start-up scene with the course's world), as the driver, and
// drawn from the next frame.
const char *challenge_course_begin(void *, uint32_t submode, uint32_t driver)
{
    app_run *run = loop.run;
    if (!run || submode >= TAXI_FRONTEND_CHALLENGES || driver > 3 || !startup_links.load_drive_state ||
        !startup_links.free_drive)
        return "Selected challenge session startup is not integrated.";
    app_frame_drive_end(run);
    if (!loop.menu_options)
        loop.menu_options = run->options;
    app_options &o = loop.course;
    o = *loop.menu_options;
    o.drive_mode = 1;
    o.recovered_camera = 1;
    o.challenge_jump_drive_preview = 1;
    o.challenge_flag_drive_preview = submode == 1;
    o.challenge_ball_drive_preview = submode == 2;
    o.challenge_drift_drive_preview = submode == 3;
    o.challenge_turn_drive_preview = submode == 4;
    o.challenge_bound_drive_preview = submode == 5;
    o.passenger_diagnostic = submode >= 4;
    o.challenge_live_submode = static_cast<int32_t>(submode);
    o.native_game_driver = static_cast<int32_t>(driver);
    o.scene_name = "startup";
    run->options = &o;
    startup_links.free_drive();
    session_setup(run, &o, true);
    app_drive_session()->options.driver = static_cast<uint8_t>(driver);
    if (startup_links.free_scene)
        startup_links.free_scene();
    if (startup_links.load_scene) {
        const std::string path =
            std::string(run->startup->assets.path, run->startup->assets.folder_length) + "../assets/startup.qvm";
        if (const char *s = startup_links.load_scene(path.c_str()))
            return s;
    }
    if (const char *s = startup_links.load_drive_state("startup"))
        return s;
    return app_frame_drive_begin(run, driver);
}

bool settings_stage(int32_t stage) { return stage >= TAXI_STAGE_CONTROL && stage <= TAXI_STAGE_PC_DISPLAY; }
bool drive_stage(int32_t stage) { return stage == TAXI_STAGE_GAMEPLAY || stage == TAXI_STAGE_ATTRACT; }

// The gameplay stage's tick: the live drive with the tick's pad, or with a
// released pad and no keyboard (the attract drive).
const char *drive_tick(void *, uint32_t released)
{
    taxi_drive_session *s = app_drive_session();
    if (!loop.run || loop.run->drive != s || s->simulation_error)
        return nullptr;
    // The scripted fixtures' pause menu steps before the drive.
    if (!released)
        if (const char *f = app_audio_smoke_quit_keys(loop.run, s))
            return f;
    if (const char *f = app_host_pause_step(s))
        return f;
    if (!released)
        if (const char *f = app_audio_smoke_drive_step(loop.run, s))
            return f;
    taxi_xbox_pad pad = loop.pad;
    const taxi_platform_window_ops *keyboard = native_keyboard;
    if (released) {
        taxi_xbox_disconnected(&pad);
        native_keyboard = nullptr;
    }
    taxi_drive_tick_script script{};
    script.ticks = loop.run->options->native_elapsed_time ? app_update_ticks(live_input_delta) : 1;
    if (!released)
        if (const char *f = app_audio_smoke_drive_inputs(loop.run, s, &script))
            return f;
    taxi_drive_tick_state state{};
    const int rc = taxi_drive_tick(s, &pad, &script, &state);
    native_keyboard = keyboard;
    if (rc != 0)
        return s->failure ? s->failure : "Driving simulation failed.";
    loop.run->effect_count = state.effect_requests;
    // ... and draws its menu over the drive's picture after it.
    return app_host_pause_present(s);
}

void clock_reset(void *) { loop.clock_reset = 1; }

// The PC Display menu's changes reach the live state: the presentation
// rate and the fullscreen switch (app/pc_display_live.h), and the render
// target, drawn at the new Internal Res and Aspect from the next frame.
pc_display_live display_live;

int resize_target(void *, uint32_t width, uint32_t height)
{
    if (!loop.run || !app_frame_uses_target(loop.run))
        return 0;
    const char *s = taxi_render_target_resize(&render_target, 1, static_cast<int32_t>(width),
                                              static_cast<int32_t>(height), pc_display_settings.scenery);
    return s ? -1 : 0;
}

// The drive start: the session drives as the chosen driver, and once its
// city is loaded the frame draws it.
const char *drive_begin(void *user, uint32_t driver, uint32_t attract)
{
    app_drive_session()->options.driver = static_cast<uint8_t>(driver & 3u);
    if (loop.drive_begin)
        if (const char *s = loop.drive_begin(user, driver, attract))
            return s;
    if (window_quit_requested || app_loading.quit)
        return nullptr;
    return app_frame_drive_begin(loop.run, driver & 3u);
}

// The front end's keys: the pad and keyboard, or an audio smoke's script.
uint32_t key_mask(const app_options *o, const taxi_xbox_pad *pad)
{
    if (!o->startup_audio_smoke)
        return frontend_key_mask(pad);
    app_audio_smoke_screen screen{};
    screen.stage = frontend_live.stage;
    screen.profile_live = profile_live.live_active != 0 ? 1 : 0;
    screen.profile_fading = profile_live.flow.fade.active ? 1 : 0;
    screen.music_playing = music_tracker.playing;
    return app_audio_smoke_mask(o, &screen);
}

} // namespace

int app_frontend_interactive(const app_options *o)
{
    // The handheld-structured parent runs the front end's menus itself.
    return o && o->startup_mode && !o->startup_check &&
                   (!o->source_frame_requested || o->source_parent_requested) &&
                   !o->snapshot_path
               ? 1
               : 0;
}

const char *app_frontend_loop_begin(app_run *run)
{
    loop = frontend_loop{};
    loop.run = run;
    // The drives the front end starts load into the run's drive session,
    // over the save data already loaded, as the game drives: customers,
    // traffic and the handheld's follow camera. The session is set up
    // before the front end puts its hooks into it.
    if (!run->startup->drive_loaded && startup_links.drive_setup)
        startup_links.drive_setup(&run->startup->assets, run->options, nullptr);
    app_frontend_install(run->startup, run->options, run->platform);
    session_setup(run, run->options, false, false);

    taxi_frontend &fe = frontend_live;
    display_live = pc_display_live{&run->platform->window, run->startup->window};
    pc_display_live_hooks(&fe.hooks.display, &display_live);
    fe.hooks.display.resize_target = resize_target;
    fe.hooks.drive_tick = drive_tick;
    fe.hooks.clock_reset = clock_reset;
    loop.drive_begin = fe.hooks.drive_begin;
    fe.hooks.drive_begin = drive_begin;
    fe.hooks.challenge_course_begin = challenge_course_begin;

    // The city selection first; the title run opens on the title.
    if (!fe.block)
        return "City native background composition failed.";
    taxi_city_flow_begin(&fe.city_flow, fe.block);
    fe.city_input = taxi_menu_input{};
    fe.stage = TAXI_STAGE_CITY;
    if (fe.hooks.city_upload)
        if (const char *s = fe.hooks.city_upload(fe.hooks.user, 0))
            return s;
    if (!run->options->startup_title_interactive && !run->options->startup_title_check)
        return nullptr;
    if (fe.hooks.title_begin)
        return title_live_begin(&fe);
    return startup_parent_begin(&fe, 1, 1);
}

const char *app_frontend_turn_run(app_run *run, const taxi_xbox_pad *pad, uint32_t frames, int32_t focus,
                                  uint8_t *live_host_ready, app_frontend_turn *turn)
{
    *turn = app_frontend_turn{};
    taxi_frontend &fe = frontend_live;
    if (!focus) {
        fe.city_input = taxi_menu_input{};
        fe.driver_input = taxi_menu_input{};
        fe.input = taxi_menu_input{};
        return nullptr;
    }
    const bool native = run->options->native_elapsed_time != 0;
    loop.pad = pad ? *pad : taxi_xbox_pad{};
    for (uint32_t i = 0; i < frames; ++i) {
        const int32_t stage = fe.stage;
        const char *s = startup_tick_control(key_mask(run->options, pad));
        turn->ticks += 1;
        app_audio_smoke_after_tick(run);
        if (app_loading.quit)
            window_quit_requested = 1;
        // A screen that fails because the window was closed in its middle
        // ends the run as the quit it is.
        if (s && !window_quit_requested)
            return s;
        if (window_quit_requested) {
            turn->quit = 1;
            return nullptr;
        }
        app_frontend_settings_follow(stage, fe.stage);
        if (drive_stage(stage) && !drive_stage(fe.stage) && run->drive) {
            app_frame_drive_end(run);
            app_frontend_course_end(run);
        }
        if (native && stage == TAXI_STAGE_GAMEPLAY) {
            *live_host_ready = 1;
            run->live_host_updates += 1;
        } else if ((s = audio_frame())) {
            return s;
        }
        if (loop.clock_reset) {
            loop.clock_reset = 0;
            turn->clock_reset = 1;
        }
        if (native && fe.stage == TAXI_STAGE_GAMEPLAY && *live_host_ready)
            break;
    }
    return nullptr;
}

void app_frontend_course_end(app_run *run)
{
    if (!run || !loop.menu_options)
        return;
    app_frame_drive_end(run);
    run->options = loop.menu_options;
    loop.menu_options = nullptr;
    if (startup_links.free_drive)
        startup_links.free_drive();
    session_setup(run, run->options, false);
}

int app_frontend_elapsed_clock(void) { return frontend_live.stage == TAXI_STAGE_GAMEPLAY ? 1 : 0; }

const char *app_frontend_stage_title(int32_t stage)
{
    switch (stage) {
    case TAXI_STAGE_CITY:
    case TAXI_STAGE_DRIVER:
        return nullptr;
    case TAXI_STAGE_TITLE:
        return "Quorvane - native title prototype";
    case TAXI_STAGE_ATTRACT:
        return "Quorvane - native demo prototype | A / Start: return to title";
    case TAXI_STAGE_LOADING_IN:
    case TAXI_STAGE_LOADING_WORK:
    case TAXI_STAGE_LOADING_OUT:
        return "Loading selected city - native prototype";
    case TAXI_STAGE_GAMEPLAY:
        return "Native driving prototype - full original gameplay pending";
    case 4:
        return "City cancelled - parent menu transition pending";
    case TAXI_STAGE_MAIN_MENU:
        return "Quorvane - Mode Selection";
    case TAXI_STAGE_CONTROL:
        return "Quorvane - Control";
    case TAXI_STAGE_OPTIONS:
        return "Quorvane - Options";
    case TAXI_STAGE_SOUND:
        return "Quorvane - Sound";
    default:
        return stage >= TAXI_STAGE_MODE_MENU ? "Quorvane - Rules" : nullptr;
    }
}

int app_frontend_settings_follow(int32_t before, int32_t after)
{
    if (!settings_stage(before) && settings_stage(after))
        loop.settings_before = native_settings.settings;
    if (!settings_stage(before) || settings_stage(after))
        return 0;
    // Leaving the settings menus: what changed in them goes to the save file.
    if (native_settings_save_if_changed(&loop.settings_before) < 0) {
        loop.save_failures += 1;
        std::fputs("PC SAVE: settings write failed; the changed settings stay for this run only.\n", stderr);
        return -1;
    }
    loop.settings_before = native_settings.settings;
    return 0;
}

void app_frontend_loop_end(app_run *run)
{
    if (run && loop.menu_options) {
        run->options = loop.menu_options;
        loop.menu_options = nullptr;
    }
    if (run)
        app_frame_drive_end(run);
    app_frontend_release();
    loop = frontend_loop{};
}
