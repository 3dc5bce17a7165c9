#include "app/startup/drive_links.h"
#include "app/startup/trace_links.h"

#include <string>

#include "app/startup/startup.h"
#include "frontend/native_settings.h"
#include "host/drive_scene.h"
#include "host/drive_session.h"

namespace {

// The run's drive session and the asset folder it reads.
taxi_drive_session live_drive;
std::string drive_assets;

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
    hooks.trace = app_drive_trace(o);
    hooks.scene = taxi_drive_scene_file_hooks(options.assets);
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
