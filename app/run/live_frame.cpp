#include "app/run/live_frame.h"

#include <cstdio>
#include <string>

#include "app/end_run_links.h"
#include "app/fixtures/previews.h"
#include "app/frontend_links.h"
#include "app/run/overlay_views.h"
#include "app/run/source_path.h"
#include "app/run/source_setup.h"
#include "app/startup/challenge_links.h"
#include "app/startup/drive_links.h"
#include "app/viewer_camera.h"
#include "frontend/menus/pause_menu.h"
#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/end_of_run.h"
#include "gpu/drive_art.h"
#include "gpu/frame_compose.h"
#include "gpu/gl_entry.h"
#include "gpu/hud_draw.h"
#include "gpu/pause_overlay.h"
#include "gpu/render_target.h"
#include "gpu/scene_mesh.h"
#include "host/clock/host_time.h"
#include "host/drive/drive_owned.h"
#include "diag/observe/presented_pose.h"
#include "host/drive/drive_present.h"
#include "rules/challenges/challenge_sprite.h"

namespace {

taxi_game_start_view game_start_view;

std::string executable_of(const app_startup *startup)
{
    const app_asset_path &a = startup->assets;
    return std::string(a.path, a.folder_length) + "kestrive";
}

// What the art's read depends on: the program's path, the driver, the
// drive's city and whether it has customers.
taxi_drive_art_request art_read_request(const char *executable, uint32_t driver, const taxi_drive_session *drive)
{
    taxi_drive_art_request r{};
    r.executable_path = executable;
    r.driver = driver;
    r.scene_index = drive->scene_index >= 0 ? drive->scene_index : 0;
    r.passenger_diagnostic = drive->options.passenger_diagnostic;
    return r;
}

uint32_t driver_of(const app_options *options)
{
    return static_cast<uint32_t>(options->native_game_driver >= 0 ? options->native_game_driver : 0);
}

const taxi_drive_art_files &art_files()
{
    static const taxi_drive_art_files files = taxi_drive_art_disk_files();
    return files;
}

taxi_scene_texture_state texture_state(const app_run *run)
{
    taxi_scene_texture_state t{};
    t.scenery = pc_display_settings.scenery;
    t.scene_index = run->drive && run->drive->scene_index >= 0 ? run->drive->scene_index : 0;
    t.city_fade_cap = 31;
    return t;
}

int ball_rgba(const uint8_t *indices, const uint16_t *palette, int16_t cap, uint8_t *rgba)
{
    return taxi_challenge_ball_palette_rgba(rgba, indices, palette, cap);
}

// The drive's art for the frame (its driver's taxi, the customers, a
// challenge's course objects) and the composer's drive view.
const char *drive_art_load(app_run *run, uint32_t driver, const char *executable)
{
    taxi_frame_compose &f = frame_compose;
    taxi_drive_art_request r = art_read_request(executable, driver, run->drive);
    r.scenery = f.textures.scenery;
    r.scene_palette = run->drive->scene_palette;
    r.city_fade_cap = 31;
    // A Ball drive's balloon textures and a Flag drive's flag texture.
    r.flag_indices = app_challenge_flag_indices(&app_challenge_live, run->drive);
    if (run->drive->options.challenge == TAXI_DRIVE_BALL && app_challenge_live.ball_loaded) {
        r.ball_indices = app_challenge_live.ball.balloon;
        r.ball_convert = ball_rgba;
    }
    if (const char *s = load_drive_graphics(&r, &art_files()))
        return s;
    run->art_loaded = 1;
    f.drive_mode = 1;
    f.raw_scale = static_cast<float>(run->drive->raw_scale);
    for (int k = 0; k < 3; ++k)
        f.raw_center[k] = static_cast<float>(run->drive->raw_center[k]);
    f.camera.recovered_camera = drive_camera_adjustments.recovered_camera;
    f.camera.distance = 3072.0f * f.raw_scale;
    return nullptr;
}

// The source profile's sample of the published frame's OBJ draws.
void sample_obj_submit(int open) { app_source_path_sample(SOURCE_PROFILE_STAGE_OBJ_SUBMIT, open); }

} // namespace

int app_frame_uses_target(const app_run *run)
{
    return run && run->startup->render_target && (run->options->native_4k_target || run->options->snapshot_path)
               ? 1
               : 0;
}

const char *app_frame_setup(app_run *run)
{
    static std::string executable, folder;
    executable = executable_of(run->startup);
    folder.assign(run->startup->assets.path, run->startup->assets.folder_length);
    // The GPU modules fetch their later entry points through the run's GL
    // (the render target's creation does it too when there is one).
    taxi_gpu_set_gl(&run->platform->gl);
    taxi_frame_compose &f = frame_compose;
    taxi_frame_compose_reset(&f);
    // The gameplay HUD layers draw from hud_draw, the overlay layers from
    // the views app_overlay_views fills; both are filled every frame.
    f.layers = taxi_frame_built_layers();
    static const taxi_drive_art_files start_files = taxi_drive_art_disk_files();
    f.files = &start_files;
    f.mesh = &scene_mesh;
    f.textures = texture_state(run);
    // The lifecycle smoke reads the pause titles back after their upload.
    pause_overlay.view.verify_upload = run->options->source_frame_lifecycle_smoke ? 1 : 0;
    f.executable_path = executable.c_str();
    f.target = app_frame_uses_target(run) ? &render_target : nullptr;
    if (!run->mesh_uploaded && run->startup->scene_loaded) {
        if (const char *s = taxi_scene_mesh_upload(&scene_mesh, &f.textures, folder.c_str()))
            return s;
        run->mesh_uploaded = 1;
    }
    if (!run->drive)
        return nullptr;
    return drive_art_load(run, driver_of(run->options), executable.c_str());
}

void app_frame_read_ahead(const app_startup *startup, const app_options *options)
{
    if (!startup || !options || !options->drive_mode || !startup->drive_loaded || !app_drive_session())
        return;
    const std::string executable = executable_of(startup);
    const taxi_drive_art_request r = art_read_request(executable.c_str(), driver_of(options), app_drive_session());
    // Nothing started: the frame set-up reads the files itself.
    taxi_drive_art_read_ahead(&r, &art_files());
}

void app_frame_read_ahead_drop() { taxi_drive_art_read_ahead_drop(); }

const char *app_frame_drive_begin(app_run *run, uint32_t driver)
{
    app_frame_drive_end(run);
    run->drive = app_drive_session();
    taxi_frame_compose &f = frame_compose;
    f.textures = texture_state(run);
    static std::string folder;
    folder.assign(run->startup->assets.path, run->startup->assets.folder_length);
    // The drive start loaded its city's scene afresh: its textures go up now.
    if (const char *s = taxi_scene_mesh_upload(&scene_mesh, &f.textures, folder.c_str()))
        return s;
    run->mesh_uploaded = 1;
    return drive_art_load(run, driver, f.executable_path);
}

void app_frame_drive_end(app_run *run)
{
    if (run->art_loaded)
        taxi_drive_art_release(nullptr);
    run->art_loaded = 0;
    run->drive = nullptr;
    frame_compose.drive = nullptr;
    frame_compose.drive_mode = 0;
    frame_compose.game_start = nullptr;
    hud_draw = taxi_hud_draw_state{};
}

const char *app_frame_draw(app_run *run, int32_t width, int32_t height, double alpha)
{
    taxi_frame_compose &f = frame_compose;
    if (run->drive) {
        // The pause runtime's grey gameplay palette reaches the drive's
        // textures, its HUD and its sprites.
        f.textures.pause_alternate = native_pause.palette_state == 1 ? 1 : 0;
        taxi_drive_present_parts parts{};
        parts.branch = app_challenge_drawn_branch(&app_challenge_live, run->drive);
        parts.flag_indices = app_challenge_flag_indices(&app_challenge_live, run->drive);
        parts.mesh = &scene_mesh;
        parts.textures = f.textures;
        parts.effect_count = run->effect_count;
        parts.art = taxi_compose_art_of(&drive_art);
        parts.presented = run->options->timestamped_presentation ? &presented_frame : nullptr;
        parts.source_published = app_source_path_published();
        if (taxi_drive_present(&run->compose, run->drive, alpha, &parts) != 0)
            return "Native drive presentation failed.";
        run->compose.packet_sample = sample_obj_submit;
        // The Flag scene check's fixed eye and flag palette, and its switch.
        run->compose.flag_scene_render_check = run->options->flag_scene_render_check ? 1 : 0;
        run->compose.flag_scene_mask = run->flag_scene_mask;
        // The Jump effect render check's transform and sort-order lines.
        run->compose.jump_effect_render_check = run->options->jump_effect_render_check ? 1 : 0;
        // The OBJ path's taxi capture and the composer's source workload
        // report, written through the run's files; the report's CPU frame
        // draws the shadow from the drive's sprite bank.
        static std::string shadow_bank;
        shadow_bank = std::string(run->drive->options.assets ? run->drive->options.assets : "") +
                      "/taxi-software/taxi-software.qvx";
        run->compose.capture_files = &run->platform->files;
        run->compose.source_capture_path = run->options->taxi_source_capture_path;
        run->compose.source_report_path = run->options->source_column_work_report_path;
        run->compose.source_shadow_bank_path = run->drive->options.assets ? shadow_bank.c_str() : nullptr;
        run->compose.source_frame_cpu_requested = run->options->source_frame_cpu_requested ? 1 : 0;
        run->compose.source_scene_gpu_requested = run->options->source_scene_gpu_requested ? 1 : 0;
        // Asked for, the owned taxi routine makes the taxi's art on the OBJ path.
        if (run->options->taxi_owned_graphics && app_drive_owned()) {
            run->compose.owned_graphics = 1;
            run->compose.owned_owner = &app_drive_owned()->owner;
            run->compose.owned_initialize = taxi_drive_owned_frame_initialize;
            run->compose.owned_user = app_drive_owned();
            run->compose.bound_fade = taxi_owned_bound_fade(app_drive_owned(), run->drive);
        }
        f.drive = &run->compose;
        f.camera.camera_orbit = drive_camera_adjustments.camera_orbit;
        f.camera.camera_pitch_orbit = drive_camera_adjustments.camera_pitch_orbit;
        // The HUD and the start art read the same drive, through the
        // frame's camera and its greyed palette while the pause greys it.
        parts.camera = &f.camera;
        parts.pause_scene_palette = f.pause_scene_palette;
        if (taxi_drive_present_hud(&hud_draw, run->drive, alpha, &parts, f.executable_path) != 0 ||
            taxi_drive_present_game_start(&game_start_view, run->drive, &parts) != 0)
            return "Native drive presentation failed.";
        f.game_start = &game_start_view;
    } else {
        hud_draw = taxi_hud_draw_state{};
        f.game_start = nullptr;
        const taxi_viewer_camera &v = viewer_camera;
        f.camera.yaw = v.yaw;
        f.camera.pitch = v.pitch;
        f.camera.distance = v.distance;
        for (int k = 0; k < 3; ++k)
            f.camera.focus[k] = v.focus[k];
        f.camera.textured = v.textured;
        f.camera.wire_only = v.wire_only;
    }
    // The front end's screens, as its driver left them.
    if (run->frontend) {
        app_frontend_screens(&f.screens);
    } else {
        app_previews_screens(&f.screens);
        // A fixture of the drive block may leave the results up.
        if (end_run_live.results_preview)
            app_end_run_screens(&f.screens);
    }
    // The overlay layers read the live run: the attract prompt, the pause
    // menu and a challenge drive's HUD and result.
    app_overlay_views(run->drive, &app_challenge_live.branch, &f.textures, f.executable_path,
                      run->options->flag_scene_render_check);
    // Each frame binds the target it is drawn into, and counts it.
    if (f.target) {
        taxi_render_target_bind(f.target);
        f.target->draws += 1;
    }
    return draw(width, height);
}

const char *app_frame_present(app_run *run, int32_t client_width, int32_t client_height, int64_t *after_blit)
{
    const taxi_platform *p = run->platform;
    if (frame_compose.target) {
        app_source_path_sample(SOURCE_PROFILE_STAGE_BLIT_SUBMIT, 1);
        const char *s = taxi_render_target_present(frame_compose.target, client_width, client_height);
        app_source_path_sample(SOURCE_PROFILE_STAGE_BLIT_SUBMIT, 0);
        if (s)
            return s;
    }
    if (after_blit)
        *after_blit = p->clock.counter(p->clock.self);
    app_source_path_sample(SOURCE_PROFILE_STAGE_SWAP, 1);
    const int swapped = p->gl.swap(p->gl.self, run->startup->gl);
    app_source_path_sample(SOURCE_PROFILE_STAGE_SWAP, 0);
    if (swapped != 0)
        return "Native window presentation failed.";
    return nullptr;
}

const char *app_live_snapshot_take(app_run *run, int32_t width, int32_t height)
{
    app_live_snapshot &live = run->live;
    const int pose_valid = run->drive && run->drive->vehicle_start_initialized ? 1 : 0;
    if (!app_live_snapshot_due(&live, pose_valid, run->live_host_updates))
        return nullptr;
    char side[TAXI_PLATFORM_PATH_CAPACITY];
    if (const char *s = app_live_snapshot_side_name(live.path, side, sizeof(side)))
        return s;
    const taxi_platform *p = run->platform;
    if (auto finish = reinterpret_cast<void (*)(void)>(taxi_platform_gl_lookup(&p->gl, "glFinish")))
        finish();
    if (const char *s = taxi_render_target_snapshot(&render_target, &p->files, live.path, width, height))
        return s;
    const taxi_drive_session &d = *run->drive;
    app_snapshot_pose pose{};
    const taxi_point &t = d.car.motion.position;
    pose.taxi[0] = t.x;
    pose.taxi[1] = t.y;
    pose.taxi[2] = t.z;
    pose.camera[0] = d.view.x;
    pose.camera[1] = d.view.y;
    pose.camera[2] = d.view.z;
    pose.vehicle_angles[0] = d.car.motion.pitch;
    pose.vehicle_angles[1] = d.car.motion.heading;
    pose.vehicle_angles[2] = d.car.motion.roll;
    pose.camera_angles[0] = d.view.pitch;
    pose.camera_angles[1] = d.view.yaw;
    pose.camera_angles[2] = d.view.roll;
    if (const char *s = app_live_snapshot_side_write(&p->files, side, width, height, run->live_host_updates,
                                                     live_host_time.frame_counter, &pose))
        return s;
    std::printf("LIVE SNAPSHOT: update%u %ldx%ld %s.\n", run->live_host_updates, static_cast<long>(width),
                static_cast<long>(height), live.path);
    std::fflush(stdout);
    live.taken = 1;
    return nullptr;
}

void app_frame_release(app_run *run)
{
    app_frame_read_ahead_drop();
    if (run->art_loaded)
        taxi_drive_art_release(nullptr);
    run->art_loaded = 0;
    frame_compose.drive = nullptr;
    frame_compose.game_start = nullptr;
    frame_compose.target = nullptr;
    hud_draw = taxi_hud_draw_state{};
}
