#include "app/startup/drive_links.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup/startup.h"
#include "frontend/native_settings.h"
#include "host/drive_scene.h"
#include "host/drive_session.h"
#include "host/drive_tick_trace.h"

namespace {

// The run's drive session and the asset folder it reads.
taxi_drive_session live_drive;
taxi_drive_trace live_trace;
std::string drive_assets;

// A replay the options opened, read whole from where the parser left it (the
// step replay past its head). A file that cannot be read leaves the replay
// empty, so that its first tick ends the run with the replay's sentence.
void open_replay(const app_replay_file &file, taxi_tick_replay *replay, uint8_t *open)
{
    *open = file.file ? 1 : 0;
    if (file.file && taxi_tick_replay_read(replay, file.file) != 0)
        taxi_tick_replay_open(replay, nullptr, 0);
}

// The tick's diagnostics from the options and, once, the environment.
void trace_setup(const app_options *o)
{
    taxi_drive_trace &t = live_trace;
    taxi_drive_trace_reset(&t);
    t.timestamped_presentation = uint8_t(o->timestamped_presentation != 0);
    t.bound_pause_trace = std::getenv("TAXI_BOUND_PAUSE_TRACE") != nullptr;
    t.bound_start_art_continuous = std::getenv("TAXI_BOUND_START_ART_CONTINUOUS") != nullptr;
    t.cash_continuous = std::getenv("TAXI_CASH_CONTINUOUS") != nullptr;
    t.attract_session_check = uint8_t(o->attract_session_check);
    t.camera_lookback_check = uint8_t(o->camera_lookback_check != 0);
    t.camera_xbox_lookback_check = uint8_t(o->camera_xbox_lookback_check != 0);
    t.camera_owner_trace = uint8_t(o->camera_owner_trace != 0);
    t.camera_distinct_headings = uint8_t(o->camera_distinct_headings != 0);
    t.camera_time_owner_trace = uint8_t(o->camera_time_owner_trace != 0);
    t.out = stdout;
    t.impact_voice = o->traces[TRACE_native_impact_voice_trace].file;
    t.camera_state = o->traces[TRACE_native_camera_state_trace].file;
    t.effect = o->traces[TRACE_native_effect_trace].file;
    t.material_phase = o->traces[TRACE_native_material_phase_trace].file;
    open_replay(o->gameplay_step_replay, &t.step_replay, &t.step_replay_open);
    open_replay(o->gameplay_key_replay, &t.key_replay, &t.key_replay_open);
    open_replay(o->gameplay_xbox_replay, &t.pad_replay, &t.pad_replay_open);
}

void drive_setup(const app_asset_path *assets, const app_options *o)
{
    drive_assets.assign(assets->path, assets->folder_length);
    drive_assets += "../assets";
    taxi_drive_options options{};
    options.assets = drive_assets.c_str();
    options.challenge = TAXI_DRIVE_NO_CHALLENGE;
    options.passenger_diagnostic = static_cast<uint8_t>(o->passenger_diagnostic != 0);
    options.traffic_preview = static_cast<uint8_t>(o->traffic_preview != 0);
    options.attract_ai = static_cast<uint8_t>(o->source_attract_ai != 0);
    options.attract = options.attract_ai;
    options.native_elapsed_time = static_cast<uint8_t>(o->native_elapsed_time != 0);
    options.settings = native_settings_loaded ? reinterpret_cast<uint8_t *>(&native_settings) : nullptr;
    taxi_drive_hooks hooks{};
    hooks.scene = taxi_drive_scene_file_hooks(options.assets);
    trace_setup(o);
    hooks.trace = &live_trace;
    taxi_drive_session_init(&live_drive, &options, &hooks);
}

const char *load_drive_state(const char *scene)
{
    if (taxi_drive_session_load(&live_drive, scene, nullptr, nullptr, 0, nullptr) != 0)
        return live_drive.failure ? live_drive.failure : "Native drive load failed.";
    return nullptr;
}

int load_ordinary_resources(const char *scene) { return taxi_drive_load_ordinary_resources(&live_drive, scene, 0); }

int32_t drive_scene_index() { return live_drive.scene_index >= 0 ? live_drive.scene_index : 0; }

void free_drive() { taxi_drive_session_free(&live_drive); }

} // namespace

void app_drive_links_install()
{
    startup_links.drive_setup = drive_setup;
    startup_links.load_drive_state = load_drive_state;
    startup_links.load_ordinary_resources = load_ordinary_resources;
    startup_links.drive_scene_index = drive_scene_index;
    startup_links.free_drive = free_drive;
}
