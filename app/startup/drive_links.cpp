#include "app/startup/drive_links.h"
#include "app/startup/trace_links.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/fail.h"
#include "app/options/options.h"
#include "app/run/source_path.h"
#include "app/startup/challenge_links.h"
#include "app/startup/challenge_replay.h"
#include "app/startup/replay_links.h"
#include "app/startup/startup.h"
#include "app/window_proc.h"
#include "audio/live_sound.h"
#include "diag/observe/observers.h"
#include "frontend/menus/native_settings.h"
#include "gpu/scene_mesh.h"
#include "host/drive/drive_owned.h"
#include "host/drive/drive_scene.h"
#include "host/drive/drive_session.h"
#include "host/drive/drive_sound.h"
#include "host/drive/drive_tick_trace.h"

namespace {

// The run's drive session and the asset folder it reads.
taxi_drive_session live_drive;
std::string drive_assets;
// The live owner of the owned graphics, made ready by the drive loads.
std::unique_ptr<taxi_drive_owned> live_owned;

// Whether the R key must leave the drive alone: the handheld-structured
// parent owns the drive's resets, and so does a Retry while its restart runs.
uint8_t reset_by_parent = 0, reset_by_retry = 0;

// The R key: the full reset, without a destination callback.
void reset_drive()
{
    if (taxi_drive_session_reset(&live_drive, nullptr, nullptr) != 0)
        fail(live_drive.failure ? live_drive.failure : "Original normal session reset failed.");
}

int drive_reset_blocked()
{
    return reset_by_parent || (reset_by_retry && !app_source_path_restart_idle()) ? 1 : 0;
}

// The save data a passenger drive's load reads: the built-in defaults, the
// default scores and the save file, into the live save block.
const char *drive_settings(void *, const char *default_scores, uint8_t **block, const uint32_t **ranking)
{
    if (const char *s = load_native_settings(default_scores))
        return s;
    *block = reinterpret_cast<uint8_t *>(&native_settings);
    *ranking = default_ranking_scores.values;
    return nullptr;
}

void drive_setup(const app_asset_path *assets, const app_options *o, const app_validation_env *env)
{
    drive_assets.assign(assets->path, assets->folder_length);
    drive_assets += "../assets";
    const taxi_drive_options options = app_drive_options(o, drive_assets.c_str());
    // The sound controller reads the run's audio options each tick.
    recovered_engine_audio = o->recovered_engine_audio != 0;
    recovered_game_audio = o->recovered_game_audio != 0;
    audio_preview = o->audio_preview != 0;
    audio_output_disabled = o->audio_output_disabled != 0;
    taxi_drive_hooks hooks{};
    hooks.trace = app_drive_trace(o, env);
    // The state traces watch the vehicle step of this session; the movement
    // lines carry the route probe's tick and waypoint.
    const diag_observer_files observed{o->traces[TRACE_native_response_state_trace].file,
                                       o->traces[TRACE_live_delivery_movement_trace].file,
                                       o->traces[TRACE_native_traction_state_trace].file,
                                       o->traces[TRACE_native_motion_state_trace].file,
                                       o->traces[TRACE_native_orientation_state_trace].file};
    const diag_movement_source movement{&live_drive.world, &hooks.trace->probe_tick, &hooks.trace->probe_waypoint};
    diag_observers_install(&observed, &movement, fail);
    hooks.scene = taxi_drive_scene_file_hooks(options.assets);
    hooks.scene.settings = drive_settings;
    app_challenge_hooks(&app_challenge_live, o, &hooks);
    if (!live_owned) {
        live_owned = std::make_unique<taxi_drive_owned>();
        taxi_drive_owned_init(live_owned.get());
    }
    live_owned->retry_requested = o->source_retry_requested != 0;
    live_owned->prior_ordinary_fixture = std::getenv("TAXI_BOUND_PRIOR_ORDINARY_GRAPHICS") != nullptr;
    hooks.graphics = taxi_drive_owned_hooks(live_owned.get());
    taxi_drive_session_init(&live_drive, &options, &hooks);
    app_replay_links_fill(&live_drive.replays, &live_drive.scripts, &challenge_replays, o);
    // The live sound bridge reads this session, unless a sound hook is
    // already there.
    if (!live_drive.hooks.audio.controller_step)
        live_drive.hooks.audio = taxi_drive_live_audio(&live_drive);
    reset_by_parent = o->source_parent_requested != 0;
    reset_by_retry = o->source_retry_requested == 1;
    window_links.reset_drive = reset_drive;
    window_links.drive_reset_blocked = drive_reset_blocked;
}

const char *load_drive_state(const char *scene)
{
    if (taxi_drive_session_load(&live_drive, scene, nullptr, nullptr, 0, nullptr) != 0)
        return live_drive.failure ? live_drive.failure : "Native drive load failed.";
    return nullptr;
}

int load_ordinary_resources(const char *scene) { return app_load_ordinary_resources(scene, 0); }

int32_t drive_scene_index() { return live_drive.scene_index >= 0 ? live_drive.scene_index : 0; }

void free_drive()
{
    window_links.reset_drive = nullptr;
    window_links.drive_reset_blocked = nullptr;
    taxi_drive_session_free(&live_drive);
    live_owned.reset();
}

void drive_attract_path(const taxi_ai_path *path) { live_drive.attract_ai_path = path; }

} // namespace

taxi_drive_session *app_drive_session() { return &live_drive; }

int app_load_ordinary_resources(const char *scene, int busy)
{
    // The renderer's mesh of the city comes with its drive resources; its
    // path is made before anything is touched.
    char path[TAXI_DRIVE_PATH_SIZE];
    const int n = scene ? std::snprintf(path, sizeof path, "%s/%s.qvm", drive_assets.c_str(), scene) : -1;
    if (n <= 0 || n >= static_cast<int>(sizeof path))
        return -1;
    if (taxi_drive_load_ordinary_resources(&live_drive, scene, busy) != 0)
        return -1;
    taxi_scene_mesh_free(&scene_mesh);
    return load_scene(path) ? -1 : 0;
}

taxi_drive_owned *app_drive_owned() { return live_owned.get(); }

void app_drive_links_install()
{
    startup_links.drive_setup = drive_setup;
    startup_links.load_drive_state = load_drive_state;
    startup_links.load_ordinary_resources = load_ordinary_resources;
    startup_links.drive_scene_index = drive_scene_index;
    startup_links.free_drive = free_drive;
    startup_links.drive_attract_path = drive_attract_path;
}
