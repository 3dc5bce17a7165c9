#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Every value the command line can set, in one record: the parser fills it,
// the validation reads it, the start-up publishes what other modules read.
// What each variable means is said at its option in the option table
// (app/options/option_table.cpp); flags hold 0 or 1, a few a small code.

// The trace files, one slot per file variable. Two pairs of options share a
// slot (and so one file): the full and the contact-only traffic impact
// traces, the sampled and the full traffic actor traces.
#define APP_TRACE_SLOTS(X)                                                                             \
    X(native_held_gear_trace) X(native_tip_collection_trace) X(native_reward_update_trace)             \
    X(native_reward_trace) X(native_traffic_impact_trace) X(native_fare_settlement_trace)              \
    X(native_destination_selection_trace) X(native_cash_glyph_trace) X(native_passenger_money_trace)   \
    X(native_passenger_fare_trace) X(native_impact_voice_trace) X(native_passenger_pickup_trace)       \
    X(native_passenger_idle_trace) X(native_random_trace) X(native_traffic_frame_trace)                \
    X(native_traffic_heading_trace) X(native_traffic_actor_trace) X(native_traffic_spawn_trace)        \
    X(native_traffic_response_trace) X(native_traffic_effect_trace) X(native_traffic_contact_trace)    \
    X(native_response_state_trace) X(native_traction_state_trace) X(native_motion_state_trace)         \
    X(native_orientation_state_trace) X(native_camera_state_trace) X(native_effect_state_trace)        \
    X(native_effect_trace) X(native_material_phase_trace) X(performance_trace)                         \
    X(live_delivery_movement_trace) X(live_delivery_query_trace) X(passenger_presentation_trace)       \
    X(presentation_time_trace) X(input_time_trace) X(host_time_trace)

enum app_trace_slot {
#define APP_TRACE_SLOT_ENUM(name) TRACE_##name,
    APP_TRACE_SLOTS(APP_TRACE_SLOT_ENUM)
#undef APP_TRACE_SLOT_ENUM
    APP_TRACE_SLOT_COUNT
};

// A trace file named on the command line. The parser records the path and
// the option; the file is staged once every rule has passed and written at
// its path only once start-up has succeeded (app/options/output_files.h).
struct app_trace_file {
    const char *path;       // points into the argument vector; null: not asked for
    int32_t option;         // index in the option table of the word that named it
    std::FILE *file;        // the staged, then the committed stream; else null
    int32_t created;        // this run created the file (it did not exist before)
};

// A gameplay replay, opened for reading while parsing.
struct app_replay_file {
    const char *path;
    std::FILE *file;
};

struct app_options {
    // Values and flags, by name.
    int32_t async_4k_render_check;
    int32_t attract_session_check;
    int32_t audio_output_disabled;
    int32_t audio_preview;
    int32_t audio_smoke_frames;
    int32_t ball_contact_flow_check;
    int32_t ball_earned_capture_check;
    int32_t ball_failure_check;
    int32_t ball_gpu_check;
    int32_t ball_retry_check;
    int32_t bound_failure_check;
    int32_t bound_retry_check;
    int32_t camera_distinct_headings;
    int32_t camera_lookback_check;
    int32_t camera_owner_trace;
    int32_t camera_time_owner_trace;
    int32_t camera_xbox_lookback_check;
    int32_t capture_orbit_set;
    int32_t challenge_analog_trace;
    int32_t challenge_ball_drive_preview;
    int32_t challenge_ball_menu_entry_check;
    int32_t challenge_bound_drive_preview;
    int32_t challenge_bound_menu_entry_check;
    int32_t challenge_briefing_preview;
    int32_t challenge_camera_trace;
    int32_t challenge_drift_drive_preview;
    int32_t challenge_drift_menu_entry_check;
    int32_t challenge_entry_fade_check;
    int32_t challenge_flag_drive_preview;
    int32_t challenge_flag_menu_entry_check;
    int32_t challenge_grid_preview;
    int32_t challenge_jump_cross_profile_check;
    int32_t challenge_jump_discard_check;
    int32_t challenge_jump_drive_preview;
    int32_t challenge_jump_menu_entry_check;
    int32_t challenge_jump_new_profile_check;
    int32_t challenge_jump_retry_check;
    int32_t challenge_jump_unranked_check;
    int32_t challenge_live_submode;
    int32_t challenge_result_audio_check;
    int32_t challenge_trace_stick;
    int32_t challenge_turn_drive_preview;
    int32_t challenge_turn_menu_entry_check;
    int32_t city_cache_check;
    int32_t city_input_check;
    int32_t city_interactive;
    int32_t city_locked;
    int32_t city_preview;
    int32_t city_preview_cap;
    int32_t detail_framing;
    int32_t drift_earned_capture_check;
    int32_t drift_failure_check;
    int32_t drift_retry_check;
    int32_t drift_xbox_replay;
    int32_t drive_mode;
    int32_t driver_cache_check;
    int32_t driver_input_check;
    int32_t driver_interactive;
    int32_t driver_preview;
    int32_t driver_preview_cap;
    int32_t earned_selection_enabled;
    int32_t earned_selection_traffic_only;
    int32_t endgame_diagnostic;
    int32_t experimental_update_set;
    int32_t experimental_update_ticks;
    int32_t expiry_preview_ticks;
    int32_t expiry_restore;
    int32_t expiry_results_ticks;
    int32_t flag_contact_flow_check;
    int32_t flag_earned_capture_check;
    int32_t flag_failure_check;
    int32_t flag_gpu_check;
    int32_t flag_retry_check;
    int32_t flag_scene_render_check;
    int32_t focus_suspend_smoke;
    int32_t game_over_preview;
    int32_t gameplay_global_delta;
    int32_t gear_input_sequence;
    int32_t initial_fullscreen;
    int32_t jump_effect_render_check;
    int32_t jump_raw_input_replay;
    int32_t live_4k_render_check;
    int32_t live_capture_interval;
    int32_t live_delivery_smoke;
    int32_t loading_backdrop_explicit;
    int32_t loading_cache_check;
    int32_t loading_cap;
    int32_t loading_clear_index;
    int32_t loading_preview;
    int32_t name_flight_preview;
    int32_t name_flow_preview;
    int32_t name_input_check;
    int32_t name_interactive;
    int32_t name_ring_preview;
    int32_t native_4k_target;
    int32_t native_axis_source_check;
    int32_t native_earned_audio_check;
    int32_t native_earned_quit_check;
    int32_t native_elapsed_time;
    int32_t native_game_driver;
    int32_t native_marker_fixture;
    int32_t native_material_reset_check;
    int32_t native_multi_fare_probe;
    int32_t native_pickup_only_check;
    int32_t native_rank_hud_gpu_check;
    int32_t native_taxi_facing_check;
    int32_t native_tip_bitmap_gpu_check;
    int32_t natural_expiry_smoke;
    int32_t normal_menu_cache_check;
    int32_t normal_menu_cap;
    int32_t normal_menu_flow_check;
    int32_t normal_menu_preview;
    int32_t normal_menu_slide_q12;
    int32_t options_menu_preview;
    int32_t pacing_frames;
    int32_t passenger_diagnostic;
    int32_t pause_freeze_check;
    int32_t pause_host_frame_check;
    int32_t pause_overlay_check;
    int32_t pause_overlay_dialog;
    int32_t pause_scene_rgba_check;
    int32_t pickup_preview;
    int32_t post_register_check;
    int32_t post_results_check;
    int32_t precise_presentation_wait;
    int32_t presentation_delay_configured;
    int32_t profile_edit_column;
    int32_t profile_input_check;
    int32_t profile_interactive;
    int32_t profile_option;
    int32_t profile_preview;
    int32_t prototype_camera_framing;
    int32_t prototype_camera_pullback_units;
    int32_t queue_occlusion_check;
    int32_t recovered_camera;
    int32_t recovered_engine_audio;
    int32_t recovered_game_audio;
    int32_t render_state_check;
    int32_t respawn_clock_smoke;
    int32_t results_cache_check;
    int32_t results_flow_ticks;
    int32_t results_preview;
    int32_t results_ticks;
    int32_t reward_drive_probe;
    int32_t route_probe_active;
    int32_t route_probe_avoid_distance;
    int32_t route_probe_avoid_end_margin;
    int32_t route_probe_avoid_extra_waypoint;
    int32_t route_probe_avoid_late_straights;
    int32_t route_probe_avoid_waypoint;
    int32_t route_probe_bend_distance;
    int32_t route_probe_bend_speed;
    int32_t route_probe_final_bend_speed;
    int32_t route_probe_segment_distance;
    int32_t route_probe_speed_reference;
    int32_t route_probe_speed_steering;
    int32_t route_probe_steering_waypoint;
    int32_t route_probe_turn_brake;
    int32_t script_steer;
    int32_t scripted_ticks;
    int32_t source_attract_ai;
    int32_t source_cold_entry_check_requested;
    int32_t source_earned_avoid_traffic;
    int32_t source_earned_clearance;
    int32_t source_earned_requested;
    int32_t source_frame_cpu_requested;
    int32_t source_frame_lifecycle_smoke;
    int32_t source_frame_requested;
    int32_t source_frame_smoke;
    int32_t source_parent_credits_smoke;
    int32_t source_parent_profile_register_smoke;
    int32_t source_parent_reentry_smoke;
    int32_t source_parent_requested;
    int32_t source_parent_results_credits_fixture;
    int32_t source_parent_results_name_fixture;
    int32_t source_parent_results_natural;
    int32_t source_parent_results_smoke;
    int32_t source_parent_profile_mode;
    int32_t source_parent_smoke;
    int32_t source_resource_check;
    int32_t source_retry_requested;
    int32_t source_retry_smoke;
    int32_t source_scene_gpu_requested;
    int32_t source_timing_incomplete_replay;
    int32_t startup_attract_audio_smoke;
    int32_t startup_attract_check;
    int32_t startup_audio_cleanup_smoke;
    int32_t startup_audio_smoke;
    int32_t startup_check;
    int32_t startup_credits_audio_smoke;
    int32_t startup_driver_selection;
    int32_t startup_expiry_audio_smoke;
    int32_t startup_expiry_check;
    int32_t startup_game_audio_smoke;
    int32_t startup_gameplay_check;
    int32_t startup_idle_check;
    int32_t startup_loading_close_check;
    int32_t startup_loading_pacing_check;
    int32_t startup_mode;
    int32_t startup_parent_check;
    int32_t startup_pickup_audio_smoke;
    int32_t startup_profile_check;
    int32_t startup_reload_check;
    int32_t startup_retry_input_check;
    int32_t startup_return_audio_smoke;
    int32_t startup_second_city;
    int32_t startup_timed_check;
    int32_t startup_tip_audio_smoke;
    int32_t startup_title_check;
    int32_t startup_title_interactive;
    int32_t startup_warm_reload_check;
    int32_t target_blit_check;
    int32_t taxi_cache_check;
    int32_t taxi_live_pixels_check;
    int32_t taxi_owned_graphics;
    int32_t taxi_owned_lifecycle_check;
    int32_t texture_filter;
    int32_t timestamped_presentation;
    int32_t title_entry_check;
    int32_t traffic_preview;
    int32_t turn_earned_capture_check;
    int32_t turn_failure_check;
    int32_t turn_retry_check;
    int32_t visible_4k_render_check;
    int32_t window_smoke;

    float capture_orbit;             // degrees, -360..360
    int64_t presentation_delay_ns;   // 33,500,000 by default

    // Words kept as given (pointers into the argument vector).
    const char *scene_name;          // "city1" by default
    const char *native_save_path;
    const char *snapshot_path;
    const char *live_snapshot_path;
    const char *reference_render_pose_path;
    const char *source_column_work_report_path;
    const char *taxi_source_capture_path;
    const char *native_effect_boundary_capture_path;
    const char *source_frame_profile_path;
    const char *source_timing_record_path;
    const char *source_timing_replay_path;
    const char *source_timing_identity;
    const char *source_context_path;
    const char *source_context_expect_path;
    const char *earned_common_path;
    const char *earned_traffic_capture_path;
    const char *earned_decision_path;
    const char *earned_capture_path;
    const char *earned_evaluation_path;
    const char *source_earned_trace_path;
    const char *delivery_audit_path;
    const char *reference_driving_path;
    const char *drift_raw_replay_path;
    const char *turn_input_replay_path;
    const char *ball_input_replay_path;
    const char *flag_input_replay_path;

    app_replay_file gameplay_xbox_replay;
    app_replay_file gameplay_key_replay;
    app_replay_file gameplay_step_replay;

    app_trace_file traces[APP_TRACE_SLOT_COUNT];
};

// The defaults of a run without options: everything 0 or null but the scene
// "city1", the -1 of the previews that are off, the full fade caps 31 and
// the few tuned defaults (live capture every 350 frames, route speed
// reference 180000 and bend distance 8192, camera pullback 2048, one
// handheld frame per tick step and per update group, a 33.5 ms presentation
// delay). `texture_filter` -1 leaves the display settings' Scenery as it is.
void app_options_defaults(app_options *options);

// Closes the gameplay replays the parser opened and clears their handles
// (the paths stay). Nothing for null.
void app_options_close_replays(app_options *options);
