/*
 * Prepares the options record before parsing and releases the replay streams that parsing leaves
 * in it. Defaults must be set first, on a record that holds no open replay, because the fill
 * overwrites the handles without closing them.
 */
#include "app/options/options.h"

#include <cstring>
#include <initializer_list>

void app_options_defaults(app_options *options)
{
    if (!options)
        return;
    // Zeroing comes first: it gives flags, paths and streams their off state, and would wipe the
    // assignments below if it ran after them.
    std::memset(options, 0, sizeof(*options));
    options->scene_name = "city1";
    options->live_capture_interval = 350;
    options->expiry_results_ticks = -1;
    options->expiry_preview_ticks = -1;
    // Previews and fixtures that are off until a word selects one.
    options->challenge_briefing_preview = -1;
    options->challenge_grid_preview = -1;
    options->normal_menu_preview = -1;
    options->options_menu_preview = -1;
    options->profile_preview = -1;
    options->profile_edit_column = -1;
    options->loading_preview = -1;
    options->city_preview = -1;
    options->driver_preview = -1;
    options->startup_driver_selection = -1;
    options->name_ring_preview = -1;
    options->name_flow_preview = -1;
    options->name_flight_preview = -1;
    options->game_over_preview = -1;
    options->results_flow_ticks = -1;
    options->source_parent_profile_mode = -1;
    // Fade caps at the full palette.
    options->normal_menu_cap = 31;
    options->loading_cap = 31;
    options->city_preview_cap = 31;
    options->driver_preview_cap = 31;
    options->route_probe_speed_reference = 180000;
    options->route_probe_bend_distance = 8192;
    options->prototype_camera_pullback_units = 2048;
    options->gameplay_global_delta = 1;
    options->experimental_update_ticks = 1;
    options->presentation_delay_ns = 33500000;
    options->texture_filter = -1;
    // Row 0 of the option table is a valid index, so a trace that no word has named needs -1
    // rather than the zero left by the fill.
    for (app_trace_file &trace : options->traces)
        trace.option = -1;
}

void app_options_close_replays(app_options *options)
{
    if (!options)
        return;
    for (app_replay_file *replay :
         {&options->gameplay_xbox_replay, &options->gameplay_key_replay, &options->gameplay_step_replay}) {
        if (replay->file)
            std::fclose(replay->file);
        // Clearing the handle makes a second call skip this replay instead of closing it twice.
        replay->file = nullptr;
    }
}
